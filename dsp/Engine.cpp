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
    for (auto* h : handles)
        jassertquiet (h != nullptr);
}

int Engine::channelParam() const noexcept
{
    return juce::jlimit (0, 2, (int) std::lround (value (params::id::channel)));
}

void Engine::setAmpControls() noexcept
{
    const float g = value (params::id::gain) * 0.1f, b = value (params::id::bass) * 0.1f,
                m = value (params::id::mid) * 0.1f, t = value (params::id::treble) * 0.1f,
                p = value (params::id::presence) * 0.1f, v = value (params::id::master) * 0.1f;
    for (auto& amp : amps)
        amp.setControls (g, b, m, t, p, v);
}

void Engine::setGateParameters() noexcept
{
    gate.updateParameters (isOn (params::id::gateOn), value (params::id::gateThresh));
}

void Engine::setCompressorParameters() noexcept
{
    compressor.updateParameters (isOn (params::id::compOn), value (params::id::comp) * 0.01f);
}

void Engine::setOverdriveParameters() noexcept
{
    overdrive.updateParameters (isOn (params::id::odOn), value (params::id::odAmount) * 0.01f);
}

void Engine::setVowelParameters() noexcept
{
    vowel.updateParameters (isOn (params::id::vowelOn), value (params::id::vowelAmount) * 0.01f);
}

void Engine::setDoublerParameters() noexcept
{
    doubler.updateParameters (isOn (params::id::doublerOn), value (params::id::doubler) * 0.01f);
}

void Engine::setReverbParameters() noexcept
{
    reverb.updateParameters (isOn (params::id::roomOn), value (params::id::room) * 0.01f,
                             value (params::id::revSpring) * 0.01f, value (params::id::revRoom) * 0.01f);
}

void Engine::setDelayParameters() noexcept
{
    const float timeMs = delayTimeMs (isOn (params::id::delaySync), value (params::id::delayTime),
                                      value (params::id::delayDiv), hostBpm);
    tapeDelay.updateParameters (isOn (params::id::delayOn), timeMs, value (params::id::delayFb) * 0.01f,
                                value (params::id::delayMix) * 0.01f);
}

void Engine::readEqGains (float* gainsDb) const noexcept
{
    static_assert (params::id::eqLow == firstEqBand + GraphicEq::lowShelfIndex && params::id::eqHigh == firstEqBand + GraphicEq::highShelfIndex);
    for (int i = 0; i < GraphicEq::numFilters; ++i)
        gainsDb[i] = value (firstEqBand + i);
}

int Engine::wantedEqPosition() const noexcept
{
    return value (params::id::eqPos) >= 0.5f ? GraphicEq::positionPost : GraphicEq::positionPre;
}

void Engine::prepare (double newSampleRate, int samplesPerBlock, int numOutputChannels)
{
    // Until every buffer is sized again, process only outputs silence.
    ready = false;
    params.update();
    sampleRate = newSampleRate;
    subBlockSize = juce::jlimit (32, maxSubBlock, samplesPerBlock < 1 ? 512 : samplesPerBlock);
    workChannels = juce::jlimit (1, 2, numOutputChannels);

    const int channel = channelParam();
    for (auto& amp : amps)
        amp.prepare (sampleRate, subBlockSize, channel);

    currentAmp = 0;
    ampFading = false;
    fadePosition = 0;
    fadeLength = std::max (1, (int) (ampCrossfadeSeconds * sampleRate));

    syncCabinets();
    for (auto& cabinet : cabinets)
        cabinet.prepare (sampleRate, subBlockSize, workChannels);

    // Modules, in this order: tape delay, overdrive, vowel, compressor, EQ, cabinet mix ramps,
    // gate, tuner feeder, doubler, reverb.
    tapeDelay.prepare (sampleRate, subBlockSize);
    overdrive.prepare (sampleRate, subBlockSize);
    vowel.prepare (sampleRate, subBlockSize);
    compressor.prepare (sampleRate, subBlockSize);
    eq.prepare (sampleRate, subBlockSize);
    cabinetMix.prepare (sampleRate);
    gate.prepare (sampleRate, subBlockSize);
    tunerFeeder.prepare (sampleRate, subBlockSize);
    doubler.prepare (sampleRate, subBlockSize);
    reverb.prepare (sampleRate, subBlockSize);

    const bool tuner = readouts.tunerOn.load (std::memory_order_relaxed);
    muteRamp.setLength (std::max (1, (int) (tunerMuteSeconds * sampleRate)));
    muteRamp.reset (tuner ? 0.0f : 1.0f);

    meterRelease = (float) timeConstantCoef (meterReleaseSeconds, sampleRate);
    activityLowCoef = (float) std::exp (-twoPi * activityLowPassHz / sampleRate);
    inputPeak = outputPeak = activityLow1 = activityLow2 = activityPeak = 0.0f;

    pickFastRelease = (float) timeConstantCoef (pickFastReleaseSeconds, sampleRate);
    pickSlowCoef = (float) timeConstantCoef (pickSlowSeconds, sampleRate);
    pickHoldoffLength = (int) (pickHoldoffSeconds * sampleRate);
    pickSlow = 0.0f;
    pickHoldoff = 0;

    monoBuffer.setSize (1, subBlockSize);
    ampOut.setSize (1, subBlockSize);
    ampOutNext.setSize (1, subBlockSize);
    workBuffer.setSize (2, subBlockSize);
    cabBBuffer.setSize (2, subBlockSize);
    dryBuffer.setSize (2, subBlockSize);

    bypassStep = (float) (1.0 / (bypassFadeSeconds * sampleRate));
    bypassMix = isOn (params::id::bypass) ? 1.0f : 0.0f;

    resetEngine();
    ready = true;
}

