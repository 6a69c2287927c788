#include "core/Encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "core/Iso2022JpText.h"
#include "core/Utf16Text.h"
#include "core/Utf8Scan.h"

namespace slimora {
namespace {

bool IsSpace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool IsLetter(unsigned char c) { return Lower(c) >= 'a' && Lower(c) <= 'z'; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether `text` at `pos` starts with `word` (lower case), in any case.
bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (Lower(static_cast<unsigned char>(text[pos + k])) != static_cast<unsigned char>(word[k])) {
      return false;
    }
  }
  return true;
}

// What a declaration names: one of our encodings, or a label that counts as
// no declaration.
std::optional<TextEncoding> EncodingOfDeclaration(std::string_view label) {
  // A page declared as UTF-16 cannot be (its declaration is readable as
  // ASCII); browsers read it as UTF-8, and so does this.
  const std::string lower = LowerCase(label);
  if (lower == "utf-16" || lower == "utf-16le" || lower == "utf-16be" || lower == "unicode" ||
      lower == "ucs-2" || lower == "csunicode" || lower == "iso-10646-ucs-2" ||
      lower == "unicodefeff" || lower == "unicodefffe") {
    return TextEncoding::Utf8;
  }
  return EncodingOfLabel(label);
}

// The HTML prescan over the first bytes of a file: walks tags, skips
// comments and the contents of other markup, and reads the attributes of
// meta elements and the pseudo-attributes of an XML declaration. Reaching
// the end of the bytes inside a construct ends the scan without a result.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : text_(bytes.substr(0, kPrescanLength)) {}

