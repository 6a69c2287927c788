#include "pane/Iso2022JpCodec.h"

#include <cstdint>
#include <utility>

#include "core/Iso2022Jp.h"
#include "pane/DecodedText.h"
#include "pane/PaneCodec.h"

namespace slimora::pane::iso2022jp {
namespace {

using Mode = Iso2022JpMode;
using Unit = Iso2022JpUnit;

// The Encoding Standard's index jis0208, pointer and code point, generated
// from its index file (pane/data) at build time.
struct IndexEntry {
  std::uint16_t pointer;
  char16_t codePoint;
};
constexpr IndexEntry kJis0208[] = {
#include "pane/index-jis0208.inc"
};

// Sets of modes, a bit for each.
constexpr unsigned Bit(Mode mode) { return 1U << static_cast<unsigned>(mode); }
constexpr unsigned kAsciiOrRoman = Bit(Mode::kAscii) | Bit(Mode::kRoman);
constexpr unsigned kEveryMode = kAsciiOrRoman | Bit(Mode::kKatakana) | Bit(Mode::kJis0208);

// The escape sequences by kind: the two bytes after ESC and the mode chosen.
struct Designation {
  char first, second;
  Mode mode;
};
constexpr Designation kDesignations[kEscapeKinds] = {
    {'(', 'B', Mode::kAscii},   {'(', 'J', Mode::kRoman},   {'(', 'I', Mode::kKatakana},
    {'$', '@', Mode::kJis0208}, {'$', 'B', Mode::kJis0208},
};
constexpr int kToAscii = 0;

// The kind of the escape sequence ESC first second, or -1 for none.
int KindOf(unsigned char first, unsigned char second) {
  for (int kind = 0; kind < kEscapeKinds; ++kind) {
    if (static_cast<unsigned char>(kDesignations[kind].first) == first &&
        static_cast<unsigned char>(kDesignations[kind].second) == second)
      return kind;
  }
  return -1;
}

// The sequence the encoder puts in itself for a mode, or for one of a set.
int KindFor(unsigned modes) {
  if ((modes & Bit(Mode::kAscii)) != 0) return kToAscii;
  if ((modes & Bit(Mode::kRoman)) != 0) return 1;
  if ((modes & Bit(Mode::kKatakana)) != 0) return 2;
  return 4;  // ESC $ B
}

// Bytes that are an error in every mode: ESC (unless a designation follows),
// SO, SI and the 8-bit bytes.
bool ErrorInEveryMode(unsigned byte) {
  return byte >= 0x80 || byte == 0x0E || byte == 0x0F || byte == 0x1B;
}

struct Tables {
  // The character a pair (lead << 8 | trail, lead 0x21-0x7E) shows as, or 0
  // for a mark.
  std::vector<char16_t> pairs = std::vector<char16_t>(0x8000, 0);
  // The character a pair's mark shows as: a code whose character is held by
  // an earlier pointer.
  std::vector<char16_t> shownMarks = std::vector<char16_t>(0x10000, 0);
  // For each character of the BMP, the modes that hold it (above bit 16) and
  // its bytes there (one, or a pair): 0 for none.
  std::vector<std::uint32_t> held = std::vector<std::uint32_t>(0x10000, 0);
};

// Characters that input methods give where the index holds another one, as
// code page 932 encodes them one way only (the wave dash U+301C as the
// index's U+FF5E, 21 41): typed, each is held as that one's bytes and shows
// as it, as in Shift_JIS.
constexpr std::pair<char16_t, char16_t> kTypedAs[] = {
    {u'\u301C', u'\uFF5E'}, {u'\u2212', u'\uFF0D'}, {u'\u2016', u'\u2225'}, {u'\u2014', u'\u2015'},
    {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
};

// What the pane shows for a character the encoding holds.
char16_t ShownAs(char16_t c) {
  for (const auto& [typed, shown] : kTypedAs) {
    if (typed == c) return shown;
  }
  return c;
}

const Tables& TheTables() {
  static const Tables tables = [] {
    Tables made;
    constexpr unsigned kPointers = 94 * 94;  // two bytes from 0x21 to 0x7E
    std::vector<unsigned> first(0x10000, kPointers);
    for (const IndexEntry& entry : kJis0208) {
      if (entry.pointer < first[entry.codePoint]) first[entry.codePoint] = entry.pointer;
    }
    for (const IndexEntry& entry : kJis0208) {
      if (entry.pointer >= kPointers) continue;
      const unsigned pair = (0x21 + entry.pointer / 94) << 8 | (0x21 + entry.pointer % 94);
      if (first[entry.codePoint] == entry.pointer) {
        made.pairs[pair] = entry.codePoint;
        made.held[entry.codePoint] = Bit(Mode::kJis0208) << 16 | pair;
      } else {
        // Typed, the character takes its first code; read, this one keeps
        // its bytes.
        made.shownMarks[pair] = entry.codePoint;
      }
    }
    made.held[u'\t'] = kAsciiOrRoman << 16 | u'\t';
    for (char16_t c = 0x20; c < 0x7F; ++c) {
      made.held[c] = (c == 0x5C || c == 0x7E ? Bit(Mode::kAscii) : kAsciiOrRoman) << 16 | c;
    }
    made.held[0xA5] = Bit(Mode::kRoman) << 16 | 0x5C;
    made.held[0x203E] = Bit(Mode::kRoman) << 16 | 0x7E;
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
      made.held[c] = Bit(Mode::kKatakana) << 16 | (c - 0xFF61 + 0x21);
    }
    for (const auto& [typed, shown] : kTypedAs) made.held[typed] = made.held[shown];
    return made;
  }();
  return tables;
}

// The reader as the bytes before `from` leave it. Every ESC begins a unit of
// its own (no unit takes one as a later byte), so the last escape sequence
// before `from` chose the mode.
Iso2022JpReader ReaderAt(std::string_view bytes, std::size_t from) {
  for (std::size_t before = from; before >= 3;) {
    const std::size_t escape = bytes.rfind('\x1B', before - 3);
    if (escape == std::string_view::npos) break;
    const int kind = KindOf(static_cast<unsigned char>(bytes[escape + 1]),
                            static_cast<unsigned char>(bytes[escape + 2]));
    if (kind >= 0) return Iso2022JpReader(kDesignations[kind].mode, escape + 3 == from);
    before = escape + 2;
  }
  return Iso2022JpReader();
}

}  // namespace

QString DecodeLines(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                    PaneCodec::DecodedLines* lines) {
  const Tables& tables = TheTables();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t enough = atLeast < n - from ? from + atLeast : n;
  DecodedText text(enough - from, lines);
  Iso2022JpReader reader = ReaderAt(bytes, from);
  // An escape sequence read, until the unit it introduces shows where it goes.
  int waiting = -1;
  auto putWaitingHere = [&] {
    if (waiting >= 0) text.PutCodePoint(kEscapes + static_cast<char32_t>(waiting));
    waiting = -1;
  };
  std::size_t i = from;
  while (i < n) {
    const Mode mode = reader.Mode();
    if (waiting < 0 && (mode == Mode::kJis0208 || mode == Mode::kAscii)) {
      // The bulk of a text: runs of pairs from 0x21 to 0x7E in JIS X 0208
      // mode, and of printable bytes in ASCII mode, each a unit of its own
      // as the reader reads it; taken here without the reader's look at
      // every other case. Each leaves the reader in its mode, after no
      // escape.
      std::size_t run = i;
      const auto inRow = [](unsigned char byte) { return byte >= 0x21 && byte <= 0x7E; };
      if (mode == Mode::kJis0208) {
        while (run + 1 < n && inRow(in[run]) && inRow(in[run + 1])) {
          const unsigned pair = static_cast<unsigned>(in[run]) << 8 | in[run + 1];
          const char16_t c = tables.pairs[pair];
          text.PutCodePoint(c != 0 ? char32_t{c} : PaneCodec::kPairMarks + pair);
          run += 2;
        }
      } else {
        // Tabs too, which in ASCII mode, with no escape waiting, are bytes
        // as any other.
        run += text.PutAscii(in + run, n - run);
      }
      if (run != i) {
        i = run;
        reader = Iso2022JpReader(mode);
        continue;
      }
    }
    const unsigned char byte = in[i];
    const Unit unit = reader.Next(in + i, n - i);
    char32_t shown = 0;
    switch (unit.kind) {
      case Unit::Kind::kEscape:
        waiting = KindOf(in[i + 1], in[i + 2]);
        i += 3;
        continue;
      case Unit::Kind::kEscapeError:
        shown = PaneCodec::kEscapeMarks + (static_cast<char32_t>(in[i + 1]) << 8 | in[i + 2]);
        break;
      case Unit::Kind::kPair: {
        const unsigned pair = static_cast<unsigned>(byte) << 8 | in[i + 1];
        const char16_t c = tables.pairs[pair];
        shown = c != 0 ? char32_t{c} : PaneCodec::kPairMarks + pair;
        break;
      }
      case Unit::Kind::kByte:
        if (mode == Mode::kKatakana) {
          shown = 0xFF61 + byte - 0x21;
        } else if (byte == '\r' && i + 1 < n && in[i + 1] == '\n') {
          // CR LF: the LF is a byte of the same mode. A line break and a tab
          // are no characters that an escape code point could follow.
          reader.Next(in + i + 1, n - i - 1);
          putWaitingHere();
          text.PutLineBreak();
          i += 2;
          if (i >= enough) {
            from = i;
            return text.Take();
          }
          continue;
        } else if (byte == '\t') {
          putWaitingHere();
          text.Put(u'\t');
          i += 1;
          continue;
        } else if (byte >= 0x20 && byte < 0x7F) {
          shown = byte;
          if (mode == Mode::kRoman && byte == 0x5C) shown = 0xA5;
          if (mode == Mode::kRoman && byte == 0x7E) shown = 0x203E;
        } else {
          shown = PaneCodec::kSingleMarks + byte;  // a control, a lone CR or LF
        }
        break;
      case Unit::Kind::kError:
        if (ErrorInEveryMode(byte)) {
          shown = PaneCodec::kSingleMarks + byte;
        } else {
          shown = PaneCodec::kModeMarks + (mode == Mode::kKatakana ? 0 : 0x100) + byte;
        }
        break;
    }
    text.PutCodePoint(shown);
    if (waiting >= 0) text.PutCodePoint(kEscapesAfter + static_cast<char32_t>(waiting));
    waiting = -1;
    i += unit.length;
  }
  putWaitingHere();
  from = i;
  return text.Take();
}

namespace {

// One thing of the pane's text in the order of its bytes: an escape code
// point that follows the character it introduces comes before it.
struct Item {
  enum class Kind : std::uint8_t { kEnd, kEscape, kLineBreak, kCharacter, kMark };
  Kind kind = Kind::kEnd;
  char32_t value = 0;  // the escape's kind, the character or the mark
};

class Items {
 public:
  explicit Items(QStringView text) : text_(text) {}