bool Engine::waitForCabinets()
{
    // Offline only: the slots' loaders finish on their own threads, the caller is the one that
    // processes, so nothing runs concurrently with this.
    bool live = true;
    for (auto& cabinet : cabinets)
        live = cabinet.waitUntilImpulseLive() && live;
    return live;
}

void Engine::syncCabinets()
{
    for (size_t slot = 0; slot < cabinets.size(); ++slot)
    {
        // Mode, speaker, cabinet, microphone, position, distance.
        const auto& id = cabinetSlotRows[slot];
        // Read here, not from this block's values, which belong to the audio thread; the slot's
        // own settings are the last good values.
        auto& cabinet = cabinets[slot];
        const auto last = cabinet.getModel();
        CabinetModel model;
        model.speaker = (int) std::lround (params.readNow (id[1], (float) last.speaker)); // halves away from zero
        model.enclosure = (int) std::lround (params.readNow (id[2], (float) last.enclosure));
        model.microphone = (int) std::lround (params.readNow (id[3], (float) last.microphone));
        model.micPosition = params.readNow (id[4], last.micPosition * 100.0f) * 0.01f;
        model.micDistance = params.readNow (id[5], last.micDistance * 100.0f) * 0.01f;
        cabinet.setModel (model);
        cabinet.setUseImpulseFile (params.readNow (id[0], cabinet.getUseImpulseFile() ? 1.0f : 0.0f) >= 0.5f);
    }
}

CabinetMixSettings Engine::cabinetMixSettings() const noexcept
{
    return {value (params::id::cabLevelA), value (params::id::cabPanA), value (params::id::cabLevelB),
            value (params::id::cabPanB), isOn (params::id::cabBOn)};
}

