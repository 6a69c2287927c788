// UTF-16 slimming in pieces against the whole: any input, written as a file,
// slimmed piece by piece (pieces of 1 to 64 bytes, by the first byte) gives
// the bytes and lengths that SlimBytes gives on it whole, in both byte orders
// and strengths, line breaks normalised or kept; and both refuse a U+0000
// unit alike.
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
#include "core/Slimming.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using slimora::TextEncoding;
  static const std::string folder = [] {
    std::string made = "/tmp/slimora-utf16-pieces-" + std::to_string(::getpid());
    Check(::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST);
    // The folder goes when the run ends.
    std::atexit([] {
      const std::string gone = "/tmp/slimora-utf16-pieces-" + std::to_string(::getpid());
      std::filesystem::remove_all(gone);
    });
    return made;
  }();
  const std::size_t pieceSize = 1 + data[0] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string input = folder + "/in", output = folder + "/out";
  std::ofstream(input, std::ios::binary | std::ios::trunc) << bytes;
  for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
    for (const auto strength :
         {slimora::SlimmingStrength::Harsh, slimora::SlimmingStrength::Normal}) {
      for (const bool keep : {false, true}) {
        slimora::SlimmingOptions options;
        options.strength = strength;
        options.encoding = encoding;
        options.keepLineBreaks = keep;
        std::string whole = bytes;
        const bool refused = slimora::TextEnd(bytes, encoding) != bytes.size();
        if (refused) {
          try {
            slimora::SlimFileInPieces(input, output, options, false, pieceSize);
            std::abort();
          } catch (const slimora::ENulUnitError&) {
          }
          continue;
        }
        const slimora::SlimmingResult lengths = slimora::SlimBytes(whole, options);
        const slimora::SlimmingResult pieces =
            slimora::SlimFileInPieces(input, output, options, false, pieceSize);
        Check(pieces.before == lengths.before && pieces.after == lengths.after);
        Check(ReadAll(output) == whole);
      }
    }
  }
  return 0;
}
