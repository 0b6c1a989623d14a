#include "dsp/CabinetStage.h"
#include "AudioFileFixtures.h"
#include "TestSignals.h"
#include "support/AllocationCounter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

// Allocations are counted on the thread that arms the counter, to show the audio side of a
// hand-over never allocates.
using tarn::test::allocationsSeen;
using tarn::test::countingAllocations;

namespace
{
using tarn::CabinetModel;
using tarn::CabinetStage;
using tarn::test::TempFolder;
using tarn::test::WavLayout;
using tarn::test::buildWav;
using tarn::test::writeBytes;
using tarn::test::writeWithJuce;

constexpr double engineRate = 48000.0;
constexpr int blockSize = 256;

//==============================================================================
// Fixture audio: each channel is a short decaying 800 Hz burst that starts with its peak, at
// 1 ms for channel 0, 3 ms for channel 1 and 5 ms for channel 2, so where a channel ends up
// is visible in the output.
double burstStartMs (int channel) { return 1.0 + 2.0 * channel; }

juce::AudioBuffer<float> makeFixtureAudio (int channels, double rate, int numSamples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    audio.clear();
    const double tau = 0.0005 * rate;
    for (int c = 0; c < channels; ++c)
    {
        const int start = (int) std::lround (burstStartMs (c) * 0.001 * rate);
        for (int i = start; i < numSamples; ++i)
        {
            const double t = i - start;
            audio.setSample (c, i, (float) (amplitude * std::exp (-t / tau) * std::cos (2.0 * juce::MathConstants<double>::pi * 800.0 * t / rate)));
        }
    }
    return audio;
}

int fixtureLength (double rate) { return (int) (0.02 * rate); }

//==============================================================================
// Running a slot.
void processSilence (CabinetStage& stage, int channels, int numSamples)
{
    juce::AudioBuffer<float> buf (channels, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buf.clear();
        stage.process (buf, std::min (blockSize, numSamples - done));
    }
}

/** Waits for the last hand-over and lets any crossfade finish, so the slot runs exactly its
    current impulse. */
void settle (CabinetStage& stage, int channels)
{
    stage.waitUntilImpulseLive();
    processSilence (stage, channels, (int) (0.25 * engineRate));
    ASSERT_TRUE (stage.waitUntilImpulseLive());
    stage.reset();
}

/** The slot's response to a unit impulse, per channel. */
juce::AudioBuffer<float> responseOf (CabinetStage& stage, int channels, int numSamples)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    out.clear();
    for (int c = 0; c < channels; ++c)
        out.setSample (c, 0, 1.0f);
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int m = std::min (blockSize, numSamples - done);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, out, c, done, m);
        stage.process (block, m);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, done, block, c, 0, m);
    }
    return out;
}

