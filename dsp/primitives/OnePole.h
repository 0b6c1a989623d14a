#pragma once

#include <algorithm>
#include <cmath>

namespace tarn
{

inline constexpr double twoPi = 6.283185307179586476925286766559;

/** Per-sample decay factor for an exponential with the given time constant. */
inline double timeConstantCoef (double seconds, double rate) noexcept
{
    return std::exp (-1.0 / (rate * seconds));
}

/** Pole of a one-pole filter at frequency f, kept below Nyquist and above fMin. */
inline double onePoleCoef (double f, double rate, double fMin = 0.5) noexcept
{
    return std::exp (-twoPi * std::clamp (f, fMin, 0.49 * rate) / rate);
}

/** y <- x + (y - x) * a */
template <typename T>
struct OnePoleLowPass
{
    T a = 0;
    T y = 0;

    T process (T x) noexcept
    {
        y = x + (y - x) * a;
        return y;
    }
    void reset() noexcept { y = 0; }
};

/** DC-blocking one-pole high-pass: y <- a * (y + x - xPrev). */
template <typename T>
struct DcBlocker
{
    T a = 0;
    T y = 0;
    T xPrev = 0;

    T process (T x) noexcept
    {
        y = a * (y + x - xPrev);
        xPrev = x;
        return y;
    }
    void reset() noexcept { y = xPrev = 0; }
};

/** Envelope with separate attack and release; strictly rising input takes the attack. */
inline float followEnvelope (float e, float v, float attack, float release) noexcept
{
    return v + (e - v) * (v > e ? attack : release);
}

/** followEnvelope for an attack faster than the release, without the branch: the attack step
    is the larger one exactly when the input rises above the envelope, so this is the same
    value, bit for bit, and keeps the envelope's dependency chain short. */
inline float followFastAttack (float e, float v, float attack, float release) noexcept
{
    const float d = e - v;
    return std::max (v + d * attack, v + d * release);
}

/** Instant attack, exponential release. */
inline float followPeak (float e, float v, float release) noexcept
{
    return v > e ? v : v + (e - v) * release;
}

} // namespace tarn
