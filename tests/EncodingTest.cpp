/*
 * Checks which encoding DetectEncoding gives for a run of bytes, and checks the UTF-8 scans
 * against a plain decoder. Tables of short texts cover the byte-order mark, declarations, escape
 * sequences and bare content; a corpus with one folder for each encoding does the same with whole
 * pages. Labels, names and lead bytes have small tests of their own. For the scans, ExpectSameKind
 * runs ReferenceKind and then each entry of Scanners() on the same text, and the two tests at the
 * end feed it short sequences around block edges and long random texts. The tests share only
 * constants and helpers, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "core/Slimming.h"
#include "core/Utf8Scan.h"
#include "tests/Bytes.h"

#if defined(__x86_64__)
#include "core/CpuFeatures.h"
#endif

namespace slimora {
namespace {

using testing::Hex;
using testing::ToHex;

constexpr auto kSjis = TextEncoding::ShiftJis;
constexpr auto kUtf8 = TextEncoding::Utf8;
constexpr auto kEuc = TextEncoding::EucJp;

// 日本語 in each encoding.
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kNihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";
const std::string kNihongoEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";

// Blanks are ASCII, so they push a declaration to an exact offset without adding evidence for one
// encoding or another.
std::string Padding(std::size_t length) { return std::string(length, ' '); }

TEST(DetectEncodingTest, Table) {
  struct Row {
    std::string bytes;
    TextEncoding expected;
    const char* why;
  };
  // Where a declaration must be ignored, the text after it often points to another encoding, so
  // that obeying the declaration would show. The rows near byte 1024 count on the 21 bytes of
  // <meta charset=euc-jp>: after 1000 blanks it ends at byte 1021 and counts, after 1010 it would
  // end at 1031 and does not.
  const Row rows[] = {
      {"", kSjis, "empty: the default"},
      {"<p>plain ASCII</p>\n", kSjis, "ASCII only: the choice changes nothing"},
      {"\xEF\xBB\xBF<p>x</p>", kUtf8, "byte-order mark"},
      {"\xEF\xBB\xBF<meta charset=shift_jis>" + kNihongoSjis, kUtf8,
       "the mark wins over a declaration"},
      {"<meta charset=\"utf-8\">" + kNihongoUtf8, kUtf8, "meta charset"},
      {"<meta charset=\"Shift_JIS\">" + kNihongoUtf8, kSjis, "a declaration wins over valid UTF-8"},
      {"<META CHARSET=\"EUC-JP\">" + kNihongoEuc, kEuc, "upper case"},
      {"<meta charset=euc-jp>" + kNihongoEuc, kEuc, "without quotes"},
      {"<meta charset='x-sjis'>", kSjis, "single quotes"},
      {"<meta charset = \" utf8 \" >", kUtf8, "blanks around = and the label"},
      {"<meta/charset=utf-8>", kUtf8, "a slash before the attribute"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">" + kNihongoEuc,
       kEuc, "http-equiv"},
      {"<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML;CHARSET=UTF-8\">", kUtf8,
       "http-equiv in upper case, without quotes"},
      {"<meta content=\"text/html; charset='windows-31j'\" http-equiv=content-type>", kSjis,
       "content before http-equiv, a quoted charset inside"},
      {"<meta content=\"text/html; charset=utf-8\">" + kNihongoSjis, kSjis,
       "content without http-equiv is no declaration"},
      {"<meta http-equiv=\"refresh\" content=\"0; charset=utf-8\">" + kNihongoSjis, kSjis,
       "a charset in another http-equiv is no declaration"},
      {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<html>" + kNihongoEuc, kEuc,
       "XML declaration"},
      {"<?XML VERSION='1.0' ENCODING='UTF-8'?>", kUtf8, "XML declaration in upper case"},
      {"<?xml version=\"1.0\"?><meta charset=euc-jp>", kEuc, "an XML declaration without one"},
      {"<meta charset=\"iso-8859-1\">" + kNihongoUtf8, kUtf8,
       "another encoding is ignored: valid UTF-8 decides"},
      {"<meta charset=\"klingon\">" + kNihongoSjis, kSjis, "an unknown label is ignored"},
      {"<meta charset=\"windows-1252\"><meta charset=\"euc-jp\">", kEuc,
       "the scan goes on after an ignored declaration"},
      {"<meta charset=\"utf-16\">" + kNihongoUtf8, kUtf8, "UTF-16 declared is read as UTF-8"},
      {"<meta charset=\"csShiftJIS\"><meta charset=\"utf-8\">", kSjis, "the first one counts"},
      {"<!-- <meta charset=\"euc-jp\"> -->" + kNihongoUtf8, kUtf8, "inside a comment"},
      {"<!--><meta charset=\"euc-jp\">", kEuc, "<!--> closes its comment at once"},
      {"<p title='<meta charset=euc-jp>'>" + kNihongoUtf8, kUtf8, "inside an attribute value"},
      {"<!DOCTYPE html><html lang=\"ja\"><head>\n  <meta charset=\"Shift_JIS\">", kSjis,
       "after a doctype and other tags"},
      {"<meta name=\"x\" charset=\"cp932\">", kSjis, "cp932"},
      {"<meta charset=\"ms_kanji\">" + kNihongoUtf8, kSjis, "ms_kanji"},
      {"<meta charset=\"x-euc-jp\">", kEuc, "x-euc-jp"},
      {"<meta charset=\"cseucpkdfmtjapanese\">", kEuc, "cseucpkdfmtjapanese"},
      {"<meta charset=\"unicode-1-1-utf-8\">", kUtf8, "unicode-1-1-utf-8"},
      {"<metacharset=euc-jp>" + kNihongoUtf8, kUtf8, "not a meta element"},
      {"<meta charset=\"euc-jp", kSjis, "the bytes end inside the tag"},
      {Padding(1000) + "<meta charset=euc-jp>", kEuc, "ends within the first 1024 bytes"},
      {Padding(1010) + "<meta charset=euc-jp>" + kNihongoUtf8, kUtf8, "crosses byte 1024: ignored"},
      {Padding(2000) + "<meta charset=euc-jp>" + kNihongoUtf8, kUtf8, "past byte 1024: ignored"},
      {"<p>" + kNihongoUtf8 + "</p>", kUtf8, "valid UTF-8 with multi-byte characters"},
      {"<p>" + kNihongoSjis + "</p>", kSjis, "Shift_JIS is not valid UTF-8"},
      {"<p>" + kNihongoEuc + "</p>", kEuc, "undeclared EUC-JP that is not valid UTF-8"},
      {"\xC6\xFC\xCB\xDC\xB8\xEC\xC2\xA9", kEuc, "EUC-JP ending in what could be UTF-8"},
      {"\x8D\x82\xE7\x81\x8D\x82", kSjis, "Shift_JIS with a valid UTF-8 sequence inside"},
      {"\xE9\x8A\x80\x93\xFA", kSjis, "UTF-8 then Shift_JIS"},
      // ﾃｽﾃｩ, half-width katakana in Shift_JIS, reads as the UTF-8 of ýé.
      {"\xC3\xBD\xC3\xA9", kUtf8, "a short Shift_JIS text that is also valid UTF-8"},
      {"\xE6\x96\x87", kUtf8, "a three-byte character"},
      {"\xC3\xA9", kUtf8, "two bytes, valid UTF-8"},
      {"abc\xE6\x97", kSjis, "UTF-8 cut off at the end"},
      {"\xC0\xAF", kSjis, "an overlong form"},
      {"\xED\xA0\x80", kSjis, "a surrogate"},
      {"\xF4\x90\x80\x80", kSjis, "over U+10FFFF"},
      {"\xF0\x9F\x98\x80", kUtf8, "an emoji"},
      {"a\x80", kSjis, "a stray continuation byte"},
  };
  for (const Row& row : rows) {
    // Comparing names rather than enum values makes a failure print "EUC-JP" and not a number. The
    // bytes are cut to 80 in the message because some rows are thousands of bytes long.
    EXPECT_EQ(EncodingName(DetectEncoding(row.bytes)), EncodingName(row.expected))
        << row.why << ": " << ToHex(row.bytes.substr(0, 80));
  }
}

// Without a BOM or a declaration the content decides, on the first
// kDetectLength bytes: which readings the bytes are valid in, and how
// Japanese each reads.
TEST(DetectEncodingTest, ByContent) {
  // これはテストです, in EUC-JP and in Shift_JIS.
  const std::string kanaEuc = "\xA4\xB3\xA4\xEC\xA4\xCF\xA5\xC6\xA5\xB9\xA5\xC8\xA4\xC7\xA4\xB9";
  // The same eight kana differ in their lead bytes: A4 and A5 in EUC-JP, 82 and 83 in Shift_JIS.
  // Shift_JIS also has A4 and A5, as half-width katakana of one byte each, so EUC-JP kana can be
  // valid in both readings and validity alone cannot decide.
  const std::string kanaSjis = "\x82\xB1\x82\xEA\x82\xCD\x83\x65\x83\x58\x83\x67\x82\xC5\x82\xB7";
  struct Row {
    std::string bytes;
    TextEncoding expected;
    const char* why;
  };
  // The filler of 'a' sets what falls inside the prefix. With kDetectLength - 1 of them only the
  // first of the three bytes of 日 is left in it, and the rest is ASCII, hence the default; with
  // kDetectLength - 100 all nine bytes of 日本語 fit. The row with an odd number of half-width
  // katakana has nine bytes, which cannot all pair up as two-byte EUC-JP kanji.
  const Row rows[] = {
      {"<p>" + kanaEuc + "</p>\n", kEuc, "EUC-JP kana"},
      {"<p>" + kanaSjis + "</p>\n", kSjis, "Shift_JIS kana"},
      {"\xA5\xC6\xA5\xB9\xA5\xC8", kEuc, "EUC-JP katakana that is valid Shift_JIS too"},
      {"\xA4\xB3\xA4\xE0\n", kEuc, "a kana whose second byte is a Shift_JIS lead byte, then LF"},
      {kanaEuc + "\x8E\xB1" + kanaEuc, kEuc, "EUC-JP with a half-width katakana"},
      {"\x8F\xB0\xA1" + kanaEuc, kEuc, "EUC-JP with a JIS X 0212 kanji"},
      {"\xC6\xFC", kSjis, "one EUC-JP kanji: too little to tell"},
      {"\xB1\xB2\xB3\xB4", kSjis, "half-width katakana that pair up as EUC-JP kanji"},
      {"\xB6\xC0\xB6\xC5\xB1\xB2\xB3\xB4\xB5", kSjis, "half-width katakana, an odd number"},
      {"\x82\xA0\xB1\x83\x41", kSjis, "full- and half-width kana in Shift_JIS"},
      {kanaSjis + "\xA0", kSjis, "Shift_JIS with a stray byte keeps its reading"},
      {kanaEuc + "\xFF" + kanaEuc, kEuc, "EUC-JP with a stray byte keeps its reading"},
      {"<p>" + kNihongoSjis + "</p>", kSjis, "Shift_JIS kanji"},
      {Padding(2000) + "<meta charset=euc-jp>" + kanaEuc, kEuc,
       "a declaration too late to count: the content decides"},
      {Padding(2000) + "<meta charset=shift_jis>" + kanaSjis, kSjis,
       "a late Shift_JIS declaration"},
      {std::string(kDetectLength, 'a') + kanaEuc, kSjis, "past the first 64 KiB: not looked at"},
      {std::string(kDetectLength - 1, 'a') + kNihongoUtf8, kSjis,
       "a character cut by the prefix is left out"},
      {std::string(kDetectLength - 100, 'a') + kNihongoUtf8, kUtf8, "UTF-8 within the prefix"},
      {kNihongoUtf8 + std::string(kDetectLength, 'a') + "\x82", kUtf8,
       "UTF-8 no longer valid past the prefix"},
      {kanaEuc + std::string(kDetectLength, 'a') + kanaSjis, kEuc,
       "Shift_JIS past the prefix counts for nothing"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EncodingName(DetectEncoding(row.bytes)), EncodingName(row.expected))
        << row.why << ": " << ToHex(row.bytes.substr(0, 80));
  }
}

// Seven-bit text with an escape sequence into another character set is
// ISO-2022-JP; anything else keeps the answer it had.
TEST(DetectEncodingTest, Iso2022JpByItsEscapeSequences) {
  // Between the two escape sequences each kanji is two seven-bit bytes: F| is 46 7C, the same as
  // C6 FC in kNihongoEuc without the top bits. The doubled backslash is a single byte, 5C, the
  // second half of 本.
  const std::string nihongo = "\x1B$BF|K\\8l\x1B(B";  // 日本語 in JIS X 0208
  constexpr auto kIso = TextEncoding::Iso2022Jp;
  struct Row {
    std::string bytes;
    TextEncoding expected;
    const char* why;
  };
  // An escape sequence chooses only while the text stays seven-bit, so the rows that add eight-bit
  // text expect the encoding of that text. The last two rows differ by one byte: ESC $ B needs
  // three, and after kDetectLength - 2 letters only ESC $ lies within the prefix, while after
  // kDetectLength - 3 the whole sequence does.
  const Row rows[] = {
      {"<p>" + nihongo + "</p>\r\n", kIso, "ESC $ B"},
      {"\x1B$@F|\x1B(B", kIso, "ESC $ @"},
      {"\x1B(J\\100\x1B(B", kIso, "ESC ( J"},
      {"\x1B(I\x31\x32", kIso, "ESC ( I"},
      {"\x1B\x1B$BF|", kIso, "a stray ESC before the escape sequence"},
      {"\x1B(B\x1B$BF|", kIso, "an escape sequence right after another still chooses"},
      {"a\x1B(Bb\x1B(B", kSjis, "ESC ( B alone: ASCII"},
      {"\x1B$A\x1B(C\x1B", kSjis, "no designation of ISO-2022-JP's"},
      {nihongo + kNihongoSjis, kSjis, "with Shift_JIS bytes"},
      {nihongo + kNihongoEuc + kNihongoEuc, kEuc, "with EUC-JP bytes"},
      {nihongo + kNihongoUtf8, kUtf8, "with UTF-8 characters"},
      {"<meta charset=utf-8>" + nihongo, kUtf8, "a declaration wins"},
      {"<meta charset=ISO-2022-JP><p>x</p>", kIso, "declared, without an escape sequence"},
      {"<meta charset=\"iso-2022-jp\">" + nihongo + kNihongoSjis, kIso,
       "declared, whatever the bytes after"},
      {std::string(kDetectLength - 2, 'a') + nihongo, kSjis, "cut by the prefix"},
      {std::string(kDetectLength - 3, 'a') + nihongo, kIso, "just within the prefix"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EncodingName(DetectEncoding(row.bytes)), EncodingName(row.expected))
        << row.why << ": " << ToHex(row.bytes.substr(0, 80));
  }
}

// Undeclared EUC-JP is slimmed by its own lead bytes: a kana whose second
// byte is a Shift_JIS lead byte (0xE0-0xFC) takes no CR, LF or space.
TEST(DetectEncodingTest, UndeclaredEucJpSlimsByItsLeadBytes) {
  // Six kana ahead of the part under test, so that there is enough content to recognise EUC-JP by;
  // a single character can be too little to tell.
  const std::string evidence = "\xA4\xB3\xA4\xEC\xA4\xCF\xA5\xC6\xA5\xB9\xA5\xC8";  // これはテスト
  const std::string mu = "\xA4\xE0";                                                // む
  struct Row {
    SlimmingStrength strength;
    std::string bytes;
    std::string expected;
  };
  // Read as Shift_JIS, the E0 that ends む would pair with the byte after it. The first LF would
  // then pass for a second byte and get no CR, and one of the two blanks before the x would be
  // kept. The F3 in the second row is such a byte too.
  const Row rows[] = {
      {SlimmingStrength::Harsh, evidence + mu + "\n" + mu + "\r" + mu + "  x" + mu + "\r\n",
       evidence + mu + "\r\n" + mu + "\r\n" + mu + "x" + mu + "\r\n"},
      {SlimmingStrength::Normal, evidence + mu + "   " + "\xA4\xF3" + "    \n",
       evidence + mu + "\xA4\xF3" + " \r\n"},
  };
  for (const Row& row : rows) {
    // SlimBytes changes the string in place, so it gets a copy and the row keeps its input for the
    // failure message. The test sets only the strength and names no encoding.
    std::string bytes = row.bytes;
    SlimmingOptions options;
    options.strength = row.strength;
    SlimBytes(bytes, options);
    EXPECT_EQ(ToHex(bytes), ToHex(row.expected)) << ToHex(row.bytes);
  }
}

// Every page of the labelled corpus (tests/corpus/encodings/README.md) of
// the encodings detected, as stored and with its declaration made unreadable,
// so that the content alone decides.
TEST(DetectEncodingTest, Corpus) {
  // Each member of kTextEncodings needs a corpus folder spelled exactly as EncodingName gives it.
  // The iterator throws when the folder is missing, and the test then fails.
  for (const TextEncoding encoding : kTextEncodings) {
    const std::filesystem::path folder =
        std::filesystem::path(SLIMORA_CORPUS) / std::string(EncodingName(encoding));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      // The empty braces make the end-of-stream iterator, so the whole file is read, NUL bytes and
      // line breaks included.
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      std::string undeclared = bytes;
      // Seven is the length of "charset", the shorter of the two words. The sum p + 7 is compared,
      // instead of taking 7 from the size, because an unsigned size below seven would wrap round
      // to a huge number.
      for (std::size_t p = 0; p + 7 <= std::min<std::size_t>(undeclared.size(), kPrescanLength);
           ++p) {
        std::string word = undeclared.substr(p, 8);
        // Only A to Z are changed. std::tolower would depend on the locale, and its behaviour is
        // undefined for the negative values that bytes from 0x80 up have where char is signed.
        std::transform(word.begin(), word.end(), word.begin(), [](char c) {
          return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        });
        // Overwriting one letter turns "charset" into "xharset", which no longer declares
        // anything, yet keeps the length, so all the other bytes stay at their offsets. "encoding"
        // covers the XML declaration.
        if (word.starts_with("charset") || word.starts_with("encoding")) undeclared[p] = 'x';
      }
      EXPECT_EQ(EncodingName(DetectEncoding(bytes)), EncodingName(encoding)) << entry.path();
      // The second check is the stricter one: a wrong reading of the content could hide behind a
      // declaration in the first.
      EXPECT_EQ(EncodingName(DetectEncoding(undeclared)), EncodingName(encoding))
          << entry.path() << ", undeclared";
    }
  }
}

TEST(EncodingOfLabelTest, Table) {
  struct Row {
    const char* label;
    // nullopt stands for a label that names none of the encodings here, which a caller must be
    // able to tell from a label for the default one.
    std::optional<TextEncoding> expected;
  };
  // Case and surrounding blanks do not count, but the whole label must match: shift_jis2 is
  // refused although its first nine letters are a known label. utf-16le and utf-16be name an
  // encoding; utf-16, which leaves the byte order open, does not.
  const Row rows[] = {
      {"shift_jis", kSjis},
      {"SHIFT_JIS", kSjis},
      {"Shift-JIS", kSjis},
      {"sjis", kSjis},
      {"windows-31j", kSjis},
      {"x-sjis", kSjis},
      {"cp932", kSjis},
      {"MS932", kSjis},
      {"ms_kanji", kSjis},
      {"csshiftjis", kSjis},
      {"utf-8", kUtf8},
      {"UTF8", kUtf8},
      {" utf-8\t", kUtf8},
      {"unicode-1-1-utf-8", kUtf8},
      {"euc-jp", kEuc},
      {"EUC-JP", kEuc},
      {"x-euc-jp", kEuc},
      {"cseucpkdfmtjapanese", kEuc},
      {"iso-2022-jp", TextEncoding::Iso2022Jp},
      {"csISO2022JP", TextEncoding::Iso2022Jp},
      {"utf-16le", TextEncoding::Utf16Le},
      {"UTF-16BE", TextEncoding::Utf16Be},
      {"iso-8859-1", std::nullopt},
      {"utf-16", std::nullopt},
      {"", std::nullopt},
      {"shift_jis2", std::nullopt},
  };
  for (const Row& row : rows) {
    // The quotes in the message make the empty label and the one with blanks around it visible.
    EXPECT_EQ(EncodingOfLabel(row.label), row.expected) << '"' << row.label << '"';
  }
}

// The Shift_JIS checks take the first and last lead bytes and a value just outside each range. In
// EUC-JP 8E starts a two-byte half-width katakana. 8F starts a three-byte character and is left
// out: a lead byte takes one byte with it, so 8F B0 A1 is walked as 8F alone and then the pair B0
// A1.
TEST(EncodingTest, NamesAndLeadBytes) {
  EXPECT_EQ(EncodingName(kSjis), "Shift_JIS");
  EXPECT_EQ(EncodingName(kUtf8), "UTF-8");
  EXPECT_EQ(EncodingName(kEuc), "EUC-JP");
  EXPECT_TRUE(LeadBytesOf(kUtf8).Empty());
  EXPECT_TRUE(LeadBytesOf(kSjis).Contains(0x81) && LeadBytesOf(kSjis).Contains(0xFC));
  EXPECT_FALSE(LeadBytesOf(kSjis).Contains(0xA0) || LeadBytesOf(kSjis).Contains(0xFD));
  EXPECT_TRUE(LeadBytesOf(kEuc).Contains(0x8E) && LeadBytesOf(kEuc).Contains(0xFE));
  EXPECT_FALSE(LeadBytesOf(kEuc).Contains(0x8F) || LeadBytesOf(kEuc).Contains(0xA0));
}

// Every scan of the machine, named for the failure messages.
struct Scanner {
  const char* name;
  // The portable and the AVX2 scan share this signature, so one loop can run them both.
  detail::Utf8Kind (*scan)(const unsigned char*, std::size_t);
};

std::vector<Scanner> Scanners() {
  std::vector<Scanner> scanners{{"portable", detail::portable::ScanUtf8}};
#if defined(__x86_64__)
  // The AVX2 scan may be called only where the processor has those instructions; elsewhere the
  // call would end the test program with an illegal instruction. Such a machine checks the
  // portable scan alone.
  if (detail::DetectedCpuFeatures().Includes(detail::CpuFeatures::kAvx2))
    scanners.push_back({"avx2", detail::avx2::ScanUtf8});
#endif
  return scanners;
}

// The definition, one code point at a time.
detail::Utf8Kind ReferenceKind(const std::string& text) {
  bool multibyte = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives the length of the sequence. A continuation byte, 80 to BF, gives 0 and
    // is refused as a start. C0 and C1 pass here with length 2 and fall at the check for the least
    // value.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The length is checked against the end of the text before the loop reads the bytes that
    // follow, so a character cut off at the end is invalid and nothing past the end is read.
    if (length == 0 || c > 0xF4 || i + length > text.size()) return detail::Utf8Kind::Invalid;
    // The shift leaves just the lead byte's value bits: 1F for two bytes, 0F for three, 07 for
    // four. For 日, E6 97 A5, the value starts as 6, becomes 197 with the next byte and 65E5 with
    // the last, all in hex.
    char32_t value = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return detail::Utf8Kind::Invalid;
      value = value << 6 | (next & 0x3F);
    }
    // The smallest value that needs this many bytes. C0 AF decodes to 2F, which fits in one byte,
    // so it is an overlong form and invalid.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // ED A0 80 decodes to D800, a surrogate, and F4 90 80 80 to 110000, one past the last code
    // point; both have well-formed bytes and are caught only by their value.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return detail::Utf8Kind::Invalid;
    }
    multibyte = true;
    i += length;
  }
  // An empty text never enters the loop and counts as ASCII.
  return multibyte ? detail::Utf8Kind::Multibyte : detail::Utf8Kind::Ascii;
}

void ExpectSameKind(const std::string& text) {
  const detail::Utf8Kind expected = ReferenceKind(text);
  for (const Scanner& scanner : Scanners()) {
    const auto got = scanner.scan(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // ASSERT_EQ leaves only this function, so callers have to ask HasFailure() themselves in order
    // to stop.
    ASSERT_EQ(got, expected) << scanner.name << " on " << ToHex(text);
  }
}

// Up to four bytes from the values where the rules change, placed at every
// offset around the ends of a 32-byte block and followed by ASCII or by the
// end of the text.
TEST(Utf8ScanTest, ShortSequencesAtBlockEdges) {
  const std::string edges =
      Hex("00 41 7F 80 8F 90 9F A0 BF C0 C1 C2 DF E0 E1 EC ED EE EF F0 F1 F3 F4 F5 FF");
  // Offsets 29 to 31 make sequences end at or run across byte 32, and 61 to 63 do the same at byte
  // 64. From 30, a four-byte sequence has two bytes on each side of the edge.
  const std::size_t offsets[] = {0, 29, 30, 31, 32, 61, 62, 63};
  std::string text;
  for (const std::size_t offset : offsets) {
    for (std::size_t length = 1; length <= 4; ++length) {
      // Works as a counter in base 25, one digit for each byte of the sequence, each digit an
      // index into edges. Over the four lengths it gives 406,900 sequences, and eight offsets with
      // and without a tail make about 6.5 million texts.
      std::vector<std::size_t> digit(length, 0);
      for (;;) {
        std::string sequence;
        for (const std::size_t d : digit) sequence += edges[d];
        for (const bool tail : {false, true}) {
          text.assign(offset, 'a');
          text += sequence;
          if (tail) text += "bc";
          ExpectSameKind(text);
          // Without this, one broken scan could print a failure for millions of texts.
          if (HasFailure()) return;
        }
        // Adds one to the counter, the first digit being the lowest. A digit that reaches 25 goes
        // back to 0 and carries: 24, 0 becomes 0, 1. When the last digit carries too, k equals
        // length and every sequence of this length has been tried.
        std::size_t k = 0;
        while (k < length && ++digit[k] == edges.size()) digit[k++] = 0;
        if (k == length) break;
      }
    }
  }
}

// Long texts of valid characters, with one byte changed at a random place.
TEST(Utf8ScanTest, RandomTextsWithOneFault) {
  // The fixed seed makes the generator give the same numbers on every run, so a failure can be
  // repeated.
  std::mt19937 random(12);
  // Whole characters of one to four bytes, so a text put together from them is valid. The last one
  // is U+10FFFF, the highest code point.
  const std::string characters[] = {"a",
                                    " ",
                                    "\n",
                                    "\xC3\xA9",
                                    "\xE3\x81\x82",
                                    "\xE6\x97\xA5",
                                    "\xEF\xBD\x9E",
                                    "\xF0\x9F\x98\x80",
                                    "\xF4\x8F\xBF\xBF"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(characters) - 1);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // The length is a lower bound: the last character is added whole and can run up to three bytes
    // over it.
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 300)(random);
    while (text.size() < length) text += characters[pick(random)];
    ExpectSameKind(text);
    // The new byte may equal the old one or leave the text valid, as when an 'a' becomes a blank.
    // The result is therefore compared with ReferenceKind again and not expected to be invalid.
    text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] =
        static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    ExpectSameKind(text);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace slimora
