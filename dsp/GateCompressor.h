#pragma once

#include "primitives/OnePole.h"
#include "primitives/Ramp.h"

namespace tarn
{

/** Noise gate with 6 dB of hysteresis and a hold time. Its thresholds take effect at once; only
    the applied gain is smoothed. */
class NoiseGate
{
public:
    static constexpr float hysteresisDb = 6.0f;
    static constexpr double envAttackSeconds = 0.0001;
    static constexpr double envReleaseSeconds = 0.02;
    static constexpr double gainAttackSeconds = 0.0003;
    static constexpr double gainReleaseSeconds = 0.035;
    static constexpr double holdSeconds = 0.012;

    void prepare (double sampleRate, int maxBlock = 0);

    /** Block rate: "gateOn". Switching off lets a closed gate fade open, after which it idles. */
    void setOn (bool shouldBeOn) noexcept { on = shouldBeOn; }

    /** Block rate: "gateThresh" in dB. A closed gate opens at the threshold; an open one starts
        its hold below threshold - hysteresisDb. */
    void setThresholdDb (float thresholdDb) noexcept;

    /** Starts open, at full gain, with a full hold and an empty detector; keeps on/off. */
    void reset() noexcept;

    void process (float* data, int n) noexcept;

    bool isOpen() const noexcept { return open; }
    bool isOn() const noexcept { return on; }
    float getGain() const noexcept { return gain; }
    float getOpenThreshold() const noexcept { return openThreshold; }
    float getCloseThreshold() const noexcept { return closeThreshold; }
    int getHoldSamples() const noexcept { return holdSamples; }

private:
    bool on = true;
    bool open = true;
    float openThreshold = 0.00125893f; // -58 dB
    float closeThreshold = 0.00063096f; // -64 dB
    float env = 0.0f;
    float gain = 1.0f;
    float envAttack = 0.0f, envRelease = 0.0f;
    float gainAttack = 0.0f, gainRelease = 0.0f;
    int holdSamples = 576;
    int holdCounter = 576;
};

/** Threshold of the one-knob compressor in dB: -10 at amount 0 down to -40 at amount 1. */
inline float compressorThresholdDb (float amount) noexcept { return -10.0f - 30.0f * amount; }

/** Ratio: 1.5:1 at amount 0 up to 8:1 at amount 1, steepening with the square of the amount. */
inline float compressorRatio (float amount) noexcept { return 1.5f + 6.5f * amount * amount; }

/** Static curve with an 8 dB soft knee: output level in dB for an input level in dB. */
float compressorCurve (float levelDb, float amount) noexcept;

/** Make-up gain in dB: 80 % of what the curve takes from a -14 dBFS level, plus 2 dB per unit
    of amount, so a typical guitar level comes out about as loud as it went in. */
float compressorMakeUpDb (float amount) noexcept;

/** One-knob compressor: AMOUNT sets threshold, ratio and make-up together. The on/off switch
    crossfades with the plain signal over 20 ms; the amount glides over 50 ms. */
class Compressor
{
public:
    static constexpr double envAttackSeconds = 0.0008;
    static constexpr double envReleaseSeconds = 0.06;
    static constexpr double grAttackSeconds = 0.004;
    static constexpr double grReleaseSeconds = 0.14;
    static constexpr double mixRampSeconds = 0.02;
    static constexpr double amountRampSeconds = 0.05;
    static constexpr float kneeWidthDb = 8.0f;
    static constexpr float floorDb = -120.0f;

    void prepare (double sampleRate, int maxBlock = 0);

    /** Block rate: "compOn". */
    void setOn (bool shouldBeOn) noexcept { mixRamp.setTarget (shouldBeOn ? 1.0f : 0.0f); }

    /** Block rate: "comp" as 0..1. */
    void setAmount (float amount) noexcept;

    /** Snaps both ramps to their targets and clears the detector and the gain reduction. */
    void reset() noexcept;

    /** Returns the largest gain reduction of the run in dB, already scaled by the on/off fade:
        positive, and 0 once the compressor is fully off. */
    float process (float* data, int n) noexcept;

    /** The value the last process() returned (0 after a reset). */
    float getGainReductionDb() const noexcept { return gainReductionDb; }
    float getMix() const noexcept { return mixRamp.current; }
    float getAmount() const noexcept { return amountRamp.current; }

private:
    LinearRamp mixRamp, amountRamp;
    float env = 0.0f;
    float grDb = 0.0f;
    float gainReductionDb = 0.0f;
    float envAttack = 0.0f, envRelease = 0.0f;
    float grAttack = 0.0f, grRelease = 0.0f;
};

} // namespace tarn