  Item Next() {
    if (queued_) {
      queued_ = false;
      return queuedItem_;
    }
    if (at_ >= text_.size()) return {};
    const char32_t c = Read();
    if (c == u'\n') return {Item::Kind::kLineBreak, 0};
    if (IsEscape(c))
      return {Item::Kind::kEscape, c - (c >= kEscapesAfter ? kEscapesAfter : kEscapes)};
    const Item item{PaneCodec::IsMark(c) ? Item::Kind::kMark : Item::Kind::kCharacter, c};
    if (const int after = EscapeAfter(); after >= 0) {
      at_ += 2;
      queuedItem_ = item;
      queued_ = true;
      return {Item::Kind::kEscape, static_cast<char32_t>(after)};
    }
    return item;
  }

 private:
  // The next code point, every kind of line break as "\n"; a lone surrogate
  // half is passed on as itself.
  char32_t Read() {
    const char16_t unit = text_[at_++].unicode();
    if (unit == u'\r') {
      if (at_ < text_.size() && text_[at_] == u'\n') ++at_;
      return u'\n';
    }
    if (unit == 0x2028 || unit == 0x2029) return u'\n';
    if (QChar::isHighSurrogate(unit) && at_ < text_.size() && text_[at_].isLowSurrogate()) {
      return QChar::surrogateToUcs4(unit, text_[at_++].unicode());
    }
    return unit;
  }
  // The kind of the escape code point at the position that follows the
  // character it introduces, or -1.
  int EscapeAfter() const {
    if (at_ + 1 >= text_.size()) return -1;
    const char16_t high = text_[at_].unicode(), low = text_[at_ + 1].unicode();
    if (high != QChar::highSurrogate(kEscapesAfter)) return -1;
    const int kind = low - QChar::lowSurrogate(kEscapesAfter);
    return kind >= 0 && kind < kEscapeKinds ? kind : -1;
  }