int peakIndex (const juce::AudioBuffer<float>& b, int channel, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

juce::AudioBuffer<float> normalisedCopy (const juce::AudioBuffer<float>& audio, int channels, double rate)
{
    juce::AudioBuffer<float> copy (channels, audio.getNumSamples());
    for (int c = 0; c < channels; ++c)
        copy.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
    tarn::normaliseImpulse (copy, rate);
    return copy;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) { return maxAbsDifference (a, b) == 0.0f; }

const CabinetModel otherModel{2, 3, 1, 0.1f, 0.7f};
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
    ASSERT_TRUE (stage.loadImpulseFile (irFile));
    EXPECT_EQ (stage.getRebuildCount(), 3);
    EXPECT_TRUE (stage.playsFile());
    EXPECT_EQ (stage.getImpulseFile(), irFile);
    EXPECT_EQ (stage.getImpulseFile().getFileNameWithoutExtension(), "Room");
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
    ASSERT_TRUE (stage.loadImpulseFile (irFile));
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
    EXPECT_EQ (stage.getImpulseFile(), juce::File());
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
                EXPECT_TRUE (stage.loadImpulseFile (file));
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

//==============================================================================
TEST (CabinetStage, EveryCommonImpulseFileLoadsAndPlays)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    struct Case
    {
        const char* name;
        juce::AudioFormat* format; // null: byte-level WAV
        int bits;
        int channels;
        double rate;
        WavLayout layout{};
    };
    const Case cases[] = {
        {"wav16_mono_44k.wav", &wav, 16, 1, 44100.0},
        {"wav24_stereo_48k.wav", &wav, 24, 2, 48000.0},
        {"wav32f_stereo_96k.wav", &wav, 32, 2, 96000.0},
        {"wav16_stereo_192k.wav", &wav, 16, 2, 192000.0},
        {"wav24_mono_88k.wav", &wav, 24, 1, 88200.0},
        {"aiff16_mono_44k.aif", &aiff, 16, 1, 44100.0},
        {"aiff24_stereo_96k.aiff", &aiff, 24, 2, 96000.0},
        {"aiff16_stereo_192k.aiff", &aiff, 16, 2, 192000.0},
        {"flac16_mono_48k.flac", &flac, 16, 1, 48000.0},
        {"flac24_stereo_96k.flac", &flac, 24, 2, 96000.0},
        {"flac24_stereo_176k.flac", &flac, 24, 2, 176400.0},
        {"int32_stereo_48k.wav", nullptr, 32, 2, 48000.0, {32, false, false, false}},
        {"int32_mono_44k.wav", nullptr, 32, 1, 44100.0, {32, false, false, false}},
        {"ext24_stereo_44k_chunks.wav", nullptr, 24, 2, 44100.0, {24, false, true, true}},
        {"ext16_mono_48k.wav", nullptr, 16, 1, 48000.0, {16, false, true, false}},
        {"extfloat_mono_96k.wav", nullptr, 32, 1, 96000.0, {32, true, true, true}},
        {"pcm16_stereo_48k_chunks.wav", nullptr, 16, 2, 48000.0, {16, false, false, true}},
        {"float_stereo_192k_chunks.wav", nullptr, 32, 2, 192000.0, {32, true, false, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        const auto audio = makeFixtureAudio (c.channels, c.rate, fixtureLength (c.rate));
        if (c.format != nullptr)
            ASSERT_TRUE (writeWithJuce (*c.format, file, audio, c.rate, c.bits));
        else
            ASSERT_TRUE (writeBytes (file, buildWav (audio, c.rate, c.layout)));

        CabinetStage stage;
        stage.prepare (engineRate, blockSize, 2);
        stage.setUseImpulseFile (true);
        const auto status = stage.loadImpulseFile (file);
        ASSERT_TRUE (status) << status.error;

        EXPECT_EQ (stage.getImpulseLength(), audio.getNumSamples());
        EXPECT_EQ (stage.getImpulseChannels(), c.channels);
        EXPECT_EQ (stage.getImpulseFileSampleRate(), c.rate);
        EXPECT_EQ (stage.getDisplaySampleRate(), c.rate);

        // What the slot holds is the file, normalised at its own rate, to the format's precision.
        const auto expected = normalisedCopy (audio, c.channels, c.rate);
        const float scale = expected.getMagnitude (0, 0, audio.getNumSamples()) / audio.getMagnitude (0, 0, audio.getNumSamples());
        const float quantum = c.bits == 16 ? 1.0f / 32768.0f : c.bits == 24 ? 1.0f / 8388608.0f
                                                                            : 1e-7f;
        EXPECT_LT (maxAbsDifference (stage.getDisplayImpulse(), expected), 2.0f * quantum * scale + 1e-6f);

        // And it plays: each channel's burst where the file has it, at the engine's rate.
        settle (stage, 2);
        const auto out = responseOf (stage, 2, (int) (0.02 * engineRate));
        for (int ch = 0; ch < 2; ++ch)
        {
            const int fileChannel = c.channels == 1 ? 0 : ch;
            const int expectedPeak = (int) std::lround (burstStartMs (fileChannel) * 0.001 * engineRate);
            EXPECT_NEAR (peakIndex (out, ch), expectedPeak, 2) << "channel " << ch;
            // Resampling keeps the loudness the normaliser set.
            const double playedGain = tarn::midBandGain (out.getReadPointer (ch), out.getNumSamples(), engineRate);
            const double fileGain = tarn::midBandGain (expected.getReadPointer (fileChannel), expected.getNumSamples(), c.rate);
            EXPECT_NEAR (playedGain / fileGain, 1.0, 0.03) << "channel " << ch;
        }
        if (c.rate == engineRate)
        {
            // At the engine's rate the response is the normalised file itself.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples() && i < expected.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (ch, i), expected.getSample (c.channels == 1 ? 0 : ch, i), 1e-5f) << i;
        }
    }
}

TEST (CabinetStage, LongFilesAreCutToTwoSecondsAndSixteenSamplesAreEnough)
{
    TempFolder temp;
    juce::WavAudioFormat wav;

    const auto longFile = temp.file ("long.wav");
    ASSERT_TRUE (writeWithJuce (wav, longFile, makeFixtureAudio (1, 44100.0, 3 * 44100), 44100.0, 16));
    CabinetStage stage;
    ASSERT_TRUE (stage.loadImpulseFile (longFile));
    EXPECT_EQ (stage.getImpulseLength(), 88200);

    const auto shortest = temp.file ("sixteen.wav");
    juce::AudioBuffer<float> sixteen (1, 16);
    sixteen.clear();
    sixteen.setSample (0, 0, 0.5f);
    ASSERT_TRUE (writeWithJuce (wav, shortest, sixteen, 48000.0, 24));
    ASSERT_TRUE (stage.loadImpulseFile (shortest));
    EXPECT_EQ (stage.getImpulseLength(), 16);
}

TEST (CabinetStage, UnusableFilesAreRefusedAndTheSlotKeepsWhatItHad)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    const auto good = temp.file ("Good Cab.wav");
    ASSERT_TRUE (writeWithJuce (wav, good, makeFixtureAudio (2, engineRate, fixtureLength (engineRate)), engineRate, 24));

    // The broken files.
    const auto audio = makeFixtureAudio (2, engineRate, fixtureLength (engineRate));
    struct Bad
    {
        const char* what;
        juce::File file;
    };
    std::vector<Bad> bad;
    bad.push_back ({"missing", temp.file ("nowhere.wav")});
    bad.push_back ({"directory", temp.folder});
    const auto sub = temp.file ("folder.wav");
    sub.createDirectory();
    bad.push_back ({"directory named like a file", sub});

    const auto empty = temp.file ("empty.wav");
    empty.create();
    bad.push_back ({"empty file", empty});

    const auto noSamples = temp.file ("nosamples.wav");
    ASSERT_TRUE (writeBytes (noSamples, buildWav (juce::AudioBuffer<float> (2, 0), engineRate, {})));
    bad.push_back ({"header without samples", noSamples});

    const auto fifteen = temp.file ("fifteen.wav");
    juce::AudioBuffer<float> short15 (1, 15);
    short15.clear();
    short15.setSample (0, 0, 0.5f);
    ASSERT_TRUE (writeWithJuce (wav, fifteen, short15, engineRate, 16));
    bad.push_back ({"15 samples", fifteen});

    WavLayout zeroRate;
    zeroRate.headerRate = 0;
    auto zeroRateBytes = buildWav (audio, engineRate, zeroRate);
    zeroRateBytes.copyFrom ("\0\0\0\0", 24, 4); // the sample-rate field of "fmt "
    const auto zero = temp.file ("zerorate.wav");
    ASSERT_TRUE (writeBytes (zero, zeroRateBytes));
    bad.push_back ({"zero sample rate", zero});

    auto wavBytes = buildWav (audio, engineRate, {24, false, false, true});
    const auto cutWav = temp.file ("cut.wav");
    ASSERT_TRUE (writeBytes (cutWav, juce::MemoryBlock (wavBytes.getData(), wavBytes.getSize() - 600)));
    bad.push_back ({"truncated WAV", cutWav});

    const auto aiffFile = temp.file ("whole.aiff");
    ASSERT_TRUE (writeWithJuce (aiff, aiffFile, audio, engineRate, 16));
    juce::MemoryBlock aiffBytes;
    aiffFile.loadFileAsData (aiffBytes);
    const auto cutAiff = temp.file ("cut.aiff");
    ASSERT_TRUE (writeBytes (cutAiff, juce::MemoryBlock (aiffBytes.getData(), aiffBytes.getSize() - 400)));
    bad.push_back ({"truncated AIFF", cutAiff});

    const auto cutHeader = temp.file ("cutheader.wav");
    ASSERT_TRUE (writeBytes (cutHeader, juce::MemoryBlock (wavBytes.getData(), 30)));
    bad.push_back ({"cut inside the header", cutHeader});

    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("This is not an impulse response, just some words in a text file.");
    bad.push_back ({"text", text});

    const auto noise = temp.file ("noise.flac");
    juce::MemoryBlock randomBytes (4096);
    std::mt19937 rng (11);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) (rng() & 0xff);
    ASSERT_TRUE (writeBytes (noise, randomBytes));
    bad.push_back ({"random bytes", noise});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto withNan = audio;
    withNan.setSample (0, 100, nan);
    const auto nanFile = temp.file ("nan.wav");
    ASSERT_TRUE (writeBytes (nanFile, buildWav (withNan, engineRate, {32, true, false, false})));
    bad.push_back ({"NaN samples", nanFile});

    // A slot with nothing loaded stays empty.
    {
        CabinetStage fresh;
        fresh.prepare (engineRate, blockSize, 2);
        for (const auto& b : bad)
        {
            EXPECT_FALSE (fresh.loadImpulseFile (b.file)) << b.what;
            EXPECT_EQ (fresh.getImpulseLength(), 0) << b.what;
            EXPECT_EQ (fresh.getImpulseFile(), juce::File()) << b.what;
        }
        EXPECT_EQ (fresh.getRebuildCount(), 1);
    }

    // A slot playing a file keeps its file, its sound and its display.
    CabinetStage stage;
    stage.prepare (engineRate, blockSize, 2);
    stage.setUseImpulseFile (true);
    ASSERT_TRUE (stage.loadImpulseFile (good));
    settle (stage, 2);
    const auto soundBefore = responseOf (stage, 2, 2048);
    const auto displayBefore = stage.getDisplayImpulse();
    const int rebuildsBefore = stage.getRebuildCount();

    for (const auto& b : bad)
    {
        EXPECT_FALSE (stage.loadImpulseFile (b.file)) << b.what;
        EXPECT_EQ (stage.getImpulseFile(), good) << b.what;
        EXPECT_EQ (stage.getImpulseLength(), audio.getNumSamples()) << b.what;
        EXPECT_EQ (stage.getImpulseFileSampleRate(), engineRate) << b.what;
        EXPECT_EQ (stage.getRebuildCount(), rebuildsBefore) << b.what;
        EXPECT_TRUE (stage.playsFile()) << b.what;
    }
    EXPECT_TRUE (sameAudio (stage.getDisplayImpulse(), displayBefore));
    stage.reset();
    EXPECT_TRUE (sameAudio (responseOf (stage, 2, 2048), soundBefore));
}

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
    ASSERT_TRUE (stage.loadImpulseFile (file));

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
    ASSERT_TRUE (stage.loadImpulseFile (file));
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
    ASSERT_TRUE (stage.loadImpulseFile (file));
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
                stage.loadImpulseFile (k % 2 == 0 ? fileA : fileB);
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

