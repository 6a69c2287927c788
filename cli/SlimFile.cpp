#include "cli/SlimFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"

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

}  // namespace

Slimmed SlimFile(const Job& job, const Options& options) {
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
    if (options.backup) SaveFileBytes(DocumentText::BackupFileName(job.input), text);
    SaveFileBytes(job.input, slimmed);
  }
  return {before, after};
}

}  // namespace slimora::cli
