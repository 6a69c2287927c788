// RemoveSpaceRuns on any bytes, both strengths, both lead-byte sets, every
// kernel of the table that this machine runs, out of place and in place:
// checks what must hold of any result, not how it is made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Kernels.h"
#include "core/SpaceRuns.h"

namespace {

using slimora::LeadByteSet;
using slimora::SlimmingStrength;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Whether the space at `pos` of `text` would be refused: an odd run of lead
// bytes right before it.
bool Refused(std::string_view text, std::size_t pos, const LeadByteSet& leadBytes) {
  std::size_t run = 0;
  while (run < pos && leadBytes.Contains(static_cast<unsigned char>(text[pos - run - 1]))) ++run;
  return run % 2 == 1;
}

void CheckResult(std::string_view text, std::string_view slimmed, std::size_t k,
                 const LeadByteSet& leadBytes) {
  // Only spaces are removed, and nothing else moves.
  Check(slimmed.size() <= text.size());
  std::size_t j = 0;
  for (char c : text) {
    if (j < slimmed.size() && slimmed[j] == c) {
      ++j;
    } else {
      Check(c == ' ');
    }
  }
  Check(j == slimmed.size());
  // No run of k spaces is left whose first space could start a match.
  for (std::size_t p = 0; p + k <= slimmed.size(); ++p) {
    if (slimmed[p] != ' ' || (p > 0 && slimmed[p - 1] == ' ')) continue;
    std::size_t run = 0;
    while (p + run < slimmed.size() && slimmed[p + run] == ' ') ++run;
    if (run >= k) Check(Refused(slimmed, p, leadBytes) && run <= k);
  }
}

// A plain left-to-right delete of the pattern, for texts without lead bytes.
std::string PlainDelete(std::string_view text, std::string_view pattern) {
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(pattern, from)) != std::string_view::npos;
       from = at + pattern.size()) {
    result.append(text.substr(from, at - from));
  }
  result.append(text.substr(from));
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const LeadByteSet shiftJis = LeadByteSet::CodePage932();
  static const LeadByteSet none;
  for (const auto strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
    const std::string_view pattern = slimora::SpacePattern(strength);
    for (const LeadByteSet* leadBytes : {&none, &shiftJis}) {
      const std::string slimmed = slimora::RemoveSpaceRuns(text, strength, *leadBytes);
      CheckResult(text, slimmed, pattern.size(), *leadBytes);
      if (leadBytes == &none) Check(slimmed == PlainDelete(text, pattern));
      Check(slimora::RemoveSpaceRuns(slimmed, strength, *leadBytes) == slimmed);

      std::string inPlace(text);
      slimora::RemoveSpaceRunsInPlace(inPlace, strength, *leadBytes);
      Check(inPlace == slimmed);
      // Every kernel gives the same bytes, in place too.
      for (const slimora::detail::Kernel* entry : slimora::detail::KernelTable()) {
        const slimora::detail::Kernel& kernel = *entry;
        if (!slimora::detail::DetectedCpuFeatures().Includes(kernel.needs)) continue;
        std::string out(text.size(), '\0');
        out.resize(kernel.slim(data, size, pattern.size(),
                               reinterpret_cast<unsigned char*>(out.data()), leadBytes->Members(),
                               !leadBytes->Empty()));
        Check(out == slimmed);
        std::string same(text);
        auto* bytes = reinterpret_cast<unsigned char*>(same.data());
        same.resize(kernel.slim(bytes, size, pattern.size(), bytes, leadBytes->Members(),
                                !leadBytes->Empty()));
        Check(same == slimmed);
      }
    }
  }
  return 0;
}
