// Loads the built LV2 bundle through JUCE's own LV2 host, the way a Linux DAW would.
#include "core/HostTestSupport.h"
#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <regex>

namespace
{
const juce::File bundle{TARN_LV2_BUNDLE};

struct Host : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::LV2PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, TARN_LV2_URI);
        return tarn::test::instantiateFirst (format, types);
    }
};
} // namespace

TEST_F (Host, BundleIsFoundUnderItsHttpsUri)
{
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
    EXPECT_TRUE (uris.contains (TARN_LV2_URI)) << uris.joinIntoString (", ");
    EXPECT_TRUE (juce::String (TARN_LV2_URI).startsWith ("https://"));
}

TEST_F (Host, ExposesTheFiftyNineParametersWithTheirNamesAndRanges)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    juce::StringArray names;
    for (auto* param : plugin->getParameters())
        names.add (param->getName (100));
    for (const auto& spec : tarn::parameterTable)
    {
        const int at = names.indexOf (tarn::parameterName (spec));
        EXPECT_GE (at, 0) << spec.id;
        names.remove (at);
    }
    // Besides ours, JUCE's host adds at most its own bypass switch.
    EXPECT_LE (names.size(), 1) << names.joinIntoString (", ");
    if (!names.isEmpty())
    {
        EXPECT_EQ (names[0], "Bypass");
    }

    // Real-valued ranges as the bundle publishes them to every LV2 host.
    const auto ttl = bundle.getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    for (const auto& spec : tarn::parameterTable)
    {
        if (spec.kind != tarn::ParamKind::Float)
            continue;
        const std::regex block ("plug:" + std::string (spec.id) + "\\s+a lv2:Parameter ;[^.]*?lv2:default ([-0-9.e]+) ;\\s*lv2:minimum ([-0-9.e]+) ;\\s*lv2:maximum ([-0-9.e]+)");
        std::smatch m;
        ASSERT_TRUE (std::regex_search (ttl, m, block)) << spec.id;
        EXPECT_NEAR (std::stod (m[1]), spec.defaultValue, 1e-4) << spec.id;
        EXPECT_NEAR (std::stod (m[2]), spec.start, 1e-4) << spec.id;
        EXPECT_NEAR (std::stod (m[3]), spec.end, 1e-4) << spec.id;
    }
}

TEST_F (Host, ProcessesASecondOfAudio)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto run = tarn::test::processSecondOfSine (*plugin, std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()));
    EXPECT_EQ (run.nonFinite, 0);
    EXPECT_EQ (run.processed, 48128);
    double energy = 0.0;
    for (const auto e : run.energy)
        energy += e;
    EXPECT_GT (energy, 0.0);
    plugin->releaseResources();
}

TEST_F (Host, StateRoundTripsBetweenInstances)
{
    tarn::test::expectStateRoundTrip ([this]
                                      { return load(); });
}

TEST_F (Host, NonFiniteAutomationLeavesTheAudioFinite)
{
    // A patch:Set of NaN for "delayTime" with the delay on used to crash the audio thread.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    tarn::test::expectNonFiniteAutomationIsHarmless (*plugin);
}

TEST_F (Host, ADamagedSizeInAProjectsSavedStateNeitherAbortsTheHostNorLosesTheSound)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    tarn::test::findParameter (*first, "Gain")->setValueNotifyingHost (0.23f);
    tarn::test::pump (*first);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // The saved text is "<size>.<data>"; JUCE's wrapper used to allocate whatever size it read.
    const auto text = saved.toString().toStdString();
    std::smatch size;
    ASSERT_TRUE (std::regex_search (text, size, std::regex ("StateString> \"([0-9]+)\\.")));
    for (const auto* damaged : {"-1", "4294967295", "2147483647"})
    {
        SCOPED_TRACE (damaged);
        auto edited = text;
        edited.replace ((size_t) size.position (1), (size_t) size.length (1), damaged);
        auto second = load();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (edited.data(), (int) edited.size());
        tarn::test::pump (*second);
        EXPECT_NEAR (tarn::test::findParameter (*second, "Gain")->getValue(), 0.23f, 1e-3f);
    }
}
