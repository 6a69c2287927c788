#include "core/SpaceRuns.h"

#include <cstring>

#include "core/Failures.h"
#include "core/HtmlKeep.h"
#include "core/Iso2022JpText.h"
#include "core/Kernels.h"
#include "core/Utf16Text.h"
#include "core/WrittenString.h"

namespace slimora {
namespace {

constexpr std::string_view kHarshPattern = "  ";
constexpr std::string_view kNormalPattern = "   ";

// Byte by byte, a match tried at every position that does not follow an odd
// run of lead bytes; for lead-byte sets that hold the space itself, where a
// run of spaces can no longer be handled as a whole.
std::size_t SlimBytewise(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                         const LeadByteSet& leadBytes) {
  std::size_t o = 0;
  std::size_t leadRun = 0;  // lead bytes right before position p
  auto pass = [&](unsigned char byte) { leadRun = leadBytes.Contains(byte) ? leadRun + 1 : 0; };
  for (std::size_t p = 0; p < n;) {
    if (p + k <= n && std::memcmp(in + p, "   ", k) == 0 && leadRun % 2 == 0) {
      for (std::size_t j = 0; j < k; ++j) pass(in[p + j]);
      p += k;
    } else {
      pass(in[p]);
      out[o++] = in[p++];
    }
  }
  return o;
}

// `out` may be `in`: every form of the deletion can run in place.
std::size_t Slim(const unsigned char* in, std::size_t n, SlimmingStrength strength,
                 unsigned char* out, const LeadByteSet& leadBytes) {
  const std::size_t k = SpacePattern(strength).size();
  if (leadBytes.Contains(detail::kSpace)) return SlimBytewise(in, n, k, out, leadBytes);
  return detail::ActiveKernel().slim(in, n, k, out, leadBytes.Members(), !leadBytes.Empty());
}

}  // namespace

std::string_view SpacePattern(SlimmingStrength strength) noexcept {
  return strength == SlimmingStrength::Harsh ? kHarshPattern : kNormalPattern;
}

std::string RemoveSpaceRuns(std::string_view text, SlimmingStrength strength,
                            const LeadByteSet& leadBytes) {
  return GuardMemory([&] {
    return detail::WrittenString(text.size(), [&](char* bytes) noexcept {
      return Slim(reinterpret_cast<const unsigned char*>(text.data()), text.size(), strength,
                  reinterpret_cast<unsigned char*>(bytes), leadBytes);
    });
  });
}

void RemoveSpaceRunsInPlace(std::string& text, SlimmingStrength strength,
                            const LeadByteSet& leadBytes) {
  auto* bytes = reinterpret_cast<unsigned char*>(text.data());
  text.resize(Slim(bytes, text.size(), strength, bytes, leadBytes));
}

// The one place where an encoding picks its rule for the deletion.
std::string RemoveSpaceRuns(std::string_view text, SlimmingStrength strength,
                            TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      return GuardMemory([&] {
        return detail::WrittenString(text.size(), [&](char* bytes) noexcept {
          return detail::SlimUtf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                   SpacePattern(strength).size(),
                                   reinterpret_cast<unsigned char*>(bytes),
                                   detail::ByteOrderOf(encoding));
        });
      });
    case TextEncoding::Iso2022Jp:
      return iso2022jp::RemoveSpaceRuns(text, strength);
    case TextEncoding::ShiftJis:
    case TextEncoding::Utf8:
    case TextEncoding::EucJp:
      break;
  }
  return RemoveSpaceRuns(text, strength, LeadBytesOf(encoding));
}

void RemoveSpaceRunsInPlace(std::string& text, SlimmingStrength strength, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      auto* bytes = reinterpret_cast<unsigned char*>(text.data());
      text.resize(detail::SlimUtf16(bytes, text.size(), SpacePattern(strength).size(), bytes,
                                    detail::ByteOrderOf(encoding)));
      return;
    }
    case TextEncoding::Iso2022Jp:
      iso2022jp::RemoveSpaceRunsInPlace(text, strength);
      return;
    case TextEncoding::ShiftJis:
    case TextEncoding::Utf8:
    case TextEncoding::EucJp:
      break;
  }
  RemoveSpaceRunsInPlace(text, strength, LeadBytesOf(encoding));
}

namespace html {

// Each stretch between the ranges is slimmed as a text of its own, into the
// bytes already written: a range begins and ends beside markup, never inside
// a character or a space run, so that the stretch after it reads as a text's
// start would. The output never passes the input, as every form of the
// deletion allows.
void RemoveSpaceRunsOutside(std::string& text, SlimmingStrength strength, TextEncoding encoding,
                            const std::vector<KeptRange>& kept) {
  auto* bytes = reinterpret_cast<unsigned char*>(text.data());
  const std::size_t k = SpacePattern(strength).size();
  if (encoding == TextEncoding::Iso2022Jp) {
    text.resize(iso2022jp::RemoveSpaceRuns(bytes, text.size(), k, bytes, kept));
    return;
  }
  const auto slim = [&](std::size_t from, std::size_t to, std::size_t into) {
    if (detail::IsUtf16(encoding)) {
      return detail::SlimUtf16(bytes + from, to - from, k, bytes + into,
                               detail::ByteOrderOf(encoding));
    }
    return Slim(bytes + from, to - from, strength, bytes + into, LeadBytesOf(encoding));
  };
  std::size_t written = 0;
  std::size_t read = 0;
  for (const KeptRange& range : kept) {
    written += slim(read, range.begin, written);
    std::memmove(bytes + written, bytes + range.begin, range.end - range.begin);
    written += range.end - range.begin;
    read = range.end;
  }
  written += slim(read, text.size(), written);
  text.resize(written);
}

}  // namespace html

Savings SavingsOf(std::int32_t before, std::int32_t after) noexcept {
  // In 64 bits, so that no pair of 32-bit lengths can overflow.
  const std::int64_t savings = std::int64_t{before} - after;
  if (savings == 0) return {Savings::Unit::Nothing, 0};
  const std::int64_t kilobytes = savings / 1024;  // truncated toward zero
  if (kilobytes == 0) return {Savings::Unit::Bytes, savings};
  return {Savings::Unit::Kilobytes, kilobytes};
}

std::string SavingsReport(std::int32_t before, std::int32_t after) {
  return GuardMemory([&] {
    const Savings savings = SavingsOf(before, after);
    switch (savings.unit) {
      case Savings::Unit::Nothing:
        break;
      case Savings::Unit::Bytes:
        return std::to_string(savings.amount) + "Byteの減量に成功しました。";
      case Savings::Unit::Kilobytes:
        return std::to_string(savings.amount) + "KBの減量に成功しました。";
    }
    return std::string("このファイルはSlimoraの限度にきています！");
  });
}

}  // namespace slimora
