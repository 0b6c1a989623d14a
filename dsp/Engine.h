#pragma once

#include "dsp/CabinetSection.h"
#include "dsp/CabinetStage.h"
#include "dsp/Compressor.h"
#include "dsp/GraphicEq.h"
#include "dsp/NoiseGate.h"
#include "dsp/OverdrivePedal.h"
#include "dsp/ParameterGate.h"
#include "dsp/ReverbSection.h"
#include "dsp/StereoDoubler.h"
#include "dsp/TapeDelay.h"
#include "dsp/TunerFeeder.h"
#include "dsp/VowelFilter.h"
#include "dsp/amp/AmpModel.h"
#include "dsp/primitives/OnePole.h"
#include "dsp/primitives/Ramp.h"
#include "params/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tarn
{

/** Values the audio thread publishes for the editor. Relaxed ordering: each is independent. */
struct EngineReadouts
{
    std::atomic<float> inputLevel{0.0f};
    std::atomic<float> outputLevel{0.0f};
    std::atomic<float> activityLevel{0.0f};
    std::atomic<int> pickCounter{0};
    std::atomic<bool> gateOpen{false};
    std::atomic<float> compGainReductionDb{0.0f};
    std::atomic<float> vowelLevel{0.0f};
    /** Written by the editor's TUNER switch; not a parameter and not saved. */
    std::atomic<bool> tunerOn{false};
};

/** The fixed signal chain: reads parameters once per block, cuts host blocks into sub-blocks,
    carries the guitar in mono up to the amplifier and in stereo from the cabinets on, and
    guards the host against denormals and non-finite samples. Owned by the processor. */
class Engine
{
public:
    using ParamHandles = ParameterGate::Handles;

    /** The rates the engine's filters are made for; hosts' rates are clamped to them. */
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

    explicit Engine (const ParamHandles& handles);

    /** numOutputChannels: the host's total output channels. Until a prepare has completed,
        process outputs silence. */
    void prepare (double sampleRate, int samplesPerBlock, int numOutputChannels);

    /** channels: the host buffer (numChannels of them, n samples); numIn/numOut: the buses'
        channel counts. hostBpm: the host tempo, or <= 1 when the host reports none. */
    void process (float* const* channels, int numChannels, int numIn, int numOut, int n, double hostBpm) noexcept;

    /** Clears every module's state and snaps its ramps to the current parameter targets. */
    void resetEngine() noexcept;

    /** Picks up cabinet choices and builds new impulses; message thread (and prepare). */
    void syncCabinets();

    /** Blocks (message thread) until each cabinet plays the impulse last handed to it, so an
        offline render sounds through the cabinet from its first sample. False on timeout. */
    bool waitForCabinets();

    /** Cabinet slot 0 (A) or 1 (B): impulse files, display copies (message thread). */
    CabinetStage& getCabinet (int slot) noexcept { return cabinets[(size_t) juce::jlimit (0, 1, slot)]; }
    const CabinetStage& getCabinet (int slot) const noexcept { return cabinets[(size_t) juce::jlimit (0, 1, slot)]; }

    /** Message thread: one pitch analysis over the tuner's queued input. */
    TunerReading analyseTuner() { return tunerFeeder.analyse(); }

    EngineReadouts readouts;

    double getSampleRate() const noexcept { return sampleRate; }
    int getSubBlockSize() const noexcept { return subBlockSize; }
    int getWorkChannels() const noexcept { return workChannels; }
    double getHostBpm() const noexcept { return hostBpm; }
    int getCurrentAmp() const noexcept { return currentAmp; }
    bool isAmpFading() const noexcept { return ampFading; }
    float getBypassMix() const noexcept { return bypassMix; }
    /** Where the EQ runs: 0 PRE, 1 POST; safe to read from the editor. */
    int getEqPosition() const noexcept { return eq.getPosition(); }

private:
    float value (int index) const noexcept { return params[index]; }
    bool isOn (int index) const noexcept { return value (index) >= 0.5f; }
    int channelParam() const noexcept;
    void setAmpControls() noexcept;

    // One sub-block, step by step in chain order.
    void processSubBlock (float* const* channels, int numIn, int numOut, int offset, int m) noexcept;
    void followChannelSwitch() noexcept;
    float* sumInputToMono (float* const* channels, int numIn, int offset, int m) noexcept;
    void meterInput (const float* mono, int m) noexcept;
    void runInputModules (float* mono, int m) noexcept;
    void runPickDetector (const float* x, int m) noexcept;
    void keepDry (float* const* channels, int numIn, int numOut, int offset, int m) noexcept;
    const float* runAmplifier (const float* mono, int m) noexcept;
    void runOutputModules (const float* amp, int m) noexcept;
    void muteAndMeterOutput (int m) noexcept;
    bool writeOutput (float* const* channels, int numOut, int offset, int m, bool bypass, bool crossfading) noexcept;

    // Input-side modules: their settings from the parameters.
    void setGateParameters() noexcept;
    void setCompressorParameters() noexcept;
    void setOverdriveParameters() noexcept;
    void setVowelParameters() noexcept;

    // Output-side effects: their settings from the parameters.
    void setDoublerParameters() noexcept;
    void setReverbParameters() noexcept;
    void setDelayParameters() noexcept;
    void readEqGains (float* gainsDb) const noexcept;
    int wantedEqPosition() const noexcept;
    CabinetMixSettings cabinetMixSettings() const noexcept;

    // Timings of the frame itself.
    static constexpr double ampCrossfadeSeconds = 0.04; // after a channel change
    static constexpr double bypassFadeSeconds = 0.015;
    static constexpr double tunerMuteSeconds = 0.01;
    static constexpr double meterReleaseSeconds = 0.18;    // input and output meters, activity
    static constexpr double activityLowPassHz = 150.0;     // the amplifier's glow follows the lows
    static constexpr double pickFastReleaseSeconds = 0.03; // pick detector: fast follower
    static constexpr double pickSlowSeconds = 0.3;         // its slow reference
    static constexpr double pickHoldoffSeconds = 0.08;     // at most one pick per 80 ms
    static constexpr float outputLimit = 8.0f;             // +18 dBFS: no host gets more

    ParameterGate params;

    double sampleRate = 48000.0;
    int subBlockSize = 512;
    int workChannels = 2;
    double hostBpm = 120.0;

    // Modules in chain order.
    TunerFeeder tunerFeeder;
    NoiseGate gate;
    Compressor compressor;
    OverdrivePedal overdrive;
    VowelFilter vowel;
    std::array<AmpModel, 2> amps;
    std::array<CabinetStage, 2> cabinets;
    CabinetSection cabinetMix;

    StereoDoubler doubler;
    GraphicEq eq;
    TapeDelay tapeDelay;
    ReverbSection reverb;

    juce::AudioBuffer<float> monoBuffer, ampOut, ampOutNext, workBuffer, cabBBuffer, dryBuffer;

    int currentAmp = 0;
    bool ampFading = false;
    int fadePosition = 0;
    int fadeLength = 1920;

    float bypassMix = 0.0f;
    float bypassStep = 1.0f / 720.0f;
    bool needsReset = true;
    bool ready = false;

    LinearRamp muteRamp;

    float inputPeak = 0.0f, outputPeak = 0.0f, meterRelease = 0.0f;
    float activityLow1 = 0.0f, activityLow2 = 0.0f, activityLowCoef = 0.0f, activityPeak = 0.0f;

    float pickFast = 0.0f, pickSlow = 0.0f, pickFastRelease = 0.0f, pickSlowCoef = 0.0f;
    int pickHoldoff = 0, pickHoldoffLength = 0;
};

} // namespace tarn
