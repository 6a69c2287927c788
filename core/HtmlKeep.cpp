#include "core/HtmlKeep.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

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
      std::size_t q = Search(in, p, n, a);
      if (b != a) {
        // The other one is rare (an `&`): its next place is looked for once
        // and kept until passed.
        if (b != otherByte_ || otherAt_ < p || otherFrom_ > p || otherIn_ != in) {
          otherByte_ = b;
          otherFrom_ = p;
          otherIn_ = in;
          otherAt_ = Search(in, p, n, b);
        }
        q = std::min(q, otherAt_);
      }
      if (q == n) return n;
      std::size_t leads = 0;
      while (q - leads > p && leads_[in[q - leads - 1]]) ++leads;
      if (leads % 2 == 0) return q;
      p = q + 1;
    }
  }

  // Whether the bytes from `from` to `to` hold two spaces in a row, or begin
  // with one after a space; on the safe side, second bytes count too.
  static bool HasPair(const unsigned char* in, std::size_t from, std::size_t to, bool afterSpace) {
    if (afterSpace && in[from] == ' ') return true;
    for (std::size_t p = from; p + 1 < to; ++p) {
      if (in[p] == ' ' && in[p + 1] == ' ') return true;
    }
    return false;
  }
  static bool EndsInSpace(const unsigned char* in, std::size_t to) { return in[to - 1] == ' '; }

 private:
  static std::size_t Search(const unsigned char* in, std::size_t p, std::size_t n,
                            unsigned char byte) {
    const void* found = std::memchr(in + p, byte, n - p);
    return found == nullptr
               ? n
               : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - in);
  }

  const bool* leads_;
  mutable unsigned char otherByte_ = 0;
  mutable const unsigned char* otherIn_ = nullptr;
  mutable std::size_t otherFrom_ = 0;
  mutable std::size_t otherAt_ = 0;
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
  // Find never skips, so these are never asked.
  static bool HasPair(const unsigned char*, std::size_t, std::size_t, bool) { return true; }
  static bool EndsInSpace(const unsigned char*, std::size_t) { return false; }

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
  // Find never skips, so these are never asked.
  static bool HasPair(const unsigned char*, std::size_t, std::size_t, bool) { return true; }
  static bool EndsInSpace(const unsigned char*, std::size_t) { return false; }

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

// What ends a stretch of a tag's name, attribute name or unquoted value:
// whitespace and `/`, `>` and `=` (kOther, past the ASCII ones, ends none).
constexpr unsigned kEndsName = 1;
constexpr unsigned kEndsAttrName = 2;
constexpr unsigned kEndsValue = 4;
struct TagStops {
  std::array<std::uint8_t, kOther + 1> of{};
  constexpr TagStops() {
    for (const char ch : {'\t', '\n', '\f', '\r', ' ', '>'}) {
      of[static_cast<unsigned char>(ch)] = kEndsName | kEndsAttrName | kEndsValue;
    }
    of['/'] = kEndsName | kEndsAttrName;
    of['='] = kEndsAttrName;
  }
};
constexpr TagStops kTagStops;

// Whether `ch`, no space, leaves a tag in `state` as it is, but for a tag
// name's letter: what Step does then is only to note that no space came.
inline bool Inert(State state, int ch) {
  const unsigned stops = kTagStops.of[static_cast<std::size_t>(ch)];
  switch (state) {
    case State::kTagName:
      return (stops & kEndsName) == 0;
    case State::kAttrName:
      return (stops & kEndsAttrName) == 0;
    case State::kAttrValueUnq:
      return (stops & kEndsValue) == 0;
    default:
      return false;
  }
}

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

