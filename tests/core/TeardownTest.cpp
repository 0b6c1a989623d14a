// Hosts create and delete plug-ins on their own threads while JUCE's message thread runs the
// processor's timers. Nothing of ours may run into a processor whose destructor has begun. The
// normal build shows the loop completes; the sanitizer builds show nothing touches freed memory
// and no access races.
#include "core/PluginProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (Teardown, ProcessorsDeletedOnAHostThreadWhileTheirTimersRebuildCabinets)
{
    juce::ScopedJuceInitialiser_GUI gui; // this thread is the message thread
    tarn::test::TempFolder presets;
    constexpr int instances = 12;
    std::atomic<int> deleted{0};
    std::atomic<bool> hostDone{false};

    std::thread host ([&]
                      {
        juce::Random random (5);
        for (int k = 0; k < instances; ++k)
        {
            auto p = std::make_unique<TarnAudioProcessor> (presets.folder);
            // At the highest rate an impulse takes longer to build than a timer tick lasts, so the
            // message thread is nearly always inside a rebuild when the host deletes.
            p->setRateAndBufferSizeDetails (768000.0, 256);
            p->prepareToPlay (768000.0, 256);

            // A new microphone position every couple of milliseconds keeps the 50 ms timer
            // rebuilding impulses; the instance lives for a varying part of a tick or two.
            auto* position = p->getParameterTree().getParameter ("micPos");
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (40 + (k * 13) % 70);
            while (std::chrono::steady_clock::now() < until)
            {
                position->setValueNotifyingHost (random.nextFloat());
                buffer.clear();
                p->processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            p.reset();
            ++deleted;
        }
        hostDone = true; });

    // The message thread keeps running timers until the host has deleted every instance.
    while (!hostDone)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();
    EXPECT_EQ (deleted.load(), instances);
}