//==============================================================================
TEST (CabinetMix, LevelAndPanFollowAConstantPowerLaw)
{
    struct Case
    {
        float levelDb, pan, left, right;
    };
    const float r2 = std::sqrt (2.0f);
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f},
        {0.0f, -100.0f, r2, 0.0f},
        {0.0f, 100.0f, 0.0f, r2},
        {-24.0f, 0.0f, 0.0631f, 0.0631f},
        {6.0f, 0.0f, 1.9953f, 1.9953f},
        {-100.0f, 0.0f, 0.0f, 0.0f},
        {-140.0f, 50.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        const auto g = tarn::cabinetPanGains (c.levelDb, c.pan);
        EXPECT_NEAR (g.left, c.left, 1e-4f) << c.levelDb << " dB, pan " << c.pan;
        EXPECT_NEAR (g.right, c.right, 1e-4f) << c.levelDb << " dB, pan " << c.pan;
    }
    // Equal power anywhere across the field.
    for (float pan = -100.0f; pan <= 100.0f; pan += 12.5f)
    {
        const auto g = tarn::cabinetPanGains (-6.0f, pan);
        EXPECT_NEAR (g.left * g.left + g.right * g.right, 2.0f * std::pow (10.0f, -6.0f / 10.0f), 1e-5f) << pan;
    }
}

