// Hosts pass parameter values through unchecked: NaN, infinities, values far outside the range.
// Whatever arrives, the rig must sound exactly as if the gated value had arrived instead: a
// non-finite value keeps the last good one, a finite one is clamped to its range.
#include "core/PluginProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** A rig with every module on, so every parameter reaches something that sounds. */
void switchEverythingOn (TarnAudioProcessor& p)
{
    auto& tree = p.getParameterTree();
    for (const char* id : {"gateOn", "compOn", "odOn", "vowelOn", "doublerOn", "roomOn", "delayOn", "eqOn", "cabBOn"})
        tree.getParameter (id)->setValueNotifyingHost (1.0f);
    tree.getParameter ("channel")->setValueNotifyingHost (1.0f);
    tree.getParameter ("eq1k")->setValueNotifyingHost (0.7f);
    tree.getParameter ("revSpring")->setValueNotifyingHost (0.5f);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    p.waitForCabinets();
}

bool isCabinetModelParameter (std::string_view id)
{
    for (const char* prefix : {"cabMode", "speaker", "cabinet", "mic"})
        if (id.rfind (prefix, 0) == 0 && id.find ("Level") == std::string_view::npos && id.find ("Pan") == std::string_view::npos)
            return true;
    return false;
}
} // namespace

TEST (HostileParameters, EveryParameterAtEveryHostileValueSoundsAsItsGatedValue)
{
    tarn::test::TempFolder presets;
    TarnAudioProcessor hostile (presets.folder), gated (presets.folder);
    switchEverythingOn (hostile);
    switchEverythingOn (gated);

    juce::AudioBuffer<float> a (2, block), b (2, block);
    juce::MidiBuffer midi;
    int sample = 0;
    const auto runBoth = [&] (const char* what)
    {
        for (int k = 0; k < 2; ++k, sample += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const double t = (sample + i) / rate;
                const auto x = (float) (0.4 * std::exp (-std::fmod (t, 0.2) * 15.0) * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t));
                for (int c = 0; c < 2; ++c)
                {
                    a.setSample (c, i, x);
                    b.setSample (c, i, x);
                }
            }
            hostile.processBlock (a, midi);
            gated.processBlock (b, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float y = a.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 8.0f) << what;
                    ASSERT_EQ (y, b.getSample (c, i)) << what << ", sample " << i;
                }
        }
    };

    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const auto& spec : tarn::parameterTable)
    {
        const juce::String id (spec.id.data(), spec.id.size());
        auto& rawHostile = *hostile.getParameterTree().getRawParameterValue (id);
        auto& rawGated = *gated.getParameterTree().getRawParameterValue (id);
        const float good = rawGated.load();
        const bool cabinetModel = isCabinetModelParameter (spec.id);
        const auto settle = [&]
        {
            if (!cabinetModel)
                return;
            for (auto* p : {&hostile, &gated})
            {
                p->syncCabinets();
                p->waitForCabinets();
            }
        };

        const struct
        {
            const char* what;
            float sent, gated;
        } cases[] = {
            {"NaN", std::numeric_limits<float>::quiet_NaN(), good},
            {"+inf", inf, good},
            {"-inf", -inf, good},
            {"+1e30", 1.0e30f, spec.end},
            {"-1e30", -1.0e30f, spec.start},
            {"below the range", spec.start - 0.5f * (spec.end - spec.start) - 1.0f, spec.start},
            {"above the range", spec.end + 0.5f * (spec.end - spec.start) + 1.0f, spec.end},
        };

        for (const auto& c : cases)
        {
            const auto what = id + " at " + c.what;
            rawHostile.store (c.sent);
            rawGated.store (c.gated);
            settle();
            runBoth (what.toRawUTF8());

            // And back: the good value must take over again.
            rawHostile.store (good);
            rawGated.store (good);
            settle();
            runBoth ((what + ", then back").toRawUTF8());
        }
    }
}
