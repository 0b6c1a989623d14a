#include "SpringReverb.h"

#include "primitives/Interpolation.h"
#include "primitives/RingRuns.h"
#include "primitives/Tanh.h"

#include <juce_dsp/juce_dsp.h> // JUCE_USE_SIMD with its intrinsics

#include <algorithm>
#include <cmath>
#include <limits>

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

    int shortestDelay = std::numeric_limits<int>::max();
    for (int j = 0; j < 2; ++j)
    {
        auto& line = lines[j];
        line.baseDelay = baseDelaySeconds[j] * sampleRate;
        line.buffer.assign ((size_t) std::max (4, (int) (modulationMarginSeconds * sampleRate + line.baseDelay) + 8), 0.0f);
        line.loopGain = (float) std::pow (10.0, -3.0 * baseDelaySeconds[j] / decaySeconds);
        line.lowPassCoef = std::exp (-twoPi * std::min (loopLowPassHz, 0.49 * sampleRate) / sampleRate);
        line.highPassCoef = std::exp (-twoPi * std::min (loopHighPassHz, 0.49 * sampleRate) / sampleRate);
        lfos.setLane (j, twoPi * lfoHz[j] / sampleRate, 0.0);
        shortestDelay = std::min (shortestDelay, (int) (line.baseDelay - modulationSeconds * sampleRate));
    }

    // The samples between the one written next and the one read next are in the pipeline,
    // and all zero: what they read was silence.
    for (int i = 0; i < lookahead; ++i)
        lfos.advance();

    // A chunk reads up to its length plus the lookahead past its start: all written before it,
    // with a sample of margin for rounding in the modulation.
    chunkLimit = std::max (1, std::min (maxChunk, shortestDelay - lookahead - 1));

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
        line.lowPassState = 0.0;
        line.highPassIn = line.highPassOut = 0.0;
    }
    for (int r = 0; r < halfStages; ++r)
    {
        std::fill (std::begin (stageState[r]), std::end (stageState[r]), 0.0f);
        std::fill (std::begin (stageOutput[r]), std::end (stageOutput[r]), 0.0f);
    }
    level.snap();
}

void SpringReverb::readLines (int n) noexcept
{
    auto& s = scratch;
    lfos.render (s.sines, n);
    for (int j = 0; j < 2; ++j)
    {
        const auto& line = lines[j];
        const float* buffer = line.buffer.data();
        const int length = (int) line.buffer.size();
        const int ahead = line.writeIndex + lookahead;
        for (int i = 0; i < n; ++i)
        {
            const double d = line.baseDelay + s.sines[j][i] * modulationSeconds * sampleRate;
            const int k = (int) d;
            const float t = (float) (d - k);
            const float newer = buffer[wrapIndex (ahead + i - k, length)];
            const float older = buffer[wrapIndex (ahead + i - k - 1, length)];
            s.taps[i][j] = (1.0f - t) * newer + t * older;
        }
    }
}

