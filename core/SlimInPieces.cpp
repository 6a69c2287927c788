#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/Slimming.h"

namespace slimora {
namespace {

// What the bytes before a place in the text tell about cutting there.
struct CutState {
  bool oddLeads = false;  // the lead bytes right before form a run of odd length
  bool afterCr = false;   // the byte before is a CR
  bool inSpaces = false;  // the byte before is a space
  int deletable = 0;      // the spaces of the run a match may start on so far, modulo 6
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
//   rest of the run is deleted as a run of its own would be.
class CutRule {
 public:
  explicit CutRule(TextEncoding encoding) : leadBytes_(LeadBytesOf(encoding).Members()) {}

  // The state after `byte`.
  void Step(CutState& state, unsigned char byte) const {
    if (byte == ' ' && state.inSpaces) {
      state.deletable = (state.deletable + 1) % 6;
    } else if (byte == ' ') {
      // The first space of a run after an odd run of lead bytes is a second byte.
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
           !(state.inSpaces && next == ' ' && state.deletable != 0);
  }

 private:
  const bool* leadBytes_;
};

// A file in pieces that each end at a place of the rule's (or at the end of
// the file). Places are looked for once each: from the end of the bytes held
// back to the last byte after which any text starts afresh, and only where
// there is none further back, carrying what the bytes before tell; so the
// time is linear in the file, and a piece is hardly longer than its size.
class Pieces {
 public:
  Pieces(FileReader& reader, std::size_t pieceSize)
      : reader_(reader), rule_(TextEncoding::ShiftJis), pieceSize_(pieceSize) {}

  // The first bytes of the file, more than the first kDetectLength of them
  // when there are that many, so that DetectEncoding gives on them the
  // answer it gives on the whole file; before the first Next.
  std::string_view Start() {
    Fill(std::max(pieceSize_, kDetectLength + 1));
    return std::string_view(buffer_.data(), filled_);
  }

  // Cuts for `encoding`; before the first Next.
  void CutFor(TextEncoding encoding) { rule_ = CutRule(encoding); }

  // The next piece; empty at the end of the file. Valid until the next call.
  std::string_view Next() {
    std::memmove(buffer_.data(), buffer_.data() + cut_, filled_ - cut_);
    filled_ -= cut_;
    scanned_ -= cut_;
    cut_ = 0;
    for (std::size_t wanted = pieceSize_;; wanted += pieceSize_) {
      Fill(wanted);
      if (end_) {
        cut_ = filled_;
        break;
      }
      cut_ = FindCut();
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

// The encoding is decided once, on the file's first bytes, as the window
// decides it; the pieces then end where that encoding's checks can end.
SlimmingResult SlimFileInPieces(const std::string& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize) {
  FileReader reader(input);
  Pieces pieces(reader, pieceSize);
  const std::string_view start = pieces.Start();
  const TextEncoding encoding = options.encoding.value_or(DetectEncoding(start));
  pieces.CutFor(encoding);
  SlimmingOptions pieceOptions = options;
  pieceOptions.encoding = encoding;
  std::size_t before = 0, after = 0;
  OutputFile file(output, flush);
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) throw ENulByteError(input);
    std::string text(piece);
    const SlimmingResult lengths = SlimBytes(text, pieceOptions);
    before += static_cast<std::size_t>(lengths.before);
    after += static_cast<std::size_t>(lengths.after);
    if (before > kMaxDocument || after > kMaxDocument) throw EInvalidOperation();
    file.Write(text);
  }
  file.Commit();
  return {static_cast<std::int32_t>(before), static_cast<std::int32_t>(after)};
}

}  // namespace slimora
