// The message thread steps presets, saves and restores the state and loads impulse files while
// the audio thread plays and a host saves the state from a thread of its own. The normal build
// shows the audio stays finite throughout; under ThreadSanitizer the same run shows the threads
// share nothing unguarded.
#include "core/PluginProcessor.h"
#include "core/StateTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST (StateAgainstAudio, PresetsStatesAndImpulsesChangeWhileAudioPlays)
{
    tarn::test::TempFolder temp;
    const auto impulse = tarn::test::writeImpulseFile (temp.file ("Cab.wav"));
    TarnAudioProcessor p (temp.file ("Presets"));
    ASSERT_TRUE (p.getPresetManager().savePreset ("Mine"));
    p.setRateAndBufferSizeDetails (48000.0, 128);
    p.prepareToPlay (48000.0, 128);

    std::atomic<bool> stop{false}, misbehaved{false};
    std::atomic<int> blocks{0};
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop; ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.02 * (n * 128 + i)));
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 8.0f)
                        misbehaved = true;
            ++blocks;
        } });

    // Some hosts save a project's state from a thread of their own.
    std::thread saver ([&]
                       {
        juce::MemoryBlock saved;
        while (! stop)
        {
            p.getStateInformation (saved);
            std::this_thread::yield();
        } });

    auto& presets = p.getPresetManager();
    juce::MemoryBlock state;
    for (int k = 0; k < 30; ++k)
    {
        presets.nextPreset();
        if (k % 3 == 0)
            p.loadIR (k % 2, impulse);
        if (k % 7 == 0)
            p.clearIR (1 - k % 2);
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
        p.syncCabinets();
        (void) presets.isModified();
        (void) p.getIRStatusText (k % 2);
    }

    stop = true;
    audio.join();
    saver.join();
    EXPECT_FALSE (misbehaved.load());
    EXPECT_GT (blocks.load(), 30);
}
