#include "GuitarSignal.h"

#include <algorithm>
#include <cmath>

namespace tarn::signals
{

float guitarSample (long long index, double rate) noexcept
{
    static constexpr double notesHz[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    constexpr double twoPi = 6.283185307179586476925286766559;
    const double t = (double) index / rate;
    const int note = (int) (t / 0.25);
    const double local = t - note * 0.25;
    const double f = notesHz[note % 6];
    double x = 0.0;
    for (int h = 1; h <= 6; ++h)
        x += std::exp (-local * (4.0 + 3.0 * h)) * std::sin (twoPi * f * h * local) / h;
    return (float) (0.25 * x * std::min (1.0, local * 2000.0));
}

void fillGuitarSignal (float* out, int n, double rate, long long start) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = guitarSample (start + i, rate);
}

} // namespace tarn::signals