void SpringReverb::disperse (int n) noexcept
{
    // Each stage is y = a u + s, s <- u - a y, lane by lane the same arithmetic as one stage at a
    // time, so the result is the same bit for bit.
    auto& s = scratch;
#if JUCE_USE_SIMD && defined(__SSE2__)
    const __m128 a = _mm_set1_ps (dispersion);
    __m128 y[halfStages], state[halfStages];
    for (int r = 0; r < halfStages; ++r)
    {
        y[r] = _mm_load_ps (stageOutput[r]);
        state[r] = _mm_load_ps (stageState[r]);
    }
    for (int i = 0; i < n; ++i)
    {
        // Stage 0 of both lines takes the new taps, stage halfStages what stage halfStages - 1 gave.
        const __m128 first = _mm_movelh_ps (_mm_setr_ps (s.taps[i][0], s.taps[i][1], 0.0f, 0.0f), y[halfStages - 1]);
        for (int r = halfStages - 1; r >= 0; --r)
        {
            const __m128 u = r > 0 ? y[r - 1] : first;
            y[r] = _mm_add_ps (_mm_mul_ps (a, u), state[r]);
            state[r] = _mm_sub_ps (u, _mm_mul_ps (a, y[r]));
        }
        const __m128 last = y[halfStages - 1];
        s.dispersed[i][0] = _mm_cvtss_f32 (_mm_movehl_ps (last, last));
        s.dispersed[i][1] = _mm_cvtss_f32 (_mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
    }
    for (int r = 0; r < halfStages; ++r)
    {
        _mm_store_ps (stageOutput[r], y[r]);
        _mm_store_ps (stageState[r], state[r]);
    }
#else
    const float a = dispersion;
    for (int i = 0; i < n; ++i)
    {
        float u[halfStages][4];
        u[0][0] = s.taps[i][0];
        u[0][1] = s.taps[i][1];
        u[0][2] = stageOutput[halfStages - 1][0];
        u[0][3] = stageOutput[halfStages - 1][1];
        for (int r = 1; r < halfStages; ++r)
            std::copy (std::begin (stageOutput[r - 1]), std::end (stageOutput[r - 1]), std::begin (u[r]));

        for (int r = 0; r < halfStages; ++r)
            for (int lane = 0; lane < 4; ++lane)
            {
                const float y = a * u[r][lane] + stageState[r][lane];
                stageState[r][lane] = u[r][lane] - a * y;
                stageOutput[r][lane] = y;
            }
        s.dispersed[i][0] = stageOutput[halfStages - 1][2];
        s.dispersed[i][1] = stageOutput[halfStages - 1][3];
    }
#endif
}

void SpringReverb::closeLoops (int n) noexcept
{
    auto& s = scratch;
    double lowPass[2], highPassIn[2], highPassOut[2];
    for (int j = 0; j < 2; ++j)
    {
        lowPass[j] = lines[j].lowPassState;
        highPassIn[j] = lines[j].highPassIn;
        highPassOut[j] = lines[j].highPassOut;
    }

    // Both lines in one pass, so their filter recursions overlap.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2; ++j)
        {
            const auto& line = lines[j];
            const float u = s.dispersed[i][j];
            lowPass[j] = u + (lowPass[j] - u) * line.lowPassCoef;
            const double hpIn = (double) (float) lowPass[j];
            highPassOut[j] = (highPassOut[j] + hpIn - highPassIn[j]) * line.highPassCoef;
            highPassIn[j] = hpIn;
            const float out = (float) highPassOut[j];
            s.out[j][i] = out;
            s.feedback[j][i] = out * line.loopGain + (j == 0 ? s.input[i] : -s.input[i]);
        }

    for (int j = 0; j < 2; ++j)
    {
        auto& line = lines[j];
        line.lowPassState = lowPass[j];
        line.highPassIn = highPassIn[j];
        line.highPassOut = highPassOut[j];

        // Saturating the sum keeps every stored value inside (-1, 1), however hard it is driven.
        float* feedback = s.feedback[j];
        for (int i = 0; i < n; ++i)
            feedback[i] = tanhFloat (feedback[i]);

        const int length = (int) line.buffer.size();
        float* buffer = line.buffer.data();
        forEachRingRun (line.writeIndex, n, length, [&] (int slot, int offset, int count)
                        { std::copy (feedback + offset, feedback + offset + count, buffer + slot); });
        line.writeIndex = wrapIndex (line.writeIndex + n, length);
    }
}

void SpringReverb::process (const float* dryLeft, const float* dryRight, float* left, float* right, int n) noexcept
{
    for (int offset = 0; offset < n; offset += chunkLimit)
        processChunk (dryLeft + offset, dryRight != nullptr ? dryRight + offset : nullptr, left + offset,
                      right != nullptr ? right + offset : nullptr, std::min (chunkLimit, n - offset));
}

void SpringReverb::processChunk (const float* dryLeft, const float* dryRight, float* left, float* right, int n) noexcept
{
    auto& s = scratch;
    Biquad highPass = inputHighPass, lowPass = inputLowPass;
    for (int i = 0; i < n; ++i)
    {
        const double in = dryRight != nullptr ? 0.5 * ((double) dryLeft[i] + (double) dryRight[i]) : (double) dryLeft[i];
        s.input[i] = lowPass.processFloat ((float) highPass.process (in));
    }
    inputHighPass = highPass;
    inputLowPass = lowPass;

    readLines (n);
    disperse (n);
    closeLoops (n);

    for (int i = 0; i < n; ++i)
    {
        const float out0 = s.out[0][i], out1 = s.out[1][i];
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
