#include "RealFft.h"

#include <cassert>
#include <cmath>

namespace tarn
{

namespace
{
    // As in juce::MathConstants<double>, so the tables match to the last bit.
    constexpr double pi = static_cast<double> (3.141592653589793238L);
    constexpr double twoPi = static_cast<double> (2 * 3.141592653589793238L);
} // namespace

RealFft::RealFft (int realSize)
    : n (realSize), m (realSize / 2), bitReversed ((size_t) m), twiddleRe ((size_t) m), twiddleIm ((size_t) m),
      splitRe ((size_t) m), splitIm ((size_t) m), workRe ((size_t) m), workIm ((size_t) m)
{
    assert (n >= 8 && (n & (n - 1)) == 0);

    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    for (int k = 0; k < m; ++k)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((k >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) k] = reversed;
    }

    // The pass that joins halves of width h uses exp (-i pi j / h), j < h, stored from index h.
    for (int h = 1; h < m; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double angle = -pi * j / h;
            twiddleRe[(size_t) (h + j)] = (float) std::cos (angle);
            twiddleIm[(size_t) (h + j)] = (float) std::sin (angle);
        }

    for (int k = 0; k < m; ++k)
    {
        const double angle = -twoPi * k / n;
        splitRe[(size_t) k] = (float) std::cos (angle);
        splitIm[(size_t) k] = (float) std::sin (angle);
    }
}

void RealFft::forward (const float* in, float* re, float* im) noexcept
{
    for (int k = 0; k < m; ++k)
    {
        const auto r = (size_t) bitReversed[(size_t) k];
        workRe[r] = in[2 * k];
        workIm[r] = in[2 * k + 1];
    }
    transform();

    // z = even + i odd samples, so Z = E + i O; the real spectrum is X[k] = E[k] + w^k O[k].
    re[0] = workRe[0] + workIm[0];
    im[0] = 0.0f;
    re[m] = workRe[0] - workIm[0];
    im[m] = 0.0f;
    for (int k = 1; k < m; ++k)
    {
        const float zr = workRe[(size_t) k], zi = workIm[(size_t) k];
        const float cr = workRe[(size_t) (m - k)], ci = -workIm[(size_t) (m - k)];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        const float odr = 0.5f * (zi - ci), odi = 0.5f * (cr - zr);
        const float wr = splitRe[(size_t) k], wi = splitIm[(size_t) k];
        re[k] = er + (wr * odr - wi * odi);
        im[k] = ei + (wr * odi + wi * odr);
    }
}

void RealFft::inverse (const float* re, const float* im, float* out) noexcept
{
    for (int k = 0; k < m; ++k)
    {
        const float xr = re[k], xi = im[k];
        const float cr = re[m - k], ci = -im[m - k];
        const float er = xr + cr, ei = xi + ci; // 2 E
        const float dr = xr - cr, di = xi - ci; // 2 w^k O
        const float wr = splitRe[(size_t) k], wi = -splitIm[(size_t) k];
        const float odr = dr * wr - di * wi, odi = dr * wi + di * wr;

        // The inverse as conj (forward (conj Z)), with Z = 2 E + i 2 O.
        const auto r = (size_t) bitReversed[(size_t) k];
        workRe[r] = er - odi;
        workIm[r] = -(ei + odr);
    }
    transform();

    for (int k = 0; k < m; ++k)
    {
        out[2 * k] = workRe[(size_t) k];
        out[2 * k + 1] = -workIm[(size_t) k];
    }
}

/** Forward complex transform of the work arrays, from bit-reversed order to natural order. */
void RealFft::transform() noexcept
{
    float* re = workRe.data();
    float* im = workIm.data();

    // Widths 1 and 2 in one pass; their twiddles are 1 and -i.
    for (int g = 0; g < m; g += 4)
    {
        float* r = re + g;
        float* i = im + g;
        const float ar = r[0] + r[1], ai = i[0] + i[1];
        const float br = r[0] - r[1], bi = i[0] - i[1];
        const float cr = r[2] + r[3], ci = i[2] + i[3];
        const float dr = r[2] - r[3], di = i[2] - i[3];
        r[0] = ar + cr;
        i[0] = ai + ci;
        r[2] = ar - cr;
        i[2] = ai - ci;
        r[1] = br + di;
        i[1] = bi - dr;
        r[3] = br - di;
        i[3] = bi + dr;
    }

    for (int h = 4; h < m; h *= 2)
    {
        const float* wr = twiddleRe.data() + h;
        const float* wi = twiddleIm.data() + h;
        for (int g = 0; g < m; g += 2 * h)
        {
            float* ar = re + g;
            float* ai = im + g;
            float* br = ar + h;
            float* bi = ai + h;
            for (int j = 0; j < h; ++j)
            {
                const float tr = br[j] * wr[j] - bi[j] * wi[j];
                const float ti = br[j] * wi[j] + bi[j] * wr[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
    }
}

} // namespace tarn
