// A plain reference model of the slimming that keeps the spaces HTML shows,
// for the property test and the fuzz target: the text decoded into
// characters first, the markup found by looking ahead as far as it likes,
// every kept byte marked, and the deletion made byte by byte. Slow and
// simple, and written apart from core/HtmlKeep.cpp, so that the two can
// check each other.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/Encoding.h"
#include "core/Iso2022Jp.h"
#include "core/Iso2022JpText.h"
#include "core/KeptRanges.h"
#include "core/SpaceRuns.h"

namespace slimora::testing {

// Does its work in the constructor: Decode turns the bytes into characters, then Tokenize walks
// those and marks in kept_ what must survive. Slimmed only reads the marks, so one model serves
// several strengths. Tokenize and its helpers count in characters of chars_, kept_ counts in bytes
// of text_, and Keep translates between the two.
class HtmlKeepModel {
 public:
  // `html` false: nothing is kept, as without the option.
  HtmlKeepModel(std::string_view text, TextEncoding encoding, bool html = true)
      : text_(text), encoding_(encoding), kept_(text.size(), false) {
    Decode();
    if (html) Tokenize();
  }

  // Whether the byte at `at` is kept.
  bool Kept(std::size_t at) const { return kept_[at]; }

  // The slimmed text.
  std::string Slimmed(SlimmingStrength strength) const {
    // Spaces go in whole groups of k and the rest of a run stays: with k = 3, a run of four loses
    // three and keeps the last.
    const std::size_t k = SpacePattern(strength).size();
    if (encoding_ == TextEncoding::Iso2022Jp) {
      // Escape sequences lie between the characters here, so core's RemoveSpaceRuns makes the
      // deletion and only the marking is the model's own. It takes the marks as half-open ranges
      // in rising order: kept bytes 3, 4 and 7 become {3, 5} and {7, 8}.
      std::vector<KeptRange> ranges;
      for (std::size_t p = 0; p < text_.size(); ++p) {
        if (!kept_[p]) continue;
        if (!ranges.empty() && ranges.back().end == p) {
          ranges.back().end = p + 1;
        } else {
          ranges.push_back({p, p + 1});
        }
      }
      std::string out(text_);
      auto* bytes = reinterpret_cast<unsigned char*>(out.data());
      out.resize(iso2022jp::RemoveSpaceRuns(bytes, out.size(), k, bytes, ranges));
      return out;
    }
    const bool utf16 = encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be;
    const std::size_t unit = utf16 ? 2 : 1;
    std::string out;
    // After a match the next try starts right behind the deleted spaces; otherwise one character
    // is copied and the try starts one further on. A kept space therefore splits a run, and the
    // spaces on its two sides are not counted together.
    for (std::size_t c = 0; c < all_.size();) {
      // k space characters in a row, none kept, none a second byte.
      bool match = c + k <= all_.size();
      for (std::size_t j = 0; match && j < k; ++j) {
        // Testing the first byte is enough, since Keep marks whole characters.
        const Char& ch = all_[c + j];
        match = ch.ch == ' ' && ch.end - ch.begin == unit && !kept_[ch.begin];
      }
      if (match) {
        c += k;
        continue;
      }
      out.append(text_.substr(all_[c].begin, all_[c].end - all_[c].begin));
      ++c;
    }
    return out;
  }

 private:
  // Stands for a character that can't be markup. It lies above all byte values, so Letter, White
  // and comparisons with markup characters fail on it.
  static constexpr int kOther = 0x100;
  struct Char {
    int ch;
    std::size_t begin, end;
  };

  void Decode() {
    const auto* in = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    if (encoding_ == TextEncoding::Iso2022Jp) {
      Iso2022JpReader reader;
      for (std::size_t p = 0; p < n;) {
        const Iso2022JpUnit unit = reader.Next(in + p, n - p);
        const bool ascii =
            reader.Mode() == Iso2022JpMode::kAscii || reader.Mode() == Iso2022JpMode::kRoman;
        // Escape sequences stay out of chars_, so markup reads across them: a less-than sign, ESC
        // ( J and then b are neighbours here.
        if (unit.kind != Iso2022JpUnit::Kind::kEscape) {
          const int ch = unit.kind == Iso2022JpUnit::Kind::kByte && ascii ? in[p] : kOther;
          chars_.push_back({ch, p, p + unit.length});
        }
        p += unit.length;
      }
      return;
    }
    if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
      for (std::size_t p = 0; p < n; p += 2) {
        // An odd last byte becomes a character of its own that is no space, so the deletion copies
        // it through.
        if (p + 1 == n) {
          chars_.push_back({kOther, p, n});
          break;
        }
        // The whole unit decides, not its bytes: 3C 30 in little-endian order is 0x303C and
        // becomes kOther, although its low byte alone would be a less-than sign.
        const unsigned unit =
            encoding_ == TextEncoding::Utf16Le ? in[p] | in[p + 1] << 8 : in[p] << 8 | in[p + 1];
        chars_.push_back({unit < 0x80 ? static_cast<int>(unit) : kOther, p, p + 2});
      }
      all_ = chars_;
      return;
    }
    const LeadByteSet& leads = LeadBytesOf(encoding_);
    for (std::size_t p = 0; p < n;) {
      // A lead byte takes the next byte with it, whatever that is, so a second byte 3C does not
      // read as markup. At the end of the text it stands alone.
      if (leads.Contains(in[p])) {
        const std::size_t end = p + 1 < n ? p + 2 : n;
        chars_.push_back({kOther, p, end});
        p = end;
      } else {
        chars_.push_back({in[p] < 0x80 ? int{in[p]} : kOther, p, p + 1});
        ++p;
      }
    }
    all_ = chars_;
  }

