// NormalizeLineBreaks on any bytes: no lone CR or LF outside a lead-byte unit
// is left, the length grows by exactly the count of lone ones, and a second
// pass hands its input back uncopied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/DocumentText.h"

namespace {

using slimora::LeadByteSet;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The lone CRs and LFs of a text, walking it by the units of the rules.
std::size_t LoneBreaks(const std::string& text, const LeadByteSet& leadBytes) {
  std::size_t lone = 0;
  for (std::size_t p = 0; p < text.size();) {
    const auto byte = static_cast<unsigned char>(text[p]);
    if (byte == '\r' && p + 1 < text.size() && text[p + 1] == '\n') {
      p += 2;
    } else if (byte == '\r' || byte == '\n') {
      ++lone;
      ++p;
    } else {
      p += leadBytes.Contains(byte) ? 2 : 1;
    }
  }
  return lone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LeadByteSet shiftJis = LeadByteSet::CodePage932();
  static const LeadByteSet none;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const LeadByteSet* leadBytes : {&none, &shiftJis}) {
    const std::string once = slimora::NormalizeLineBreaks(text, *leadBytes);
    Check(LoneBreaks(once, *leadBytes) == 0);
    Check(once.size() == text.size() + LoneBreaks(text, *leadBytes));
    std::string again = once;
    const char* buffer = again.data();
    const std::string twice = slimora::NormalizeLineBreaks(std::move(again), *leadBytes);
    Check(twice == once);
    // Long enough not to sit inside the string object itself.
    if (once.size() > 32) Check(twice.data() == buffer);
  }
  return 0;
}
