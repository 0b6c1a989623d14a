#include "Doubler.h"

#include "primitives/Interpolation.h"

#include <algorithm>
#include <cassert>

namespace tarn
{

void DoublerVoice::prepare (double sampleRate, const DoublerVoiceShape& shape)
{
    line.assign ((size_t) (8 + (int) (StereoDoubler::lineSeconds * sampleRate)), 0.0f);
    writeIndex = 0;
    samplesPerMs = 0.001 * sampleRate;
    baseDelayMs = shape.baseDelayMs;
    depthMs = shape.depthMs;
    phaseA = shape.startPhaseA;
    phaseB = shape.startPhaseB;
    incA = twoPi * shape.rateAHz / sampleRate;
    incB = twoPi * shape.rateBHz / sampleRate;
}

void DoublerVoice::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    tone.reset();
}

double DoublerVoice::currentDelaySamples() const noexcept
{
    const double mod = 0.6 * std::sin (phaseA) + 0.4 * std::sin (phaseB);
    return (baseDelayMs + depthMs * mod) * samplesPerMs;
}

float DoublerVoice::process (float x) noexcept
{
    const int length = (int) line.size();
    line[(size_t) writeIndex] = x;

    const double delay = currentDelaySamples();
    phaseA += incA;
    if (phaseA > twoPi)
        phaseA -= twoPi;
    phaseB += incB;
    if (phaseB > twoPi)
        phaseB -= twoPi;

    const double p = (double) writeIndex - delay;
    const double k = std::floor (p);
    const double t = p - k;
    const int ik = (int) k;
    auto tap = [&] (int i)
    { return (double) line[(size_t) wrapIndex (i, length)]; };
    const double y = catmullRom (tap (ik - 1), tap (ik), tap (ik + 1), tap (ik + 2), t);

    if (++writeIndex >= length)
        writeIndex = 0;

    return (float) tone.process (y);
}

void DoublerVoice::skip (const float* input, int n) noexcept
{
    const int length = (int) line.size();
    for (int i = 0; i < n; ++i)
    {
        line[(size_t) writeIndex] = input[i];
        if (++writeIndex >= length)
            writeIndex = 0;
    }

    phaseA = std::fmod (phaseA + n * incA, twoPi);
    phaseB = std::fmod (phaseB + n * incB, twoPi);
}

void StereoDoubler::prepare (double newSampleRate, int /*maxBlockSize*/)
{
    sampleRate = newSampleRate;
    voices[0].prepare (sampleRate, leftVoiceShape);
    voices[1].prepare (sampleRate, rightVoiceShape);
    designHighShelf (voices[0].tone, sampleRate, leftShelfHz, leftShelfQ, leftShelfDb);
    designLowShelf (voices[1].tone, sampleRate, rightShelfHz, rightShelfQ, rightShelfDb);
    amount.setLength (rampSamples (amountRampSeconds, sampleRate));
    reset();
}

void StereoDoubler::reset() noexcept
{
    for (auto& v : voices)
        v.reset();
    amount.snap();
}

void StereoDoubler::updateParameters (bool on, float newAmount) noexcept
{
    amount.setTarget (on ? std::clamp (newAmount, 0.0f, 1.0f) : 0.0f);
}

void StereoDoubler::process (float* const* channels, int numChannels, int n) noexcept
{
    assert (numChannels >= 1 && numChannels <= 2);
    float* left = channels[0];

    if (numChannels < 2 || amount.isSilent())
    {
        // Keep the voices fed so that switching on picks up a line full of recent signal.
        for (auto& v : voices)
            v.skip (left, n);
        return;
    }

    float* right = channels[1];
    for (int i = 0; i < n; ++i)
    {
        // The right channel's own content is not read: both sides double the left (main) signal.
        const float x = left[i];
        const float y0 = voices[0].process (x);
        const float y1 = voices[1].process (x);
        const float m = amount.next();
        const float g = doublerGain (m);
        left[i] = g * (m * y0 + (1.0f - m) * x);
        right[i] = g * ((1.0f - m) * x + m * y1);
    }
}

} // namespace tarn
