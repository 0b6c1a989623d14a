#include "RoomReverb.h"

#include "primitives/Interpolation.h"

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
    {
        phase[i] = 0.9 * i;
        increment[i] = twoPi * (0.11 + 0.07 * i) / sampleRate;
    }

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

float RoomReverb::preDelayRead (const std::vector<float>& line, int writeIndex, int distance) const noexcept
{
    const int length = (int) line.size();
    int i = writeIndex - distance;
    while (i < 0)
        i += length;
    return line[(size_t) i];
}

float RoomReverb::diffuse (Diffuser& d, float u) noexcept
{
    const int length = (int) d.buffer.size();
    const float s = d.buffer[(size_t) wrapIndex (d.writeIndex - d.delay, length)];
    d.buffer[(size_t) d.writeIndex] = u + diffuserGain * s;
    if (++d.writeIndex >= length)
        d.writeIndex = 0;
    return s - diffuserGain * u;
}

void RoomReverb::process (const float* dryLeft, const float* dryRight, float* left, float* right, int n) noexcept
{
    if (level.isSilent())
        return;

    const int preLength = (int) preDelayLeft.size();
    const float inverseRootEight = (float) (1.0 / std::sqrt (8.0));

    for (int i = 0; i < n; ++i)
    {
        const float inL = dryLeft[i];
        const float inR = dryRight != nullptr ? dryRight[i] : inL;
        const float xL = lowPass[0].processFloat (highPass[0].processFloat (inL));
        const float xR = lowPass[1].processFloat (highPass[1].processFloat (inR));

        preDelayLeft[(size_t) preDelayWrite] = xL;
        preDelayRight[(size_t) preDelayWrite] = xR;
        if (++preDelayWrite >= preLength)
            preDelayWrite = 0;

        float pL = preDelayRead (preDelayLeft, preDelayWrite, preDelay);
        float pR = preDelayRead (preDelayRight, preDelayWrite, preDelay);

        // Reflections come from the filtered input itself, each side with a little of the other.
        float erL = 0.0f, erR = 0.0f;
        for (int k = 0; k < numTaps; ++k)
        {
            const float leftNear = preDelayRead (preDelayLeft, preDelayWrite, tapsLeft[k]);
            const float leftCross = preDelayRead (preDelayRight, preDelayWrite, tapsLeft[k]);
            const float rightNear = preDelayRead (preDelayRight, preDelayWrite, tapsRight[k]);
            const float rightCross = preDelayRead (preDelayLeft, preDelayWrite, tapsRight[k]);
            erL += tapGain[k] * (0.8f * leftNear + 0.2f * leftCross);
            erR += tapGain[k] * (0.8f * rightNear + 0.2f * rightCross);
        }

        for (int d = 0; d < numDiffusers / 2; ++d)
            pL = diffuse (diffusers[d], pL);
        for (int d = numDiffusers / 2; d < numDiffusers; ++d)
            pR = diffuse (diffusers[d], pR);

        float y[numLines];
        for (int l = 0; l < numLines; ++l)
        {
            double d = base[l];
            if (l < numModulatedLines)
            {
                d += std::sin (phase[l]) * modulationDepth;
                phase[l] += increment[l];
                if (phase[l] > twoPi)
                    phase[l] -= twoPi;
            }
            const auto& buffer = lines[l].buffer;
            const int length = (int) buffer.size();
            const int k = (int) d;
            const double t = d - k;
            const double newer = buffer[(size_t) wrapIndex (lines[l].writeIndex - k, length)];
            const double older = buffer[(size_t) wrapIndex (lines[l].writeIndex - k - 1, length)];
            const double v = (1.0 - t) * newer + t * older;
            dampingState[l] = v + (dampingState[l] - v) * dampingCoef;
            y[l] = (float) ((double) (float) dampingState[l] * gain[l]);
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
        {
            auto& line = lines[l];
            line.buffer[(size_t) line.writeIndex] = h[l] * inverseRootEight + 0.35f * (l % 2 == 0 ? pL : pR);
            if (++line.writeIndex >= (int) line.buffer.size())
                line.writeIndex = 0;
        }

        const float lr = 0.45f * (y[0] - y[2] + y[4] - y[6] + 0.5f * (y[1] - y[5])) + 0.6f * erL;
        const float rr = 0.45f * (y[1] - y[3] + y[5] - y[7] + 0.5f * (y[2] - y[6])) + 0.6f * erR;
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

    if (level.isSilent())
        reset();
}

} // namespace tarn
