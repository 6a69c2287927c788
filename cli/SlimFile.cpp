#include "cli/SlimFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/Slimming.h"

namespace slimora::cli {
namespace {

// Standard input to its end, with the core's limit on a document's size.
std::string ReadStandardInput() { return ReadStream(STDIN_FILENO, "-"); }

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk, as the system has no
    // reason for it.
    if (written <= 0) throw EWriteError(written < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Where standard output stands before a large file's pieces go out to it,
// when it is a regular file written at its end (`>` or `>>`): a file that
// fails in a later piece takes its earlier pieces back from there, so that
// the output file is left as it was, as a file read whole leaves it. A pipe
// or a terminal keeps what it got.
class StandardOutputMark {
 public:
  StandardOutputMark() {
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return;
    // Written somewhere inside (`1<>`), the bytes after the place would be
    // lost with the pieces: those are left as they are.
    if ((flags & O_APPEND) != 0 || ::lseek(STDOUT_FILENO, 0, SEEK_CUR) == info.st_size) {
      end_ = info.st_size;
    }
  }

  void TakeBack() const noexcept {
    if (end_ >= 0 && ::ftruncate(STDOUT_FILENO, end_) == 0) {
      ::lseek(STDOUT_FILENO, end_, SEEK_SET);
    }
  }

 private:
  off_t end_ = -1;
};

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

SlimmingOptions SlimmingOf(const Options& options) {
  SlimmingOptions slimming;
  slimming.strength = options.strength;
  slimming.encoding = options.encoding;
  slimming.keepLineBreaks = options.keepLineBreaks;
  slimming.keepHtmlSpaces = options.keepHtmlSpaces;
  return slimming;
}

}  // namespace

SlimmingResult SlimFile(const Job& job, const Options& options) {
  const SlimmingOptions slimming = SlimmingOf(options);
  std::string bytes;
  if (job.standardInput) {
    // Standard input is read whole. The window's pane would cut the text at
    // its end (a NUL, or a U+0000 unit in UTF-16); a command line shows
    // nothing before it writes, so it refuses the input instead.
    bytes = ReadStandardInput();
    const TextEncoding encoding = slimming.encoding.value_or(DetectEncoding(bytes));
    if (TextEnd(bytes, encoding) != bytes.size()) RefuseTextEnd(job.input, encoding);
  } else {
    // The file is opened once, and the size its open saw picks the way. A
    // large file goes through in pieces, to any output: the result is written
    // as it is made, and neither the file nor its result is ever held whole.
    FileReader reader(job.input);
    if (reader.Size() > 2 * PieceSize()) {
      if (options.destination == Destination::InPlace) {
        return SlimFileInPlaceInPieces(reader, slimming, options.backup, PieceSize());
      }
      if (!job.output.empty()) {
        return SlimFileInPieces(reader, job.output, slimming, options.fsync, PieceSize());
      }
      // A failure found in a later piece comes after the earlier ones went
      // out; it is reported as it would be anyway, and an output file gets
      // back the size it had. Standard output appending to the file itself
      // (>>) would have the pieces read the result back: that file is read
      // whole first.
      if (!reader.SameFileAs(STDOUT_FILENO)) {
        const StandardOutputMark mark;
        try {
          return SlimFileInPieces(reader, WriteStandardOutput, slimming, PieceSize());
        } catch (...) {
          mark.TakeBack();
          throw;
        }
      }
    }
    // The read refuses the text's end as the one from standard input does,
    // reading no further than that end. The reader goes here, and with it
    // its shared lock, before a replacement in place takes the write lock.
    bytes = reader.ReadAll(slimming.encoding);
  }

  const bool inPlace = options.destination == Destination::InPlace && !job.standardInput;
  if (!inPlace) {
    const SlimmingResult lengths = SlimBytes(bytes, slimming);
    if (job.output.empty()) {
      WriteStandardOutput(bytes);
    } else {
      WriteOutputFile(job.output, bytes, options.fsync);
    }
    return lengths;
  }

  // In place, the loaded text is the backup: it stays until that is written.
  const std::size_t fileSize = bytes.size();
  const LoadedText loaded = LoadText(std::move(bytes), slimming);
  std::string slimmed = loaded.text;
  const SlimmingResult lengths = SlimText(slimmed, loaded.encoding, slimming);
  // Normalising only adds bytes and slimming only removes them; and the
  // normalising after the slimming adds none to a text the load normalised,
  // since deleting spaces parts no CR LF and pairs no byte anew. A size that
  // no step changed means the file's own bytes, which need no replacement.
  const bool unchanged =
      loaded.text.size() == fileSize && static_cast<std::size_t>(lengths.after) == fileSize;
  if (!unchanged) {
    // The file's replacement is made first, every check passed and the lock
    // held: a file that cannot be replaced fails before its backup has taken
    // the place of the previous one. A file written in place (its folder
    // takes no new file) gets no byte before the backup is complete.
    OutputFile replacement(job.input, /*flush=*/true);
    if (options.backup) SaveBackupBytes(job.input, loaded.text);
    replacement.Commit(slimmed);
  }
  return lengths;
}

TextEncoding DetectFileEncoding(const Job& job) {
  std::string bytes;
  if (job.standardInput) {
    bytes = ReadStandardInput();
  } else {
    FileReader reader(job.input);
    bytes.resize(kDetectLength + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const std::size_t got = reader.Read(bytes.data() + filled, bytes.size() - filled);
      if (got == 0) break;
      filled += got;
    }
    bytes.resize(filled);
  }
  // The window's load reads no further than the text's end.
  return DetectTextEncoding(bytes);
}

}  // namespace slimora::cli
