// Slimming in pieces against the whole, in every encoding: any input,
// written as a file and slimmed piece by piece, gives the bytes and lengths
// that SlimBytes gives on it whole; and both refuse a NUL byte (a U+0000 unit
// in UTF-16) alike. The encoding is named, so the first piece need not hold
// the kDetectLength + 1 bytes that detection reads: it holds a few, and the
// input is cut by the encoding's cut rule from its start, with no 64 KiB to
// slim before each. The first byte chooses the size of the pieces (1 to 64
// bytes), the strength and whether line breaks are kept; the second the
// encoding and the size of the first piece (1 to 43 bytes).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Encoding.h"
#include "core/Failures.h"
#include "core/SlimInPieces.h"
#include "core/Slimming.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool IsUtf16(slimora::TextEncoding encoding) {
  return encoding == slimora::TextEncoding::Utf16Le || encoding == slimora::TextEncoding::Utf16Be;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  using slimora::TextEncoding;
  static const std::string folder = [] {
    std::string made = "/tmp/slimora-pieces-" + std::to_string(::getpid());
    Check(::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST);
    // The folder goes when the run ends.
    std::atexit([] {
      const std::string gone = "/tmp/slimora-pieces-" + std::to_string(::getpid());
      std::filesystem::remove_all(gone);
    });
    return made;
  }();
  const std::size_t pieceSize = 1 + data[0] % 64;
  const std::size_t encodings = std::size(slimora::kTextEncodings);
  const TextEncoding encoding = slimora::kTextEncodings[data[1] % encodings];
  const std::size_t startSize = 1 + data[1] / encodings;
  slimora::SlimmingOptions options;
  options.strength =
      data[0] / 64 % 2 == 0 ? slimora::SlimmingStrength::Harsh : slimora::SlimmingStrength::Normal;
  options.encoding = encoding;
  options.keepLineBreaks = data[0] / 128 == 1;

  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string input = folder + "/in", output = folder + "/out";
  std::ofstream(input, std::ios::binary | std::ios::trunc) << bytes;
  if (slimora::TextEnd(bytes, encoding) != bytes.size()) {
    try {
      slimora::detail::SlimFileInPieces(input, output, options, false, pieceSize, startSize);
      std::abort();
    } catch (const slimora::ENulUnitError&) {
      Check(IsUtf16(encoding));
    } catch (const slimora::ENulByteError&) {
      Check(!IsUtf16(encoding));
    }
    return 0;
  }
  std::string whole = bytes;
  const slimora::SlimmingResult lengths = slimora::SlimBytes(whole, options);
  const slimora::SlimmingResult pieces =
      slimora::detail::SlimFileInPieces(input, output, options, false, pieceSize, startSize);
  Check(pieces.before == lengths.before && pieces.after == lengths.after);
  Check(ReadAll(output) == whole);
  return 0;
}
