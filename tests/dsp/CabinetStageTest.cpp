#include "dsp/CabinetStage.h"

#include "TestSignals.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileFixtures.h"
#include "support/CabinetFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

// Allocations are counted on the thread that arms the counter, to show the audio side of a
// hand-over never allocates.
using tarn::test::allocationsSeen;
using tarn::test::countingAllocations;

namespace
{
using tarn::CabinetModel;
using tarn::CabinetStage;
using tarn::test::buildWav;
using tarn::test::TempFolder;
using tarn::test::WavLayout;
using tarn::test::writeBytes;
using tarn::test::writeWithJuce;

using namespace tarn::test::cabinet;

/** Sample i of h * x in double, counting x only from sample `from` on. */
double convolvedSample (const juce::AudioBuffer<float>& h, const std::vector<float>& x, int i, int from = 0)
{
    double sum = 0.0;
    for (int k = 0; k < h.getNumSamples() && i - k >= from; ++k)
        sum += (double) h.getSample (0, k) * (double) x[(size_t) (i - k)];
    return sum;
}

void processInBlocks (CabinetStage& stage, juce::AudioBuffer<float>& audio, int from, int to)
{
    for (int done = from; done < to; done += blockSize)
    {
        const int n = std::min (blockSize, to - done);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), done, n);
        stage.process (view, n);
    }
}
} // namespace

