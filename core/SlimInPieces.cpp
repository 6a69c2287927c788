#include "core/SlimInPieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/HtmlKeep.h"
#include "core/Iso2022JpText.h"
#include "core/Slimming.h"
#include "core/Utf16Text.h"

namespace slimora {
namespace {

// What the bytes before a place in the text tell about cutting there, in an
// encoding cut by lead bytes.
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
class LeadByteCutRule {
 public:
  using State = CutState;

  explicit LeadByteCutRule(TextEncoding encoding) : leadBytes_(LeadBytesOf(encoding).Members()) {}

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

// What the bytes before a place in a UTF-16 text tell about cutting there.
struct Utf16CutState {
  bool odd = false;         // an odd count of bytes before: inside a unit
  unsigned char first = 0;  // the first byte of that unit
  bool afterCr = false;     // the unit before is a CR
  bool inSpaces = false;    // the unit before is a space
  int deletable = 0;        // the spaces of its run so far, modulo 6
};

// The same rule on 16-bit units: a piece ends at an even offset, not between
// the units CR and LF, and not inside a run of space units but after a
// multiple of six of them. Only the next byte is known, the first of the next
// unit: a cut is refused wherever that byte could begin an LF or a space,
// which for big-endian text is any ASCII unit. No byte makes the state that
// of a text's start, as the offset's parity always counts.
class Utf16CutRule {
 public:
  using State = Utf16CutState;

  explicit Utf16CutRule(detail::ByteOrder order) : order_(order) {}

  void Step(State& state, unsigned char byte) const {
    if (!state.odd) {
      state.odd = true;
      state.first = byte;
      return;
    }
    state.odd = false;
    const unsigned char pair[2] = {state.first, byte};
    const unsigned unit = detail::Utf16UnitAt(pair, 0, order_);
    if (unit == ' ') state.deletable = state.inSpaces ? (state.deletable + 1) % 6 : 1;
    state.inSpaces = unit == ' ';
    state.afterCr = unit == '\r';
  }

  bool Resets(unsigned char) const { return false; }

  bool CutsBefore(const State& state, unsigned char next) const {
    const bool little = order_ == detail::ByteOrder::kLittle;
    return !state.odd && !(state.afterCr && next == (little ? '\n' : 0)) &&
           !(state.inSpaces && next == (little ? ' ' : 0) && state.deletable != 0);
  }

 private:
  detail::ByteOrder order_;
};

// A rule's places, less those right after a space when the spaces that HTML
// shows are kept: whether a run is kept is known only at the character
// after it, which the piece must hold. The scanner's own state goes from
// piece to piece with it.
template <class Rule>
class HtmlCutRule {
 public:
  using State = typename Rule::State;

  HtmlCutRule(Rule rule, bool keepHtml) : rule_(rule), keepHtml_(keepHtml) {}

  void Step(State& state, unsigned char byte) const { rule_.Step(state, byte); }
  bool Resets(unsigned char byte) const { return rule_.Resets(byte); }
  bool CutsBefore(const State& state, unsigned char next) const {
    return rule_.CutsBefore(state, next) && !(keepHtml_ && state.inSpaces);
  }

 private:
  Rule rule_;
  bool keepHtml_;
};

// A file in pieces that each end at a place of the rule's (or at the end of
// the file). Places are looked for once each: from the end of the bytes held
// back to the last byte after which any text starts afresh, and only where
// there is none further back, carrying what the bytes before tell; so the
// time is linear in the file, and a piece is hardly longer than its size.
template <class Rule>
class Pieces {
 public:
  // Begins with the file's first bytes, read into `start` (all of them when
  // `end`).
  Pieces(FileReader& reader, std::size_t pieceSize, Rule rule, std::string start, bool end)
      : reader_(reader),
        rule_(rule),
        pieceSize_(pieceSize),
        buffer_(std::move(start)),
        filled_(buffer_.size()),
        end_(end) {}

