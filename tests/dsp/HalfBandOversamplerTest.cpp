// The amplifier's oversampler stands in for juce::dsp::Oversampling's polyphase IIR stages, so
// it must give the very same samples, going up and coming down, for any blocks.
#include "dsp/amp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Design = tarn::HalfBandOversampler::StageDesign;

// The amplifier's cascade (every upward stage at -90 dB), one stage to all four, and a shape it
// does not use, which takes the general path.
std::vector<Design> ampCascade (int stages)
{
    std::vector<Design> designs;
    for (int n = 0; n < stages; ++n)
        designs.push_back ({n == 0 ? 0.05f : 0.1f, -90.0f, n == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * (float) n});
    return designs;
}

struct Case
{
    const char* name;
    std::vector<Design> designs;
};

const Case cases[] = {{"amp, 1 stage", ampCascade (1)},
                      {"amp, 2 stages", ampCascade (2)},
                      {"amp, 3 stages", ampCascade (3)},
                      {"amp, 4 stages", ampCascade (4)},
                      {"another shape, 2 stages", {{0.08f, -70.0f, 0.08f, -70.0f}, {0.15f, -60.0f, 0.15f, -60.0f}}}};
} // namespace

TEST (HalfBandOversampler, GivesJuceOversamplingsSamplesUpAndDown)
{
    const std::vector<int> blocks{64, 1, 7, 300, 33, 512, 5};
    constexpr int maxBlock = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tarn::HalfBandOversampler ours;
        ours.prepare (c.designs.data(), (int) c.designs.size(), maxBlock);

        juce::dsp::Oversampling<float> theirs (1);
        for (const auto& d : c.designs)
            theirs.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, d.transitionUp, d.stopbandDbUp,
                                         d.transitionDown, d.stopbandDbDown);
        theirs.initProcessing ((size_t) maxBlock);
        ASSERT_EQ ((size_t) ours.getFactor(), theirs.getOversamplingFactor());

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> in ((size_t) maxBlock), outOurs ((size_t) maxBlock), outTheirs ((size_t) maxBlock);

        for (int round = 0; round < 3; ++round)
        {
            for (const int n : blocks)
            {
                for (int i = 0; i < n; ++i)
                    in[(size_t) i] = noise (rng);

                float* upOurs = ours.processUp (in.data(), n);
                const float* channels[] = {in.data()};
                auto upTheirs = theirs.processSamplesUp (juce::dsp::AudioBlock<const float> (channels, 1, (size_t) n));
                ASSERT_EQ (upTheirs.getNumSamples(), (size_t) (n * ours.getFactor()));

                // Something nonlinear in between, as the amplifier does, on both copies alike.
                for (int i = 0; i < n * ours.getFactor(); ++i)
                {
                    ASSERT_EQ (upOurs[i], upTheirs.getSample (0, i)) << "up, block of " << n << ", sample " << i;
                    upOurs[i] = std::tanh (3.0f * upOurs[i]);
                    upTheirs.setSample (0, i, std::tanh (3.0f * upTheirs.getSample (0, i)));
                }

                ours.processDown (outOurs.data(), n);
                float* outChannels[] = {outTheirs.data()};
                juce::dsp::AudioBlock<float> down (outChannels, 1, (size_t) n);
                theirs.processSamplesDown (down);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (outOurs[(size_t) i], outTheirs[(size_t) i]) << "down, block of " << n << ", sample " << i;
            }

            // A reset clears both alike.
            ours.reset();
            theirs.reset();
        }
    }
}