  // Gives -1 past the end, so callers can look ahead without checking the length. A loop that runs
  // until it meets some character must also stop at -1, or it would not end.
  int At(std::size_t i) const { return i < chars_.size() ? chars_[i].ch : -1; }
  static bool Letter(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' && c < 0x80; }
  static bool Alnum(int c) { return Letter(c) || (c >= '0' && c <= '9'); }
  static bool White(int c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
  static char Lower(int c) {
    // A character outside ASCII becomes 1, which no name compared here contains. A NUL stays a
    // NUL, so pre with a NUL behind it is a different name.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c < 0x80 ? c : 1);
  }

  // Whether the characters at i spell `s`, in any letter case.
  bool Spells(std::size_t i, const char* s) const {
    for (std::size_t j = 0; s[j] != 0; ++j) {
      if (At(i + j) < 0 || Lower(At(i + j)) != s[j]) return false;
    }
    return true;
  }

  // Marks the bytes of characters [from, to).
  void Keep(std::size_t from, std::size_t to) {
    if (to > chars_.size()) to = chars_.size();
    if (from >= to) return;
    // Marks from the first character's start to the last one's end, so that escape sequences
    // between them are kept as well.
    for (std::size_t b = chars_[from].begin; b < chars_[to - 1].end; ++b) kept_[b] = true;
  }

  // The character after a tag starting at i (its `<`), which it ends with.
  std::size_t TagEnd(std::size_t i, std::string& name) const {
    std::size_t j = i + 1;
    if (At(j) == '/') ++j;
    name.clear();
    while (At(j) >= 0 && !White(At(j)) && At(j) != '/' && At(j) != '>') name += Lower(At(j++));
    for (;;) {
      while (White(At(j))) ++j;
      // The text ends inside the tag, so the tag reaches to the end and the caller keeps all of
      // it.
      if (At(j) < 0) return chars_.size();
      if (At(j) == '>') return j + 1;
      if (At(j) == '/') {
        ++j;
        continue;
      }
      ++j;  // the first character of a name, `=` too
      while (At(j) >= 0 && !White(At(j)) && At(j) != '/' && At(j) != '>' && At(j) != '=') ++j;
      while (White(At(j))) ++j;
      if (At(j) != '=') continue;
      ++j;
      while (White(At(j))) ++j;
      // A quote opens a quoted value only as the value's first character, and inside one a > ends
      // nothing. In b=c" the quote is part of an unquoted value, and the next > ends the tag.
      if (At(j) == '"' || At(j) == '\'') {
        const int quote = At(j++);
        while (At(j) >= 0 && At(j) != quote) ++j;
        if (At(j) < 0) return chars_.size();
        ++j;
      } else {
        while (At(j) >= 0 && !White(At(j)) && At(j) != '>') ++j;
      }
    }
  }

  // Whether an end tag of `name` starts at i: `</name` and a tab, LF, FF, CR, space, `/` or `>`.
  bool EndTagAt(std::size_t i, const std::string& name) const {
    if (At(i) != '<' || At(i + 1) != '/' || !Spells(i + 2, name.c_str())) return false;
    const int after = At(i + 2 + name.size());
    return White(after) || after == '/' || after == '>';
  }

  // A run of spaces at i in text; `amp` whether references count there.
  std::size_t TextRun(std::size_t i, bool amp) {
    std::size_t end = i;
    while (At(end) == ' ') ++end;
    const int next = At(end);
    bool keep = false;
    // Without the run, next would stand right behind the < and start a tag, a comment or a
    // declaration that the page does not have.
    if (i > 0 && At(i - 1) == '<') {
      keep = Letter(next) || next == '/' || next == '!' || next == '?';
    } else {
      // The same for the name of an end tag: in </tit le> the walk back over the letters finds </,
      // and the letter after the run keeps it. The name itself is not compared, so a run may be
      // kept for any name.
      std::size_t b = i;
      while (b > 0 && Letter(At(b - 1))) --b;
      if (b >= 2 && At(b - 1) == '/' && At(b - 2) == '<') keep = Letter(next);
      b = i;
      while (b > 0 && (Alnum(At(b - 1)) || At(b - 1) == '#')) --b;
      if (amp && b > 0 && At(b - 1) == '&')
        keep = keep || Alnum(next) || next == '#' || next == ';';
    }
    if (keep) Keep(i, end);
    return end;
  }

  static bool In(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (name == n) return true;
    }
    return false;
  }

  void Tokenize() {
    std::vector<std::string> open;
    const auto keptOpen = [&] {
      for (const std::string& e : open) {
        if (e == "pre" || e == "listing") return true;
      }
      return false;
    };
    // Start of the outermost kept element. It moves only at tags met while no pre or listing is
    // open, so that the whole stretch can be marked once that element closes.
    std::size_t keptFrom = 0;
    const std::size_t n = chars_.size();
    for (std::size_t i = 0; i < n;) {
      const int c = At(i);
      if (c == '&' || c == ' ') {
        if (c == ' ' && !keptOpen()) {
          i = TextRun(i, true);
        } else {
          ++i;
        }
        continue;
      }
      if (c != '<') {
        ++i;
        continue;
      }
      const int next = At(i + 1);
      if (next == '!' && At(i + 2) == '-' && At(i + 3) == '-') {
        // A comment, up to `-->` (its opening dashes may be those of it) or `--!>`.
        std::size_t end = n;
        for (std::size_t j = i + 2; j < n; ++j) {
          if (At(j) == '-' && At(j + 1) == '-' && At(j + 2) == '>') {
            end = j + 3;
            break;
          }
          // This ending needs two dashes after the opening ones, while --> may share them: <!-->
          // is a whole comment, <!--!> is still open.
          if (j >= i + 4 && At(j) == '-' && At(j + 1) == '-' && At(j + 2) == '!' &&
              At(j + 3) == '>') {
            end = j + 4;
            break;
          }
        }
        if (!keptOpen()) {
          for (std::size_t j = i + 4; j < end; ++j) {
            if (At(j) != ' ' || At(j - 1) == ' ') continue;
            std::size_t r = j;
            while (r < end && At(r) == ' ') ++r;
            // Only a run whose neighbours would join into an ending is kept; other spaces in the
            // comment may go. In a-- > the dash on the left and the > on the right would make -->.
            const int left = At(j - 1), right = At(r);
            const bool bang =
                left == '!' && j >= i + 7 && At(j - 2) == '-' && At(j - 3) == '-' && j - 3 >= i + 4;
            if ((left == '-' && (right == '-' || right == '!' || right == '>')) ||
                (bang && right == '>')) {
              Keep(j, r);
            }
          }
        }
        i = end;
        continue;
      }
      if (next == '!' || next == '?' || (next == '/' && !Letter(At(i + 2)) && At(i + 2) != '>')) {
        std::size_t end = i + 2;
        while (end < n && At(end) != '>') ++end;
        end = end < n ? end + 1 : n;
        Keep(i, end);
        i = end;
        continue;
      }
      if (next == '/' && At(i + 2) == '>') {
        i += 3;
        continue;
      }
      if (!Letter(next) && !(next == '/' && Letter(At(i + 2)))) {
        ++i;
        continue;
      }
      std::string name;
      const std::size_t end = TagEnd(i, name);
      const bool endTag = next == '/';
      const bool wasKept = keptOpen();
      if (!wasKept) keptFrom = i;
      Keep(i, end);
      i = end;
      if (endTag) {
        const bool through =
            In(name,
               {"address", "applet",   "article",    "aside",   "blockquote", "button", "caption",
                "center",  "dd",       "details",    "dialog",  "dir",        "div",    "dl",
                "dt",      "fieldset", "figcaption", "figure",  "footer",     "form",   "h1",
                "h2",      "h3",       "h4",         "h5",      "h6",         "header", "hgroup",
                "li",      "listing",  "main",       "marquee", "menu",       "nav",    "object",
                "ol",      "pre",      "search",     "section", "summary",    "table",  "tbody",
                "td",      "template", "tfoot",      "th",      "thead",      "tr",     "ul"});
        // Walks from the innermost element outwards, and a match takes everything inside it off
        // too. With div, table, td and pre open, the end tag of div passes pre but stops at td, so
        // the pre stays open. The end tag of b stops at the pre already.
        for (std::size_t d = open.size(); d > 0; --d) {
          const std::string& e = open[d - 1];
          if (e == name) {
            open.resize(d - 1);
            break;
          }
          if ((!through && (e == "pre" || e == "listing")) ||
              In(e, {"applet", "caption", "html", "marquee", "object", "table", "td", "template",
                     "th"})) {
            break;
          }
        }
        // The last pre or listing has closed, so everything from its start tag through this end
        // tag is marked at once.
        if (wasKept && !keptOpen()) Keep(keptFrom, end);
        continue;
      }
      const bool script = name == "script";
      const bool raw = In(name, {"style", "xmp", "iframe", "noembed", "noframes", "noscript"});
      const bool rc = name == "textarea" || name == "title";
      if (name == "plaintext") {
        Keep(keptFrom, n);
        return;
      }
      if (script || raw || rc) {
        // Other elements here, such as title and noscript, have their text slimmed unless a pre or
        // listing is open around them.
        const bool keptContent =
            script || name == "style" || name == "xmp" || name == "textarea" || wasKept;
        std::size_t close = script ? ScriptEnd(i) : i;
        if (!script) {
          while (close < n && !EndTagAt(close, name)) {
            if (!keptContent && At(close) == ' ') {
              close = TextRun(close, rc);
            } else {
              ++close;
            }
          }
        }
        std::string ignored;
        const std::size_t after = close < n ? TagEnd(close, ignored) : n;
        if (keptContent) Keep(keptFrom, after);
        if (!keptContent && close < n) Keep(close, after);
        i = after;
        continue;
      }
      if (In(name,
             {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
              "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"})) {
        continue;
      }
      if (In(name, {"address", "article", "aside",   "blockquote", "center",   "details",
                    "dialog",  "dir",     "div",     "dl",         "fieldset", "figcaption",
                    "figure",  "footer",  "form",    "h1",         "h2",       "h3",
                    "h4",      "h5",      "h6",      "header",     "hgroup",   "hr",
                    "listing", "main",    "menu",    "nav",        "ol",       "p",
                    "pre",     "search",  "section", "summary",    "table",    "ul"})) {
        // A start tag of this kind closes an open p along with whatever is inside it, unless one
        // of the elements below shields the p.
        for (std::size_t d = open.size(); d > 0; --d) {
          if (open[d - 1] == "p") {
            open.resize(d - 1);
            break;
          }
          if (In(open[d - 1], {"button", "applet", "caption", "html", "marquee", "object", "table",
                               "td", "template", "th"})) {
            break;
          }
        }
      }
      // The stack stays at 64 names or fewer: the outermost one leaves, and no end tag can reach
      // it any more.
      if (open.size() == 64) open.erase(open.begin());
      open.push_back(name);
    }
    if (keptOpen()) Keep(keptFrom, n);
  }

  // Where the end tag of a script that starts at i begins, or the end.
  std::size_t ScriptEnd(std::size_t i) const {
    const auto startTag = [&](std::size_t j, bool end) {
      if (At(j) != '<') return false;
      const std::size_t at = end ? j + 2 : j + 1;
      if (end && At(j + 1) != '/') return false;
      if (!Spells(at, "script")) return false;
      const int after = At(at + 6);
      return White(after) || after == '/' || after == '>';
    };
    // In kEscaped a script start tag leads to kDouble, where the next script end tag only leads
    // back to kEscaped. The script ends at an end tag met in kData or kEscaped.
    enum { kData, kEscaped, kDouble } mode = kData;
    for (std::size_t j = i; j < chars_.size(); ++j) {
      switch (mode) {
        case kData:
          if (startTag(j, true)) return j;
          if (At(j) == '<' && At(j + 1) == '!' && At(j + 2) == '-' && At(j + 3) == '-') {
            mode = kEscaped;
            j += 1;  // its dashes may end it again
          }
          break;
        case kEscaped:
          if (At(j) == '-' && At(j + 1) == '-' && At(j + 2) == '>') {
            mode = kData;
            j += 2;
          } else if (startTag(j, true)) {
            return j;
          } else if (startTag(j, false)) {
            mode = kDouble;
            // With the loop's own step this passes eight characters, the seven of <script and its
            // terminator. The end tag below has one more, the slash.
            j += 7;
          }
          break;
        case kDouble:
          if (At(j) == '-' && At(j + 1) == '-' && At(j + 2) == '>') {
            mode = kData;
            j += 2;
          } else if (startTag(j, true)) {
            mode = kEscaped;
            j += 8;
          }
          break;
      }
    }
    return chars_.size();
  }

  // A view, so the text must outlive the model.
  std::string_view text_;
  TextEncoding encoding_;
  std::vector<Char> chars_;  // the characters that show, escape sequences left out
  // Stays empty for ISO-2022-JP, whose deletion works on the bytes and the kept ranges.
  std::vector<Char> all_;    // every unit, for the deletion
  std::vector<bool> kept_;
};

}  // namespace slimora::testing
