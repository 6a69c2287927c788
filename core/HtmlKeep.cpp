#include "core/HtmlKeep.h"

#include <cstring>
#include <initializer_list>

#include "core/Iso2022Jp.h"
#include "core/Utf16Text.h"

namespace slimora::html {
namespace {

// A character that is no ASCII one (a double-byte character, a non-ASCII
// unit, a byte the encoding reads as an error), and an escape sequence of
// ISO-2022-JP, which shows as nothing.
constexpr int kOther = 0x100;
constexpr int kInvisible = -1;

struct Unit {
  int ch;
  std::size_t length;
};

bool IsLetter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool IsAlnum(int ch) { return IsLetter(ch) || (ch >= '0' && ch <= '9'); }
// The tokenizer's whitespace: tab, LF, FF, CR and space.
bool IsWhite(int ch) { return ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r' || ch == ' '; }

// The characters of an encoding cut by lead bytes: a lead byte and the byte
// after it are one character, as the deletion reads them. Outside tags the
// scanner looks for the few characters that matter in blocks.
class LeadUnits {
 public:
  explicit LeadUnits(const LeadByteSet& leads) : leads_(leads.Members()) {}

  Unit Next(const unsigned char* in, std::size_t p, std::size_t n) const {
    const unsigned char byte = in[p];
    if (leads_[byte]) return {kOther, p + 1 < n ? 2u : 1u};
    return {byte < 0x80 ? int{byte} : kOther, 1};
  }

  // The first character from `p` (a character's start) that is `a` or `b`,
  // or `n`. A byte after an odd run of lead bytes is a second byte.
  std::size_t Find(const unsigned char* in, std::size_t p, std::size_t n, unsigned char a,
                   unsigned char b) const {
    for (;;) {
      std::size_t q = p;
      if (a == b) {
        const void* found = std::memchr(in + p, a, n - p);
        q = found == nullptr
                ? n
                : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - in);
      } else {
        while (q < n && in[q] != a && in[q] != b) ++q;
      }
      if (q == n) return n;
      std::size_t leads = 0;
      while (q - leads > p && leads_[in[q - leads - 1]]) ++leads;
      if (leads % 2 == 0) return q;
      p = q + 1;
    }
  }

 private:
  const bool* leads_;
};

// UTF-16: the 16-bit units; an odd trailing byte is no unit.
class Utf16Units {
 public:
  explicit Utf16Units(detail::ByteOrder order) : order_(order) {}

  Unit Next(const unsigned char* in, std::size_t p, std::size_t n) const {
    if (p + 1 >= n) return {kOther, 1};
    const unsigned unit = detail::Utf16UnitAt(in, p, order_);
    return {unit < 0x80 ? static_cast<int>(unit) : kOther, 2};
  }

  std::size_t Find(const unsigned char*, std::size_t p, std::size_t, unsigned char,
                   unsigned char) const {
    return p;
  }

 private:
  detail::ByteOrder order_;
};

// ISO-2022-JP through the one reader: only a byte of ASCII or Roman mode is
// markup. A piece begins where the reader reads as at a text's start.
class Iso2022JpUnits {
 public:
  Unit Next(const unsigned char* in, std::size_t p, std::size_t n) const {
    const Iso2022JpUnit unit = reader_.Next(in + p, n - p);
    switch (unit.kind) {
      case Iso2022JpUnit::Kind::kEscape:
        return {kInvisible, unit.length};
      case Iso2022JpUnit::Kind::kByte:
        if (reader_.Mode() == Iso2022JpMode::kAscii || reader_.Mode() == Iso2022JpMode::kRoman) {
          return {in[p], 1};
        }
        break;
      case Iso2022JpUnit::Kind::kEscapeError:
      case Iso2022JpUnit::Kind::kPair:
      case Iso2022JpUnit::Kind::kError:
        break;
    }
    return {kOther, unit.length};
  }

  std::size_t Find(const unsigned char*, std::size_t p, std::size_t, unsigned char,
                   unsigned char) const {
    return p;
  }

