// The compiled forms of the space-run deletion. `out` may equal `in` (the
// deletion then runs in place) or be a buffer of at least n bytes; the count
// of bytes written is returned. `leadMember` has 256 entries and must not
// mark the space.
#pragma once

#include <cstddef>

namespace slimora::detail {

// 64-bit words; for every machine.
std::size_t SlimPortable(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                         const bool* leadMember, bool checkLead);

#if defined(__x86_64__)
// SSE2 compares and SSSE3 shuffles; only where HaveSsse3() says so.
std::size_t SlimSsse3(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                      const bool* leadMember, bool checkLead);
bool HaveSsse3();

// AVX2 compares and shuffles; only where HaveAvx2() says so.
std::size_t SlimAvx2(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                     const bool* leadMember, bool checkLead);
bool HaveAvx2();
#endif

}  // namespace slimora::detail