namespace
{
struct MixRig
{
    int channels;
    CabinetStage slotA, slotB;
    tarn::CabinetSection section;
    juce::AudioBuffer<float> work, cabB;

    explicit MixRig (int numChannels, const CabinetModel& modelB = {}) : channels (numChannels), work (2, blockSize), cabB (2, blockSize)
    {
        slotB.setModel (modelB);
        slotA.prepare (engineRate, blockSize, channels);
        slotB.prepare (engineRate, blockSize, channels);
        section.prepare (engineRate);
    }

    /** Runs mono input through the section, returning the work channels in use. */
    juce::AudioBuffer<float> run (const std::vector<float>& mono)
    {
        juce::AudioBuffer<float> out (channels, (int) mono.size());
        for (size_t done = 0; done < mono.size(); done += blockSize)
        {
            const int m = (int) std::min ((size_t) blockSize, mono.size() - done);
            section.process (mono.data() + done, m, channels, slotA, slotB, work, cabB);
            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, (int) done, work, c, 0, m);
        }
        return out;
    }
};

std::vector<float> noise (int n) { return tarn::test::noise (n, 9, 0.5f); }
} // namespace

TEST (CabinetMix, SlotBOnWithIdenticalSlotsIsOnePointTwoTimesSlotA)
{
    MixRig rig (2);
    const auto input = noise (4096);

    rig.section.snap ({0.0f, 0.0f, 0.0f, 0.0f, false});
    const auto aloneA = rig.run (input);

    rig.slotA.reset();
    rig.slotB.reset();
    rig.section.snap ({0.0f, 0.0f, 0.0f, 0.0f, true});
    const auto both = rig.run (input);

    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_NEAR (both.getSample (c, i), 1.2f * aloneA.getSample (c, i), 1e-5f) << c << " " << i;
            peak = std::max (peak, std::abs (aloneA.getSample (c, i)));
        }
    EXPECT_GT (peak, 0.1f);
}