inline void KeptScanner::Step(int ch, std::size_t pos, std::size_t length) {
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

// What the rules below need to know of an element, by its name.
enum Kind : std::uint16_t {
  kVoid = 1 << 0,         // has no end tag and is never open
  kClosesP = 1 << 1,      // its start tag closes an open p before it
  kThrough = 1 << 2,      // its end tag closes the elements above it, a pre among them:
                          // the tree builder pops the stack up to its element
  kScopeBound = 1 << 3,   // an end tag looks for its element no further down than this
  kKeptElement = 1 << 4,  // pre and listing
  kButton = 1 << 5,
  kP = 1 << 6,
  // The content of the element, as the tree builder sets the tokenizer's state.
  kScriptData = 1 << 7,
  kRawtext = 1 << 8,
  kRcdata = 1 << 9,
  kPlaintext = 1 << 10,
  kKeptContent = 1 << 11,  // a kept element of those
};

struct Named {
  std::string_view name;
  std::uint16_t kind;
};

// Every name the rules look at; the rest are elements of no kind.
constexpr Named kNamed[] = {
    {"address", kClosesP | kThrough},
    {"applet", kThrough | kScopeBound},
    {"area", kVoid},
    {"article", kClosesP | kThrough},
    {"aside", kClosesP | kThrough},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"blockquote", kClosesP | kThrough},
    {"br", kVoid},
    {"button", kThrough | kButton},
    {"caption", kThrough | kScopeBound},
    {"center", kClosesP | kThrough},
    {"col", kVoid},
    {"dd", kThrough},
    {"details", kClosesP | kThrough},
    {"dialog", kClosesP | kThrough},
    {"dir", kClosesP | kThrough},
    {"div", kClosesP | kThrough},
    {"dl", kClosesP | kThrough},
    {"dt", kThrough},
    {"embed", kVoid},
    {"fieldset", kClosesP | kThrough},
    {"figcaption", kClosesP | kThrough},
    {"figure", kClosesP | kThrough},
    {"footer", kClosesP | kThrough},
    {"form", kClosesP | kThrough},
    {"frame", kVoid},
    {"h1", kClosesP | kThrough},
    {"h2", kClosesP | kThrough},
    {"h3", kClosesP | kThrough},
    {"h4", kClosesP | kThrough},
    {"h5", kClosesP | kThrough},
    {"h6", kClosesP | kThrough},
    {"header", kClosesP | kThrough},
    {"hgroup", kClosesP | kThrough},
    {"hr", kVoid | kClosesP},
    {"html", kScopeBound},
    {"iframe", kRawtext},
    {"image", kVoid},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"li", kThrough},
    {"link", kVoid},
    {"listing", kClosesP | kThrough | kKeptElement},
    {"main", kClosesP | kThrough},
    {"marquee", kThrough | kScopeBound},
    {"menu", kClosesP | kThrough},
    {"meta", kVoid},
    {"nav", kClosesP | kThrough},
    {"noembed", kRawtext},
    {"noframes", kRawtext},
    {"noscript", kRawtext},
    {"object", kThrough | kScopeBound},
    {"ol", kClosesP | kThrough},
    {"p", kClosesP | kP},
    {"param", kVoid},
    {"plaintext", kPlaintext | kKeptContent},
    {"pre", kClosesP | kThrough | kKeptElement},
    {"script", kScriptData | kKeptContent},
    {"search", kClosesP | kThrough},
    {"section", kClosesP | kThrough},
    {"source", kVoid},
    {"style", kRawtext | kKeptContent},
    {"summary", kClosesP | kThrough},
    {"table", kClosesP | kThrough | kScopeBound},
    {"tbody", kThrough},
    {"td", kThrough | kScopeBound},
    {"template", kThrough | kScopeBound},
    {"textarea", kRcdata | kKeptContent},
    {"tfoot", kThrough},
    {"th", kThrough | kScopeBound},
    {"thead", kThrough},
    {"title", kRcdata},
    {"tr", kThrough},
    {"track", kVoid},
    {"ul", kClosesP | kThrough},
    {"wbr", kVoid},
    {"xmp", kRawtext | kKeptContent},
};

// Where the names of each first letter begin in kNamed, which is sorted.
struct Buckets {
  std::array<std::uint8_t, 27> start{};
  constexpr Buckets() {
    std::size_t i = 0;
    for (int letter = 0; letter <= 26; ++letter) {
      while (i < std::size(kNamed) && kNamed[i].name[0] - 'a' < letter) ++i;
      start[static_cast<std::size_t>(letter)] = static_cast<std::uint8_t>(i);
    }
  }
};
constexpr Buckets kBuckets;

// The names of kNamed, as a Name holds its letters, and their lengths.
struct Padded {
  std::array<std::array<char, 14>, std::size(kNamed)> names{};
  std::array<std::uint8_t, std::size(kNamed)> lengths{};
  constexpr Padded() {
    for (std::size_t i = 0; i < std::size(kNamed); ++i) {
      lengths[i] = static_cast<std::uint8_t>(kNamed[i].name.size());
      for (std::size_t j = 0; j < kNamed[i].name.size(); ++j) names[i][j] = kNamed[i].name[j];
    }
  }
};
constexpr Padded kPadded;

}  // namespace