  QStringView text_;
  qsizetype at_ = 0;
  bool queued_ = false;
  Item queuedItem_;
};

// The modes in which a mark reads as itself again.
unsigned ModesOfMark(char32_t mark) {
  if (PaneCodec::IsEscapeMark(mark)) return kEveryMode;
  if (mark >= PaneCodec::kPairMarks) {
    const unsigned lead = (mark - PaneCodec::kPairMarks) >> 8;
    return lead >= 0x21 && lead <= 0x7E ? Bit(Mode::kJis0208) : kEveryMode;
  }
  if (mark >= PaneCodec::kModeMarks && mark < PaneCodec::kModeMarks + 0x200) {
    return mark < PaneCodec::kModeMarks + 0x100 ? Bit(Mode::kKatakana) : Bit(Mode::kJis0208);
  }
  if (mark < PaneCodec::kSingleMarks + 0x100) {
    return ErrorInEveryMode(mark - PaneCodec::kSingleMarks) ? kEveryMode : kAsciiOrRoman;
  }
  return kEveryMode;  // another encoding's: bytes of no mode
}

// A character's entry of Tables::held; "?" for one the encoding cannot hold.
std::uint32_t HeldOf(char32_t c) {
  const Tables& tables = TheTables();
  const std::uint32_t held = c < 0x10000 ? tables.held[c] : 0;
  return held != 0 ? held : tables.held[u'?'];
}

unsigned ModesOf(const Item& item) {
  switch (item.kind) {
    case Item::Kind::kLineBreak:
      return kAsciiOrRoman;
    case Item::Kind::kCharacter:
      return HeldOf(item.value) >> 16;
    case Item::Kind::kMark:
      return ModesOfMark(item.value);
    case Item::Kind::kEnd:
    case Item::Kind::kEscape:
      break;
  }
  return kEveryMode;
}

class Encoder {
 public:
  explicit Encoder(std::size_t units) { out_.reserve(units * 2 + 8); }

