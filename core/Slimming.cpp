#include "core/Slimming.h"

#include <utility>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/HtmlKeep.h"

namespace slimora {

LoadedText LoadText(std::string bytes, const SlimmingOptions& options) {
  // The encoding is read from the bytes as they are, before any change.
  const TextEncoding encoding = options.encoding ? *options.encoding : DetectEncoding(bytes);
  if (!options.keepLineBreaks) bytes = NormalizeLineBreaks(std::move(bytes), encoding);
  if (bytes.size() > kMaxDocument) throw EInvalidOperation();
  return {std::move(bytes), encoding};
}

namespace detail {

SlimmingResult SlimTextWith(std::string& text, TextEncoding encoding,
                            const SlimmingOptions& options, html::KeptScanner* scanner) {
  SlimmingResult result{};
  result.before = static_cast<std::int32_t>(text.size());
  if (options.keepHtmlSpaces) {
    html::KeptScanner whole(encoding);
    if (scanner == nullptr) scanner = &whole;
    std::vector<KeptRange> kept;
    GuardMemory([&] {
      scanner->Scan(reinterpret_cast<const unsigned char*>(text.data()), text.size(), kept);
    });
    html::RemoveSpaceRunsOutside(text, options.strength, encoding, kept);
  } else {
    RemoveSpaceRunsInPlace(text, options.strength, encoding);
  }
  if (!options.keepLineBreaks) {
    text = NormalizeLineBreaks(std::move(text), encoding);
    if (text.size() > kMaxDocument) throw EInvalidOperation();
  }
  result.after = static_cast<std::int32_t>(text.size());
  return result;
}

}  // namespace detail

SlimmingResult SlimText(std::string& text, TextEncoding encoding, const SlimmingOptions& options) {
  return detail::SlimTextWith(text, encoding, options, nullptr);
}

SlimmingResult SlimBytes(std::string& bytes, const SlimmingOptions& options) {
  LoadedText loaded = LoadText(std::move(bytes), options);
  const SlimmingResult result = SlimText(loaded.text, loaded.encoding, options);
  bytes = std::move(loaded.text);
  return result;
}

SlimmingResult SlimDocument(DocumentText& document, SlimmingStrength strength,
                            bool keepHtmlSpaces) {
  // One text of the document lives beside the holder's own: the slimmed
  // one. Its line breaks are left to the document, which normalises every
  // text it takes; it was measured as it is held.
  const TextEncoding encoding = document.Encoding();
  std::string text;
  SlimmingResult result{};
  if (keepHtmlSpaces) {
    // Slimmed in place, around the ranges its scan keeps.
    text = document.WholeText();
    SlimmingOptions options;
    options.strength = strength;
    options.keepLineBreaks = true;
    options.keepHtmlSpaces = true;
    result = SlimText(text, encoding, options);
  } else {
    // Written straight from the holder's bytes: a copy to slim would be one
    // more pass over the whole text.
    document.UseWholeText([&](std::string_view held) {
      result.before = static_cast<std::int32_t>(held.size());
      text = RemoveSpaceRuns(held, strength, encoding);
    });
  }
  document.ReplaceText(std::move(text));
  result.after = static_cast<std::int32_t>(document.TextLength());
  return result;
}

}  // namespace slimora
