#include "random/sfmt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sfmt_detail {
std::uint32_t w[N32];
int idx = 0;
int initialized = 0;
}  // namespace sfmt_detail

using sfmt_detail::idx;
using sfmt_detail::initialized;
using sfmt_detail::N32;
using sfmt_detail::w;

namespace {

// The SFMT-19937 parameter set "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6".
constexpr int Elements = 156;
constexpr int Pos1 = 122;
constexpr int Sl1 = 18;
constexpr int Sl2Bits = 8;
constexpr int Sr1 = 11;
constexpr int Sr2Bits = 8;
constexpr std::uint32_t Mask[4] = {0xdfffffefU, 0xddfecb7fU, 0xbffaffffU, 0xbffffff6U};
constexpr std::uint32_t Parity[4] = {0x00000001U, 0x00000000U, 0x00000000U, 0x13c9e684U};

// Element j is w[4j]..w[4j+3], least significant word first, which is also the lane
// order of an SSE2 register loaded from it.
#if defined(__SSE2__)
void RandRecursion(std::uint32_t* a, const std::uint32_t* b, const std::uint32_t* c, const std::uint32_t* d) {
    const __m128i mask = _mm_set_epi32(static_cast<int>(Mask[3]), static_cast<int>(Mask[2]), static_cast<int>(Mask[1]),
                                       static_cast<int>(Mask[0]));
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i r = _mm_xor_si128(va, _mm_slli_si128(va, Sl2Bits / 8));
    r = _mm_xor_si128(r, _mm_and_si128(_mm_srli_epi32(vb, Sr1), mask));
    r = _mm_xor_si128(r, _mm_srli_si128(vc, Sr2Bits / 8));
    r = _mm_xor_si128(r, _mm_slli_epi32(vd, Sl1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), r);
}
#else
void RandRecursion(std::uint32_t* a, const std::uint32_t* b, const std::uint32_t* c, const std::uint32_t* d) {
    // A shifted left and C shifted right by one byte, each as one 128-bit number.
    std::uint32_t x[4];
    std::uint32_t y[4];
    x[0] = a[0] << Sl2Bits;
    for (int k = 1; k < 4; ++k) x[k] = (a[k] << Sl2Bits) | (a[k - 1] >> (32 - Sl2Bits));
    for (int k = 0; k < 3; ++k) y[k] = (c[k] >> Sr2Bits) | (c[k + 1] << (32 - Sr2Bits));
    y[3] = c[3] >> Sr2Bits;
    for (int k = 0; k < 4; ++k) {
        a[k] = a[k] ^ x[k] ^ ((b[k] >> Sr1) & Mask[k]) ^ y[k] ^ (d[k] << Sl1);
    }
}
#endif

std::uint32_t* ElementAt(int j) { return &w[4 * j]; }

}  // namespace

// The same order as element (i + 122) mod 156 and the two elements before i, split into
// the two ranges where B wraps or not, so the hot loop has no modulo.
void sfmt_detail::RandRefill() {
    const std::uint32_t* c = ElementAt(Elements - 2);
    const std::uint32_t* d = ElementAt(Elements - 1);
    int i = 0;
    for (; i < Elements - Pos1; ++i) {
        RandRecursion(ElementAt(i), ElementAt(i + Pos1), c, d);
        c = d;
        d = ElementAt(i);
    }
    for (; i < Elements; ++i) {
        RandRecursion(ElementAt(i), ElementAt(i + Pos1 - Elements), c, d);
        c = d;
        d = ElementAt(i);
    }
}

void sfmt_detail::RandUnseeded() {
    std::fputs("RandNext called before RandSeed\n", stderr);
    std::abort();
}

namespace {

void RandCertifyPeriod() {
    std::uint32_t inner = 0;
    for (int i = 0; i < 4; ++i) inner ^= w[i] & Parity[i];
    for (int shift = 16; shift > 0; shift >>= 1) inner ^= inner >> shift;
    if ((inner & 1U) == 1U) return;
    for (int i = 0; i < 4; ++i) {
        for (int bit = 0; bit < 32; ++bit) {
            const std::uint32_t probe = 1U << bit;
            if ((probe & Parity[i]) != 0) {
                w[i] ^= probe;
                return;
            }
        }
    }
}

}  // namespace

void RandSeed(std::uint32_t seed) {
    w[0] = seed;
    for (int i = 1; i < N32; ++i) {
        w[i] = 1812433253U * (w[i - 1] ^ (w[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    }
    idx = N32;
    RandCertifyPeriod();
    initialized = 1;
}
