// The text pane's codec on any bytes without NUL: decoding then encoding
// gives the bytes back, and the decoded text is what the pane keeps of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PaneCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (char& c : bytes) {
    if (c == '\0') c = '\x20';  // the pane never holds NUL
  }
  const auto& codec = slimora::platform::PaneCodec::Instance();
  const QString shown = codec.Decode(bytes);
  if (codec.Encode(shown) != bytes) std::abort();
  if (codec.Representable(shown) != shown) std::abort();
  return 0;
}
