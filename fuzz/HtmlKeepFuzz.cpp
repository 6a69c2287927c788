// The slimming that keeps the spaces HTML shows, on any input: the first
// byte picks the encoding, the strength and where pieces may end; the rest
// is the text. Its bytes are those of the plain model (tests/HtmlKeepModel.h),
// plain slimming keeps no byte that it deletes, and the text slimmed in
// pieces, the scanner going on from one to the next, gives the whole's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/HtmlKeep.h"
#include "core/Slimming.h"
#include "tests/HtmlKeepModel.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

using slimora::LeadBytesOf;
using slimora::SlimmingOptions;
using slimora::SlimmingStrength;
using slimora::TextEncoding;

std::string Slim(std::string text, TextEncoding encoding, const SlimmingOptions& options) {
  slimora::SlimText(text, encoding, options);
  return text;
}

// The same in pieces that end, where they may, every `every` bytes or so:
// at a character's end (in UTF-16, at an even offset), not right after a
// space. ISO-2022-JP's places are the command line's own to find.
std::string InPieces(const std::string& text, TextEncoding encoding, const SlimmingOptions& options,
                     std::size_t every) {
  slimora::html::KeptScanner scanner(encoding);
  const bool utf16 = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
  const slimora::LeadByteSet& leads = LeadBytesOf(encoding);
  std::string out;
  std::size_t start = 0;
  std::size_t leadRun = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const auto byte = static_cast<unsigned char>(text[p]);
    leadRun = !utf16 && leads.Contains(byte) ? leadRun + 1 : 0;
    const std::size_t end = p + 1;
    const bool afterSpace = utf16 ? end >= 2 && (text[end - 2] | text[end - 1]) == ' ' &&
                                        (text[end - 2] == 0 || text[end - 1] == 0)
                                  : byte == ' ';
    const bool inside = utf16 ? end % 2 != 0 : leadRun % 2 != 0;
    if (end - start >= every && end < text.size() && !afterSpace && !inside) {
      std::string piece = text.substr(start, end - start);
      slimora::detail::SlimTextWith(piece, encoding, options, &scanner);
      out += piece;
      start = end;
    }
  }
  std::string piece = text.substr(start);
  slimora::detail::SlimTextWith(piece, encoding, options, &scanner);
  return out + piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TextEncoding encoding = slimora::kTextEncodings[data[0] % 6];
  const SlimmingStrength strength =
      data[0] / 6 % 2 == 0 ? SlimmingStrength::Harsh : SlimmingStrength::Normal;
  const std::size_t every = 1 + data[0] / 12;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  SlimmingOptions options;
  options.strength = strength;
  options.keepLineBreaks = true;
  options.keepHtmlSpaces = true;
  const std::string kept = Slim(text, encoding, options);
  Check(kept == slimora::testing::HtmlKeepModel(text, encoding).Slimmed(strength));
  if (encoding != TextEncoding::Iso2022Jp) {
    options.keepHtmlSpaces = false;
    const std::string plain = Slim(text, encoding, options);
    std::size_t at = 0;
    for (const char byte : plain) {
      while (at < kept.size() && kept[at] != byte) ++at;
      Check(at < kept.size());
      ++at;
    }
    options.keepHtmlSpaces = true;
    Check(InPieces(text, encoding, options, every) == kept);
  }
  return 0;
}