 private:
  mutable Iso2022JpReader reader_;
};

}  // namespace

enum class KeptScanner::State : std::uint8_t {
  kText,  // the content's own state: data, RCDATA, RAWTEXT, script data, PLAINTEXT
  kAmp,   // after `&` and any letters, digits and `#`
  kTagOpen,
  kEndTagOpen,
  kTagName,
  kBeforeAttrName,
  kAttrName,
  kAfterAttrName,
  kBeforeAttrValue,
  kAttrValueDq,
  kAttrValueSq,
  kAttrValueUnq,
  kAfterAttrValueQuoted,
  kSelfClosing,
  kMarkupOpen,  // `<!`
  kMarkupDash,  // `<!-`
  kBogus,       // bogus comments and declarations, up to `>`
  kCommentStart,
  kCommentStartDash,
  kComment,
  kCommentEndDash,
  kCommentEnd,
  kCommentEndBang,
  kTextLt,          // RCDATA and RAWTEXT: `<`
  kTextEndTagOpen,  // `</`
  kTextEndTagName,  // `</` and letters
  kScriptLt,
  kScriptEndTagOpen,
  kScriptEndTagName,
  kEscapeStart,
  kEscapeStartDash,
  kEscaped,
  kEscapedDash,
  kEscapedDashDash,
  kEscapedLt,
  kEscapedEndTagOpen,
  kEscapedEndTagName,
  kDoubleEscapeStart,
  kDoubleEscaped,
  kDoubleEscapedDash,
  kDoubleEscapedDashDash,
  kDoubleEscapedLt,
  kDoubleEscapeEnd,
};

namespace {

using State = KeptScanner::State;

bool InTag(State state) { return state >= State::kTagName && state <= State::kBogus; }

bool Keeps(int after, int ch);

}  // namespace

bool KeptScanner::Name::Is(const char* name) const {
  const std::size_t size = std::strlen(name);
  return !cut && size == length && std::memcmp(letters.data(), name, size) == 0;
}

KeptScanner::KeptScanner(TextEncoding encoding) : encoding_(encoding), state_(State::kText) {}

void KeptScanner::Append(Name& name, int ch) const {
  if (name.length == kNameLength) {
    name.cut = true;
    return;
  }
  char letter = '\x01';  // no name's
  if (ch >= 'A' && ch <= 'Z') {
    letter = static_cast<char>(ch - 'A' + 'a');
  } else if (ch < 0x80) {
    letter = static_cast<char>(ch);
  }
  name.letters[name.length++] = letter;
}

void KeptScanner::Emit(std::size_t begin, std::size_t end) {
  if (end > begin) kept_->push_back({begin, end});
}

void KeptScanner::StartRun(RunAfter after, std::size_t pos, std::size_t length) {
  if (Kept() || run_ != RunAfter::kNothing) return;
  run_ = after;
  runStart_ = pos;
  runEnd_ = pos + length;
  runSpaces_ = 1;
}

namespace {

// Whether a run of spaces after `after` and before `ch` makes markup when deleted.
bool Keeps(int after, int ch) {
  switch (after) {
    case 1:  // `<`
      return IsLetter(ch) || ch == '/' || ch == '!' || ch == '?';
    case 2:  // `</` and letters
      return IsLetter(ch);
    case 3:  // `&` and letters, digits, `#`
      return IsAlnum(ch) || ch == '#' || ch == ';';
    case 4:  // `-` in a comment
      return ch == '-' || ch == '!' || ch == '>';
    case 5:  // `--!` in a comment
      return ch == '>';
    default:
      return false;
  }
}

}  // namespace

void KeptScanner::Step(int ch, std::size_t pos, std::size_t length) {
  if (run_ != RunAfter::kNothing) {
    if (ch == ' ') {
      runEnd_ = pos + length;
      ++runSpaces_;
    } else {
      if (runSpaces_ >= 2 && Keeps(static_cast<int>(run_), ch)) Emit(runStart_, runEnd_);
      run_ = RunAfter::kNothing;
    }
  }
  if (InTag(state_)) {
    tagPair_ = tagPair_ || (ch == ' ' && prevSpace_);
    prevSpace_ = ch == ' ';
  }
  Machine(ch, pos, length);
}

void KeptScanner::Machine(int ch, std::size_t pos, std::size_t length) {
  const auto beginTag = [&](bool end, State next) {
    tagStart_ = ltPos_;
    endTag_ = end;
    tagPair_ = false;
    prevSpace_ = false;
    state_ = next;
  };
  // An end tag of RCDATA, RAWTEXT or script data: only that of the element
  // the content belongs to ends it; `back` is the state to go on in otherwise.
  const auto textEndTagName = [&](State back) {
    const bool appropriate = tagName_ == contentName_;
    if (IsWhite(ch) && appropriate) {
      beginTag(true, State::kBeforeAttrName);
      prevSpace_ = ch == ' ';
    } else if (ch == '/' && appropriate) {
      beginTag(true, State::kSelfClosing);
    } else if (ch == '>' && appropriate) {
      beginTag(true, State::kText);
      EndTag(pos + length);
    } else if (IsLetter(ch)) {
      Append(tagName_, ch);
    } else {
      if (ch == ' ') StartRun(RunAfter::kLtSlash, pos, length);
      state_ = back;
      return true;  // reconsumed
    }
    return false;
  };
  for (;;) {
    switch (state_) {
      case State::kText:
        if (ch == '<') {
          ltPos_ = pos;
          switch (content_) {
            case Content::kData:
              state_ = State::kTagOpen;
              break;
            case Content::kRcdata:
            case Content::kRawtext:
              state_ = State::kTextLt;
              break;
            case Content::kScript:
              state_ = State::kScriptLt;
              break;
            case Content::kPlaintext:
              break;
          }
        } else if (ch == '&' && !Kept() &&
                   (content_ == Content::kData || content_ == Content::kRcdata)) {
          state_ = State::kAmp;
        }
        return;
      case State::kAmp:
        if (IsAlnum(ch) || ch == '#') return;
        state_ = State::kText;
        if (ch == ' ') {
          StartRun(RunAfter::kAmp, pos, length);
          return;
        }
        continue;
      case State::kTagOpen:
        if (IsLetter(ch)) {
          beginTag(false, State::kTagName);
          tagName_ = {};
          Append(tagName_, ch);
        } else if (ch == '/') {
          state_ = State::kEndTagOpen;
        } else if (ch == '!') {
          beginTag(false, State::kMarkupOpen);
        } else if (ch == '?') {
          beginTag(false, State::kBogus);
          tagPair_ = true;
        } else {
          state_ = State::kText;
          if (ch == ' ') {
            StartRun(RunAfter::kLt, pos, length);
            return;
          }
          continue;
        }
        return;
      case State::kEndTagOpen:
        if (IsLetter(ch)) {
          beginTag(true, State::kTagName);
          tagName_ = {};
          Append(tagName_, ch);
        } else if (ch == '>') {
          state_ = State::kText;
        } else {
          beginTag(true, State::kBogus);
          tagName_ = {};
          tagPair_ = true;
        }
        return;
      case State::kTagName:
        if (IsWhite(ch)) {
          state_ = State::kBeforeAttrName;
        } else if (ch == '/') {
          state_ = State::kSelfClosing;
        } else if (ch == '>') {
          EndTag(pos + length);
        } else {
          Append(tagName_, ch);
        }
        return;
      case State::kBeforeAttrName:
        if (IsWhite(ch)) return;
        if (ch == '/') {
          state_ = State::kSelfClosing;
        } else if (ch == '>') {
          EndTag(pos + length);
        } else {
          state_ = State::kAttrName;
        }
        return;
      case State::kAttrName:
        if (IsWhite(ch)) {
          state_ = State::kAfterAttrName;
        } else if (ch == '/') {
          state_ = State::kSelfClosing;
        } else if (ch == '>') {
          EndTag(pos + length);
        } else if (ch == '=') {
          state_ = State::kBeforeAttrValue;
        }
        return;
      case State::kAfterAttrName:
        if (IsWhite(ch)) return;
        if (ch == '/') {
          state_ = State::kSelfClosing;
        } else if (ch == '=') {
          state_ = State::kBeforeAttrValue;
        } else if (ch == '>') {
          EndTag(pos + length);
        } else {
          state_ = State::kAttrName;
        }
        return;
      case State::kBeforeAttrValue:
        if (IsWhite(ch)) return;
        if (ch == '"') {
          state_ = State::kAttrValueDq;
        } else if (ch == '\'') {
          state_ = State::kAttrValueSq;
        } else if (ch == '>') {
          EndTag(pos + length);
        } else {
          state_ = State::kAttrValueUnq;
        }
        return;
      case State::kAttrValueDq:
        if (ch == '"') state_ = State::kAfterAttrValueQuoted;
        return;
      case State::kAttrValueSq:
        if (ch == '\'') state_ = State::kAfterAttrValueQuoted;
        return;
      case State::kAttrValueUnq:
        if (IsWhite(ch)) {
          state_ = State::kBeforeAttrName;
        } else if (ch == '>') {
          EndTag(pos + length);
        }
        return;
      case State::kAfterAttrValueQuoted:
        if (IsWhite(ch)) {
          state_ = State::kBeforeAttrName;
        } else if (ch == '/') {
          state_ = State::kSelfClosing;
        } else if (ch == '>') {
          EndTag(pos + length);
        } else {
          state_ = State::kBeforeAttrName;
          continue;
        }
        return;
      case State::kSelfClosing:
        if (ch == '>') {
          EndTag(pos + length);
          return;
        }
        state_ = State::kBeforeAttrName;
        continue;
      case State::kMarkupOpen:
        tagName_ = {};
        tagPair_ = true;
        state_ = ch == '-' ? State::kMarkupDash : State::kBogus;
        if (ch == '>') EndTag(pos + length);
        return;
      case State::kMarkupDash:
        if (ch == '-') {
          // A comment: not a region of its own.
          state_ = State::kCommentStart;
          commentLast_ = '-';
          return;
        }
        state_ = State::kBogus;
        continue;
      case State::kBogus:
        if (ch == '>') EndTag(pos + length);
        return;
      default:
        break;
    }
    if (state_ >= State::kCommentStart && state_ <= State::kCommentEndBang) {
      // A run of spaces after `-`, or after `--!`, could end the comment early.
      if (ch == ' ') {
        if (state_ == State::kCommentEndBang) {
          StartRun(RunAfter::kBang, pos, length);
        } else if (commentLast_ == '-') {
          StartRun(RunAfter::kDash, pos, length);
        }
      }
      commentLast_ = ch;
      const auto end = [&] { state_ = State::kText; };
      for (;;) {
        switch (state_) {
          case State::kCommentStart:
            if (ch == '-') {
              state_ = State::kCommentStartDash;
            } else if (ch == '>') {
              end();
            } else {
              state_ = State::kComment;
              continue;
            }
            return;
          case State::kCommentStartDash:
            if (ch == '-') {
              state_ = State::kCommentEnd;
            } else if (ch == '>') {
              end();
            } else {
              state_ = State::kComment;
              continue;
            }
            return;
          case State::kComment:
            if (ch == '-') state_ = State::kCommentEndDash;
            return;
          case State::kCommentEndDash:
            if (ch == '-') {
              state_ = State::kCommentEnd;
              return;
            }
            state_ = State::kComment;
            continue;
          case State::kCommentEnd:
            if (ch == '>') {
              end();
            } else if (ch == '!') {
              state_ = State::kCommentEndBang;
            } else if (ch != '-') {
              state_ = State::kComment;
              continue;
            }
            return;
          case State::kCommentEndBang:
            if (ch == '-') {
              state_ = State::kCommentEndDash;
            } else if (ch == '>') {
              end();
            } else {
              state_ = State::kComment;
              continue;
            }
            return;
          default:
            return;
        }
      }
    }
    switch (state_) {
      case State::kTextLt:
        if (ch == '/') {
          state_ = State::kTextEndTagOpen;
          return;
        }
        state_ = State::kText;
        if (ch == ' ') {
          StartRun(RunAfter::kLt, pos, length);
          return;
        }
        continue;
      case State::kTextEndTagOpen:
        if (IsLetter(ch)) {
          tagName_ = {};
          Append(tagName_, ch);
          state_ = State::kTextEndTagName;
          return;
        }
        state_ = State::kText;
        if (ch == ' ') {
          StartRun(RunAfter::kLtSlash, pos, length);
          return;
        }
        continue;
      case State::kTextEndTagName:
        if (textEndTagName(State::kText)) {
          if (ch == ' ') return;
          continue;
        }
        return;
      case State::kScriptLt:
        if (ch == '/') {
          state_ = State::kScriptEndTagOpen;
        } else if (ch == '!') {
          state_ = State::kEscapeStart;
        } else {
          state_ = State::kText;
          continue;
        }
        return;
      case State::kScriptEndTagOpen:
      case State::kEscapedEndTagOpen:
        if (IsLetter(ch)) {
          tagName_ = {};
          Append(tagName_, ch);
          state_ = state_ == State::kScriptEndTagOpen ? State::kScriptEndTagName
                                                      : State::kEscapedEndTagName;
          return;
        }
        state_ = state_ == State::kScriptEndTagOpen ? State::kText : State::kEscaped;
        continue;
      case State::kScriptEndTagName:
        if (textEndTagName(State::kText)) continue;
        return;
      case State::kEscapedEndTagName:
        if (textEndTagName(State::kEscaped)) continue;
        return;
      case State::kEscapeStart:
        if (ch == '-') {
          state_ = State::kEscapeStartDash;
          return;
        }
        state_ = State::kText;
        continue;
      case State::kEscapeStartDash:
        if (ch == '-') {
          state_ = State::kEscapedDashDash;
          return;
        }
        state_ = State::kText;
        continue;
      case State::kEscaped:
      case State::kEscapedDash:
      case State::kEscapedDashDash:
        if (ch == '-') {
          state_ = state_ == State::kEscaped ? State::kEscapedDash : State::kEscapedDashDash;
        } else if (ch == '<') {
          ltPos_ = pos;
          state_ = State::kEscapedLt;
        } else if (ch == '>' && state_ == State::kEscapedDashDash) {
          state_ = State::kText;
        } else {
          state_ = State::kEscaped;
        }
        return;
      case State::kEscapedLt:
        if (ch == '/') {
          state_ = State::kEscapedEndTagOpen;
          return;
        }
        if (IsLetter(ch)) {
          buffer_ = {};
          state_ = State::kDoubleEscapeStart;
        } else {
          state_ = State::kEscaped;
        }
        continue;
      case State::kDoubleEscapeStart:
      case State::kDoubleEscapeEnd: {
        const bool start = state_ == State::kDoubleEscapeStart;
        if (IsWhite(ch) || ch == '/' || ch == '>') {
          state_ = buffer_.Is("script") == start ? State::kDoubleEscaped : State::kEscaped;
          return;
        }
        if (IsLetter(ch)) {
          Append(buffer_, ch);
          return;
        }
        state_ = start ? State::kEscaped : State::kDoubleEscaped;
        continue;
      }
      case State::kDoubleEscaped:
      case State::kDoubleEscapedDash:
      case State::kDoubleEscapedDashDash:
        if (ch == '-') {
          state_ = state_ == State::kDoubleEscaped ? State::kDoubleEscapedDash
                                                   : State::kDoubleEscapedDashDash;
        } else if (ch == '<') {
          state_ = State::kDoubleEscapedLt;
        } else if (ch == '>' && state_ == State::kDoubleEscapedDashDash) {
          state_ = State::kText;
        } else {
          state_ = State::kDoubleEscaped;
        }
        return;
      case State::kDoubleEscapedLt:
        if (ch == '/') {
          buffer_ = {};
          state_ = State::kDoubleEscapeEnd;
          return;
        }
        state_ = State::kDoubleEscaped;
        continue;
      default:
        return;
    }
  }
}

namespace {

template <class NameT>
bool NameIn(const NameT& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (name.Is(candidate)) return true;
  }
  return false;
}

// Elements that a `p` start tag's own rule, or these, close an open `p` before them.
constexpr std::initializer_list<const char*> kClosesP = {
    "address", "article", "aside",    "blockquote", "center", "details", "dialog", "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",   "h1",
    "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup", "hr",
    "listing", "main",    "menu",     "nav",        "ol",     "p",       "pre",    "search",
    "section", "summary", "table",    "ul"};

// End tags that the tree builder lets close the elements above theirs, a pre
// among them: those it pops the stack for up to their element. The rest
// (formatting elements, any other end tag) stop at a pre.
constexpr std::initializer_list<const char*> kClosesThrough = {
    "address", "applet",   "article",    "aside",   "blockquote", "button", "caption",
    "center",  "dd",       "details",    "dialog",  "dir",        "div",    "dl",
    "dt",      "fieldset", "figcaption", "figure",  "footer",     "form",   "h1",
    "h2",      "h3",       "h4",         "h5",      "h6",         "header", "hgroup",
    "li",      "listing",  "main",       "marquee", "menu",       "nav",    "object",
    "ol",      "pre",      "search",     "section", "summary",    "table",  "tbody",
    "td",      "template", "tfoot",      "th",      "thead",      "tr",     "ul"};

// The elements that bound a scope: an end tag looks for its element no
// further down the stack than these.
constexpr std::initializer_list<const char*> kScopeBounds = {
    "applet", "caption", "html", "marquee", "object", "table", "td", "template", "th"};

constexpr std::initializer_list<const char*> kVoid = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr", "image",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};

}  // namespace

