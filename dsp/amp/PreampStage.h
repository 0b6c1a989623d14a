#pragma once

#include "dsp/amp/TriodeClipper.h"
#include "dsp/primitives/Biquad.h"
#include "dsp/primitives/OnePole.h"

#include <cstddef>
#include <utility>

namespace tarn
{

/** One triode stage of the preamp at the oversampled rate: coupling cap, voicing filters, the
    grid-current envelope that drags the bias point, the anti-aliased clipper and the stage's
    low-pass. The amplifier loads its fields from the voicing and the controls. */
struct PreampStage
{
    static constexpr int controlInterval = 32; // oversampled samples per coefficient update
    static constexpr int maxSpan = 512;        // longest stretch the chain runs in one go

    DcBlocker<double> coupling;
    Biquad lowShelf, peak, bright;
    bool lowShelfOn = false, peakOn = false, brightOn = false;
    OnePoleLowPass<double> lowPass;
    float gridEnv = 0.0f;
    float restingBias = 0.0f, biasShift = 0.0f;
    float biasPoint = 0.0f, restOutput = 0.0f;
    float drive = 1.0f;
    float invKneePos = 1.0f, invKneeNeg = 1.0f;
    float outLevel = 1.0f;

    TriodeClipper clipper;

    void reset() noexcept;

    /** The control-rate bias update: the grid-current envelope drags the bias point down. */
    void followBias() noexcept;

    /** What the first stage takes in before its own filters: the tight high-pass and
        the GAIN. */
    struct InputFilter
    {
        Biquad tight;
        float gain;
        bool tightOn;
    };

    /** Runs a stretch of n <= maxSpan samples through the stage; a control tick falls
        after untilTick samples and then every controlInterval samples, where the bias
        point follows the envelope. The first stage is given its input filter. */
    void process (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept;

private:
    template <int variant>
    void run (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept;

    template <size_t... variants>
    static constexpr auto runTable (std::index_sequence<variants...>) noexcept;
};

} // namespace tarn