void Engine::resetEngine() noexcept
{
    setAmpControls();
    for (auto& amp : amps)
        amp.reset();

    for (auto& cabinet : cabinets)
        cabinet.reset();
    setGateParameters();
    gate.reset();
    setDoublerParameters();
    doubler.reset();
    setReverbParameters();
    reverb.reset();
    setOverdriveParameters();
    overdrive.reset();
    vowel.reset();
    readouts.vowelLevel.store (0.0f, std::memory_order_relaxed);
    setCompressorParameters();
    compressor.reset();
    readouts.compGainReductionDb.store (0.0f, std::memory_order_relaxed);
    {
        float gains[GraphicEq::numFilters];
        readEqGains (gains);
        eq.resetAt (wantedEqPosition(), isOn (params::id::eqOn), gains);
    }
    cabinetMix.snap (cabinetMixSettings());
    setDelayParameters();
    tapeDelay.reset();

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

    if (!ready)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (channels[c], channels[c] + n, 0.0f);
        return;
    }

    if (std::isfinite (bpm) && bpm > 1.0)
        hostBpm = bpm;
    params.update();

    const bool bypass = isOn (params::id::bypass);
    const bool tuner = readouts.tunerOn.load (std::memory_order_relaxed);

    if (bypass && bypassMix >= 1.0f)
    {
        if (tuner && numIn >= 1)
        {
            tunerFeeder.push (channels[0], n);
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
    setGateParameters();
    setDoublerParameters();
    setReverbParameters();
    setOverdriveParameters();
    setVowelParameters();
    setCompressorParameters();
    {
        // A position change moves at once while the EQ is silent, else it fades out first.
        const bool eqOn = isOn (params::id::eqOn);
        float gains[GraphicEq::numFilters];
        readEqGains (gains);
        eq.updatePosition (eqOn, wantedEqPosition());
        eq.updateParameters (eqOn, gains);
    }
    cabinetMix.updateParameters (cabinetMixSettings(), cabinets[1]);
    setDelayParameters();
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
    followChannelSwitch();
    float* mono = sumInputToMono (channels, numIn, offset, m);
    tunerFeeder.push (mono, m); // the tuner listens whether or not it is on
    meterInput (mono, m);
    runInputModules (mono, m);

    const bool bypass = isOn (params::id::bypass);
    const bool crossfading = bypass || bypassMix > 0.0f;
    if (crossfading)
        keepDry (channels, numIn, numOut, offset, m);

    const float* amp = runAmplifier (mono, m);
    runOutputModules (amp, m);
    muteAndMeterOutput (m);

    if (!writeOutput (channels, numOut, offset, m, bypass, crossfading))
    {
        // A non-finite sample silences the sub-block and restarts the chain; the meters followed
        // the faulty samples, so they start again from silence too.
        resetEngine();
        outputPeak = activityLow1 = activityLow2 = activityPeak = 0.0f;
        for (int c = 0; c < numOut; ++c)
            std::fill (channels[c] + offset, channels[c] + offset + m, 0.0f);
    }
}

void Engine::followChannelSwitch() noexcept
{
    // A change during a running fade waits for it to end.
    const int channel = channelParam();
    if (ampFading || channel == amps[(size_t) currentAmp].getChannel())
        return;

    auto& next = amps[(size_t) (1 - currentAmp)];
    next.setChannel (channel);
    setAmpControls();
    next.reset();
    ampFading = true;
    fadePosition = 0;
}

float* Engine::sumInputToMono (float* const* channels, int numIn, int offset, int m) noexcept
{
    // Non-finite input samples are scrubbed here, before anything can keep them.
    float* mono = monoBuffer.getWritePointer (0);
    for (int i = 0; i < m; ++i)
    {
        const float x = numIn >= 2 ? 0.5f * (channels[0][offset + i] + channels[1][offset + i])
                                   : channels[0][offset + i];
        mono[i] = std::isfinite (x) ? x : 0.0f;
    }
    return mono;
}

void Engine::meterInput (const float* mono, int m) noexcept
{
    for (int i = 0; i < m; ++i)
        inputPeak = followPeak (inputPeak, std::abs (mono[i]), meterRelease);
    readouts.inputLevel.store (finiteOrZero (inputPeak), std::memory_order_relaxed);
}

void Engine::runInputModules (float* mono, int m) noexcept
{
    gate.process (mono, m);
    readouts.gateOpen.store (gate.isOpen(), std::memory_order_relaxed);
    readouts.compGainReductionDb.store (finiteOrZero (compressor.process (mono, m)), std::memory_order_relaxed);
    runPickDetector (mono, m);
    overdrive.process (mono, m);
    vowel.process (mono, m);
    readouts.vowelLevel.store (finiteOrZero (vowel.level()), std::memory_order_relaxed);
}

void Engine::keepDry (float* const* channels, int numIn, int numOut, int offset, int m) noexcept
{
    // What the bypass crossfade fades to: the input as it came, per output channel.
    for (int c = 0; c < numOut; ++c)
        dryBuffer.copyFrom (std::min (c, 1), 0, channels[std::min (c, numIn - 1)] + offset, m);
}

const float* Engine::runAmplifier (const float* mono, int m) noexcept
{
    // Equal-power crossfade to the other instance after a channel change.
    float* out = ampOut.getWritePointer (0);
    amps[(size_t) currentAmp].process (mono, out, m);
    if (!ampFading)
        return out;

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
    return out;
}

void Engine::runOutputModules (const float* amp, int m) noexcept
{
    // Into the stereo path: the cabinet mix copies the amplifier's signal into each work channel
    // itself, runs cabinet A, cabinet B while its blend is above 0 or heading there, and mixes.
    cabinetMix.process (amp, m, workChannels, cabinets[0], cabinets[1], workBuffer, cabBBuffer);

    float* const* work = workBuffer.getArrayOfWritePointers();
    doubler.process (work, workChannels, m);
    if (eq.getPosition() == GraphicEq::positionPre)
        eq.process (work, workChannels, m);
    tapeDelay.process (work, workChannels, m);
    reverb.process (work, workChannels, m);
    if (eq.getPosition() == GraphicEq::positionPost)
        eq.process (work, workChannels, m);
    eq.completePendingMove (wantedEqPosition());
}

void Engine::muteAndMeterOutput (int m) noexcept
{
    // The tuner's mute, then the output meter and the amplifier's activity (its glow).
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
}

bool Engine::writeOutput (float* const* channels, int numOut, int offset, int m, bool bypass, bool crossfading) noexcept
{
    // The host's buffer gets the rig (or, while bypass moves, its crossfade with the dry input),
    // limited to +-outputLimit. False when a sample was not finite.
    bool finite = true;
    float mixAfter = bypassMix;
    for (int c = 0; c < numOut; ++c)
    {
        const float* s = workBuffer.getReadPointer (std::min (c, workChannels - 1));
        const float* dry = dryBuffer.getReadPointer (std::min (c, 1));
        float* dst = channels[c] + offset;
        float mix = bypassMix;
        for (int i = 0; i < m; ++i)
        {
            float v = s[i];
            if (crossfading)
            {
                mix = bypass ? std::min (1.0f, mix + bypassStep) : std::max (0.0f, mix - bypassStep);
                v = mix * dry[i] + (1.0f - mix) * v;
            }
            if (std::isfinite (v))
                dst[i] = juce::jlimit (-outputLimit, outputLimit, v);
            else
            {
                dst[i] = 0.0f;
                finite = false;
            }
        }
        mixAfter = mix;
    }
    bypassMix = mixAfter;
    return finite;
}

} // namespace tarn