void KeptScanner::EndTag(std::size_t end) {
  const bool wasKept = keptOpen_;
  if (state_ != State::kBogus) {
    if (endTag_) {
      EndTagEnded();
    } else {
      StartTagEnded();
    }
  }
  state_ = State::kText;
  keptOpen_ = openKept_ > 0 || (content_ != Content::kData && contentKept_);
  if (!wasKept && !keptOpen_) {
    if (tagPair_) Emit(tagStart_, end);
  } else if (wasKept && !keptOpen_) {
    Emit(keptStart_, end);
  } else if (!wasKept) {
    keptStart_ = tagStart_;
  }
}

void KeptScanner::StartTagEnded() {
  const Name& name = tagName_;
  const auto enter = [&](Content content, bool kept) {
    content_ = content;
    contentKept_ = kept;
    contentName_ = name;
  };
  if (name.Is("script")) {
    enter(Content::kScript, true);
  } else if (NameIn(name, {"style", "xmp"})) {
    enter(Content::kRawtext, true);
  } else if (NameIn(name, {"iframe", "noembed", "noframes", "noscript"})) {
    enter(Content::kRawtext, false);
  } else if (name.Is("textarea")) {
    enter(Content::kRcdata, true);
  } else if (name.Is("title")) {
    enter(Content::kRcdata, false);
  } else if (name.Is("plaintext")) {
    enter(Content::kPlaintext, true);
  }
  if (content_ != Content::kData || NameIn(name, kVoid)) return;
  if (NameIn(name, kClosesP)) {
    // An open p in button scope is closed first.
    for (std::size_t i = depth_; i > 0; --i) {
      const Name& open = open_[i - 1];
      if (open.Is("p")) {
        PopTo(i - 1);
        break;
      }
      if (open.Is("button") || NameIn(open, kScopeBounds)) break;
    }
  }
  if (depth_ == kDepth) {
    if (NameIn(open_[0], {"pre", "listing"})) --openKept_;
    std::memmove(open_.data(), open_.data() + 1, (kDepth - 1) * sizeof(Name));
    --depth_;
  }
  open_[depth_++] = name;
  if (NameIn(name, {"pre", "listing"})) ++openKept_;
}