TEST (CabinetMix, PanAndLevelReachBothLayouts)
{
    const auto input = noise (2048);

    // Stereo: hard left puts sqrt(2) x the centre level on the left and nothing on the right.
    MixRig stereo (2);
    stereo.section.snap ({0.0f, 0.0f, 0.0f, 0.0f, false});
    const auto centre = stereo.run (input);
    stereo.slotA.reset();
    stereo.section.snap ({0.0f, -100.0f, 0.0f, 0.0f, false});
    const auto left = stereo.run (input);
    stereo.slotA.reset();
    stereo.section.snap ({-24.0f, 0.0f, 0.0f, 0.0f, false});
    const auto quiet = stereo.run (input);
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_NEAR (left.getSample (0, i), std::sqrt (2.0f) * centre.getSample (0, i), 1e-5f);
        ASSERT_NEAR (left.getSample (1, i), 0.0f, 1e-6f);
        ASSERT_NEAR (quiet.getSample (1, i), 0.0630957f * centre.getSample (1, i), 1e-6f);
    }

    // Mono: a hard-panned slot plays at 0.707 of its centre level.
    MixRig mono (1);
    mono.section.snap ({0.0f, 0.0f, 0.0f, 0.0f, false});
    const auto monoCentre = mono.run (input);
    mono.slotA.reset();
    mono.section.snap ({0.0f, 100.0f, 0.0f, 0.0f, false});
    const auto monoHard = mono.run (input);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (monoHard.getSample (0, i), 0.70710678f * monoCentre.getSample (0, i), 1e-5f);
}

