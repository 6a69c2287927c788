// SavingsReport over the whole signed 32-bit range of both lengths, against
// its wording written out a second, plain way: none, bytes, or whole KB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/SpaceRuns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::int32_t before, after;
  std::memcpy(&before, data, 4);
  std::memcpy(&after, data + 4, 4);
  const long long savings = static_cast<long long>(before) - after;
  std::string expected;
  if (savings == 0) {
    expected = "このファイルはSlimoraの限度にきています！";
  } else if (savings > -1024 && savings < 1024) {
    expected = std::to_string(savings) + "Byteの減量に成功しました。";
  } else {
    const long long kilobytes = savings < 0 ? -(-savings / 1024) : savings / 1024;
    expected = std::to_string(kilobytes) + "KBの減量に成功しました。";
  }
  if (slimora::SavingsReport(before, after) != expected) std::abort();
  return 0;
}
