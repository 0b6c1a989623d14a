#pragma once

#include "core/ParameterTable.h"
#include "dsp/primitives/OnePole.h"
#include "dsp/primitives/Ramp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tarn
{

/** Values the audio thread publishes for the editor. Relaxed ordering: each is independent. */
struct EngineReadouts
{
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<float> activityLevel { 0.0f };
    std::atomic<int> pickCounter { 0 };
    std::atomic<bool> gateOpen { false };
    std::atomic<float> compGainReductionDb { 0.0f };
    std::atomic<float> vowelLevel { 0.0f };
    /** Written by the editor's TUNER switch; not a parameter and not saved. */
    std::atomic<bool> tunerOn { false };
};

/** Stand-in for a module that is not built yet: passes the guitar signal through. */
struct PassThroughAmp
{
    int channel = 1;
    void prepare (double, int, int c) noexcept { channel = c; }
    void setChannel (int c) noexcept { channel = juce::jlimit (0, 2, c); }
    int getChannel() const noexcept { return channel; }
    void setControls (float, float, float, float, float, float) noexcept {}
    void reset() noexcept {}
    void process (const float* in, float* out, int n) noexcept { std::copy (in, in + n, out); }
};

/** The fixed signal chain: reads parameters once per block, cuts host blocks into sub-blocks,
    carries the guitar in mono up to the amplifier and in stereo from the cabinets on, and
    guards the host against denormals and non-finite samples. Owned by the processor. */
class Engine
{
public:
    using ParamHandles = std::array<const std::atomic<float>*, numParameters>;

    explicit Engine (const ParamHandles& handles);

    /** numOutputChannels: the host's total output channels. */
    void prepare (double sampleRate, int samplesPerBlock, int numOutputChannels);

    /** channels: the host buffer (numChannels of them, n samples); numIn/numOut: the buses'
        channel counts. hostBpm: the host tempo, or <= 1 when the host reports none. */
    void process (float* const* channels, int numChannels, int numIn, int numOut, int n, double hostBpm) noexcept;

    /** Clears every module's state and snaps its ramps to the current parameter targets. */
    void resetEngine() noexcept;

    /** Picks up cabinet choices and builds new impulses; message thread (and prepare). */
    void syncCabinets();

    EngineReadouts readouts;

    double getSampleRate() const noexcept { return sampleRate; }
    int getSubBlockSize() const noexcept { return subBlockSize; }
    int getWorkChannels() const noexcept { return workChannels; }
    double getHostBpm() const noexcept { return hostBpm; }
    int getCurrentAmp() const noexcept { return currentAmp; }
    bool isAmpFading() const noexcept { return ampFading; }
    float getBypassMix() const noexcept { return bypassMix; }

private:
    float value (int index) const noexcept { return params[(size_t) index]->load (std::memory_order_relaxed); }
    bool isOn (int index) const noexcept { return value (index) >= 0.5f; }
    int channelParam() const noexcept;
    void setAmpControls() noexcept;

    void processSubBlock (float* const* channels, int numIn, int numOut, int offset, int m) noexcept;
    void runPickDetector (const float* x, int m) noexcept;

    ParamHandles params;

    double sampleRate = 48000.0;
    int subBlockSize = 512;
    int workChannels = 2;
    double hostBpm = 120.0;

    // Modules in chain order.
    std::array<PassThroughAmp, 2> amps;

    juce::AudioBuffer<float> monoBuffer, ampOut, ampOutNext, workBuffer, cabBBuffer, dryBuffer;

    int currentAmp = 0;
    bool ampFading = false;
    int fadePosition = 0;
    int fadeLength = 1920;

    float bypassMix = 0.0f;
    float bypassStep = 1.0f / 720.0f;
    bool needsReset = true;

    LinearRamp muteRamp;

    float inputPeak = 0.0f, outputPeak = 0.0f, meterRelease = 0.0f;
    float activityLow1 = 0.0f, activityLow2 = 0.0f, activityLowCoef = 0.0f, activityPeak = 0.0f;

    float pickFast = 0.0f, pickSlow = 0.0f, pickFastRelease = 0.0f, pickSlowCoef = 0.0f;
    int pickHoldoff = 0, pickHoldoffLength = 0;
};

} // namespace tarn