TEST (CabinetMix, LevelChangesGlideOverThirtyMilliseconds)
{
    MixRig rig (2);
    rig.section.snap ({0.0f, 0.0f, 0.0f, 0.0f, false});
    const auto input = noise (4096);
    const auto before = rig.run (input);
    rig.slotA.reset();
    rig.section.updateParameters ({-6.0f, 0.0f, 0.0f, 0.0f, false}, rig.slotB);
    const auto gliding = rig.run (input);

    const int length = (int) (0.03 * engineRate);
    const float target = std::pow (10.0f, -6.0f / 20.0f);
    for (int i : {1, length / 2, length - 1})
    {
        const float expectedGain = 1.0f + (target - 1.0f) * (float) (i + 1) / (float) length;
        EXPECT_NEAR (gliding.getSample (0, i), expectedGain * before.getSample (0, i), 1e-4f) << i;
    }
    for (int i = length; i < 4096; ++i)
        ASSERT_NEAR (gliding.getSample (0, i), target * before.getSample (0, i), 1e-5f) << i;
}

TEST (CabinetMix, SlotBFadesOutStopsRunningAndRestartsFromSilence)
{
    const int fade = (int) (0.03 * engineRate);
    const tarn::CabinetMixSettings bOnly{-120.0f, 0.0f, 0.0f, 0.0f, true}; // slot A silent: only B is heard
    auto bOff = bOnly;
    bOff.slotBOn = false;
    auto silence = [] (int n)
    { return std::vector<float> ((size_t) n, 0.0f); };

    MixRig rig (2);
    rig.section.snap (bOnly);
    rig.run (noise (1024)); // slot B now holds a loud history

    rig.section.updateParameters (bOff, rig.slotB);
    rig.run (silence (fade - 1));
    EXPECT_TRUE (rig.section.isSlotBActive());
    rig.run (silence (1));
    EXPECT_FALSE (rig.section.isSlotBActive());
    EXPECT_EQ (rig.section.getBlend(), 0.0f);

    // Once off, slot B is not run at all: its history stays where the fade left it.
    rig.run (silence (8192));
    juce::AudioBuffer<float> probe (2, blockSize);
    probe.clear();
    rig.slotB.process (probe, blockSize);
    EXPECT_GT (probe.getMagnitude (0, blockSize), 1e-4f);

    // Switching on from silence resets it: no stale tail.
    rig.section.updateParameters (bOnly, rig.slotB);
    const auto restarted = rig.run (silence (4096));
    EXPECT_EQ (restarted.getMagnitude (0, 4096), 0.0f);
    EXPECT_EQ (rig.section.getBlend(), 1.0f);

    // Switching back on before the fade has ended keeps the running convolution.
    rig.run (noise (1024));
    rig.section.updateParameters (bOff, rig.slotB);
    rig.run (silence (100));
    rig.section.updateParameters (bOnly, rig.slotB);
    const auto resumed = rig.run (silence (1024));
    EXPECT_GT (resumed.getMagnitude (0, 1024), 1e-4f);
}
