#pragma once

#include "dsp/amp/TriodeClipper.h"
#include "dsp/primitives/Biquad.h"
#include "dsp/primitives/OnePole.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tarn
{

/** One triode stage of the preamp at the oversampled rate: coupling cap, voicing filters, the
    grid-current envelope that drags the bias point, the anti-aliased clipper and the stage's
    low-pass. The amplifier loads its fields from the voicing and the controls.

    A stretch runs through the stages in loops of three kinds: a stage's input side (its filters
    and the envelope, which leave the clipper's input in a Span), its clipper over that Span,
    and its low-pass, which runs in one loop with the next stage's input side. Each kind of loop
    is then either a few short dependency chains side by side or, for the clipper, work that
    waits for no earlier sample's result. */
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
    void followBias() noexcept
    {
        biasPoint = restingBias - std::min (4.0f, gridEnv) * biasShift;
        restOutput = triodeShape (biasPoint, invKneePos, invKneeNeg);
    }

    /** What the first stage takes in before its own filters: the tight high-pass and
        the GAIN. */
    struct InputFilter
    {
        Biquad tight;
        float gain;
        bool tightOn;
    };

    /** A stretch between a stage's input side and its low-pass: what the clipper takes in, the
        resting output to take off what it gives out, and what it gives out. */
    struct Span
    {
        float clipInput[maxSpan];
        float restAt[maxSpan];
        float shaped[maxSpan];
    };

    // Over a stretch of n <= maxSpan samples. A control tick falls after untilTick samples and
    // then every controlInterval samples; there the bias point follows the envelope.

    /** The first stage's input side: x through the input filter and the stage's own, into out. */
    void takeIn (float* x, int n, int untilTick, float attack, float release, InputFilter& input, Span& out) noexcept;

    /** The clipper, anti-aliased (see TriodeClipper), over a span. */
    void clip (Span& span, int n) noexcept;

    /** This stage's low-pass over `mine`, straight into the next stage's input side, which
        fills `theirs`. x holds the samples in between. */
    void passOn (PreampStage& next, const Span& mine, Span& theirs, float* x, int n, int untilTick, float attack, float release) noexcept;

    /** The last stage's low-pass over `mine`, into x. */
    void finish (const Span& mine, float* x, int n) noexcept;

private:
    /** The stage's low-pass over a span, its state in locals. */
    struct LowPassRun;

    template <int variant>
    void inputSide (float* x, int n, int untilTick, float attack, float release, InputFilter* input, LowPassRun* previous, Span& out) noexcept;

    using InputSide = void (PreampStage::*) (float*, int, int, float, float, InputFilter*, LowPassRun*, Span&) noexcept;
    InputSide inputSideFor (int inputFilterBits) const noexcept;

    template <size_t... variants>
    static constexpr auto inputSideTable (std::index_sequence<variants...>) noexcept;
};

} // namespace tarn
