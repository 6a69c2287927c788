#include "cli/SlimFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/Utf8Scan.h"

namespace slimora::cli {
namespace {

constexpr std::size_t kMaxText = std::numeric_limits<std::int32_t>::max();

// Standard input to its end, with the core's limit on a document's size.
std::string ReadStandardInput() {
  return GuardMemory([] {
    std::string bytes;
    std::size_t filled = 0;
    for (;;) {
      if (filled == bytes.size()) {
        if (bytes.size() >= kMaxText) {
          char probe;
          const ssize_t more = ::read(STDIN_FILENO, &probe, 1);
          if (more == 0) break;
          if (more < 0 && errno == EINTR) continue;
          if (more < 0) throw EFOpenError("-");
          throw EInvalidOperation();
        }
        bytes.resize(std::min(kMaxText, std::max<std::size_t>(1 << 16, bytes.size() * 2)));
      }
      const ssize_t got = ::read(STDIN_FILENO, bytes.data() + filled, bytes.size() - filled);
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EFOpenError("-");
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
  });
}

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The window's line breaks, unless the command line keeps them; a text the
// core's counts cannot measure is refused as the core refuses it.
std::string Normalized(std::string text, const LeadByteSet& leadBytes, bool keep) {
  if (!keep) text = NormalizeLineBreaks(std::move(text), leadBytes);
  if (text.size() > kMaxText) throw EInvalidOperation();
  return text;
}

// Large files are slimmed in pieces of this size, so that their bytes are
// never held whole; SLIMORA_CLI_PIECE sets another size, for the tests.
std::size_t PieceSize() {
  static const std::size_t size = [] {
    const char* text = std::getenv("SLIMORA_CLI_PIECE");
    const long long chosen = text != nullptr ? std::atoll(text) : 0;
    return chosen > 0 ? static_cast<std::size_t>(chosen) : std::size_t{1} << 20;
  }();
  return size;
}

// The first bytes of a file that a declaration must lie in.
constexpr std::size_t kDeclarationBytes = 1024;

// Whether a piece may end after this byte. Two such bytes in a row are a
// place where the text can be cut without changing a result: no lead byte
// of any encoding, so both the line-break walk and the lead-byte rule start
// afresh after them; no space, CR or LF, so no run of spaces and no line
// break goes across; ASCII, so no UTF-8 character goes across either.
bool EndsPieceSafely(unsigned char byte) {
  return byte < 0x80 && byte != ' ' && byte != '\r' && byte != '\n';
}

// A file in pieces that each end at a safe place (or at the end of the file).
class Pieces {
 public:
  explicit Pieces(FileReader& reader) : reader_(reader) {}

  // The first bytes of the file, at least the first 1024 of them when there
  // are that many; before the first Next.
  std::string_view Start() {
    Fill(std::max(PieceSize(), kDeclarationBytes));
    return std::string_view(buffer_.data(), std::min(filled_, kDeclarationBytes));
  }

  // The next piece; empty at the end of the file. Valid until the next call.
  std::string_view Next() {
    std::memmove(buffer_.data(), buffer_.data() + cut_, filled_ - cut_);
    filled_ -= cut_;
    cut_ = 0;
    for (std::size_t wanted = PieceSize();; wanted += PieceSize()) {
      Fill(wanted);
      if (end_) {
        cut_ = filled_;
        break;
      }
      for (std::size_t c = filled_; c >= 2; --c) {
        if (EndsPieceSafely(static_cast<unsigned char>(buffer_[c - 1])) &&
            EndsPieceSafely(static_cast<unsigned char>(buffer_[c - 2]))) {
          cut_ = c;
          break;
        }
      }
      if (cut_ != 0) break;
    }
    return std::string_view(buffer_.data(), cut_);
  }

 private:
  // Reads until `wanted` bytes are held or the file ends.
  void Fill(std::size_t wanted) {
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    while (!end_ && filled_ < wanted) {
      const std::size_t got = reader_.Read(buffer_.data() + filled_, wanted - filled_);
      if (got == 0) end_ = true;
      filled_ += got;
    }
  }

  FileReader& reader_;
  std::string buffer_;
  std::size_t filled_ = 0;
  std::size_t cut_ = 0;
  bool end_ = false;
};

// A large file into a new output, piece by piece. The encoding's checks end
// at a safe place, so a file is valid UTF-8 exactly when each piece is; until
// the file's end shows which it is, an undeclared file is slimmed as UTF-8
// once a piece holds a multi-byte character, and slimmed again from the
// start as Shift_JIS when a later piece is no UTF-8 after all. Pieces of
// ASCII alone come out the same either way.
Slimmed SlimInPieces(const Job& job, const Options& options) {
  FileReader reader(job.input);
  std::optional<TextEncoding> fixed = options.encoding;
  for (;;) {
    Pieces pieces(reader);
    if (!fixed) fixed = DeclaredEncoding(pieces.Start());
    bool multibyte = false;
    bool restart = false;
    std::size_t before = 0, after = 0;
    OutputFile output(job.output, options.fsync);
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
        throw ENulByteError(job.input);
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
          encoding = *fixed;
        }
        multibyte = multibyte || kind == detail::Utf8Kind::Multibyte;
      }
      const LeadByteSet& leadBytes = LeadBytesOf(encoding);
      std::string text = Normalized(std::string(piece), leadBytes, options.keepLineBreaks);
      before += text.size();
      RemoveSpaceRunsInPlace(text, options.strength, leadBytes);
      text = Normalized(std::move(text), leadBytes, options.keepLineBreaks);
      after += text.size();
      if (before > kMaxText || after > kMaxText) throw EInvalidOperation();
      output.Write(text);
    }
    if (restart) {
      reader.Rewind();
      continue;
    }
    output.Commit();
    return {static_cast<std::int32_t>(before), static_cast<std::int32_t>(after)};
  }
}

}  // namespace

