// Loads the built LV2 bundle through JUCE's own LV2 host, the way a Linux DAW would.
#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <regex>

namespace
{
const juce::File bundle { TARN_LV2_BUNDLE };

struct Host : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::LV2PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, TARN_LV2_URI);
        if (types.isEmpty())
            return {};
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /** LV2 parameter changes travel as messages with the next processed block, both ways. */
    static void pump (juce::AudioPluginInstance& p)
    {
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 2; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    static juce::AudioProcessorParameter* find (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (100) == name)
                return param;
        return nullptr;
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
    if (! names.isEmpty())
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

    juce::AudioBuffer<float> buffer (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    int processed = 0;
    double energy = 0.0;
    while (processed < 48000)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (2.0f * 3.14159265f * 196.0f * (float) (processed + i) / 48000.0f));
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                energy += buffer.getSample (c, i) * buffer.getSample (c, i);
            }
        processed += 512;
    }
    EXPECT_EQ (processed, 48128);
    EXPECT_GT (energy, 0.0);
    plugin->releaseResources();
}

TEST_F (Host, StateRoundTripsBetweenInstances)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto* gain = find (*first, "Gain");
    auto* channel = find (*first, "Channel");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (channel, nullptr);
    gain->setValueNotifyingHost (0.23f);
    // Values that differ both from the first factory preset (where a new instance starts) and
    // from the parameter defaults, so the host can only see them through the restored state.
    channel->setValueNotifyingHost (0.0f);

    pump (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    pump (*second);
    EXPECT_NEAR (find (*second, "Gain")->getValue(), 0.23f, 1e-3f);
    EXPECT_NEAR (find (*second, "Channel")->getValue(), 0.0f, 1e-3f);
}
