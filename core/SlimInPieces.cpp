#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/Slimming.h"
#include "core/Utf8Scan.h"

namespace slimora {
namespace {

bool IsUtf8Continuation(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

// What the bytes before a place in the text tell about cutting there.
struct CutState {
  bool oddLeads = false;   // the lead bytes right before form a run of odd length
  bool afterCr = false;    // the byte before is a CR
  bool inSpaces = false;   // the byte before is a space
  bool keptFirst = false;  // that run's first space is a second byte, as Shift_JIS reads it
  int deletable = 0;       // the spaces of the run a match may start on so far, modulo 6
};

// The places where a piece may end. A cut between the byte before and
// `next` changes no result when the text after it is treated as it would be
// at the start of a text:
// - the lead bytes right before form an even run (mostly none at all), so
//   that `next` is a second byte in neither, and the lead-byte rule starts
//   afresh;
// - it is not between CR and LF, so that no line break goes across;
// - it is not inside a run of spaces, or else after a multiple of six of
//   the spaces there a match may start on (all but the first of a run after
//   an odd run of lead bytes): both strengths delete those whole, and the
//   rest of the run is deleted as a run of its own would be. Where both
//   readings of a file are open, those counts differ in a run whose first
//   space is a second byte for one of them, which is therefore not cut;
// - where the file may yet be read as UTF-8, `next` begins a character, so
//   that the pieces are each UTF-8 exactly when the file is.
class CutRule {
 public:
  // For a file read in `encoding`, or, for a file that is undeclared, where
  // both readings it may yet get (UTF-8, Shift_JIS) can cut.
  explicit CutRule(std::optional<TextEncoding> encoding)
      : leadBytes_(LeadBytesOf(encoding.value_or(TextEncoding::ShiftJis)).Members()),
        wholeUtf8_(!encoding) {}

  bool WholeUtf8() const { return wholeUtf8_; }

  // The state after `byte`.
  void Step(CutState& state, unsigned char byte) const {
    if (byte == ' ' && state.inSpaces) {
      state.deletable = (state.deletable + 1) % 6;
    } else if (byte == ' ') {
      // The first space of a run after an odd run of lead bytes is a second byte.
      state.keptFirst = state.oddLeads;
      state.deletable = state.oddLeads ? 0 : 1;
    }
    state.inSpaces = byte == ' ';
    state.afterCr = byte == '\r';
    state.oddLeads = leadBytes_[byte] && !state.oddLeads;
  }

  // Whether the state after `byte` is that at the start of a text, whatever
  // came before it. None of the encodings' lead bytes is a space or a CR.
  bool Resets(unsigned char byte) const { return !leadBytes_[byte] && byte != ' ' && byte != '\r'; }

  // Whether a piece may end where the bytes before leave `state` and `next` follows.
  bool CutsBefore(const CutState& state, unsigned char next) const {
    return !state.oddLeads && !(state.afterCr && next == '\n') &&
           !(state.inSpaces && next == ' ' &&
             (state.deletable != 0 || (wholeUtf8_ && state.keptFirst))) &&
           !(wholeUtf8_ && IsUtf8Continuation(next));
  }

 private:
  const bool* leadBytes_;
  bool wholeUtf8_;
};

// A file in pieces that each end at a place of the rule's (or at the end of
// the file). Places are looked for once each: from the end of the bytes held
// back to the last byte after which any text starts afresh, and only where
// there is none further back, carrying what the bytes before tell; so the
// time is linear in the file, and a piece is hardly longer than its size.
class Pieces {
 public:
  Pieces(FileReader& reader, std::optional<TextEncoding> encoding, std::size_t pieceSize)
      : reader_(reader), rule_(encoding), pieceSize_(pieceSize) {}

  // The first bytes of the file, at least the first kPrescanLength of them
  // when there are that many; before the first Next.
  std::string_view Start() {
    Fill(std::max(pieceSize_, kPrescanLength));
    return std::string_view(buffer_.data(), std::min(filled_, kPrescanLength));
  }

  // Cuts for `encoding` from now on: before the first Next, or for an
  // undeclared file found to be no UTF-8.
  void CutFor(TextEncoding encoding) { rule_ = CutRule(encoding); }

  // The next piece; empty at the end of the file. Valid until the next call.
  std::string_view Next() {
    std::memmove(buffer_.data(), buffer_.data() + cut_, filled_ - cut_);
    filled_ -= cut_;
    scanned_ -= cut_;
    cut_ = 0;
    bool triedOneReading = false;
    for (std::size_t wanted = pieceSize_;; wanted += pieceSize_) {
      Fill(wanted);
      if (end_) {
        cut_ = filled_;
        break;
      }
      cut_ = FindCut();
      if (cut_ == 0 && rule_.WholeUtf8() && !triedOneReading) {
        triedOneReading = true;
        cut_ = CutForOneReading();
      }
      if (cut_ != 0) break;
    }
    return std::string_view(buffer_.data(), cut_);
  }

 private:
  const unsigned char* Bytes() const {
    return reinterpret_cast<const unsigned char*>(buffer_.data());
  }

  // Reads until `wanted` bytes are held or the file ends.
  void Fill(std::size_t wanted) {
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    while (!end_ && filled_ < wanted) {
      const std::size_t got = reader_.Read(buffer_.data() + filled_, wanted - filled_);
      if (got == 0) end_ = true;
      filled_ += got;
    }
  }

  // The last place to cut among those not looked at yet (before the last
  // byte held, whose next byte is not known), or 0; then every byte held is
  // looked at. Stretch by stretch from the end: each begins after a byte
  // that resets the state, or where the last look ended.
  std::size_t FindCut() {
    const unsigned char* bytes = Bytes();
    CutState atEnd = state_;
    std::size_t cut = 0;
    for (std::size_t end = filled_; cut == 0 && end > scanned_;) {
      std::size_t start = end - 1;
      while (start > scanned_ && !rule_.Resets(bytes[start - 1])) --start;
      CutState state = start == scanned_ ? state_ : CutState{};
      for (std::size_t p = start; p < end; ++p) {
        if (p > 0 && rule_.CutsBefore(state, bytes[p])) cut = p;
        rule_.Step(state, bytes[p]);
      }
      if (end == filled_) atEnd = state;
      end = start;
    }
    scanned_ = filled_;
    state_ = atEnd;
    return cut;
  }

  // Where no place suits both readings of an undeclared file, which is rare
  // (UTF-8 whose characters all end in an odd run of Shift_JIS lead bytes):
  // a file already no UTF-8 is cut as Shift_JIS from now on; otherwise this
  // piece is cut for UTF-8 alone. It then holds a multi-byte character, so
  // that a file found to be no UTF-8 later on is slimmed again from the
  // start. 0 when the bytes held have no such place either.
  std::size_t CutForOneReading() {
    const unsigned char* bytes = Bytes();
    // Leaving out a last character that may be incomplete.
    std::size_t checked = filled_;
    for (std::size_t p = filled_; p > 0 && p + 3 >= filled_; --p) {
      if (bytes[p - 1] >= 0xC0) checked = p - 1;
    }
    if (detail::ScanUtf8(bytes, checked) == detail::Utf8Kind::Invalid) {
      rule_ = CutRule(TextEncoding::ShiftJis);
      scanned_ = 0;
      state_ = {};
      return FindCut();
    }
    // Without lead bytes, any byte but a space or a CR resets the state.
    for (std::size_t c = filled_ - 1; c > 0; --c) {
      if (bytes[c - 1] != ' ' && bytes[c - 1] != '\r' && !IsUtf8Continuation(bytes[c])) {
        // The bytes after it are looked at afresh in the next piece.
        scanned_ = c;
        state_ = {};
        return c;
      }
    }
    return 0;
  }

  FileReader& reader_;
  CutRule rule_;
  std::size_t pieceSize_;
  std::string buffer_;
  std::size_t filled_ = 0;
  std::size_t cut_ = 0;
  std::size_t scanned_ = 0;  // the places before it are looked at
  CutState state_;           // what the bytes before scanned_ tell
  bool end_ = false;
};

}  // namespace

// The pieces end where the encoding's checks can end, so a file is valid
// UTF-8 exactly when each piece is; until the file's end shows which it is,
// an undeclared file is slimmed as UTF-8 once a piece holds a multi-byte
// character, and slimmed again from the start as Shift_JIS when a later
// piece is no UTF-8 after all. Pieces of ASCII alone come out the same
// either way.
SlimmingResult SlimFileInPieces(const std::string& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize) {
  FileReader reader(input);
  std::optional<TextEncoding> fixed = options.encoding;
  for (;;) {
    Pieces pieces(reader, fixed, pieceSize);
    if (!fixed) {
      fixed = DeclaredEncoding(pieces.Start());
      if (fixed) pieces.CutFor(*fixed);
    }
    bool multibyte = false;
    bool restart = false;
    std::size_t before = 0, after = 0;
    OutputFile file(output, flush);
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
        throw ENulByteError(input);
      }
      TextEncoding encoding = fixed.value_or(TextEncoding::Utf8);
      if (!fixed) {
        const auto kind =
            detail::ScanUtf8(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        if (kind == detail::Utf8Kind::Invalid) {
          fixed = TextEncoding::ShiftJis;
          if (multibyte) {
            restart = true;
            break;
          }
          pieces.CutFor(*fixed);
          encoding = *fixed;
        }
        multibyte = multibyte || kind == detail::Utf8Kind::Multibyte;
      }
      SlimmingOptions pieceOptions = options;
      pieceOptions.encoding = encoding;
      std::string text(piece);
      const SlimmingResult lengths = SlimBytes(text, pieceOptions);
      before += static_cast<std::size_t>(lengths.before);
      after += static_cast<std::size_t>(lengths.after);
      if (before > kMaxDocument || after > kMaxDocument) throw EInvalidOperation();
      file.Write(text);
    }
    if (restart) {
      reader.Rewind();
      continue;
    }
    file.Commit();
    return {static_cast<std::int32_t>(before), static_cast<std::int32_t>(after)};
  }
}

}  // namespace slimora