  // The bytes held from the start of the piece Next gave last: the file has
  // been read that far past it.
  std::size_t Held() const { return filled_; }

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
    typename Rule::State atEnd = state_;
    std::size_t cut = 0;
    for (std::size_t end = filled_; cut == 0 && end > scanned_;) {
      std::size_t start = end - 1;
      while (start > scanned_ && !rule_.Resets(bytes[start - 1])) --start;
      typename Rule::State state = start == scanned_ ? state_ : typename Rule::State{};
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
  Rule rule_;
  std::size_t pieceSize_;
  std::string buffer_;
  std::size_t filled_ = 0;
  std::size_t cut_ = 0;
  std::size_t scanned_ = 0;     // the places before it are looked at
  typename Rule::State state_;  // what the bytes before scanned_ tell
  bool end_ = false;
};

// The first bytes of the file, more than the first kDetectLength of them when
// there are that many, so that DetectEncoding gives on them the answer it
// gives on the whole file; `end` tells whether they are all.
std::string StartOf(FileReader& reader, std::size_t size, bool& end) {
  std::string bytes(size, '\0');
  std::size_t filled = 0;
  end = false;
  while (!end && filled < size) {
    const std::size_t got = reader.Read(bytes.data() + filled, size - filled);
    if (got == 0) end = true;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

// Where the pieces go. Each is shown to the sink twice, as loaded and as
// slimmed (the same text, slimmed in place between), with the piece's bytes
// as read and the count of bytes held from its start; then the end.
class NewFileSink {
 public:
  NewFileSink(const std::string& output, bool flush) : file_(output, flush) {}
  void Loaded(std::string_view, const std::string&, std::size_t) {}
  void Slimmed(std::string_view, std::string& text, std::size_t) { file_.Write(text); }
  void Finish() { file_.Commit(); }

 private:
  OutputFile file_;
};

class StreamSink {
 public:
  explicit StreamSink(const std::function<void(std::string_view)>& write) : write_(write) {}
  void Loaded(std::string_view, const std::string&, std::size_t) {}
  void Slimmed(std::string_view, std::string& text, std::size_t) { write_(text); }
  void Finish() {}

 private:
  const std::function<void(std::string_view)>& write_;
};

// An output written on a thread of its own. An output that flushes is
// written past the page cache, each of its blocks waiting for the disk: so
// those waits overlap the reading and slimming of the next pieces, and the
// other output's waits. A few pieces at most wait to be written, so that the
// memory stays bounded by the piece size. Where the system starts no thread
// (a limit on processes), the bytes are written on the caller's.
class WritingThread {
 public:
  explicit WritingThread(std::function<void(std::string_view)> write) : write_(std::move(write)) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // Written as they come, by Write.
    }
  }

  // Without Finish, what waits is dropped.
  ~WritingThread() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  WritingThread(const WritingThread&) = delete;
  WritingThread& operator=(const WritingThread&) = delete;

  // Hands the bytes over, once fewer than kWaiting wait; the failure of an
  // earlier write, if one failed.
  void Write(std::string bytes) {
    if (!thread_.joinable()) {
      write_(bytes);
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kWaiting || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    waiting_.push_back(std::move(bytes));
    changed_.notify_all();
  }

  // Once every byte handed over is written; or the first failure.
  void Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (waiting_.empty() && !writing_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
      if (stop_) return;
      const std::string bytes = std::move(waiting_.front());
      waiting_.pop_front();
      writing_ = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        write_(bytes);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      writing_ = false;
      failure_ = failure;
      changed_.notify_all();
      if (failure_) return;
    }
  }

  static constexpr std::size_t kWaiting = 2;
  std::function<void(std::string_view)> write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  bool writing_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The file's replacement and its backup, begun at the first piece that
// changes. A piece that no step changed is the file's own bytes, loaded and
// slimmed alike (normalising only adds bytes and slimming only removes
// them, so a size that stays means the bytes stay); so the pieces before the
// first change are read again from the file for both outputs, under the
// replacement's write lock. That the file is read under its shared lock only
// until then keeps the rules of a whole load: a file locked by another
// program is refused as when it is read whole, and one that would not
// change is not replaced, even where it could not be.
class InPlaceSink {
 public:
  InPlaceSink(const std::string& input, FileReader& reader, bool backup)
      : input_(input), reader_(reader), backup_(backup) {}

  void Loaded(std::string_view piece, const std::string& text, std::size_t held) {
    if (!replacement_ && text.size() != piece.size()) Begin(held);
    if (backupWriter_) backupWriter_->Write(text);
    wrote_ = replacement_.has_value();
  }

  void Slimmed(std::string_view piece, std::string& text, std::size_t held) {
    if (!replacement_ && text.size() != piece.size()) Begin(held);
    if (!replacement_) {
      offset_ += piece.size();
      return;
    }
    // The piece changed only by the slimming: the backup takes it as read,
    // which is what the load gave.
    if (backupWriter_ && !wrote_) backupWriter_->Write(std::string(piece));
    replacementWriter_->Write(std::move(text));
  }

  // The backup takes the place of the previous one only once both outputs
  // are complete, just before the replacement takes the file's.
  void Finish() {
    if (!replacement_) return;
    replacementWriter_->Finish();
    if (backupWriter_) backupWriter_->Finish();
    if (backupFile_) backupFile_->Commit();
    replacement_->Commit();
  }

 private:
  // Makes the outputs and writes them the file's bytes before the piece, which
  // begins at offset_ and of which `held` bytes have been read.
  void Begin(std::size_t held) {
    reader_.Unlock();
    replacement_.emplace(input_, /*flush=*/true);
    if (backup_) backupFile_.emplace(input_);
    replacementWriter_.emplace([this](std::string_view bytes) { replacement_->Write(bytes); });
    if (backupFile_) {
      backupWriter_.emplace([this](std::string_view bytes) { backupFile_->Write(bytes); });
    }
    if (offset_ == 0) return;
    reader_.Rewind();
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    for (std::size_t left = offset_; left > 0;) {
      std::string bytes(std::min(left, kBlock), '\0');
      const std::size_t got = reader_.Read(bytes.data(), bytes.size());
      // The file is shorter than it was: another program changed it.
      if (got == 0) throw EFOpenError(input_);
      bytes.resize(got);
      if (backupWriter_) backupWriter_->Write(bytes);
      replacementWriter_->Write(std::move(bytes));
      left -= got;
    }
    // Past the bytes held again, where the pieces go on reading.
    std::string skipped(std::min(held, kBlock), '\0');
    for (std::size_t left = held; left > 0;) {
      const std::size_t got = reader_.Read(skipped.data(), std::min(left, skipped.size()));
      if (got == 0) throw EFOpenError(input_);
      left -= got;
    }
  }

  const std::string& input_;
  FileReader& reader_;
  bool backup_;
  std::size_t offset_ = 0;  // where the piece begins in the file
  bool wrote_ = false;      // the piece's loaded text is in the backup
  std::optional<OutputFile> replacement_;
  std::optional<BackupFile> backupFile_;
  // After the outputs, so that their threads end before the outputs go.
  std::optional<WritingThread> replacementWriter_;
  std::optional<WritingThread> backupWriter_;
};

// Slims piece after piece as the rule cuts them.
template <class Rule, class Sink>
SlimmingResult SlimPieces(Pieces<Rule>& pieces, const std::string& input,
                          const SlimmingOptions& options, Sink& sink) {
  const TextEncoding encoding = *options.encoding;
  std::size_t before = 0, after = 0;
  html::KeptScanner scanner(encoding);
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    // Each piece begins at an even offset, so a UTF-16 unit of its is one of the file.
    if (TextEnd(piece, encoding) != piece.size()) RefuseTextEnd(input, encoding);
    LoadedText loaded = LoadText(std::string(piece), options);
    sink.Loaded(piece, loaded.text, pieces.Held());
    const SlimmingResult lengths =
        detail::SlimTextWith(loaded.text, loaded.encoding, options, &scanner);
    before += static_cast<std::size_t>(lengths.before);
    after += static_cast<std::size_t>(lengths.after);
    if (before > kMaxDocument || after > kMaxDocument) throw EInvalidOperation();
    sink.Slimmed(piece, loaded.text, pieces.Held());
  }
  sink.Finish();
  return {static_cast<std::int32_t>(before), static_cast<std::int32_t>(after)};
}

template <class Rule, class MakeSink>
SlimmingResult SlimPiecesBy(Rule rule, FileReader& reader, std::string start, bool end,
                            const std::string& input, const SlimmingOptions& options,
                            std::size_t pieceSize, const MakeSink& makeSink) {
  using Cut = HtmlCutRule<Rule>;
  Pieces<Cut> pieces(reader, pieceSize, Cut(rule, options.keepHtmlSpaces), std::move(start), end);
  auto sink = makeSink();
  return SlimPieces(pieces, input, options, sink);
}

// The encoding is decided once, on the file's first bytes, as the window
// decides it; the pieces then end where that encoding's checks can end, by
// the one cut rule it picks here. The sink is made once those bytes are read.
template <class MakeSink>
SlimmingResult SlimInPieces(FileReader& reader, const std::string& input,
                            const SlimmingOptions& options, std::size_t pieceSize,
                            std::size_t startSize, const MakeSink& makeSink) {
  bool end = false;
  std::string start = StartOf(reader, std::max(pieceSize, startSize), end);
  const TextEncoding encoding = options.encoding.value_or(DetectEncoding(start));
  SlimmingOptions pieceOptions = options;
  pieceOptions.encoding = encoding;
  switch (encoding) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      return SlimPiecesBy(Utf16CutRule(detail::ByteOrderOf(encoding)), reader, std::move(start),
                          end, input, pieceOptions, pieceSize, makeSink);
    case TextEncoding::Iso2022Jp:
      return SlimPiecesBy(iso2022jp::CutRule(), reader, std::move(start), end, input, pieceOptions,
                          pieceSize, makeSink);
    case TextEncoding::ShiftJis:
    case TextEncoding::Utf8:
    case TextEncoding::EucJp:
      break;
  }
  return SlimPiecesBy(LeadByteCutRule(encoding), reader, std::move(start), end, input, pieceOptions,
                      pieceSize, makeSink);
}

}  // namespace

SlimmingResult detail::SlimFileInPieces(const std::string& input, const std::string& output,
                                        const SlimmingOptions& options, bool flush,
                                        std::size_t pieceSize, std::size_t startSize) {
  FileReader reader(input);
  return SlimInPieces(reader, input, options, pieceSize, startSize,
                      [&] { return NewFileSink(output, flush); });
}

SlimmingResult SlimFileInPieces(const std::string& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize) {
  FileReader reader(input);
  return SlimFileInPieces(reader, output, options, flush, pieceSize);
}

SlimmingResult SlimFileInPieces(const std::string& input,
                                const std::function<void(std::string_view)>& write,
                                const SlimmingOptions& options, std::size_t pieceSize) {
  FileReader reader(input);
  return SlimFileInPieces(reader, write, options, pieceSize);
}

SlimmingResult SlimFileInPlaceInPieces(const std::string& input, const SlimmingOptions& options,
                                       bool backup, std::size_t pieceSize) {
  FileReader reader(input);
  return SlimFileInPlaceInPieces(reader, options, backup, pieceSize);
}

SlimmingResult SlimFileInPieces(FileReader& input, const std::string& output,
                                const SlimmingOptions& options, bool flush, std::size_t pieceSize) {
  return SlimInPieces(input, input.FileName(), options, pieceSize, kDetectLength + 1,
                      [&] { return NewFileSink(output, flush); });
}

SlimmingResult SlimFileInPieces(FileReader& input,
                                const std::function<void(std::string_view)>& write,
                                const SlimmingOptions& options, std::size_t pieceSize) {
  return SlimInPieces(input, input.FileName(), options, pieceSize, kDetectLength + 1,
                      [&] { return StreamSink(write); });
}

SlimmingResult SlimFileInPlaceInPieces(FileReader& input, const SlimmingOptions& options,
                                       bool backup, std::size_t pieceSize) {
  return SlimInPieces(input, input.FileName(), options, pieceSize, kDetectLength + 1,
                      [&] { return InPlaceSink(input.FileName(), input, backup); });
}

}  // namespace slimora
