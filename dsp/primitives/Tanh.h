#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarn
{

/** tanh of a float, correctly rounded but for rare last-place cases (std::tanh on floats is
    itself a place off about one time in ten). Worked in double from m = expm1 (-2|x|), tanh =
    -m / (2 + m), with 2|x| = n ln 2 + r: m = 2^-n (1 + expm1 (-r)) - 1 and expm1 (-r) a Taylor
    series, |r| <= ln 2 / 2. No branch, no table and no library call, so loops over it
    vectorise; non-finite input behaves as in std::tanh. */
inline float tanhFloat (float x) noexcept
{
    constexpr double inverseLn2 = 1.4426950408889634;
    constexpr double roundingShift = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
    constexpr double ln2High = 6.93147180369123816490e-01; // trailing zeros: n * ln2High is exact
    constexpr double ln2Low = 1.90821492927058770002e-10;

    // Past 9.5 tanh rounds to 1 in float; n stays below 28.
    const double t = 2.0 * std::min ((double) std::abs (x), 9.5);
    const double shifted = t * inverseLn2 + roundingShift;
    const double n = shifted - roundingShift;
    const double z = n * ln2Low - (t - n * ln2High); // -r

    // expm1 (z) to 12 terms: the first left out is below 2e-14 of the sum.
    double p = 1.0 / 39916800.0;
    p = p * z + 1.0 / 3628800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z + 1.0 / 40320.0;
    p = p * z + 1.0 / 5040.0;
    p = p * z + 1.0 / 720.0;
    p = p * z + 1.0 / 120.0;
    p = p * z + 1.0 / 24.0;
    p = p * z + 1.0 / 6.0;
    p = p * z + 1.0 / 2.0;
    p = p * z + 1.0;
    const double expm1z = p * z;

    // 2^-n from its exponent bits; n sits in the low bits of the shifted sum.
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    const std::uint64_t scaleBits = (std::uint64_t (1023) - (bits & 0xff)) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));

    // scale - 1 is exact, so for n = 0 this is expm1z itself, with no cancellation near zero.
    const double m = scale * expm1z + (scale - 1.0);
    return (float) std::copysign (-m / (2.0 + m), (double) x);
}

} // namespace tarn