std::uint16_t KeptScanner::KindOf(const Name& name) {
  const char first = name.letters[0];
  if (name.cut || name.length == 0 || first < 'a' || first > 'z') return 0;
  const auto letter = static_cast<std::size_t>(first - 'a');
  static_assert(sizeof(kPadded.names[0]) == kNameLength);
  // A name's letters past its length are zero, as are those of the table's:
  // the whole arrays compare, at a fixed size the compiler does inline. The
  // lengths compare first: they rule out most, and a NUL is a letter too.
  for (std::size_t i = kBuckets.start[letter]; i < kBuckets.start[letter + 1]; ++i) {
    if (kPadded.lengths[i] == name.length && kPadded.names[i] == name.letters) {
      return kNamed[i].kind;
    }
  }
  return 0;
}

void KeptScanner::EndTag(std::size_t end) {
  const bool wasKept = keptOpen_;
  if (state_ != State::kBogus) {
    tagName_.kind = KindOf(tagName_);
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
  const std::uint16_t kind = name.kind;
  if ((kind & (kScriptData | kRawtext | kRcdata | kPlaintext)) != 0) {
    content_ = (kind & kScriptData) != 0 ? Content::kScript
               : (kind & kRawtext) != 0  ? Content::kRawtext
               : (kind & kRcdata) != 0   ? Content::kRcdata
                                         : Content::kPlaintext;
    contentKept_ = (kind & kKeptContent) != 0;
    contentName_ = name;
    return;
  }
  if ((kind & kVoid) != 0) return;
  if ((kind & kClosesP) != 0) {
    // An open p in button scope is closed first.
    for (std::size_t i = depth_; i > 0; --i) {
      const std::uint16_t open = open_[i - 1].kind;
      if ((open & kP) != 0) {
        PopTo(i - 1);
        break;
      }
      if ((open & (kButton | kScopeBound)) != 0) break;
    }
  }
  if (depth_ == kDepth) {
    if ((open_[0].kind & kKeptElement) != 0) --openKept_;
    std::memmove(open_.data(), open_.data() + 1, (kDepth - 1) * sizeof(Name));
    --depth_;
  }
  open_[depth_++] = name;
  if ((kind & kKeptElement) != 0) ++openKept_;
}

void KeptScanner::EndTagEnded() {
  if (content_ != Content::kData) {
    // The end tag of the content's element, the one end tag read there.
    content_ = Content::kData;
    contentKept_ = false;
    return;
  }
  const bool through = (tagName_.kind & kThrough) != 0;
  for (std::size_t i = depth_; i > 0; --i) {
    const Name& open = open_[i - 1];
    if (open == tagName_) {
      PopTo(i - 1);
      return;
    }
    if ((!through && (open.kind & kKeptElement) != 0) || (open.kind & kScopeBound) != 0) return;
  }
}

void KeptScanner::PopTo(std::size_t depth) {
  while (depth_ > depth) {
    if ((open_[--depth_].kind & kKeptElement) != 0) --openKept_;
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
        case State::kAttrValueDq:
        case State::kAttrValueSq: {
          // Only the closing quote moves the state on; a pair of spaces
          // before it makes the tag a range to keep.
          const std::size_t from = p;
          const unsigned char quote = state_ == State::kAttrValueDq ? '"' : '\'';
          p = units.Find(in, p, n, quote, quote);
          if (p > from) {
            tagPair_ = tagPair_ || Units::HasPair(in, from, p, prevSpace_);
            prevSpace_ = Units::EndsInSpace(in, p);
          }
          break;
        }
        default:
          break;
      }
      if (p == n) break;
    }
    Unit unit = units.Next(in, p, n);
    // Most characters of a tag only go on in its state: they are read on
    // here, with no call. (A unit is read once: the ISO-2022-JP reader moves.)
    while (unit.ch != kInvisible && run_ == RunAfter::kNothing && Inert(state_, unit.ch)) {
      prevSpace_ = false;
      if (state_ == State::kTagName) Append(tagName_, unit.ch);
      p += unit.length;
      if (p == n) return;
      unit = units.Next(in, p, n);
    }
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
