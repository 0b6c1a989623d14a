#include "dsp/amp/PreampStage.h"

#include <algorithm>
#include <array>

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

void PreampStage::followBias() noexcept
{
    biasPoint = restingBias - std::min (4.0f, gridEnv) * biasShift;
    restOutput = triodeShape (biasPoint, invKneePos, invKneeNeg);
}

template <size_t... variants>
constexpr auto PreampStage::runTable (std::index_sequence<variants...>) noexcept
{
    return std::array<void (PreampStage::*) (float*, int, int, float, float, InputFilter*) noexcept, sizeof...(variants)>{
        &PreampStage::run<(int) variants>...};
}

void PreampStage::process (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept
{
    // The choice of voicing filters is fixed per channel: pick the loop once per stretch. The
    // first stage also takes in the tight filter and the GAIN, in its own first loop.
    const int variant = (lowShelfOn ? 1 : 0) | (peakOn ? 2 : 0) | (brightOn ? 4 : 0) | (input == nullptr ? 0 : (input->tightOn ? 16 : 8));

    static constexpr auto variants = runTable (std::make_index_sequence<24>());
    (this->*variants[(size_t) variant]) (x, n, untilTick, attack, release, input);
}

template <int variant>
void PreampStage::run (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept
{
    constexpr bool withLowShelf = (variant & 1) != 0, withPeak = (variant & 2) != 0, withBright = (variant & 4) != 0;
    constexpr bool withGain = variant >= 8, withTight = variant >= 16;

    jassert (n <= maxSpan);

    // Two passes, so that each loop's dependency chains are short and the clipper's arithmetic,
    // which waits for no earlier sample's result, overlaps freely across samples. At each
    // control tick inside the stretch the bias point follows the envelope; the first pass notes
    // each sample's resting output for the second.
    float clipInput[maxSpan];
    float restAt[maxSpan];

    {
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
        if constexpr (withGain)
        {
            inputTight = input->tight;
            gain = input->gain;
        }

        for (int i = 0, tick = untilTick; i < n; ++i)
        {
            if (i == tick)
            {
                gridEnv = env;
                followBias();
                bias = biasPoint;
                rest = restOutput;
                tick += controlInterval;
            }

            float in = x[i];
            if constexpr (withTight)
                in = inputTight.processFloat (in);
            if constexpr (withGain)
                in *= gain;

            float y = (float) hp.process ((double) in);

            if constexpr (withLowShelf)
                y = ls.processFloat (y);
            if constexpr (withPeak)
                y = pk.processFloat (y);
            if constexpr (withBright)
                y = br.processFloat (y);

            const float u = y * g;

            // Positive grid swings charge the coupling cap and drag the bias point down.
            env = followFastAttack (env, std::max (u, 0.0f), attack, release);

            clipInput[i] = u + bias;
            restAt[i] = rest;
        }

        coupling = hp;
        lowShelf = ls;
        peak = pk;
        bright = br;
        gridEnv = env;

        if constexpr (withTight)
            input->tight = inputTight;
    }

    // The stage's clipper, anti-aliased (see TriodeClipper), four samples at a time, and the
    // one-pole low-pass y <- r + (y - r) a, written as a y + (1 - a) r so that its loop carries
    // one multiply and one add.
    auto clip = clipper;
    double lp = lowPass.y;
    const double keep = lowPass.a, take = 1.0 - lowPass.a, level = outLevel;

    auto lowPassed = [&] (int i, float shaped) noexcept
    {
        // The stage inverts, and subtracting the resting output keeps silence silent.
        lp = keep * lp + take * (double) (restAt[i] - shaped);
        x[i] = (float) (lp * level);
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        float shaped[4];
        clip.stepFour (clipInput + i, shaped);
        for (int j = 0; j < 4; ++j)
            lowPassed (i + j, shaped[j]);
    }

    for (; i < n; ++i)
        lowPassed (i, clip.step (clipInput[i]));

    clipper = clip;
    lowPass.y = lp;
}

} // namespace tarn
