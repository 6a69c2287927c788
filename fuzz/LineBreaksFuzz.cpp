// NormalizeLineBreaks on any bytes: the result is that of a plain walk over
// the text unit by unit, and a second pass hands its input back uncopied; the
// two passes of every kernel of the table that this machine runs give the
// same result, in buffers of exactly the sizes they may use. The first byte
// of the input chooses the lead bytes; a short text may also be taken
// repeated just past two of the counting pass's 4 KB runs, so that texts of
// LF lines reach the tallied runs and the switches between run kinds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/DocumentText.h"
#include "core/Kernels.h"

namespace {

using slimora::LeadByteSet;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The text with each lone CR and LF made CR LF, walking it unit by unit: a
// lead byte takes the next byte with it, CR LF is one break.
std::string Normalized(const std::string& text, const LeadByteSet& leadBytes) {
  std::string result(2 * text.size(), '\0');
  std::size_t o = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const auto byte = static_cast<unsigned char>(text[p]);
    if (byte == '\r' || byte == '\n') {
      result[o++] = '\r';
      result[o++] = '\n';
      if (byte == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
    } else {
      result[o++] = text[p];
      if (leadBytes.Contains(byte) && p + 1 < text.size()) result[o++] = text[++p];
    }
  }
  result.resize(o);
  return result;
}

void CheckPasses(const std::string& text, const LeadByteSet& leadBytes, const std::string& expected,
                 const slimora::detail::Kernel& kernel) {
  const slimora::detail::LineBreakLeads leads = slimora::detail::LineBreakLeadsOf(leadBytes);
  // Copied and compared by the C library, whose loops are not instrumented:
  // byte by byte, they took most of the time of a run.
  std::vector<unsigned char> in(text.size());
  if (!text.empty()) std::memcpy(in.data(), text.data(), text.size());
  const slimora::detail::LoneBreaks lone = kernel.countLone(in.data(), in.size(), leads);
  Check(text.size() + lone.count == expected.size());
  std::vector<unsigned char> out(expected.size());
  kernel.writeNormalized(in.data(), in.size(), leads, lone, out.data());
  Check(out.empty() || std::memcmp(out.data(), expected.data(), out.size()) == 0);
}

void CheckText(const std::string& text, const LeadByteSet& leadBytes) {
  const std::string once = slimora::NormalizeLineBreaks(text, leadBytes);
  const std::string expected = Normalized(text, leadBytes);
  Check(once == expected);
  for (const slimora::detail::Kernel* kernel : slimora::detail::KernelTable()) {
    if (slimora::detail::DetectedCpuFeatures().Includes(kernel->needs)) {
      CheckPasses(text, leadBytes, expected, *kernel);
    }
  }
  std::string again = once;
  const char* buffer = again.data();
  const std::string twice = slimora::NormalizeLineBreaks(std::move(again), leadBytes);
  Check(twice == once);
  // Long enough not to sit inside the string object itself.
  if (once.size() > 32) Check(twice.data() == buffer);
}

// Just past two of the counting pass's runs of 64 chunks: the second is the
// first that may be tallied, and a text of runs of one kind and another
// switches between them there.
constexpr std::size_t kRepeated = 2 * 64 * 64 + 200;

}  // namespace

// The first byte chooses the lead bytes (none, Shift_JIS's, or a set that
// holds an ASCII letter, for which the wide scans take the slow way) and
// whether a short text is also taken repeated; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LeadByteSet shiftJis = LeadByteSet::CodePage932();
  static const LeadByteSet none;
  static const LeadByteSet lowLeads = LeadByteSet::FromRanges({{0x41, 0x41}, {0x82, 0x82}});
  if (size == 0) return 0;
  const LeadByteSet* const sets[] = {&none, &shiftJis, &lowLeads};
  const LeadByteSet& leadBytes = *sets[data[0] % 3];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckText(text, leadBytes);
  if (data[0] / 3 % 2 == 1 && !text.empty() && text.size() < kRepeated) {
    std::string repeated;
    while (repeated.size() < kRepeated) repeated += text;
    CheckText(repeated, leadBytes);
  }
  return 0;
}