  std::optional<TextEncoding> Run() {
    while (pos_ < text_.size()) {
      if (At("<!--")) {
        // The comment ends at the first "-->" whose dashes may be those of "<!--".
        const std::size_t end = text_.find("-->", pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 3;
      } else if (AtNoCase("<meta") && pos_ + 5 < text_.size() &&
                 (IsSpace(Byte(pos_ + 5)) || Byte(pos_ + 5) == '/')) {
        pos_ += 6;
        const auto found = Meta();
        if (found) return found;
        if (aborted_) return std::nullopt;
      } else if (AtNoCase("<?xml") && pos_ + 5 < text_.size() && IsSpace(Byte(pos_ + 5))) {
        pos_ += 6;
        const auto found = XmlDeclaration();
        if (found) return found;
        if (aborted_) return std::nullopt;
      } else if (At("<") && pos_ + 1 < text_.size() &&
                 (IsLetter(Byte(pos_ + 1)) ||
                  (Byte(pos_ + 1) == '/' && pos_ + 2 < text_.size() && IsLetter(Byte(pos_ + 2))))) {
        // Another tag: its name, then its attributes, which may hold a ">".
        while (pos_ < text_.size() && !IsSpace(Byte(pos_)) && Byte(pos_) != '>') ++pos_;
        std::string name, value;
        while (Attribute(name, value)) {
        }
        if (aborted_) return std::nullopt;
        ++pos_;
      } else if (At("<!") || At("</") || At("<?")) {
        const std::size_t end = text_.find('>', pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 1;
      } else {
        ++pos_;
      }
    }
    return std::nullopt;
  }

 private:
  unsigned char Byte(std::size_t pos) const { return static_cast<unsigned char>(text_[pos]); }
  bool At(std::string_view word) const { return text_.substr(pos_).starts_with(word); }
  bool AtNoCase(std::string_view word) const { return StartsWithNoCase(text_, pos_, word); }

  // The attributes of one meta element, after "<meta": a charset attribute,
  // or a content attribute with a charset together with
  // http-equiv="content-type".
  std::optional<TextEncoding> Meta() {
    std::array<bool, 3> seen{};  // http-equiv, content, charset
    bool gotPragma = false;
    std::optional<bool> needPragma;
    std::optional<std::string> charset;
    std::string name, value;
    while (Attribute(name, value)) {
      if (name == "http-equiv" && !seen[0]) {
        seen[0] = true;
        gotPragma = value == "content-type";
      } else if (name == "content" && !seen[1]) {
        seen[1] = true;
        if (!charset) {
          charset = CharsetInContent(value);
          if (charset) needPragma = true;
        }
      } else if (name == "charset" && !seen[2]) {
        seen[2] = true;
        charset = value;
        needPragma = false;
      }
    }
    if (aborted_ || !needPragma || (*needPragma && !gotPragma)) return std::nullopt;
    return EncodingOfDeclaration(*charset);
  }

  // The pseudo-attributes of "<?xml ... ?>"; only encoding matters.
  std::optional<TextEncoding> XmlDeclaration() {
    std::string name, value;
    while (Attribute(name, value, '?')) {
      if (name == "encoding") return EncodingOfDeclaration(value);
    }
    return std::nullopt;
  }

  // The charset named in a content attribute ("text/html; charset=euc-jp").
  static std::optional<std::string> CharsetInContent(std::string_view content) {
    std::size_t pos = 0;
    for (;;) {
      const std::size_t found = LowerCase(content).find("charset", pos);
      if (found == std::string::npos) return std::nullopt;
      pos = found + 7;
      while (pos < content.size() && IsSpace(static_cast<unsigned char>(content[pos]))) ++pos;
      if (pos >= content.size() || content[pos] != '=') continue;
      ++pos;
      while (pos < content.size() && IsSpace(static_cast<unsigned char>(content[pos]))) ++pos;
      if (pos >= content.size()) return std::nullopt;
      if (content[pos] == '"' || content[pos] == '\'') {
        const std::size_t end = content.find(content[pos], pos + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(content.substr(pos + 1, end - pos - 1));
      }
      std::size_t end = pos;
      while (end < content.size() && !IsSpace(static_cast<unsigned char>(content[end])) &&
             content[end] != ';') {
        ++end;
      }
      return std::string(content.substr(pos, end - pos));
    }
  }

  // Reads the next attribute of a tag into name and value (both lower
  // case); false at the tag's end (left on the ">") or at the end of the
  // bytes (aborted_ set). `close` is a byte that also ends the tag, for "?>".
  bool Attribute(std::string& name, std::string& value, unsigned char close = '>') {
    name.clear();
    value.clear();
    auto end = [&] {
      aborted_ = true;
      return false;
    };
    while (pos_ < text_.size() && (IsSpace(Byte(pos_)) || Byte(pos_) == '/')) ++pos_;
    if (pos_ >= text_.size()) return end();
    if (Byte(pos_) == '>' || Byte(pos_) == close) return false;
    // The name, up to "=", a blank, "/" or ">".
    for (;; ++pos_) {
      if (pos_ >= text_.size()) return end();
      const unsigned char c = Byte(pos_);
      if (c == '=' && !name.empty()) {
        ++pos_;
        break;
      }
      if (IsSpace(c)) {
        while (pos_ < text_.size() && IsSpace(Byte(pos_))) ++pos_;
        if (pos_ >= text_.size()) return end();
        if (Byte(pos_) != '=') return true;
        ++pos_;
        break;
      }
      if (c == '/' || c == '>') return true;
      name += static_cast<char>(Lower(c));
    }
    // The value: quoted, or up to a blank or ">".
    while (pos_ < text_.size() && IsSpace(Byte(pos_))) ++pos_;
    if (pos_ >= text_.size()) return end();
    const unsigned char first = Byte(pos_);
    if (first == '"' || first == '\'') {
      for (++pos_;; ++pos_) {
        if (pos_ >= text_.size()) return end();
        if (Byte(pos_) == first) {
          ++pos_;
          return true;
        }
        value += static_cast<char>(Lower(Byte(pos_)));
      }
    }
    if (first == '>') return true;
    for (;; ++pos_) {
      if (pos_ >= text_.size()) return end();
      const unsigned char c = Byte(pos_);
      if (IsSpace(c) || c == '>') return true;
      value += static_cast<char>(Lower(c));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool aborted_ = false;
};

// What one reading of the bytes finds: how Japanese it reads, and the byte
// sequences that are no character of it. Kana weigh 4, punctuation and the
// first level of kanji 2, a half-width katakana 1 (half a character's
// worth, since in a misread EUC-JP text most bytes are one), the kanji of the
// second level and the other rows nothing: they are what misreadings give.
struct Reading {
  long japanese = 0;
  long invalid = 0;
  long Score() const { return japanese - 16 * invalid; }
};

// How much higher the EUC-JP reading must score to be taken: a kana, or two
// kanji, more.
constexpr long kEucJpLead = 4;

// The weight of a JIS X 0208 character by its row (1-based) for Reading.
long JapaneseWeight(unsigned row) {
  if (row == 4 || row == 5) return 4;                  // hiragana, katakana
  if (row == 1 || (row >= 16 && row <= 47)) return 2;  // punctuation, level-1 kanji
  return 0;
}

// Code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC with a second byte
// 0x40-0x7E or 0x80-0xFC; single bytes below 0x80 and 0xA1-0xDF. A lead
// byte at the end is not counted either way.
Reading ReadShiftJis(const unsigned char* data, std::size_t size) {
  Reading reading;
  for (std::size_t p = 0; p < size;) {
    const unsigned char c = data[p];
    if (c < 0x80) {
      ++p;
    } else if (c >= 0xA1 && c <= 0xDF) {
      ++reading.japanese;
      ++p;
    } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      if (p + 1 >= size) break;
      const unsigned char t = data[p + 1];
      if (t < 0x40 || t == 0x7F || t > 0xFC) {
        ++reading.invalid;
        ++p;
        continue;
      }
      // Each lead byte holds two rows; a second byte from 0x9F on is the second.
      if (c <= 0x9F) {
        reading.japanese += JapaneseWeight((c - 0x81U) * 2 + (t >= 0x9F ? 2 : 1));
      } else if (c <= 0xEF) {
        reading.japanese += JapaneseWeight((c - 0xC1U) * 2 + (t >= 0x9F ? 2 : 1));
      }
      p += 2;
    } else {
      ++reading.invalid;
      ++p;
    }
  }
  return reading;
}

// EUC-JP: two bytes 0xA1-0xFE, 0x8E before a half-width katakana
// 0xA1-0xDF, 0x8F before two bytes 0xA1-0xFE; single bytes below 0x80.
Reading ReadEucJp(const unsigned char* data, std::size_t size) {
  Reading reading;
  auto isByte = [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; };
  for (std::size_t p = 0; p < size;) {
    const unsigned char c = data[p];
    if (c < 0x80) {
      ++p;
    } else if (isByte(c) || c == 0x8E || c == 0x8F) {
      const std::size_t length = c == 0x8F ? 3 : 2;
      if (p + length > size) break;
      const unsigned char t = data[p + 1];
      const bool valid =
          c == 0x8E ? t >= 0xA1 && t <= 0xDF : isByte(t) && (c != 0x8F || isByte(data[p + 2]));
      if (!valid) {
        ++reading.invalid;
        ++p;
        continue;
      }
      if (isByte(c)) reading.japanese += JapaneseWeight(c - 0xA0U);
      p += length;
    } else {
      ++reading.invalid;
      ++p;
    }
  }
  return reading;
}

}  // namespace

const LeadByteSet& LeadBytesOf(TextEncoding encoding) {
  static const LeadByteSet shiftJis = LeadByteSet::CodePage932();
  static const LeadByteSet utf8;
  static const LeadByteSet eucJp = LeadByteSet::FromRanges({{0x8E, 0x8E}, {0xA1, 0xFE}});
  switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Iso2022Jp:
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      return utf8;
    case TextEncoding::EucJp:
      return eucJp;
    case TextEncoding::ShiftJis:
      break;
  }
  return shiftJis;
}

std::size_t TextEnd(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      return detail::Utf16TextEnd(bytes);
    case TextEncoding::Iso2022Jp:
    case TextEncoding::ShiftJis:
    case TextEncoding::Utf8:
    case TextEncoding::EucJp:
      break;
  }
  return std::min(bytes.find('\0'), bytes.size());
}

std::optional<TextEncoding> DeclaredEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return TextEncoding::Utf8;
  if (bytes.starts_with("\xFF\xFE")) return TextEncoding::Utf16Le;
  if (bytes.starts_with("\xFE\xFF")) return TextEncoding::Utf16Be;
  return Prescan(bytes).Run();
}

