// Helpers shared by the tests that load a built plug-in bundle through one of JUCE's own hosts.
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tarn::test
{

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

/** The first plug-in the scan described, instantiated the way a DAW would; null when none was found. */
inline std::unique_ptr<juce::AudioPluginInstance> instantiateFirst (juce::AudioPluginFormat& format,
                                                                    const juce::OwnedArray<juce::PluginDescription>& types)
{
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], hostRate, hostBlock, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Parameter changes travel with the next processed block (as LV2 messages or VST3 parameter
    queues), both ways, so run a couple of silent blocks and let the message thread catch up. */
inline void pump (juce::AudioPluginInstance& p)
{
    p.prepareToPlay (hostRate, hostBlock);
    juce::AudioBuffer<float> buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), hostBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < 2; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

struct SineRun
{
    int processed = 0;
    int nonFinite = 0;
    std::vector<double> energy; // per channel
};

/** Feeds at least a second of a 196 Hz sine, in whole blocks, into every channel of a prepared plug-in. */
inline SineRun processSecondOfSine (juce::AudioPluginInstance& plugin, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, hostBlock);
    juce::MidiBuffer midi;
    SineRun run;
    run.energy.assign ((size_t) numChannels, 0.0);
    while (run.processed < (int) hostRate)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < hostBlock; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (2.0f * 3.14159265f * 196.0f * (float) (run.processed + i) / (float) hostRate));
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < hostBlock; ++i)
            {
                const float s = buffer.getSample (c, i);
                if (!std::isfinite (s))
                    ++run.nonFinite;
                else
                    run.energy[(size_t) c] += s * s;
            }
        run.processed += hostBlock;
    }
    return run;
}

/** Hosts pass automation through unchecked. With every module on, every parameter is sent NaN,
    then infinity, the way a broken automation lane would: the plug-in keeps playing finite audio. */
inline void expectNonFiniteAutomationIsHarmless (juce::AudioPluginInstance& plugin)
{
    for (const auto* name : {"Delay", "Reverb", "Overdrive", "Vowel", "Doubler", "Compressor", "EQ", "Cab B"})
        if (auto* p = findParameter (plugin, name))
            p->setValueNotifyingHost (1.0f);
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    pump (plugin);

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        for (auto* param : plugin.getParameters())
            param->setValue (bad);
        const auto run = processSecondOfSine (plugin, channels);
        EXPECT_EQ (run.nonFinite, 0);
        EXPECT_EQ (run.processed, 48128);
    }
}

/** Sets two parameters on one instance, saves its state, restores it into a fresh second instance
    and checks the host reads the same values back. */
inline void expectStateRoundTrip (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto* gain = findParameter (*first, "Gain");
    auto* channel = findParameter (*first, "Channel");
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
    EXPECT_GT (std::abs (findParameter (*second, "Gain")->getValue() - 0.23f), 1e-3f);
    second->setStateInformation (state.getData(), (int) state.getSize());
    pump (*second);
    EXPECT_NEAR (findParameter (*second, "Gain")->getValue(), 0.23f, 1e-3f);
    EXPECT_NEAR (findParameter (*second, "Channel")->getValue(), 0.0f, 1e-3f);
}

} // namespace tarn::test
