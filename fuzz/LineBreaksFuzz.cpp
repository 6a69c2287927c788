// NormalizeLineBreaks on any bytes: the result is that of a plain walk over
// the text unit by unit, and a second pass hands its input back uncopied; the
// two passes of every kernel of the table that this machine runs give the
// same result, in buffers of exactly the sizes they may use. The input is also
// taken repeated past a few of the counting pass's 4 KB runs, so that texts of LF lines reach the
// tallied runs and the switches between run kinds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  std::string result;
  result.reserve(2 * text.size());
  for (std::size_t p = 0; p < text.size(); ++p) {
    const auto byte = static_cast<unsigned char>(text[p]);
    if (byte == '\r' || byte == '\n') {
      result += "\r\n";
      if (byte == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
    } else {
      result += text[p];
      if (leadBytes.Contains(byte) && p + 1 < text.size()) result += text[++p];
    }
  }
  return result;
}

void CheckPasses(const std::string& text, const LeadByteSet& leadBytes, const std::string& expected,
                 const slimora::detail::Kernel& kernel) {
  const slimora::detail::LineBreakLeads leads = slimora::detail::LineBreakLeadsOf(leadBytes);
  const std::vector<unsigned char> in(text.begin(), text.end());
  const slimora::detail::LoneBreaks lone = kernel.countLone(in.data(), in.size(), leads);
  Check(text.size() + lone.count == expected.size());
  std::vector<unsigned char> out(expected.size());
  kernel.writeNormalized(in.data(), in.size(), leads, lone, out.data());
  Check(std::string(out.begin(), out.end()) == expected);
}

void CheckText(const std::string& text) {
  static const LeadByteSet shiftJis = LeadByteSet::CodePage932();
  static const LeadByteSet none;
  static const LeadByteSet lowLeads = LeadByteSet::FromRanges({{0x41, 0x41}, {0x82, 0x82}});
  for (const LeadByteSet* leadBytes : {&none, &shiftJis, &lowLeads}) {
    const std::string once = slimora::NormalizeLineBreaks(text, *leadBytes);
    const std::string expected = Normalized(text, *leadBytes);
    Check(once == expected);
    for (const slimora::detail::Kernel& kernel : slimora::detail::KernelTable()) {
      if (slimora::detail::DetectedCpuFeatures().Includes(kernel.needs)) {
        CheckPasses(text, *leadBytes, expected, kernel);
      }
    }
    std::string again = once;
    const char* buffer = again.data();
    const std::string twice = slimora::NormalizeLineBreaks(std::move(again), *leadBytes);
    Check(twice == once);
    // Long enough not to sit inside the string object itself.
    if (once.size() > 32) Check(twice.data() == buffer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckText(text);
  if (size > 0) {
    std::string repeated;
    while (repeated.size() < 9000) repeated += text;
    CheckText(repeated);
  }
  return 0;
}