//==============================================================================
TEST (CabinetStage, ModesDecideWhatIsBuiltAndWhen)
{
    TempFolder temp;
    const auto irFile = temp.file ("Room.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeWithJuce (wav, irFile, makeFixtureAudio (2, 44100.0, fixtureLength (44100.0)), 44100.0, 24));

    CabinetStage stage;
    // Before the first prepare nothing is built, whatever arrives.
    stage.setModel (otherModel);
    stage.setUseImpulseFile (true);
    EXPECT_EQ (stage.getRebuildCount(), 0);
    stage.setUseImpulseFile (false);
    stage.setModel ({});

    stage.prepare (engineRate, blockSize, 2);
    EXPECT_TRUE (stage.isPrepared());
    EXPECT_EQ (stage.getRebuildCount(), 1);
    EXPECT_TRUE (sameAudio (stage.getDisplayImpulse(), tarn::synthesiseCabinetImpulse ({}, engineRate)));
    EXPECT_EQ (stage.getDisplaySampleRate(), engineRate);
    EXPECT_TRUE (stage.isImpulseLive()); // built by prepare itself

    // A model within 1e-4 is the same model; 2e-4 is a new one.
    CabinetModel nudged;
    nudged.micPosition += 0.00005f;
    stage.setModel (nudged);
    EXPECT_EQ (stage.getRebuildCount(), 1);
    nudged.micPosition = 0.5002f;
    stage.setModel (nudged);
    EXPECT_EQ (stage.getRebuildCount(), 2);
    EXPECT_TRUE (sameAudio (stage.getDisplayImpulse(), tarn::synthesiseCabinetImpulse (nudged, engineRate)));

    // IR mode without a file keeps the simulation.
    stage.setUseImpulseFile (true);
    EXPECT_EQ (stage.getRebuildCount(), 2);
    EXPECT_FALSE (stage.playsFile());

    // Loading in IR mode switches at once.
    ASSERT_TRUE (loadFile (stage, irFile));
    EXPECT_EQ (stage.getRebuildCount(), 3);
    EXPECT_TRUE (stage.playsFile());
    EXPECT_EQ (stage.getDisplaySampleRate(), 44100.0);
    EXPECT_EQ (stage.getDisplayImpulse().getNumChannels(), 2);

    // Moving the microphone while a file plays stores the model but builds nothing.
    stage.setModel (otherModel);
    EXPECT_EQ (stage.getRebuildCount(), 3);
    EXPECT_FALSE (tarn::cabinetModelsDiffer (stage.getModel(), otherModel));

    // Back to SIM: the new model is built.
    stage.setUseImpulseFile (false);
    EXPECT_EQ (stage.getRebuildCount(), 4);
    EXPECT_TRUE (sameAudio (stage.getDisplayImpulse(), tarn::synthesiseCabinetImpulse (otherModel, engineRate)));

    // Loading in SIM mode only stores the file; the mode switch then plays it.
    ASSERT_TRUE (loadFile (stage, irFile));
    EXPECT_EQ (stage.getRebuildCount(), 4);
    stage.setUseImpulseFile (true);
    EXPECT_EQ (stage.getRebuildCount(), 5);
    stage.setUseImpulseFile (true);
    EXPECT_EQ (stage.getRebuildCount(), 5);

    // The file survives a prepare at another rate and a mono engine folds it.
    stage.prepare (96000.0, 128, 1);
    EXPECT_EQ (stage.getRebuildCount(), 6);
    EXPECT_EQ (stage.getImpulseChannels(), 2);
    EXPECT_EQ (stage.getDisplayImpulse().getNumChannels(), 1);
    EXPECT_EQ (stage.getDisplaySampleRate(), 44100.0);

    // Clearing falls back to the simulation even though the mode still says IR.
    stage.clearImpulseFile();
    EXPECT_EQ (stage.getRebuildCount(), 7);
    EXPECT_TRUE (stage.getUseImpulseFile());
    EXPECT_FALSE (stage.playsFile());
    EXPECT_EQ (stage.getImpulseLength(), 0);
    EXPECT_EQ (stage.getDisplaySampleRate(), 96000.0);
    EXPECT_TRUE (sameAudio (stage.getDisplayImpulse(), tarn::synthesiseCabinetImpulse (otherModel, 96000.0)));

    // Clearing again changes nothing.
    stage.clearImpulseFile();
    EXPECT_EQ (stage.getRebuildCount(), 7);
}

TEST (CabinetStage, PlaysTheSimulationAndFollowsModelChanges)
{
    CabinetStage stage;
    stage.prepare (engineRate, blockSize, 2);
    const int n = tarn::cabinetImpulseLength (engineRate);

    // Right after prepare the impulse plays from the first sample.
    auto out = responseOf (stage, 2, n);
    const auto expected = tarn::synthesiseCabinetImpulse ({}, engineRate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (out.getSample (c, i), expected.getSample (0, i), 1e-5f) << "channel " << c << " sample " << i;

    // A new model of the same length arrives through the hand-over.
    stage.setModel (otherModel);
    settle (stage, 2);
    out = responseOf (stage, 2, n);
    const auto expectedOther = tarn::synthesiseCabinetImpulse (otherModel, engineRate);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (out.getSample (1, i), expectedOther.getSample (0, i), 1e-5f) << i;
}

TEST (CabinetStage, WaitingForTheImpulseMakesRendersRepeatable)
{
    // Two identical offline renders with changes along the way must come out bit-identical:
    // where a new impulse starts may not depend on how fast the loader thread happened to be.
    // The file and the simulation differ in size, so the waits can tell they really switched.
    TempFolder temp;
    juce::WavAudioFormat wav;
    const auto file = temp.file ("cab.wav");
    ASSERT_TRUE (writeWithJuce (wav, file, makeFixtureAudio (2, 44100.0, 3000), 44100.0, 24));

    auto render = [&]
    {
        CabinetStage stage;
        stage.prepare (engineRate, blockSize, 2);
        stage.setUseImpulseFile (true); // no file yet: the simulation plays
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        juce::AudioBuffer<float> block (2, blockSize), all (2, 80 * blockSize);
        for (int b = 0; b < 80; ++b)
        {
            if (b == 20)
            {
                EXPECT_TRUE (loadFile (stage, file));
                EXPECT_TRUE (stage.waitUntilImpulseLive());
            }
            if (b == 35)
                stage.setModel (otherModel); // remembered, not built: the file plays
            if (b == 50)
            {
                stage.setUseImpulseFile (false);
                EXPECT_TRUE (stage.waitUntilImpulseLive());
            }
            for (int i = 0; i < blockSize; ++i)
                block.setSample (0, i, u (rng)), block.setSample (1, i, block.getSample (0, i));
            stage.process (block, blockSize);
            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return all;
    };
    const auto first = render();
    const auto second = render();
    EXPECT_TRUE (sameAudio (first, second));
}

TEST (CabinetStage, ANewImpulseFadesInFromSilenceWhileTheOldOneFadesOut)
{
    // From the switch the old impulse, still on the whole input, fades out linearly over 50 ms
    // while the new one fades in, hearing only the input since the switch.
    CabinetStage stage;
    stage.prepare (engineRate, blockSize, 1);
    const auto oldImpulse = stage.getDisplayImpulse();
    const int switchAt = 4 * blockSize, fade = (int) (0.05 * engineRate), total = switchAt + fade + 2048;

    const auto input = tarn::test::noise (total, 5, 0.5f);
    juce::AudioBuffer<float> output (1, total);
    output.copyFrom (0, 0, input.data(), total);
    processInBlocks (stage, output, 0, switchAt);
    stage.setModel (otherModel);
    ASSERT_TRUE (stage.waitUntilImpulseLive());
    const auto newImpulse = stage.getDisplayImpulse();
    processInBlocks (stage, output, switchAt, total);

    for (int i = switchAt; i < total; ++i)
    {
        const double oldGain = std::max (0.0, 1.0 - (double) (i - switchAt + 1) / fade);
        const double expected = (1.0 - oldGain) * convolvedSample (newImpulse, input, i, switchAt) + oldGain * convolvedSample (oldImpulse, input, i);
        // The fade's ramp is summed in float, step by step: allow for that while it runs.
        ASSERT_NEAR (output.getSample (0, i), expected, oldGain > 0.0 ? 2e-4 : 1e-5) << "sample " << i - switchAt << " after the switch";
    }
}

//==============================================================================
TEST (CabinetStage, StereoFileOnAMonoEngineAtHalfTheRatePlaysFoldedAndResampled)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    const double fileRate = 96000.0;
    const auto audio = makeFixtureAudio (2, fileRate, fixtureLength (fileRate));
    const auto file = temp.file ("stereo96.wav");
    ASSERT_TRUE (writeWithJuce (wav, file, audio, fileRate, 24));

    CabinetStage stage;
    stage.prepare (engineRate, blockSize, 1);
    stage.setUseImpulseFile (true);
    ASSERT_TRUE (loadFile (stage, file));

    // The stored file stays stereo; the display holds the fold at the file's rate.
    EXPECT_EQ (stage.getImpulseChannels(), 2);
    const auto display = stage.getDisplayImpulse();
    ASSERT_EQ (display.getNumChannels(), 1);
    EXPECT_EQ (stage.getDisplaySampleRate(), fileRate);
    const auto normalised = normalisedCopy (audio, 2, fileRate);
    for (int i = 0; i < display.getNumSamples(); ++i)
        ASSERT_NEAR (display.getSample (0, i), 0.5f * (normalised.getSample (0, i) + normalised.getSample (1, i)), 1e-5f) << i;
    EXPECT_EQ (stage.getHandedOverSize(), audio.getNumSamples() / 2);

    // Both bursts sound, at their times in the engine's rate, at about the same height.
    settle (stage, 1);
    const auto out = responseOf (stage, 1, (int) (0.02 * engineRate));
    const int first = peakIndex (out, 0, 0, 96);
    const int second = peakIndex (out, 0, 120, 200);
    EXPECT_NEAR (first, 48, 2);
    EXPECT_NEAR (second, 144, 2);
    const float a = std::abs (out.getSample (0, first)), b = std::abs (out.getSample (0, second));
    EXPECT_NEAR (a / b, 1.0f, 0.1f);
    const double playedGain = tarn::midBandGain (out.getReadPointer (0), out.getNumSamples(), engineRate);
    const double foldGain = tarn::midBandGain (display.getReadPointer (0), display.getNumSamples(), fileRate);
    EXPECT_NEAR (playedGain / foldGain, 1.0, 0.03);
}

TEST (CabinetStage, ThreeChannelFileContributesItsFirstTwo)
{
    TempFolder temp;
    const auto audio = makeFixtureAudio (3, engineRate, fixtureLength (engineRate));
    const auto file = temp.file ("three.wav");
    ASSERT_TRUE (writeBytes (file, buildWav (audio, engineRate, {24, false, true, false})));

    CabinetStage stage;
    stage.prepare (engineRate, blockSize, 2);
    stage.setUseImpulseFile (true);
    ASSERT_TRUE (loadFile (stage, file));
    EXPECT_EQ (stage.getImpulseChannels(), 2);

    settle (stage, 2);
    const auto out = responseOf (stage, 2, (int) (0.02 * engineRate));
    EXPECT_EQ (peakIndex (out, 0), 48);
    EXPECT_EQ (peakIndex (out, 1), 144);
    // Nothing of the third channel's burst at 5 ms.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (std::abs (out.getSample (ch, 240)), 0.05f * std::abs (out.getSample (ch, peakIndex (out, ch))));
}

TEST (CabinetStage, TakingANewImpulseAllocatesNothingOnTheAudioThread)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    const auto file = temp.file ("other.wav");
    ASSERT_TRUE (writeWithJuce (wav, file, makeFixtureAudio (2, 44100.0, 3000), 44100.0, 24));

    CabinetStage stage;
    stage.prepare (engineRate, blockSize, 2);
    ASSERT_TRUE (loadFile (stage, file));
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();

    // Alternate between the simulation and the file (different sizes, so the switch is visible).
    for (int round = 0; round < 4; ++round)
    {
        stage.setUseImpulseFile (round % 2 == 0);
        bool live = false;
        for (int b = 0; b < 2000 && !live; ++b)
        {
            countingAllocations = true;
            stage.process (block, blockSize); // takes the hand-over, later installs and crossfades
            countingAllocations = false;
            live = stage.isImpulseLive();
            if (!live)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_TRUE (live) << round;
        countingAllocations = true;
        for (int b = 0; b < (int) (0.1 * engineRate) / blockSize; ++b) // the whole crossfade
            stage.process (block, blockSize);
        countingAllocations = false;
    }
    EXPECT_EQ (allocationsSeen.load(), 0);
}

TEST (CabinetStage, AudioKeepsRunningWhileTheMessageThreadRebuilds)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    const auto fileA = temp.file ("a.wav");
    const auto fileB = temp.file ("b.wav");
    ASSERT_TRUE (writeWithJuce (wav, fileA, makeFixtureAudio (2, 44100.0, 4000), 44100.0, 16));
    ASSERT_TRUE (writeWithJuce (wav, fileB, makeFixtureAudio (1, 96000.0, 9000), 96000.0, 24));

    CabinetStage stage;
    stage.prepare (engineRate, 64, 2);

    std::atomic<bool> audioDone{false};
    std::atomic<int> builds{0};
    std::thread messageThread ([&]
                               {
        CabinetModel m;
        for (int k = 0; ! audioDone.load(); ++k)
        {
            m.speaker = k % 4;
            m.micPosition = (float) (k % 10) * 0.1f;
            stage.setModel (m);
            if (k % 3 == 0)
                loadFile (stage, k % 2 == 0 ? fileA : fileB);
            stage.setUseImpulseFile (k % 4 < 2);
            if (k % 5 == 0)
                stage.clearImpulseFile();
            (void) stage.getDisplayImpulse();
            builds.store (stage.getRebuildCount());
        } });

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    juce::AudioBuffer<float> block (2, 64);
    bool finite = true;
    int blocks = 0;
    const int startBuilds = stage.getRebuildCount();
    while (blocks < 4000 || builds.load() < startBuilds + 30)
    {
        for (int i = 0; i < 64; ++i)
            block.setSample (0, i, u (rng)), block.setSample (1, i, u (rng));
        stage.process (block, 64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (block.getSample (c, i)) && std::abs (block.getSample (c, i)) < 1000.0f;
        if (++blocks % 500 == 0)
            stage.reset();
    }
    audioDone.store (true);
    messageThread.join();

    EXPECT_TRUE (finite);
    EXPECT_GE (stage.getRebuildCount(), startBuilds + 30);
    std::printf ("[ info ] %d audio blocks while %d impulses were built\n", blocks, stage.getRebuildCount() - startBuilds);
}
