// The instruction-set extensions that the scan kernels may need, and which of
// them the running processor has.
#pragma once

#include <cstdint>
#include <string>

namespace slimora::detail {

// A set of extensions, one bit each.
class CpuFeatures {
 public:
  enum Feature : std::uint32_t {
    kSse2 = 1u << 0,
    kSsse3 = 1u << 1,
    kPopcnt = 1u << 2,
    kAvx2 = 1u << 3,
    kBmi1 = 1u << 4,
    kAvx512Bw = 1u << 5,
    kAvx512Vbmi2 = 1u << 6,
  };

  constexpr CpuFeatures() = default;
  constexpr CpuFeatures(std::uint32_t bits) : bits_(bits) {}  // NOLINT: a set from its bits

  constexpr bool Includes(CpuFeatures other) const { return (other.bits_ & ~bits_) == 0; }
  constexpr CpuFeatures operator|(CpuFeatures other) const { return bits_ | other.bits_; }
  constexpr CpuFeatures Without(CpuFeatures other) const { return bits_ & ~other.bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const CpuFeatures&) const = default;

  // The extensions' names as the processor manuals write them, lower case:
  // "avx2 bmi1 popcnt"; "none" for the empty set.
  std::string Names() const;

 private:
  std::uint32_t bits_ = 0;
};

// What the running processor has (and, for the wide registers, what the
// operating system saves on a task switch). Asked once.
CpuFeatures DetectedCpuFeatures();

}  // namespace slimora::detail