void KeptScanner::EndTagEnded() {
  if (content_ != Content::kData) {
    // The end tag of the content's element, the one end tag read there.
    content_ = Content::kData;
    contentKept_ = false;
    return;
  }
  const bool through = NameIn(tagName_, kClosesThrough);
  for (std::size_t i = depth_; i > 0; --i) {
    const Name& open = open_[i - 1];
    if (open == tagName_) {
      PopTo(i - 1);
      return;
    }
    if ((!through && NameIn(open, {"pre", "listing"})) || NameIn(open, kScopeBounds)) return;
  }
}

void KeptScanner::PopTo(std::size_t depth) {
  while (depth_ > depth) {
    if (NameIn(open_[--depth_], {"pre", "listing"})) --openKept_;
  }
}

template <class Units>
void KeptScanner::Run(const Units& units, const unsigned char* in, std::size_t n) {
  for (std::size_t p = 0; p < n;) {
    if (run_ == RunAfter::kNothing) {
      // Outside tags, only a few characters move the state on.
      switch (state_) {
        case State::kText:
          if (content_ == Content::kPlaintext) {
            p = n;
          } else if (!Kept() && (content_ == Content::kData || content_ == Content::kRcdata)) {
            p = units.Find(in, p, n, '<', '&');
          } else {
            p = units.Find(in, p, n, '<', '<');
          }
          break;
        case State::kComment:
          p = units.Find(in, p, n, '-', '-');
          break;
        case State::kBogus:
          p = units.Find(in, p, n, '>', '>');
          break;
        default:
          break;
      }
      if (p == n) break;
    }
    const Unit unit = units.Next(in, p, n);
    if (unit.ch == kInvisible) {
      prevSpace_ = false;
    } else {
      Step(unit.ch, p, unit.length);
    }
    p += unit.length;
  }
}

void KeptScanner::Scan(const unsigned char* piece, std::size_t size, std::vector<KeptRange>& kept) {
  kept_ = &kept;
  keptStart_ = 0;
  tagStart_ = 0;
  ltPos_ = 0;
  runStart_ = 0;
  runEnd_ = 0;
  switch (encoding_) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      Run(Utf16Units(detail::ByteOrderOf(encoding_)), piece, size);
      break;
    case TextEncoding::Iso2022Jp:
      Run(Iso2022JpUnits(), piece, size);
      break;
    case TextEncoding::ShiftJis:
    case TextEncoding::Utf8:
    case TextEncoding::EucJp:
      Run(LeadUnits(LeadBytesOf(encoding_)), piece, size);
      break;
  }
  // What is open at the end goes on in the next piece.
  if (keptOpen_) {
    Emit(keptStart_, size);
  } else if (InTag(state_)) {
    Emit(tagStart_, size);
  }
  kept_ = nullptr;
}

}  // namespace slimora::html
