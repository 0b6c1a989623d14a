#include "Engine.h"

#include <cmath>

namespace tarn
{

namespace
{
    constexpr int maxSubBlock = 4096;

    float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

Engine::Engine (const ParamHandles& handles) : params (handles)
{
    for (auto* h : params)
        jassertquiet (h != nullptr);
}

int Engine::channelParam() const noexcept
{
    return juce::jlimit (0, 2, (int) std::lround (value (paramIndex ("channel"))));
}

void Engine::setAmpControls() noexcept
{
    const float g = value (paramIndex ("gain")) * 0.1f, b = value (paramIndex ("bass")) * 0.1f,
                m = value (paramIndex ("mid")) * 0.1f, t = value (paramIndex ("treble")) * 0.1f,
                p = value (paramIndex ("presence")) * 0.1f, v = value (paramIndex ("master")) * 0.1f;
    for (auto& amp : amps)
        amp.setControls (g, b, m, t, p, v);
}

void Engine::prepare (double newSampleRate, int samplesPerBlock, int numOutputChannels)
{
    sampleRate = newSampleRate;
    subBlockSize = juce::jlimit (32, maxSubBlock, samplesPerBlock < 1 ? 512 : samplesPerBlock);
    workChannels = juce::jlimit (1, 2, numOutputChannels);

    const int channel = channelParam();
    for (auto& amp : amps)
        amp.prepare (sampleRate, subBlockSize, channel);

    currentAmp = 0;
    ampFading = false;
    fadePosition = 0;
    fadeLength = std::max (1, (int) (0.04 * sampleRate));

    syncCabinets();
    // [cabinets] prepare both slots at sampleRate, subBlockSize, workChannels

    // [modules] prepare: tape delay, overdrive, vowel, compressor, EQ, cabinet mix ramps,
    // gate, tuner feeder, doubler, reverb (in this order)

    const bool tuner = readouts.tunerOn.load (std::memory_order_relaxed);
    muteRamp.setLength (std::max (1, (int) (0.01 * sampleRate)));
    muteRamp.reset (tuner ? 0.0f : 1.0f);

    meterRelease = (float) timeConstantCoef (0.18, sampleRate);
    activityLowCoef = (float) std::exp (-twoPi * 150.0 / sampleRate);
    inputPeak = outputPeak = activityLow1 = activityLow2 = activityPeak = 0.0f;

    pickFastRelease = (float) timeConstantCoef (0.03, sampleRate);
    pickSlowCoef = (float) timeConstantCoef (0.3, sampleRate);
    pickHoldoffLength = (int) (0.08 * sampleRate);
    pickSlow = 0.0f;
    pickHoldoff = 0;

    monoBuffer.setSize (1, subBlockSize);
    ampOut.setSize (1, subBlockSize);
    ampOutNext.setSize (1, subBlockSize);
    workBuffer.setSize (2, subBlockSize);
    cabBBuffer.setSize (2, subBlockSize);
    dryBuffer.setSize (2, subBlockSize);

    bypassStep = (float) (1.0 / (0.015 * sampleRate));
    bypassMix = isOn (paramIndex ("bypass")) ? 1.0f : 0.0f;

    resetEngine();
}

void Engine::syncCabinets()
{
    // [cabinets] slot models from "cabMode"/"speaker"/... and their "2" variants
}

void Engine::resetEngine() noexcept
{
    setAmpControls();
    for (auto& amp : amps)
        amp.reset();

    // [cabinets] reset both slots' convolution and filter state
    // [gate] on/off from "gateOn", state reset
    // [doubler] mix snapped to target, lines cleared
    // [reverb] parameters set, state reset
    // [overdrive] parameters set, reset
    // [vowel] reset
    readouts.vowelLevel.store (0.0f, std::memory_order_relaxed);
    // [compressor] parameters set, reset
    readouts.compGainReductionDb.store (0.0f, std::memory_order_relaxed);
    // [eq] position from "eqPos" at once, fade snapped, bands set, state cleared
    // [cabinet mix] B fade snapped, level and pan gains snapped
    // [delay] parameters set, state reset

    ampFading = false;
    fadePosition = 0;
    needsReset = false;
}

void Engine::process (float* const* channels, int numChannels, int numIn, int numOut, int n, double bpm) noexcept
{
    numIn = std::min (numIn, numChannels);
    numOut = std::min (numOut, numChannels);
    if (n < 1 || numOut < 1)
        return;

    if (bpm > 1.0)
        hostBpm = bpm;

    const bool bypass = isOn (paramIndex ("bypass"));
    const bool tuner = readouts.tunerOn.load (std::memory_order_relaxed);

    if (bypass && bypassMix >= 1.0f)
    {
        if (tuner && numIn >= 1)
        {
            // [tuner] feed input channel 0 (all n samples) to the tuner feeder
        }
        if (numIn == 1)
            for (int c = 1; c < numOut; ++c)
                std::copy (channels[0], channels[0] + n, channels[c]);
        else if (numIn == 0)
            for (int c = 0; c < numChannels; ++c)
                std::fill (channels[c], channels[c] + n, 0.0f);
        needsReset = true;
        return;
    }

    if (numIn == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (channels[c], channels[c] + n, 0.0f);
        return;
    }

    if (needsReset)
        resetEngine();

    // Block-rate parameter updates, in chain-independent but fixed order.
    setAmpControls();
    // [gate] on and thresholds
    // [doubler]
    // [reverb]
    // [overdrive]
    // [vowel]
    // [compressor]
    // [eq] including its position change
    // [cabinet mix] B switch, level and pan targets
    // [delay] (with hostBpm)
    muteRamp.setTarget (tuner ? 0.0f : 1.0f);

    for (int offset = 0; offset < n; offset += subBlockSize)
        processSubBlock (channels, numIn, numOut, offset, std::min (n - offset, subBlockSize));

    for (int c = numOut; c < numChannels; ++c)
        std::fill (channels[c], channels[c] + n, 0.0f);
}

void Engine::runPickDetector (const float* x, int m) noexcept
{
    for (int i = 0; i < m; ++i)
    {
        const float a = std::abs (x[i]);
        pickFast = followPeak (pickFast, a, pickFastRelease);
        pickSlow = pickFast + (pickSlow - pickFast) * pickSlowCoef;

        if (pickHoldoff > 0)
            --pickHoldoff;
        else if (pickFast > 0.01f && pickFast > 2.2f * pickSlow + 0.002f)
        {
            readouts.pickCounter.fetch_add (1, std::memory_order_relaxed);
            pickHoldoff = pickHoldoffLength;
        }
    }
}

void Engine::processSubBlock (float* const* channels, int numIn, int numOut, int offset, int m) noexcept
{
    // 1. Channel switch: a change during a running fade waits for it to end.
    const int channel = channelParam();
    if (! ampFading && channel != amps[(size_t) currentAmp].getChannel())
    {
        auto& next = amps[(size_t) (1 - currentAmp)];
        next.setChannel (channel);
        setAmpControls();
        next.reset();
        ampFading = true;
        fadePosition = 0;
    }

    // 2. Input summed to mono, non-finite samples scrubbed.
    float* mono = monoBuffer.getWritePointer (0);
    for (int i = 0; i < m; ++i)
    {
        const float x = numIn >= 2 ? 0.5f * (channels[0][offset + i] + channels[1][offset + i])
                                   : channels[0][offset + i];
        mono[i] = std::isfinite (x) ? x : 0.0f;
    }

    // 3. [tuner] feeder gets every sub-block

    // 4. Input meter.
    for (int i = 0; i < m; ++i)
        inputPeak = followPeak (inputPeak, std::abs (mono[i]), meterRelease);
    readouts.inputLevel.store (finiteOrZero (inputPeak), std::memory_order_relaxed);

    // 5. [gate] in place; then publish gateOpen
    // 6. [compressor] in place; publishes compGainReductionDb

    // 7.
    runPickDetector (mono, m);

    // 8. [overdrive] in place
    // 9. [vowel] in place; publishes vowelLevel

    // 10. Dry copy for the bypass crossfade.
    const bool bypass = isOn (paramIndex ("bypass"));
    const bool crossfading = bypass || bypassMix > 0.0f;
    if (crossfading)
        for (int c = 0; c < numOut; ++c)
            dryBuffer.copyFrom (std::min (c, 1), 0, channels[std::min (c, numIn - 1)] + offset, m);

    // 11. Amplifier, equal-power crossfade to the other instance after a channel change.
    float* out = ampOut.getWritePointer (0);
    amps[(size_t) currentAmp].process (mono, out, m);
    if (ampFading)
    {
        float* nextOut = ampOutNext.getWritePointer (0);
        amps[(size_t) (1 - currentAmp)].process (mono, nextOut, m);
        const double halfPi = juce::MathConstants<double>::halfPi;
        for (int i = 0; i < m; ++i)
        {
            const double t = juce::jlimit (0.0, 1.0, (double) (i + fadePosition) / (double) fadeLength);
            out[i] = (float) (std::sin (t * halfPi) * nextOut[i] + std::cos (t * halfPi) * out[i]);
        }
        fadePosition += m;
        if (fadePosition >= fadeLength)
        {
            currentAmp = 1 - currentAmp;
            ampFading = false;
        }
    }

    // 12. Into the stereo path.
    for (int c = 0; c < workChannels; ++c)
        workBuffer.copyFrom (c, 0, out, m);

    // 13. [cabinet A] processes workBuffer
    // 14. [cabinet B] while its fade value or target is above 0: copy ampOut, process cabBBuffer
    // 15. [cabinet mix] into workBuffer
    // 16. [doubler]
    // 17. [eq] when PRE
    // 18. [delay]
    // 19. [reverb]
    // 20. [eq] when POST; then its pending position change once its fade reached silence

    // 21. Tuner mute and output meters.
    float* w0 = workBuffer.getWritePointer (0);
    float* w1 = workBuffer.getWritePointer (workChannels > 1 ? 1 : 0);
    for (int i = 0; i < m; ++i)
    {
        const float g = muteRamp.next();
        if (g < 1.0f)
        {
            w0[i] *= g;
            if (workChannels > 1)
                w1[i] *= g;
        }
        const float y = w0[i];
        outputPeak = followPeak (outputPeak, std::abs (y), meterRelease);
        activityLow1 = y + (activityLow1 - y) * activityLowCoef;
        activityLow2 = activityLow1 + (activityLow2 - activityLow1) * activityLowCoef;
        activityPeak = followPeak (activityPeak, std::abs (activityLow2), meterRelease);
    }
    readouts.outputLevel.store (finiteOrZero (outputPeak), std::memory_order_relaxed);
    readouts.activityLevel.store (finiteOrZero (activityPeak), std::memory_order_relaxed);

    // 22. Output, with the bypass crossfade and the non-finite guard.
    bool faulty = false;
    float mixAfter = bypassMix;
    for (int c = 0; c < numOut; ++c)
    {
        const float* s = workBuffer.getReadPointer (std::min (c, workChannels - 1));
        float* dst = channels[c] + offset;
        if (crossfading)
        {
            const float* dry = dryBuffer.getReadPointer (std::min (c, 1));
            float mix = bypassMix;
            for (int i = 0; i < m; ++i)
            {
                mix = bypass ? std::min (1.0f, mix + bypassStep) : std::max (0.0f, mix - bypassStep);
                const float v = mix * dry[i] + (1.0f - mix) * s[i];
                if (std::isfinite (v))
                    dst[i] = juce::jlimit (-8.0f, 8.0f, v);
                else
                {
                    dst[i] = 0.0f;
                    faulty = true;
                }
            }
            mixAfter = mix;
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                const float v = s[i];
                if (std::isfinite (v))
                    dst[i] = juce::jlimit (-8.0f, 8.0f, v);
                else
                {
                    dst[i] = 0.0f;
                    faulty = true;
                }
            }
        }
    }
    bypassMix = mixAfter;

    // 23. A non-finite sample silences the sub-block and restarts the chain.
    if (faulty)
    {
        resetEngine();
        for (int c = 0; c < numOut; ++c)
            std::fill (channels[c] + offset, channels[c] + offset + m, 0.0f);
    }
}

} // namespace tarn
