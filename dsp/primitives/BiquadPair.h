#pragma once

#include "Biquad.h"

#include <juce_dsp/juce_dsp.h> // forcedinline, and JUCE_USE_SIMD with its intrinsics

#include <array>
#include <utility>

namespace tarn
{

/** Two cascaded sections side by side, the second running one sample behind the first, so
    that one SIMD register carries both: lane by lane the arithmetic of
    Biquad::processFloat, so the results are the same bit for bit. At the ends of a stretch
    either lane can also step alone. Works on copies: store() hands the states back. */
class BiquadPair
{
public:
    BiquadPair (const Biquad& first, const Biquad& second) noexcept
    {
#if JUCE_USE_SIMD && defined(__SSE2__)
        b0 = _mm_set_pd (second.b0, first.b0);
        b1 = _mm_set_pd (second.b1, first.b1);
        b2 = _mm_set_pd (second.b2, first.b2);
        a1 = _mm_set_pd (second.a1, first.a1);
        a2 = _mm_set_pd (second.a2, first.a2);
        s1 = _mm_set_pd (second.s1, first.s1);
        s2 = _mm_set_pd (second.s2, first.s2);
#else
        sections = {first, second};
#endif
    }

    void store (Biquad& first, Biquad& second) const noexcept
    {
#if JUCE_USE_SIMD && defined(__SSE2__)
        first.s1 = _mm_cvtsd_f64 (s1);
        first.s2 = _mm_cvtsd_f64 (s2);
        second.s1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (s1, s1));
        second.s2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (s2, s2));
#else
        first.s1 = sections[0].s1;
        first.s2 = sections[0].s2;
        second.s1 = sections[1].s1;
        second.s2 = sections[1].s2;
#endif
    }

    /** The first section takes x0 while the second takes x1; returns both outputs. */
    forcedinline std::pair<float, float> both (float x0, float x1) noexcept
    {
#if JUCE_USE_SIMD && defined(__SSE2__)
        const __m128d y = step (_mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, x1, x0)));
        const __m128 out = _mm_cvtpd_ps (y);
        return {_mm_cvtss_f32 (out), _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)))};
#else
        return {sections[0].processFloat (x0), sections[1].processFloat (x1)};
#endif
    }

    forcedinline float firstOnly (float x) noexcept
    {
#if JUCE_USE_SIMD && defined(__SSE2__)
        const __m128d keep1 = s1, keep2 = s2;
        const __m128d y = step (_mm_set_sd ((double) x));
        s1 = _mm_move_sd (keep1, s1);
        s2 = _mm_move_sd (keep2, s2);
        return (float) _mm_cvtsd_f64 (y);
#else
        return sections[0].processFloat (x);
#endif
    }

    forcedinline float secondOnly (float x) noexcept
    {
#if JUCE_USE_SIMD && defined(__SSE2__)
        const __m128d keep1 = s1, keep2 = s2;
        const __m128d y = step (_mm_set_pd ((double) x, 0.0));
        s1 = _mm_move_sd (s1, keep1);
        s2 = _mm_move_sd (s2, keep2);
        return (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
#else
        return sections[1].processFloat (x);
#endif
    }

private:
#if JUCE_USE_SIMD && defined(__SSE2__)
    forcedinline __m128d step (__m128d x) noexcept
    {
        // y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
        s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
        s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    __m128d b0, b1, b2, a1, a2, s1, s2;
#else
    std::array<Biquad, 2> sections;
#endif
};

} // namespace tarn
