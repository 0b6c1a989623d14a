#pragma once

#include "dsp/amp/AmpVoicing.h"
#include "dsp/primitives/OnePole.h"

#include <juce_core/juce_core.h> // forcedinline

#include <cmath>

namespace tarn
{

/** The power amp at the oversampled rate: a soft clip whose level the supply's sag lowers, with
    negative feedback around it (PRESENCE and the low band are taken out of that feedback), then
    the output's DC blocker and level. */
class PowerStage
{
public:
    /** The sag envelope's times at the oversampled rate. */
    void prepare (double oversampledRate) noexcept;

    /** Loads a channel's voicing; the feedback filters run at the oversampled rate. */
    void setVoicing (const PowerStageVoicing& newVoicing, double oversampledRate) noexcept;

    /** PRESENCE and MASTER as 0..1; lowGainCurve is 1 at gain 0 and 0 at full gain. */
    void setControls (double presence, double master, double lowGainCurve) noexcept;

    /** Clears the filters and the feedback. The supply's sag outlasts it. */
    void reset() noexcept;

    float getOutputGain() const noexcept { return outputGain; }

    struct Run;

private:
    PowerStageVoicing voicing{};

    float powerDrive = 0.0f, presenceAmount = 0.0f, sagDepthNow = 0.0f, outputGain = 1.0f;
    float invHeadroom = 1.0f;
    // The stage's last output, the sag envelope before it took that output in, and the feedback
    // for the next sample as nfb feedback = feedbackSlope powerOut + nfb feedbackRest (see Run).
    float sagEnv = 0.0f, powerOut = 0.0f, feedbackSlope = 0.0f, feedbackRest = 0.0f;
    DcBlocker<double> feedbackHigh;
    OnePoleLowPass<double> feedbackLow;
    DcBlocker<double> outputDc;

    float sagAttack = 0.0f, sagRelease = 0.0f;
};

/** The power stage over one stretch: its state in locals, and the constants derived from the
    controls. The stage is one feedback loop per sample, so its speed is the length of the
    dependency chain from one output to the next. Both paths are shortened by splitting off what
    is known before the output arrives. The feedback's part in the next drive,
        nfb feedback = nfb (y - presence high - lowWeight low) = slope y + nfb rest,
    takes the bands' states from before y (rest), so only slope y waits for y; and the sag
    envelope takes in |y| one sample late, folded into the next clip level:
        h = headroom (1 - depth sag) = (headroom - keep sag) - follow |y|.
    Same loop, same values up to float rounding. */
struct PowerStage::Run
{
    explicit Run (const PowerStage& stage) noexcept
        : fbHigh (stage.feedbackHigh), fbLow (stage.feedbackLow), dc (stage.outputDc),
          sag (stage.sagEnv), y (stage.powerOut), slope (stage.feedbackSlope), rest (stage.feedbackRest),
          drive (stage.powerDrive), nfb (stage.voicing.nfb), headroom (stage.voicing.headroom), invRoom (stage.invHeadroom),
          sagAttack (stage.sagAttack), sagRelease (stage.sagRelease), gain (stage.outputGain),
          highFromState (stage.presenceAmount * stage.feedbackHigh.a),
          lowFromState (stage.voicing.fbLowWeight * stage.feedbackLow.a),
          runSlope (nfb * (float) (1.0 - highFromState - stage.voicing.fbLowWeight * (1.0 - stage.feedbackLow.a)))
    {
        // Supply sag lowers the clip level while the stage is working hard. (sag stays at or
        // below 1: |y| never exceeds h, which never exceeds the headroom.)
        const float depth = stage.sagDepthNow * headroom;
        attackKeep = depth * sagAttack;
        releaseKeep = depth * sagRelease;
        attackFollow = depth * (1.0f - sagAttack) * invRoom;
        releaseFollow = depth * (1.0f - sagRelease) * invRoom;
    }

    void store (PowerStage& stage) const noexcept
    {
        stage.feedbackHigh = fbHigh;
        stage.feedbackLow = fbLow;
        stage.outputDc = dc;
        stage.sagEnv = sag;
        stage.powerOut = y;
        stage.feedbackSlope = slope;
        stage.feedbackRest = rest;
    }

    forcedinline float process (float x) noexcept
    {
        const float magnitude = std::abs (y);
        const float h = magnitude * invRoom > sag ? (headroom - attackKeep * sag) - attackFollow * magnitude
                                                  : (headroom - releaseKeep * sag) - releaseFollow * magnitude;
        sag = followFastAttack (sag, magnitude * invRoom, sagAttack, sagRelease);

        // h * w / sqrt (1 + w^2) with w = z / h, written without the division by h.
        const float z = (x * drive - nfb * rest) - slope * y;
        y = z * h / std::sqrt (h * h + z * z);

        // PRESENCE takes the high band out of the feedback, and the low band is (partly) taken
        // out too, so the loop flattens the mids most.
        const double yd = y;
        rest = (float) (highFromState * (fbHigh.xPrev - fbHigh.y) - lowFromState * fbLow.y);
        slope = runSlope;
        fbLow.process (yd);
        fbHigh.process (yd);

        return (float) (dc.process (yd) * gain);
    }

    DcBlocker<double> fbHigh;
    OnePoleLowPass<double> fbLow;
    DcBlocker<double> dc;
    float sag, y, slope, rest;

    const float drive, nfb, headroom, invRoom, sagAttack, sagRelease;
    const double gain, highFromState, lowFromState;
    const float runSlope;
    float attackKeep = 0.0f, releaseKeep = 0.0f, attackFollow = 0.0f, releaseFollow = 0.0f;
};

} // namespace tarn
