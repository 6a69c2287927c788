// The slimming that keeps the spaces HTML shows: pages and their bytes after
// both strengths, in every encoding; the plain model and the plain slimming
// against it on generated pages; and pieces against the whole text.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/Slimming.h"
#include "tests/Bytes.h"
#include "tests/HtmlKeepModel.h"
#include "tests/TempFolder.h"

namespace slimora {
namespace {

using testing::ToHex;
using testing::Utf16Of;

// `_` stands for a space, so that the runs in the tables can be counted.
std::string S(std::string_view text) {
  // A page in the tables can't hold an underscore of its own, since each one becomes a space. The
  // NULs in a page survive, as the view carries its length.
  std::string bytes(text);
  for (char& c : bytes) {
    if (c == '_') c = ' ';
  }
  return bytes;
}

// Takes the text by value because SlimText edits it in place, so the caller's page is still whole
// for the next strength.
std::string Slim(std::string text, TextEncoding encoding, SlimmingStrength strength, bool keep) {
  SlimmingOptions options;
  options.strength = strength;
  // The model deletes nothing but spaces, so line breaks must stay here too for the two to agree.
  options.keepLineBreaks = true;
  options.keepHtmlSpaces = keep;
  SlimText(text, encoding, options);
  return text;
}

// The three texts are ASCII with _ for a space, converted only when the row is run. They are
// strings and not char pointers so that a row can hold NULs; why goes into the failure message.
struct Page {
  std::string page;
  std::string harsh;
  std::string normal;
  const char* why;
};

// Runs one table in one encoding. The page and both expected texts go through the same convert, so
// a row is written once, in ASCII, and serves all the encodings. The function pointer takes Same
// as well as lambdas without captures.
void ExpectPages(const std::vector<Page>& pages, TextEncoding encoding,
                 std::string (*convert)(std::string_view)) {
  for (const Page& row : pages) {
    const std::string page = convert(S(row.page));
    // Compared in hex, so that a failure shows NULs and the single bytes of UTF-16 readably.
    EXPECT_EQ(ToHex(Slim(page, encoding, SlimmingStrength::Harsh, true)),
              ToHex(convert(S(row.harsh))))
        << row.why << " (harsh): " << row.page;
    EXPECT_EQ(ToHex(Slim(page, encoding, SlimmingStrength::Normal, true)),
              ToHex(convert(S(row.normal))))
        << row.why << " (normal): " << row.page;
  }
}

// The convert for encodings in which an ASCII page already has its final bytes.
std::string Same(std::string_view text) { return std::string(text); }

// Four spaces: harsh deletes them all, normal leaves one.
TEST(HtmlKeepTest, PagesAndTheirBytes) {
  using namespace std::string_literals;
  // Many rows end in ____c behind the markup, so they fail both when too little is kept and when
  // keeping goes on too long. In the row with div, table, td and pre, the end tag of div can't get
  // past the td: ____b is still inside the pre and stays, while ____c after the pre's end tag is
  // slimmed. A new row needs the results of both strengths.
  const std::vector<Page> pages = {
      {"a____b", "ab", "a_b", "a text with no markup slims as ever"},
      {"<pre>a____b</pre>____c", "<pre>a____b</pre>c", "<pre>a____b</pre>_c", "pre, then after it"},
      {"<PRE class=x><b>a____b</b>____</Pre>____c", "<PRE class=x><b>a____b</b>____</Pre>c",
       "<PRE class=x><b>a____b</b>____</Pre>_c", "any case, a nested element"},
      {"<pre><pre>a</pre>____</pre>____c", "<pre><pre>a</pre>____</pre>c",
       "<pre><pre>a</pre>____</pre>_c", "a pre inside a pre"},
      {"<div><pre>a____b</div>____c", "<div><pre>a____b</div>c", "<div><pre>a____b</div>_c",
       "the end tag of an element around it closes the pre"},
      {"<td><pre>a____</td>____c", "<td><pre>a____</td>c", "<td><pre>a____</td>_c",
       "so does a cell's end tag"},
      {"<b><pre>a____</b>____c</pre>____d", "<b><pre>a____</b>____c</pre>d",
       "<b><pre>a____</b>____c</pre>_d", "a formatting element's end tag does not"},
      {"<div><table><td><pre>a</div>____b</pre>____c", "<div><table><td><pre>a</div>____b</pre>c",
       "<div><table><td><pre>a</div>____b</pre>_c", "nor one outside the cell's scope"},
      {"<p><pre>a</p>____b</pre>____c", "<p><pre>a</p>____b</pre>c", "<p><pre>a</p>____b</pre>_c",
       "a pre closes the p before it"},
      {"<listing>____</listing>____c", "<listing>____</listing>c", "<listing>____</listing>_c",
       "listing"},
      {"<textarea>a____<b>____</textarea>____c", "<textarea>a____<b>____</textarea>c",
       "<textarea>a____<b>____</textarea>_c", "textarea, whose tags are text"},
      {"<xmp><pre>____</xmp>____c", "<xmp><pre>____</xmp>c", "<xmp><pre>____</xmp>_c",
       "xmp, whose tags are text"},
      {"<style>a____{}</style>____c", "<style>a____{}</style>c", "<style>a____{}</style>_c",
       "style"},
      {"<plaintext></plaintext>____c", "<plaintext></plaintext>____c",
       "<plaintext></plaintext>____c", "plaintext to the end"},
      {"<pre>a____b", "<pre>a____b", "<pre>a____b", "a pre never closed"},
      {"<p title=\"a____", "<p title=\"a____", "<p title=\"a____", "a tag never closed"},
      {"<a href=x____title=\"a____b\">____c</a>", "<a href=x____title=\"a____b\">c</a>",
       "<a href=x____title=\"a____b\">_c</a>", "inside a tag, quoted values too"},
      {"<a title=\"x>____y\" alt='<____'>____c", "<a title=\"x>____y\" alt='<____'>c",
       "<a title=\"x>____y\" alt='<____'>_c", "quoted values holding > and <"},
      {"<a b=c\">____d>____e", "<a b=c\">d>e", "<a b=c\">_d>_e",
       "a quote inside an unquoted value opens nothing"},
      {"<script>s=\"</pre>____\";</script>____c", "<script>s=\"</pre>____\";</script>c",
       "<script>s=\"</pre>____\";</script>_c", "</pre> inside a script string"},
      {"<pre>a<script>\"</pre>____\"</script>____b</pre>____c",
       "<pre>a<script>\"</pre>____\"</script>____b</pre>c",
       "<pre>a<script>\"</pre>____\"</script>____b</pre>_c", "a script inside a pre"},
      {"<script>a</SCRIPTx>____</Script >____c", "<script>a</SCRIPTx>____</Script >c",
       "<script>a</SCRIPTx>____</Script >_c", "a script's end tag needs its terminator"},
      {"<script><!--____</script>____c", "<script><!--____</script>c",
       "<script><!--____</script>_c", "an escaped script still ends at </script>"},
      {"<script><!--<script>____</script>____-->____</script>____c",
       "<script><!--<script>____</script>____-->____</script>c",
       "<script><!--<script>____</script>____-->____</script>_c",
       "in the double-escaped state, </script> only ends that state"},
      {"<title>a____b</title>____c", "<title>ab</title>c", "<title>a_b</title>_c",
       "title is not kept"},
      {"<title><____/title>a____b</title>", "<title><____/title>ab</title>",
       "<title><____/title>a_b</title>", "but no run whose deletion would end it"},
      {"<title></tit____le>____</title>", "<title></tit____le></title>",
       "<title></tit____le>_</title>", "nor one inside an end tag's name"},
      {"<noscript><pre>____</pre></noscript>____c", "<noscript><pre></pre></noscript>c",
       "<noscript><pre>_</pre></noscript>_c", "a pre inside noscript is text"},
      {"<!--____<pre>____-->____c", "<!--<pre>-->c", "<!--_<pre>_-->_c",
       "a comment holding <pre> opens nothing; its spaces go"},
      {"<!--a--____>b-->", "<!--a--____>b-->", "<!--a--____>b-->", "-- and > in a comment"},
      {"<!--a-____->b-->", "<!--a-____->b-->", "<!--a-____->b-->", "- and -> in a comment"},
      {"<!--a--!____>b-->", "<!--a--!____>b-->", "<!--a--!____>b-->", "--! and > in a comment"},
      {"<!--____>-->", "<!--____>-->", "<!--____>-->", "<!-- and >"},
      {"a<____b <____/ <____! <____? <____1", "a<____b <____/ <____! <____? <1",
       "a<____b <____/ <____! <____? <_1", "between < and a letter, /, ! or ?"},
      {"&____amp; &____#38; &am____p; &____. a&b", "&____amp; &____#38; &am____p; &. a&b",
       "&____amp; &____#38; &am____p; &_. a&b", "between & and a reference"},
      {"<!DOCTYPE html____PUBLIC \"x\">____c", "<!DOCTYPE html____PUBLIC \"x\">c",
       "<!DOCTYPE html____PUBLIC \"x\">_c", "a declaration"},
      {"<?xml____v?>____c </____b>", "<?xml____v?>c </____b>", "<?xml____v?>_c </____b>",
       "bogus comments"},
      {"<pre\0\0>a____b"s, "<pre\0\0>ab"s, "<pre\0\0>a_b"s, "a NUL in a name: no pre"},
  };
  ExpectPages(pages, TextEncoding::Utf8, &Same);
  ExpectPages(pages, TextEncoding::ShiftJis, &Same);
  // The flag picks the byte order: false for little-endian, true for big-endian.
  ExpectPages(pages, TextEncoding::Utf16Le, [](std::string_view t) { return Utf16Of(t, false); });
  ExpectPages(pages, TextEncoding::Utf16Be, [](std::string_view t) { return Utf16Of(t, true); });
  // The rows hold no escape sequence, and ISO-2022-JP text starts out in ASCII, so the pages can
  // go in as they are.
  ExpectPages(pages, TextEncoding::Iso2022Jp, &Same);
}

// Where the encoding decides what is markup.
TEST(HtmlKeepTest, EachEncodingsCharacters) {
  // These rows hold the bytes of their encoding already, so there is no convert. One strength is
  // enough, as the question is what counts as markup and not how many spaces are left of a run.
  struct Row {
    TextEncoding encoding;
    std::string page, harsh;
    const char* why;
  };
  // These widen the ASCII parts of a row. Units outside ASCII are put between them as raw bytes,
  // in the order of that encoding.
  const auto le = [](std::string_view t) { return Utf16Of(S(t), false); };
  const auto be = [](std::string_view t) { return Utf16Of(S(t), true); };
  // The first row's literals are split because a hex escape takes all the hex digits that follow,
  // and the A would become part of it. In that row 83 and A are one character, so no letter
  // follows the < and the run goes. In the row with 82 82, the two bytes pair up, the < stands
  // alone, and the run before b stays.
  const Row rows[] = {
      {TextEncoding::ShiftJis,
       S("<\x83"
         "A____b"),
       S("<\x83"
         "Ab"),
       "ア after <: its second byte is a letter, and no tag"},
      {TextEncoding::ShiftJis, S("\x83<____b"), S("\x83<b"), "a second byte < is no markup"},
      {TextEncoding::ShiftJis, S("\x82\x82<____b"), S("\x82\x82<____b"),
       "after an even run of lead bytes, < is"},
      {TextEncoding::ShiftJis, S("<a title=\"\x83\">____x\">____y"),
       S("<a title=\"\x83\">____x\">y"), "a second byte \" closes no value"},
      {TextEncoding::ShiftJis, S("<pre\x82>____x</pre>____y"), S("<pre\x82>____x</pre>y"),
       "a second byte > ends no tag"},
      {TextEncoding::EucJp, S("\xA4<____b<pre>\xA4\xA2____</pre>"),
       S("\xA4<b<pre>\xA4\xA2____</pre>"), "EUC-JP"},
      {TextEncoding::Utf8, S("\xE3\x81\x82<pre>____</pre>\xE3\x81\x82____"),
       S("\xE3\x81\x82<pre>____</pre>\xE3\x81\x82"), "UTF-8"},
      {TextEncoding::Utf16Le, le("x") + "\x3C\x30" + le("pre>____y"),
       le("x") + "\x3C\x30" + le("pre>y"), "a UTF-16 unit whose low byte is <"},
      {TextEncoding::Utf16Be, be("<pre>") + "\x20\x20" + be("____</pre>____y"),
       be("<pre>") + "\x20\x20" + be("____</pre>y"), "U+2020 inside a pre"},
      {TextEncoding::Iso2022Jp, S("\x1B$B<pre>\x1B(B____x"), S("\x1B$B<pre>\x1B(Bx"),
       "JIS X 0208 pairs that hold < and > are no tag"},
      {TextEncoding::Iso2022Jp, S("\x1B(I<pre>\x1B(B____x"), S("\x1B(I<pre>\x1B(Bx"),
       "nor half-width katakana"},
      {TextEncoding::Iso2022Jp, S("<\x1B(J____b"), S("<\x1B(J____b"),
       "markup reads through an escape sequence"},
      {TextEncoding::Iso2022Jp, S("<pre>\x1B$BF|\x1B(B____</pre>____x"),
       S("<pre>\x1B$BF|\x1B(B____</pre>x"), "a pre holding kanji"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ToHex(Slim(row.page, row.encoding, SlimmingStrength::Harsh, true)), ToHex(row.harsh))
        << row.why;
  }
}

// Pages made of the pieces that matter to the scanner, in any order.
std::string RandomPage(std::mt19937& random, TextEncoding encoding, std::size_t length) {
  // Whole tags, lone end tags and fragments. Pieces that break off, such as <!--a- or the start of
  // a title's end tag, put the spaces that follow where deleting them could complete some markup.
  // A piece listed twice is picked twice as often.
  static const char* const kMarkup[] = {"<pre>",
                                        "</pre>",
                                        "<PRE class=\"a  b\">",
                                        "<listing>",
                                        "</listing>",
                                        "<textarea>",
                                        "</textarea>",
                                        "<title>",
                                        "</title>",
                                        "<script>",
                                        "</script>",
                                        "</SCRIPT >",
                                        "<!--",
                                        "-->",
                                        "--!>",
                                        "<script>",
                                        "<style>",
                                        "</style>",
                                        "<xmp>",
                                        "</xmp>",
                                        "<noscript>",
                                        "</noscript>",
                                        "<div>",
                                        "</div>",
                                        "<td>",
                                        "</td>",
                                        "<table>",
                                        "<b>",
                                        "</b>",
                                        "<p>",
                                        "</p>",
                                        "<a href=x title='y'>",
                                        "<a b=\"c>d\">",
                                        "<br/>",
                                        "<!DOCTYPE html>",
                                        "<?x?>",
                                        "</ x>",
                                        "<",
                                        "</",
                                        "&",
                                        "&amp",
                                        ";",
                                        "-",
                                        "--",
                                        "!",
                                        ">",
                                        "/",
                                        "\"",
                                        "'",
                                        "=",
                                        "a",
                                        "Pre",
                                        "script",
                                        "title",
                                        "#",
                                        "1",
                                        "\r\n",
                                        "\t",
                                        "<plaintext>",
                                        "<script><!--",
                                        "<!--<script>",
                                        "<div><pre>",
                                        "<b><pre>",
                                        "<!--a-",
                                        "<!--a--!",
                                        "<title>a</tit"};
  // Characters that could be taken for markup if read byte by byte, and broken ones. A lone lead
  // byte, 82 in Shift_JIS or A4 in EUC-JP, takes the first byte of the next piece as its second,
  // so that a tag behind it loses its <.
  const std::vector<std::string> characters = [&] {
    switch (encoding) {
      case TextEncoding::ShiftJis:
        return std::vector<std::string>{"\x83\x41", "\x82\xA0", "\x83<", "\x82", "\x81\x40"};
      case TextEncoding::EucJp:
        return std::vector<std::string>{"\xA4\xA2", "\xA4<", "\x8E\xB1", "\xA4"};
      case TextEncoding::Utf8:
        // The last one, 80, is a continuation byte with nothing before it.
        return std::vector<std::string>{"\xE3\x81\x82", "\xC3\xA9", "\x80"};
      case TextEncoding::Iso2022Jp:
        // Some of these leave the text in another mode: after ESC $ B the next pieces are read as
        // two-byte characters, tags included, until an escape sequence switches back.
        return std::vector<std::string>{"\x1B$B<p\x1B(B", "\x1B(J", "\x1B(B", "\x1B(I<",
                                        "\x1B",           "\x1B$B", "\x1B(B"};
      case TextEncoding::Utf16Le:
      case TextEncoding::Utf16Be:
        break;
    }
    // Empty for UTF-16, whose character outside ASCII is added in the loop below.
    return std::vector<std::string>{};
  }();
  const bool utf16 = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
  const bool big = encoding == TextEncoding::Utf16Be;
  // A few of the pieces for each page, so that they meet in every order.
  std::array<const char*, 7> markup{};
  for (const char*& piece : markup) {
    // The same piece may be drawn more than once for a page.
    piece = kMarkup[std::uniform_int_distribution<std::size_t>(0, std::size(kMarkup) - 1)(random)];
  }
  std::string page;
  std::uniform_int_distribution<int> pick(0, 9);
  // The length is a lower bound in bytes, as the last piece is added whole. UTF-16 pages grow by
  // whole units and so have an even size.
  while (page.size() < length) {
    const int what = pick(random);
    std::string part;
    // Of ten draws, 0 to 3 give markup, 4 to 6 a run of spaces, 7 a character of the encoding, and
    // 8 and 9 the letter x. A 7 gives x as well where the encoding has no characters listed.
    if (what < 4) {
      part = markup[std::uniform_int_distribution<std::size_t>(0, markup.size() - 1)(random)];
    } else if (what < 7) {
      // One to seven spaces. Two such draws in a row join into a longer run.
      part.assign(std::uniform_int_distribution<std::size_t>(1, 7)(random), ' ');
    } else if (what < 8 && utf16) {
      // Already UTF-16 bytes, so they go straight into the page and skip the conversion at the end
      // of the loop. One of the two is 3C, the code of a less-than sign.
      page += big ? "\x3C\x30" : "\x30\x3C";  // U+3C30 or U+303C: no <
      continue;
    } else if (what < 8 && !characters.empty()) {
      page +=
          characters[std::uniform_int_distribution<std::size_t>(0, characters.size() - 1)(random)];
      continue;
    } else {
      part = "x";
    }
    // The part is ASCII at this point, whichever branch made it.
    page += utf16 ? Utf16Of(part, big) : part;
  }
  return page;
}

// The scanner and the slimming against the plain model; the option against
// the plain slimming.
TEST(HtmlKeepPropertyTest, AgreesWithThePlainModelAndTheSlimming) {
  // A fixed seed, so that a failing page comes back on the next run. The distributions are left to
  // the standard library, so another one may build other pages from the same seed.
  std::mt19937 random(24);
  for (const TextEncoding encoding : kTextEncodings) {
    for (int page = 0; page < 600; ++page) {
      // Lengths run from 40 to 239 bytes, each used for three pages of an encoding.
      const std::string text = RandomPage(random, encoding, 40 + page % 200);
      // Built once for both strengths, since what is kept does not depend on the strength.
      const testing::HtmlKeepModel model(text, encoding);
      for (const SlimmingStrength strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
        const std::string kept = Slim(text, encoding, strength, true);
        const std::string plain = Slim(text, encoding, strength, false);
        // The message holds the page in hex, which is enough to turn a failure into a row of its
        // own.
        ASSERT_EQ(ToHex(kept), ToHex(model.Slimmed(strength)))
            << EncodingName(encoding) << ": " << ToHex(text);
        if (encoding == TextEncoding::Iso2022Jp) continue;  // its escape sequences may go
        // The model with nothing kept is the plain slimming, so that outside
        // the kept bytes the two delete the same; and what plain slimming
        // keeps, the option keeps too.
        ASSERT_EQ(ToHex(testing::HtmlKeepModel(text, encoding, false).Slimmed(strength)),
                  ToHex(plain));
        // Checks that plain is what remains of kept after some bytes are taken out. For plain "ab"
        // and kept "a  b", at matches the a, skips the two spaces and matches the b. Taking the
        // earliest match each time is enough to find such an order if there is one.
        std::size_t at = 0;
        for (const char byte : plain) {
          while (at < kept.size() && kept[at] != byte) ++at;
          // Reaching the end of kept means that a byte of plain has no counterpart left. This must
          // come before the step below, which would move past the end.
          ASSERT_LT(at, kept.size())
              << "the option deleted what plain slimming keeps: " << ToHex(text);
          // Steps past the matched byte, so that one byte of kept can't stand for two of plain.
          ++at;
        }
      }
    }
  }
}

// Pieces of every size after the first 64 KiB give the whole file's bytes:
// the scanner's state goes across, and no piece ends right after a space.
TEST(HtmlKeepPropertyTest, PiecesGiveTheWholeTextsBytes) {
  std::mt19937 random(2424);
  testing::TempFolder folder;
  for (const TextEncoding encoding : kTextEncodings) {
    // At least 65,536 + 6,000 = 71,536 bytes, so that some 6,000 bytes lie behind the first 64
    // KiB, where the piece size counts. A shorter text would not test the pieces at all.
    const std::string text = RandomPage(random, encoding, (64 << 10) + 6000);
    // Written once for each encoding; both strengths and all the piece sizes read the same input.
    testing::WriteFile(folder / "in.html", text);
    for (const SlimmingStrength strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
      SlimmingOptions options;
      options.strength = strength;
      // Both calls below take the encoding from the options, unlike SlimText in Slim, which is
      // given it as an argument.
      options.encoding = encoding;
      options.keepHtmlSpaces = true;
      // A copy, as SlimBytes edits its text in place and the next strength needs the page
      // unchanged.
      std::string whole = text;
      SlimBytes(whole, options);
      // Size 1 asks for a cut after each byte, and 7, being odd, for cuts that can fall inside
      // two-byte characters. The larger sizes let whole tags and runs fall into one piece.
      for (const std::size_t size : {1u, 2u, 7u, 64u, 999u}) {
        SlimFileInPieces(folder / "in.html", folder / "out.html", options, false, size);
        const std::string pieces = testing::ReadFile(folder / "out.html");
        // The sizes are compared first, so that lost or extra bytes show up as two numbers.
        ASSERT_EQ(pieces.size(), whole.size())
            << EncodingName(encoding) << " in pieces of " << size;
        // Compared with == inside ASSERT_TRUE, since ASSERT_EQ would print both texts, tens of
        // thousands of bytes each, on a failure.
        ASSERT_TRUE(pieces == whole) << EncodingName(encoding) << " in pieces of " << size;
      }
    }
  }
}

}  // namespace
}  // namespace slimora
