#pragma once

#include <cmath>

namespace tarn
{

/** Linear parameter glide. A new target restarts the full length from wherever the ramp is,
    so every control change takes the same time to arrive regardless of its size. */
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int length = 1;

    void setLength (int samples) noexcept { length = samples < 1 ? 1 : samples; }

    void setTarget (float v) noexcept
    {
        if (std::abs ((double) v - (double) target) < 1e-9)
            return;

        target = v;
        countdown = length;
        step = (v - current) / (float) length;
    }

    float next() noexcept
    {
        if (countdown > 0)
        {
            current += step;
            if (--countdown == 0)
                current = target;
        }
        return current;
    }

    /** Steps k samples at once, for modules that refresh coefficients every k samples. */
    float advance (int k) noexcept
    {
        if (countdown > k)
        {
            current += step * (float) k;
            countdown -= k;
        }
        else if (countdown > 0)
        {
            current = target;
            countdown = 0;
        }
        return current;
    }

    void snap() noexcept
    {
        current = target;
        countdown = 0;
        step = 0.0f;
    }

    /** Sets target and value at once, with no glide. */
    void reset (float v) noexcept
    {
        target = v;
        snap();
    }

    bool isRamping() const noexcept { return countdown > 0; }
    /** True once a smoothed on/off strength has fully reached zero: the module may skip its work. */
    bool isSilent() const noexcept { return current == 0.0f && target == 0.0f; }
};

/** Ramp lengths truncate, and are never shorter than one sample. */
inline int rampSamples (double seconds, double rate) noexcept
{
    const int n = (int) (seconds * rate);
    return n < 1 ? 1 : n;
}

} // namespace tarn