TextEncoding DetectTextEncoding(std::string_view bytes) {
  return DetectEncoding(bytes.substr(0, TextEnd(bytes, DetectEncoding(bytes))));
}

TextEncoding DetectEncoding(std::string_view bytes) {
  if (const auto declared = DeclaredEncoding(bytes)) return *declared;
  if (const auto utf16 = detail::UndeclaredUtf16(bytes)) return *utf16;
  const std::string_view prefix = bytes.substr(0, kDetectLength);
  const auto* data = reinterpret_cast<const unsigned char*>(prefix.data());
  // A prefix may end inside a character; its last lead byte and what
  // follows are left out, so that a cut character makes no invalid UTF-8.
  std::size_t checked = prefix.size();
  if (bytes.size() > prefix.size()) {
    for (std::size_t p = prefix.size(); p > 0 && p + 3 >= prefix.size(); --p) {
      if (data[p - 1] >= 0xC0) checked = p - 1;
    }
  }
  switch (detail::ScanUtf8(data, checked)) {
    case detail::Utf8Kind::Multibyte:
      return TextEncoding::Utf8;
    case detail::Utf8Kind::Ascii:
      // Seven-bit bytes that switch to another character set by escape
      // sequences; without one, ASCII reads the same in every encoding.
      return iso2022jp::HasDesignations(data, checked) ? TextEncoding::Iso2022Jp
                                                       : TextEncoding::ShiftJis;
    case detail::Utf8Kind::Invalid:
      break;
  }
  const Reading shiftJis = ReadShiftJis(data, checked);
  const Reading eucJp = ReadEucJp(data, checked);
  // An invalid sequence outweighs several characters, so that a page with a
  // stray byte keeps its reading; EUC-JP needs a clear lead, so that a few
  // half-width katakana in Shift_JIS, which pair up as kanji in EUC-JP, stay
  // Shift_JIS.
  return eucJp.Score() >= shiftJis.Score() + kEucJpLead ? TextEncoding::EucJp
                                                        : TextEncoding::ShiftJis;
}

