// Test signals, level measurements and a block runner shared by the DSP module tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tarn::test
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double hz, double rate, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
    return x;
}

/** Uniform white noise in [-amplitude, amplitude), the same sequence for the same seed. */
inline std::vector<float> noise (int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

inline double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / n);
}

/** Level of the last `tail` samples of `out` against the same stretch of `in`, in dB: the
    settled gain once a filter or detector has had the rest of the signal to get there. */
inline double tailGainDb (const std::vector<float>& out, const std::vector<float>& in, int tail)
{
    return 20.0 * std::log10 (rms (out.data() + out.size() - tail, tail) / rms (in.data() + in.size() - tail, tail));
}

/** Feeds left, and right unless it is null, through a module's process (channels, numChannels, n)
    in blocks of `block` samples, the last one shorter. */
template <typename Module>
void processInBlocks (Module& module, std::vector<float>& left, std::vector<float>* right, int block)
{
    const int n = (int) left.size();
    for (int o = 0; o < n; o += block)
    {
        float* ch[2] = {left.data() + o, right != nullptr ? right->data() + o : nullptr};
        module.process (ch, right != nullptr ? 2 : 1, std::min (block, n - o));
    }
}

} // namespace tarn::test
