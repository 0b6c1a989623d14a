#pragma once

#include <array>
#include <vector>

namespace tarn
{

/** Mono oversampling by a cascade of 2x stages, each a pair of polyphase allpass chains as
    juce::dsp::FilterDesign::designIIRLowpassHalfBandPolyphaseAllpassMethod designs them. Each
    stage runs the arithmetic of juce::dsp::Oversampling's filterHalfBandPolyphaseIIR stage in
    the same order, so the two give the same samples and the same latency; here the allpass
    states stay in registers through a block, where JUCE's loop takes them through memory at
    every sample and section. */
class HalfBandOversampler
{
public:
    static constexpr int maxStages = 4;

    /** One 2x stage: transition widths (fractions of its higher rate) and stopband levels of
        its upward and downward filters. */
    struct StageDesign
    {
        float transitionUp, stopbandDbUp, transitionDown, stopbandDbDown;
    };

    /** Designs numStages (1..maxStages) stages, the first at the host rate, for blocks of up
        to maxBlock host samples; the only call that allocates. */
    void prepare (const StageDesign* designs, int numStages, int maxBlock);

    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }

    /** Upsamples n <= maxBlock host samples. The n * getFactor() samples it returns are the
        caller's to process in place before processDown. */
    float* processUp (const float* in, int n) noexcept;

    /** Brings the samples returned by the last processUp (n host samples' worth) back down
        into out. */
    void processDown (float* out, int n) noexcept;

    // All stages in one loop, for the stage shapes compiled in: input, output, host samples,
    // and each stage's coefficients and states (and, coming down, the delayed paths' delays).
    using UpCascadeFunction = void (*) (const float*, float*, int, const float* const*, float* const*) noexcept;
    using DownCascadeFunction = void (*) (const float*, float*, int, const float* const*, float* const*, float*) noexcept;

private:
    // One direction of a stage: the allpass coefficients of the direct path's sections, then
    // the delayed path's (less its leading one-sample delay), and a state per section.
    struct Filter
    {
        std::vector<float> coefficients, states;
    };

    struct Stage
    {
        Filter up, down;
        float downDelay = 0.0f;
        std::vector<float> buffer; // the stage's output going up, its input coming down
    };

    std::array<Stage, maxStages> stages;
    int numStages = 0;
    UpCascadeFunction upCascade = nullptr;
    DownCascadeFunction downCascade = nullptr;
};

} // namespace tarn
