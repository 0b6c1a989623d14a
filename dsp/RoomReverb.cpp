#include "RoomReverb.h"

#include "primitives/BiquadPair.h"
#include "primitives/Interpolation.h"
#include "primitives/RingRuns.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

void RoomReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double scale = sampleRate / referenceRate;

    for (int c = 0; c < 2; ++c)
    {
        designHighPass (highPass[c], sampleRate, inputHighPassHz, inputQ);
        designLowPass (lowPass[c], sampleRate, inputLowPassHz, inputQ);
    }

    const size_t preLength = (size_t) (preDelayLineSeconds * sampleRate) + 8;
    preDelayLeft.assign (preLength, 0.0f);
    preDelayRight.assign (preLength, 0.0f);
    preDelay = (int) (preDelaySeconds * sampleRate);

    for (int k = 0; k < numTaps; ++k)
    {
        tapsLeft[k] = (int) (leftTapMs[k] * 0.001 * sampleRate);
        tapsRight[k] = (int) (rightTapMs[k] * 0.001 * sampleRate);
        tapGain[k] = (float) (0.55 * std::pow (0.86, k) * (k % 2 == 0 ? 1.0 : -1.0));
    }

    for (int i = 0; i < numDiffusers; ++i)
    {
        auto& d = diffusers[i];
        d.delay = std::max (1, (int) (diffuserLengths48k[i] * scale));
        d.buffer.assign ((size_t) d.delay + 4, 0.0f);
    }

    for (int i = 0; i < numLines; ++i)
    {
        base[i] = lineLengths48k[i] * scale;
        gain[i] = std::pow (10.0, -3.0 * base[i] / (decaySeconds * sampleRate));
        lines[i].buffer.assign ((size_t) (base[i] + 16.0 * scale + 8.0), 0.0f);
    }

    dampingCoef = std::exp (-twoPi * std::min (dampingHz, 0.49 * sampleRate) / sampleRate);
    modulationDepth = modulationDepth48k * scale;
    for (int i = 0; i < numModulatedLines; ++i)
        lfos.setLane (i, twoPi * (0.11 + 0.07 * i) / sampleRate, 0.9 * i);

    chunkLimit = maxChunk;
    for (const auto& d : diffusers)
        chunkLimit = std::min (chunkLimit, d.delay);
    for (int i = 0; i < numLines; ++i) // a sample of margin for rounding in the modulation
        chunkLimit = std::min (chunkLimit, (int) (base[i] - (i < numModulatedLines ? modulationDepth : 0.0)) - 1);
    // The pre-delay is written a chunk ahead of its reads: the longest tap must not be overwritten.
    const int longestTap = std::max ({preDelay, *std::max_element (std::begin (tapsLeft), std::end (tapsLeft)),
                                      *std::max_element (std::begin (tapsRight), std::end (tapsRight))});
    chunkLimit = std::max (1, std::min (chunkLimit, (int) preLength - longestTap + 1));

    level.setLength (rampSamples (levelRampSeconds, sampleRate));
    reset();
}

void RoomReverb::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        highPass[c].reset();
        lowPass[c].reset();
    }
    std::fill (preDelayLeft.begin(), preDelayLeft.end(), 0.0f);
    std::fill (preDelayRight.begin(), preDelayRight.end(), 0.0f);
    preDelayWrite = 0;

    for (auto& d : diffusers)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.writeIndex = 0;
    }
    for (auto& l : lines)
    {
        std::fill (l.buffer.begin(), l.buffer.end(), 0.0f);
        l.writeIndex = 0;
    }
    std::fill (std::begin (dampingState), std::end (dampingState), 0.0);
    level.snap();
}

void RoomReverb::diffuse (Diffuser& d, float* samples, float* delayed, int n) noexcept
{
    const int length = (int) d.buffer.size();
    float* buffer = d.buffer.data();
    forEachRingRun (d.writeIndex - d.delay, n, length, [&] (int slot, int offset, int count)
                    { std::copy (buffer + slot, buffer + slot + count, delayed + offset); });
    forEachRingRun (d.writeIndex, n, length, [&] (int slot, int offset, int count)
                    {
                        for (int j = 0; j < count; ++j)
                            buffer[slot + j] = samples[offset + j] + diffuserGain * delayed[offset + j]; });
    for (int i = 0; i < n; ++i)
        samples[i] = delayed[i] - diffuserGain * samples[i];
    d.writeIndex = wrapIndex (d.writeIndex + n, length);
}

void RoomReverb::preDelayAndReflect (int n) noexcept
{
    auto& s = scratch;
    const int length = (int) preDelayLeft.size();
    float* lineLeft = preDelayLeft.data();
    float* lineRight = preDelayRight.data();

    forEachRingRun (preDelayWrite, n, length, [&] (int slot, int offset, int count)
                    {
                        std::copy (s.inputLeft + offset, s.inputLeft + offset + count, lineLeft + slot);
                        std::copy (s.inputRight + offset, s.inputRight + offset + count, lineRight + slot); });

    // A tap of distance k reads what was written k - 1 samples before.
    const int next = preDelayWrite + 1;
    forEachRingRun (next - preDelay, n, length, [&] (int slot, int offset, int count)
                    {
                        std::copy (lineLeft + slot, lineLeft + slot + count, s.left + offset);
                        std::copy (lineRight + slot, lineRight + slot + count, s.right + offset); });

    // Reflections come from the filtered input itself, each side with a little of the other.
    std::fill (s.earlyLeft, s.earlyLeft + n, 0.0f);
    std::fill (s.earlyRight, s.earlyRight + n, 0.0f);
    for (int k = 0; k < numTaps; ++k)
    {
        const float g = tapGain[k];
        forEachRingRun (next - tapsLeft[k], n, length, [&] (int slot, int offset, int count)
                        {
                            for (int j = 0; j < count; ++j)
                                s.earlyLeft[offset + j] += g * (0.8f * lineLeft[slot + j] + 0.2f * lineRight[slot + j]); });
        forEachRingRun (next - tapsRight[k], n, length, [&] (int slot, int offset, int count)
                        {
                            for (int j = 0; j < count; ++j)
                                s.earlyRight[offset + j] += g * (0.8f * lineRight[slot + j] + 0.2f * lineLeft[slot + j]); });
    }

    preDelayWrite = wrapIndex (preDelayWrite + n, length);
}