  // An escape code point of the text, with what comes after it: written
  // unless it would introduce nothing (another escape follows, or something
  // its mode does not hold) or read as an error (right after an escape).
  void Escape(int kind, const Item& next) {
    if (afterEscape_ || next.kind == Item::Kind::kEscape) return;
    if (next.kind != Item::Kind::kEnd && (ModesOf(next) & Bit(kDesignations[kind].mode)) == 0)
      return;
    Designate(kind, false);
  }

  void LineBreak() {
    EnterOneOf(kAsciiOrRoman);
    Begin('\r');
    Put('\r');
    Put('\n');
  }

  void Character(char32_t c) {
    const std::uint32_t held = HeldOf(c);
    EnterOneOf(held >> 16);
    const unsigned bytes = held & 0xFFFF;
    if (bytes > 0xFF) {
      Begin(bytes >> 8);
      Put(bytes >> 8);
      Put(bytes & 0xFF);
    } else {
      Begin(bytes);
      Put(bytes);
    }
  }

  void Mark(char32_t mark) {
    const std::string bytes = PaneCodec::MarkBytes(mark);
    if (PaneCodec::IsEscapeMark(mark)) {
      // An error only right after an escape sequence; it still chooses its
      // mode.
      if (!afterEscape_) Designate(KindFor(Bit(mode_)), true);
      for (const char byte : bytes) Put(static_cast<unsigned char>(byte));
      mode_ = kDesignations[KindOf(static_cast<unsigned char>(bytes[1]),
                                   static_cast<unsigned char>(bytes[2]))]
                  .mode;
      afterEscape_ = true;
      inserted_ = leadWaiting_ = loneCr_ = false;
      return;
    }
    const unsigned modes = ModesOfMark(mark);
    EnterOneOf(modes);
    const auto first = static_cast<unsigned char>(bytes[0]);
    const bool asciiOrRoman = (Bit(mode_) & kAsciiOrRoman) != 0;
    // A lone CR and a lone LF after it would read as a line break.
    if (loneCr_ && first == '\n' && asciiOrRoman) Designate(KindFor(Bit(mode_)), true);
    Begin(first);
    const std::size_t at = out_.size();
    for (const char byte : bytes) Put(static_cast<unsigned char>(byte));
    if (bytes.size() == 1 && first == 0x1B) {
      stray_ = at;
      strayMode_ = mode_;
    }
    leadWaiting_ = bytes.size() == 1 && mode_ == Mode::kJis0208 && first >= 0x21 && first <= 0x7E;
    loneCr_ = bytes.size() == 1 && first == '\r' && asciiOrRoman;
  }

