#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tarn::test
{

/** The deterministic guitar-like signal of the benchmark (tools/bench) and the golden renders,
    one sample: a riff of open-string notes, one every 250 ms, each a decaying set of six
    harmonics with a 0.5 ms attack, peaking around -12 dBFS. */
inline float guitarSample (long long index, double rate) noexcept
{
    static constexpr double notesHz[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    const double t = (double) index / rate;
    const int note = (int) (t / 0.25);
    const double local = t - note * 0.25;
    const double f = notesHz[note % 6];
    double x = 0.0;
    for (int h = 1; h <= 6; ++h)
        x += std::exp (-local * (4.0 + 3.0 * h)) * std::sin (juce::MathConstants<double>::twoPi * f * h * local) / h;
    return (float) (0.25 * x * std::min (1.0, local * 2000.0));
}

/** Fills n samples starting at sample index `start`. */
inline void fillGuitarSignal (float* out, int n, double rate, long long start = 0) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = guitarSample (start + i, rate);
}

} // namespace tarn::test
