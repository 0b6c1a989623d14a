#include "SpringReverb.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

float SpringReverb::dispersionFor (double rate) noexcept
{
    return (float) -std::clamp (0.6 * std::pow (rate / 48000.0, 0.25), 0.3, 0.85);
}

void SpringReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    designHighPass (inputHighPass, sampleRate, inputHighPassHz, inputQ);
    designLowPass (inputLowPass, sampleRate, inputLowPassHz, inputQ);
    dispersion = dispersionFor (sampleRate);

    for (int j = 0; j < 2; ++j)
    {
        auto& line = lines[j];
        line.baseDelay = baseDelaySeconds[j] * sampleRate;
        line.buffer.assign ((size_t) std::max (4, (int) (modulationMarginSeconds * sampleRate + line.baseDelay) + 8), 0.0f);
        line.loopGain = (float) std::pow (10.0, -3.0 * baseDelaySeconds[j] / decaySeconds);
        line.lowPassCoef = std::exp (-twoPi * std::min (loopLowPassHz, 0.49 * sampleRate) / sampleRate);
        line.highPassCoef = std::exp (-twoPi * std::min (loopHighPassHz, 0.49 * sampleRate) / sampleRate);
        line.phase = 0.0;
        line.increment = twoPi * lfoHz[j] / sampleRate;
    }

    level.setLength (rampSamples (levelRampSeconds, sampleRate));
    reset();
}

void SpringReverb::reset() noexcept
{
    inputHighPass.reset();
    inputLowPass.reset();
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.writeIndex = 0;
        std::fill (std::begin (line.allPass), std::end (line.allPass), 0.0f);
        line.lowPassState = 0.0;
        line.highPassIn = line.highPassOut = 0.0;
    }
    level.snap();
}

float SpringReverb::runLine (Line& line, float input) noexcept
{
    const int length = (int) line.buffer.size();
    const double d = line.baseDelay + std::sin (line.phase) * modulationSeconds * sampleRate;
    line.phase += line.increment;
    if (line.phase > twoPi)
        line.phase -= twoPi;

    const int k = (int) d;
    const float t = (float) (d - k);
    auto tap = [&] (int i)
    {
        while (i < 0)
            i += length;
        return line.buffer[(size_t) i];
    };
    float u = (1.0f - t) * tap (line.writeIndex - k) + t * tap (line.writeIndex - k - 1);

    for (auto& s : line.allPass)
    {
        const float y = dispersion * u + s;
        s = u - dispersion * y;
        u = y;
    }

    line.lowPassState = u + (line.lowPassState - u) * line.lowPassCoef;

    const double hpIn = (double) (float) line.lowPassState;
    line.highPassOut = (line.highPassOut + hpIn - line.highPassIn) * line.highPassCoef;
    line.highPassIn = hpIn;
    const float out = (float) line.highPassOut;

    // Saturating the sum keeps every stored value inside (-1, 1), however hard it is driven.
    line.buffer[(size_t) line.writeIndex] = std::tanh (out * line.loopGain + input);
    if (++line.writeIndex >= length)
        line.writeIndex = 0;
    return out;
}

void SpringReverb::process (const float* dryLeft, const float* dryRight, float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double in = dryRight != nullptr ? 0.5 * ((double) dryLeft[i] + (double) dryRight[i]) : (double) dryLeft[i];
        const float x = inputLowPass.processFloat ((float) inputHighPass.process (in));

        const float out0 = runLine (lines[0], x);
        const float out1 = runLine (lines[1], -x);

        const float p = outputScale * level.next();
        if (right != nullptr)
        {
            left[i] += p * (0.85f * out0 + 0.15f * out1);
            right[i] += p * (0.15f * out0 + 0.85f * out1);
        }
        else
        {
            left[i] += 0.5f * p * (out0 + out1);
        }
    }
}

} // namespace tarn