  std::string Finish() {
    // A text that ends in a mode the encoder chose itself ends in ASCII.
    if (inserted_ && mode_ != Mode::kAscii) Designate(kToAscii, true);
    return std::move(out_);
  }

 private:
  void Designate(int kind, bool inserted) {
    Put(0x1B);
    Put(static_cast<unsigned char>(kDesignations[kind].first));
    Put(static_cast<unsigned char>(kDesignations[kind].second));
    mode_ = kDesignations[kind].mode;
    afterEscape_ = true;
    inserted_ = inserted;
    leadWaiting_ = loneCr_ = false;
  }

  // The escape sequence of a mode of `modes` unless the mode now is one.
  void EnterOneOf(unsigned modes) {
    if ((modes & Bit(mode_)) == 0) Designate(KindFor(modes), true);
  }

  // Before the bytes of a unit that is no escape sequence: a lead byte that
  // is a unit of its own stays one only before an ESC.
  void Begin(unsigned first) {
    if (leadWaiting_ && first != 0x1B) Designate(KindFor(Bit(mode_)), true);
    afterEscape_ = leadWaiting_ = loneCr_ = false;
  }

  void Put(unsigned byte) {
    out_ += static_cast<char>(byte);
    if (stray_ == std::string::npos || out_.size() < stray_ + 3) return;
    // A stray ESC and the two bytes after it must not read as a designation:
    // a designation of the same mode goes between them.
    if (KindOf(static_cast<unsigned char>(out_[stray_ + 1]),
               static_cast<unsigned char>(out_[stray_ + 2])) >= 0) {
      const Designation& same = kDesignations[KindFor(Bit(strayMode_))];
      out_.insert(stray_ + 1, {'\x1B', same.first, same.second});
    }
    stray_ = std::string::npos;
  }

  std::string out_;
  Mode mode_ = Mode::kAscii;
  // Whether the last unit written is an escape sequence (of either kind).
  bool afterEscape_ = false;
  // Whether the mode now was chosen by a sequence the encoder put in itself.
  bool inserted_ = false;
  // Whether the last unit is a lead byte of its own, or a lone CR.
  bool leadWaiting_ = false, loneCr_ = false;
  // Where a stray ESC was written while its next two bytes are to come.
  std::size_t stray_ = std::string::npos;
  Mode strayMode_ = Mode::kAscii;
};

}  // namespace

std::string Encode(QStringView text) {
  Encoder encoder(static_cast<std::size_t>(text.size()));
  Items items(text);
  for (Item item = items.Next(); item.kind != Item::Kind::kEnd;) {
    const Item next = items.Next();
    switch (item.kind) {
      case Item::Kind::kEscape:
        encoder.Escape(static_cast<int>(item.value), next);
        break;
      case Item::Kind::kLineBreak:
        encoder.LineBreak();
        break;
      case Item::Kind::kCharacter:
        encoder.Character(item.value);
        break;
      case Item::Kind::kMark:
        encoder.Mark(item.value);
        break;
      case Item::Kind::kEnd:
        break;
    }
    item = next;
  }
  return encoder.Finish();
}

QString Representable(QStringView text) {
  const Tables& tables = TheTables();
  QString kept;
  kept.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit == u'\r' || unit == u'\n' || unit == 0x2028 || unit == 0x2029) {
      if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      kept.append(QChar(u'\n'));
    } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
               text[i + 1].isLowSurrogate()) {
      ++i;  // nothing beyond the BMP, marks and escape code points included
      kept.append(QChar(u'?'));
    } else {
      kept.append(QChar(tables.held[unit] != 0 ? ShownAs(unit) : u'?'));
    }
  }
  return kept;
}

std::vector<char16_t> ShownPairMarks() { return TheTables().shownMarks; }

}  // namespace slimora::pane::iso2022jp
