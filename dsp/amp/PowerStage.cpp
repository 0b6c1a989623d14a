/*
 * Turns the oversampled rate, a channel's voicing and the front-panel controls into the constants
 * that PowerStage::Run reads each sample, and clears the loop's state on reset. setControls scales
 * from the currently loaded voicing, so after setVoicing it has to be called again for the new
 * scales to take effect.
 */
#include "dsp/amp/PowerStage.h"

namespace tarn
{

namespace
{
    constexpr double outputDcHz = 28.0;
    constexpr double sagAttackSeconds = 0.012, sagReleaseSeconds = 0.160;
} // namespace

void PowerStage::prepare (double oversampledRate) noexcept
{
    sagAttack = (float) timeConstantCoef (sagAttackSeconds, oversampledRate);
    sagRelease = (float) timeConstantCoef (sagReleaseSeconds, oversampledRate);
}

void PowerStage::setVoicing (const PowerStageVoicing& newVoicing, double oversampledRate) noexcept
{
    voicing = newVoicing;
    invHeadroom = 1.0f / voicing.headroom;
    feedbackHigh.a = onePoleCoef (voicing.presenceHz, oversampledRate, 0.5);
    feedbackLow.a = onePoleCoef (voicing.fbLowHz, oversampledRate, 1.0);
    outputDc.a = onePoleCoef (outputDcHz, oversampledRate, 0.5);
}

void PowerStage::setControls (double presence, double master, double lowGainCurve) noexcept
{
    const double p = presence, v = master, c = lowGainCurve;
    // Rises faster than linearly: presence 1 gives (1 + 0.9) * 1 = 1.9 times presenceScale, while
    // presence 0.5 gives about 0.56 times.
    presenceAmount = (float) ((1.0 + 0.9 * p * p * p) * p * voicing.presenceScale);
    // MASTER enters squared, then boosted by its cube: with c = 0, master 1 gives 4.4 driveScale,
    // master 0.5 about 0.58 driveScale.
    powerDrive = (float) (2.0 * voicing.driveScale * v * v * (1.0 + voicing.driveLowGainBoost * c) * (1.0 + 1.2 * v * v * v));
    sagDepthNow = (float) (voicing.sagDepth + voicing.sagDepthLowGainBoost * c);
    outputGain = gainFromDb (voicing.levelDb + voicing.levelDbLowGainOffset * c);
}

void PowerStage::reset() noexcept
{
    feedbackHigh.reset();
    feedbackLow.reset();
    outputDc.reset();
    powerOut = 0.0f;
    feedbackSlope = 0.0f;
    feedbackRest = 0.0f;

    // The supply's sag outlasts a reset, but not a non-finite value: that would hold the clip
    // level broken for good.
    if (!std::isfinite (sagEnv))
        sagEnv = 0.0f;
}

} // namespace tarn
