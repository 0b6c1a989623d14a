#pragma once

#include <vector>

namespace tarn
{

/** Transform of n real samples (n a power of two, at least 8) through a complex one of n / 2,
    on separate real and imaginary arrays so that the butterflies vectorise. Constructing it is
    the only step that allocates; the transforms use its own scratch, so one instance serves one
    thread. */
class RealFft
{
public:
    explicit RealFft (int realSize);

    int getSize() const noexcept { return n; }

    /** n samples in; bins 0 .. n / 2 out, unscaled. */
    void forward (const float* in, float* re, float* im) noexcept;

    /** Bins 0 .. n / 2 in; n samples out, scaled by n. */
    void inverse (const float* re, const float* im, float* out) noexcept;

private:
    void transform() noexcept;

    int n, m;
    std::vector<int> bitReversed;
    std::vector<float> twiddleRe, twiddleIm, splitRe, splitIm, workRe, workIm;
};

} // namespace tarn
