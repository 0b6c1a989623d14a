#include "dsp/amp/PreampStage.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace tarn
{

void PreampStage::reset() noexcept
{
    coupling.reset();
    lowShelf.reset();
    peak.reset();
    bright.reset();
    lowPass.reset();
    gridEnv = 0.0f;
}

namespace
{
    // One step of a pipeline: section k works on sample t - k spacing. While it fills and
    // drains, sections whose sample lies outside 0..n-1 sit out.
    template <int spacing, bool filling, typename Sections, size_t... k>
    forcedinline void pipelineStep (int t, int n, Sections& sections, std::index_sequence<k...>) noexcept
    {
        (
            [&]
            {
                const int i = t - (int) k * spacing;
                if (!filling || (i >= 0 && i < n))
                    std::get<k> (sections) (i);
            }(),
            ...);
    }

    /** Runs the sections over samples 0..n-1, each one `spacing` samples ahead of the next,
        which takes its output. Each section sees every sample in order, as in a loop of its own,
        but within one pass of this loop the sections work on different samples, so none waits
        for the one before it to finish the same sample: each section's own dependency chain is
        short, and they run side by side. */
    template <int spacing, typename... Sections>
    forcedinline void runPipeline (int n, Sections&... sections) noexcept
    {
        auto all = std::forward_as_tuple (sections...);
        constexpr auto order = std::make_index_sequence<sizeof...(Sections)>();
        constexpr int fill = ((int) sizeof...(Sections) - 1) * spacing;

        int t = 0;
        for (; t < std::min (fill, n); ++t)
            pipelineStep<spacing, true> (t, n, all, order);
        for (; t < n; ++t)
            pipelineStep<spacing, false> (t, n, all, order);
        for (; t < n + fill; ++t)
            pipelineStep<spacing, true> (t, n, all, order);
    }
} // namespace

struct PreampStage::LowPassRun
{
    LowPassRun (PreampStage& s, const Span& sp) noexcept
        : stage (s), span (sp), y (s.lowPass.y), keep (s.lowPass.a), take (1.0 - s.lowPass.a), level (s.outLevel)
    {
    }

    // y <- r + (y - r) a, written as a y + (1 - a) r so that its loop carries one multiply and
    // one add. The stage inverts, and subtracting the resting output keeps silence silent.
    forcedinline float operator() (int i) noexcept
    {
        y = keep * y + take * (double) (span.restAt[i] - span.shaped[i]);
        return (float) (y * level);
    }

    void store() const noexcept { stage.lowPass.y = y; }

    PreampStage& stage;
    const Span& span;
    double y;
    const double keep, take, level;
};

template <size_t... variants>
constexpr auto PreampStage::inputSideTable (std::index_sequence<variants...>) noexcept
{
    return std::array<InputSide, sizeof...(variants)>{&PreampStage::inputSide<(int) variants>...};
}

PreampStage::InputSide PreampStage::inputSideFor (int inputFilterBits) const noexcept
{
    // The loops are compiled for the voicing filters in use, which are fixed per channel (bits 0
    // to 2); the first stage's input filter takes bit 3, or bit 4 with the tight filter on.
    static constexpr auto variants = inputSideTable (std::make_index_sequence<24>());
    return variants[(size_t) ((lowShelfOn ? 1 : 0) | (peakOn ? 2 : 0) | (brightOn ? 4 : 0) | inputFilterBits)];
}

void PreampStage::takeIn (float* x, int n, int untilTick, float attack, float release, InputFilter& input, Span& out) noexcept
{
    (this->*inputSideFor (input.tightOn ? 16 : 8)) (x, n, untilTick, attack, release, &input, nullptr, out);
}

void PreampStage::passOn (PreampStage& next, const Span& mine, Span& theirs, float* x, int n, int untilTick, float attack, float release) noexcept
{
    LowPassRun lowPassed (*this, mine);
    (next.*next.inputSideFor (0)) (x, n, untilTick, attack, release, nullptr, &lowPassed, theirs);
    lowPassed.store();
}

void PreampStage::clip (Span& span, int n) noexcept
{
    jassert (n <= maxSpan);

    // Four samples at a time: the clipper's steps for four inputs at once give the same values.
    auto c = clipper;
    int i = 0;
    for (; i + 4 <= n; i += 4)
        c.stepFour (span.clipInput + i, span.shaped + i);
    for (; i < n; ++i)
        span.shaped[i] = c.step (span.clipInput[i]);
    clipper = c;
}

void PreampStage::finish (const Span& mine, float* x, int n) noexcept
{
    LowPassRun lowPassed (*this, mine);
    for (int i = 0; i < n; ++i)
        x[i] = lowPassed (i);
    lowPassed.store();
}

template <int variant>
void PreampStage::inputSide (float* x, int n, int untilTick, float attack, float release, InputFilter* input, LowPassRun* previous, Span& out) noexcept
{
    constexpr bool withLowShelf = (variant & 1) != 0, withPeak = (variant & 2) != 0, withBright = (variant & 4) != 0;
    constexpr bool first = variant >= 8, withTight = variant >= 16;

    jassert (n <= maxSpan);
    jassert (first == (input != nullptr) && first == (previous == nullptr));

    // Local copies: writes to x could otherwise alias the state and force it through memory.
    auto hp = coupling;
    auto ls = lowShelf;
    auto pk = peak;
    auto br = bright;
    float env = gridEnv;
    const float g = drive;
    float bias = biasPoint, rest = restOutput;
    Biquad inputTight;
    float gain = 1.0f;
    if constexpr (first)
    {
        inputTight = input->tight;
        gain = input->gain;
    }
    int tick = untilTick;

    // The sections, each working on x in place (their outputs are rounded to float in between,
    // as they always were). The first stage starts from its input filter, the others from the
    // stage before's low-pass.
    auto inputFilter = [&] (int i) noexcept
    {
        float in = x[i];
        if constexpr (withTight)
            in = inputTight.processFloat (in);
        x[i] = in * gain;
    };

    auto lowPassed = [&] (int i) noexcept
    { x[i] = (*previous) (i); };

    auto coupled = [&] (int i) noexcept
    { x[i] = (float) hp.process ((double) x[i]); };

    auto shelved = [&] (int i) noexcept
    { x[i] = ls.processFloat (x[i]); };

    auto grid = [&] (int i) noexcept
    {
        // At each control tick inside the stretch the bias point follows the envelope.
        if (i == tick)
        {
            gridEnv = env;
            followBias();
            bias = biasPoint;
            rest = restOutput;
            tick += controlInterval;
        }

        float y = x[i];
        if constexpr (withPeak)
            y = pk.processFloat (y);
        if constexpr (withBright)
            y = br.processFloat (y);

        const float u = y * g;

        // Positive grid swings charge the coupling cap and drag the bias point down.
        env = followFastAttack (env, std::max (u, 0.0f), attack, release);

        out.clipInput[i] = u + bias;
        out.restAt[i] = rest;
    };

    constexpr int spacing = 4;
    if constexpr (first && withLowShelf)
        runPipeline<spacing> (n, inputFilter, coupled, shelved, grid);
    else if constexpr (first)
        runPipeline<spacing> (n, inputFilter, coupled, grid);
    else if constexpr (withLowShelf)
        runPipeline<spacing> (n, lowPassed, coupled, shelved, grid);
    else
        runPipeline<spacing> (n, lowPassed, coupled, grid);

    coupling = hp;
    lowShelf = ls;
    peak = pk;
    bright = br;
    gridEnv = env;

    if constexpr (withTight)
        input->tight = inputTight;
}

} // namespace tarn