Slimmed SlimFile(const Job& job, const Options& options) {
  const bool newOutput =
      !job.standardInput && !job.output.empty() && options.destination != Destination::InPlace;
  struct stat info {};
  if (newOutput && ::stat(job.input.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) > 2 * PieceSize()) {
    return SlimInPieces(job, options);
  }
  std::string bytes = job.standardInput ? ReadStandardInput() : ReadFileBytes(job.input);
  // The window's pane would cut the text at the NUL; a command line shows
  // nothing before it writes, so it refuses the file instead.
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) throw ENulByteError(job.input);

  // The encoding is read from the file's bytes as they are, before any change.
  const TextEncoding encoding = options.encoding ? *options.encoding : DetectEncoding(bytes);
  const LeadByteSet& leadBytes = LeadBytesOf(encoding);
  const std::size_t fileSize = bytes.size();
  std::string text = Normalized(std::move(bytes), leadBytes, options.keepLineBreaks);
  const auto before = static_cast<std::int32_t>(text.size());

  const bool inPlace = options.destination == Destination::InPlace && !job.standardInput;
  if (!inPlace) {
    RemoveSpaceRunsInPlace(text, options.strength, leadBytes);
    text = Normalized(std::move(text), leadBytes, options.keepLineBreaks);
    if (job.output.empty()) {
      WriteStandardOutput(text);
    } else {
      WriteOutputFile(job.output, text, options.fsync);
    }
    return {before, static_cast<std::int32_t>(text.size())};
  }

  // In place, the loaded text is the backup: it stays until that is written.
  std::string slimmed = RemoveSpaceRuns(text, options.strength, leadBytes);
  const std::size_t slimmedSize = slimmed.size();
  slimmed = Normalized(std::move(slimmed), leadBytes, options.keepLineBreaks);
  const auto after = static_cast<std::int32_t>(slimmed.size());
  // Normalising only adds bytes and slimming only removes them: a size that
  // no step changed means the file's own bytes, which need no replacement.
  const bool unchanged =
      text.size() == fileSize && slimmedSize == text.size() && slimmed.size() == slimmedSize;
  if (!unchanged) {
    // The file's replacement is made first, every check passed and the lock
    // held: a file that cannot be replaced fails before its backup has taken
    // the place of the previous one.
    OutputFile replacement(job.input, /*flush=*/true);
    if (options.backup) SaveBackupBytes(job.input, text);
    replacement.Write(slimmed);
    replacement.Commit();
  }
  return {before, after};
}

}  // namespace slimora::cli