std::optional<TextEncoding> EncodingOfLabel(std::string_view label) {
  // The labels browsers know for the encodings, and the names that
  // other tools write for them.
  struct Label {
    std::string_view name;
    TextEncoding encoding;
  };
  static constexpr Label kLabels[] = {
      {"shift_jis", TextEncoding::ShiftJis},
      {"shift-jis", TextEncoding::ShiftJis},
      {"sjis", TextEncoding::ShiftJis},
      {"x-sjis", TextEncoding::ShiftJis},
      {"windows-31j", TextEncoding::ShiftJis},
      {"ms_kanji", TextEncoding::ShiftJis},
      {"ms932", TextEncoding::ShiftJis},
      {"cp932", TextEncoding::ShiftJis},
      {"csshiftjis", TextEncoding::ShiftJis},
      {"utf-8", TextEncoding::Utf8},
      {"utf8", TextEncoding::Utf8},
      {"unicode-1-1-utf-8", TextEncoding::Utf8},
      {"unicode11utf8", TextEncoding::Utf8},
      {"unicode20utf8", TextEncoding::Utf8},
      {"x-unicode20utf8", TextEncoding::Utf8},
      {"euc-jp", TextEncoding::EucJp},
      {"x-euc-jp", TextEncoding::EucJp},
      {"cseucpkdfmtjapanese", TextEncoding::EucJp},
      {"eucjp-ms", TextEncoding::EucJp},
      {"euc-jp-ms", TextEncoding::EucJp},
      {"iso-2022-jp", TextEncoding::Iso2022Jp},
      {"csiso2022jp", TextEncoding::Iso2022Jp},
      // Labels of UTF-16 name it only outside a declaration (as for
      // --encoding): a declaration readable as ASCII is no UTF-16.
      {"utf-16le", TextEncoding::Utf16Le},
      {"utf-16be", TextEncoding::Utf16Be},
  };
  // Blanks around a label do not count.
  while (!label.empty() && IsSpace(static_cast<unsigned char>(label.front()))) {
    label.remove_prefix(1);
  }
  while (!label.empty() && IsSpace(static_cast<unsigned char>(label.back()))) {
    label.remove_suffix(1);
  }
  const std::string lower = LowerCase(label);
  const auto found = std::find_if(std::begin(kLabels), std::end(kLabels),
                                  [&](const Label& known) { return known.name == lower; });
  if (found == std::end(kLabels)) return std::nullopt;
  return found->encoding;
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::EucJp:
      return "EUC-JP";
    case TextEncoding::Iso2022Jp:
      return "ISO-2022-JP";
    case TextEncoding::Utf16Le:
      return "UTF-16LE";
    case TextEncoding::Utf16Be:
      return "UTF-16BE";
    case TextEncoding::ShiftJis:
      break;
  }
  return "Shift_JIS";
}

}  // namespace slimora