void RoomReverb::readLines (int n) noexcept
{
    auto& s = scratch;
    lfos.render (s.sines, n);
    for (int l = 0; l < numLines; ++l)
    {
        const float* buffer = lines[l].buffer.data();
        const int length = (int) lines[l].buffer.size();
        const int w = lines[l].writeIndex;
        const bool modulated = l < numModulatedLines;
        const double* sines = s.sines[modulated ? l : 0];
        for (int i = 0; i < n; ++i)
        {
            const double d = modulated ? base[l] + sines[i] * modulationDepth : base[l];
            const int k = (int) d;
            const double t = d - k;
            const double newer = buffer[wrapIndex (w + i - k, length)];
            const double older = buffer[wrapIndex (w + i - k - 1, length)];
            s.taps[i][l] = (1.0 - t) * newer + t * older;
        }
    }
}

void RoomReverb::process (const float* dryLeft, const float* dryRight, float* left, float* right, int n) noexcept
{
    if (level.isSilent())
        return;

    for (int offset = 0; offset < n; offset += chunkLimit)
        processChunk (dryLeft + offset, dryRight != nullptr ? dryRight + offset : nullptr, left + offset,
                      right != nullptr ? right + offset : nullptr, std::min (chunkLimit, n - offset));

    if (level.isSilent())
        reset();
}

void RoomReverb::processChunk (const float* dryLeft, const float* dryRight, float* left, float* right, int n) noexcept
{
    auto& s = scratch;
    {
        // Left and right side by side, each with the arithmetic of Biquad::processFloat.
        BiquadPair hp (highPass[0], highPass[1]), lp (lowPass[0], lowPass[1]);
        for (int i = 0; i < n; ++i)
        {
            const float inL = dryLeft[i];
            const float inR = dryRight != nullptr ? dryRight[i] : inL;
            const auto [hpL, hpR] = hp.both (inL, inR);
            const auto [lpL, lpR] = lp.both (hpL, hpR);
            s.inputLeft[i] = lpL;
            s.inputRight[i] = lpR;
        }
        hp.store (highPass[0], highPass[1]);
        lp.store (lowPass[0], lowPass[1]);
    }

    preDelayAndReflect (n);

    for (int d = 0; d < numDiffusers / 2; ++d)
        diffuse (diffusers[d], s.left, s.delayed, n);
    for (int d = numDiffusers / 2; d < numDiffusers; ++d)
        diffuse (diffusers[d], s.right, s.delayed, n);

    readLines (n);

    const float inverseRootEight = (float) (1.0 / std::sqrt (8.0));
    double damping[numLines];
    std::copy (std::begin (dampingState), std::end (dampingState), std::begin (damping));
    for (int i = 0; i < n; ++i)
    {
        float y[numLines];
        for (int l = 0; l < numLines; ++l)
        {
            const double v = s.taps[i][l];
            damping[l] = v + (damping[l] - v) * dampingCoef;
            y[l] = (float) ((double) (float) damping[l] * gain[l]);
        }

        // Unnormalised fast Walsh-Hadamard transform; scaled by 1/sqrt(8) it is orthonormal,
        // so the network loses energy only through the line gains and the damping.
        float h[numLines];
        std::copy (std::begin (y), std::end (y), std::begin (h));
        for (int span = 1; span < numLines; span *= 2)
            for (int start = 0; start < numLines; start += 2 * span)
                for (int j = start; j < start + span; ++j)
                {
                    const float a = h[j], b = h[j + span];
                    h[j] = a + b;
                    h[j + span] = a - b;
                }

        for (int l = 0; l < numLines; ++l)
            s.feedback[l][i] = h[l] * inverseRootEight + 0.35f * (l % 2 == 0 ? s.left[i] : s.right[i]);

        const float lr = 0.45f * (y[0] - y[2] + y[4] - y[6] + 0.5f * (y[1] - y[5])) + 0.6f * s.earlyLeft[i];
        const float rr = 0.45f * (y[1] - y[3] + y[5] - y[7] + 0.5f * (y[2] - y[6])) + 0.6f * s.earlyRight[i];
        const float mid = 0.5f * (lr + rr);
        const float side = 0.5f * (lr - rr) * 1.12f; // a slight widening

        const float w = 0.23f * level.next();
        if (right != nullptr)
        {
            left[i] += w * (mid + side);
            right[i] += w * (mid - side);
        }
        else
        {
            left[i] += w * mid;
        }
    }
    std::copy (std::begin (damping), std::end (damping), std::begin (dampingState));

    // Written only now: every read above reached back further than this chunk.
    for (int l = 0; l < numLines; ++l)
    {
        auto& line = lines[l];
        const int length = (int) line.buffer.size();
        float* buffer = line.buffer.data();
        const float* feedback = s.feedback[l];
        forEachRingRun (line.writeIndex, n, length, [&] (int slot, int offset, int count)
                        { std::copy (feedback + offset, feedback + offset + count, buffer + slot); });
        line.writeIndex = wrapIndex (line.writeIndex + n, length);
    }
}

} // namespace tarn
