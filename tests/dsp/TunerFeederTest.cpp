/*
 * Tests the tuner path. noteFromFrequency maps a frequency to a MIDI note, name and cents;
 * detectPitch estimates pitch from a raw block; TunerFeeder decimates host audio into its queue,
 * and analyse() reads the newest queued samples into a TunerReading. The fixture pushes audio in
 * 480-sample sub-blocks and analyses after every third one, as a timer would. The cases cover
 * clean and plucked tones, holding a reading through misses, non-finite input and stale queued
 * data.
 */
#include "dsp/TunerFeeder.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace tarn;

namespace
{
using tarn::test::pi;
using tarn::test::sine;

/** A plucked string: ten harmonics falling off with their number, the higher ones dying faster,
    with a sharp attack. */
std::vector<float> pluck (double hz, double rate, int n, unsigned seed)
{
    // Harmonic phases are random but seeded, so each case repeats exactly.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);
    double phases[10];
    for (auto& p : phases)
        p = phase (rng);

    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        for (int k = 1; k <= 10; ++k)
            v += std::exp (-t * (1.5 + 0.8 * k)) / k * std::sin (2.0 * pi * hz * k * t + phases[k - 1]);
        x[(size_t) i] = (float) (0.4 * v);
    }
    return x;
}

// Positive when f is above reference. For example, 452 against 440 gives 1200 * log2(1.02727),
// about 46.58.
double centsBetween (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

//==============================================================================
TEST (TunerNotes, NamesTheNearestNoteAndItsDeviation)
{
    struct Case
    {
        float hz;
        int midi;
        const char* name;
        float cents;
    };
    // 440 * 2^(50/1200) is about 452.9 Hz, so 452 Hz still rounds to A4 and 455 Hz rounds to A#4,
    // about 466.16 Hz, at -41.96 cents.
    const Case cases[] = {
        {440.0f, 69, "A4", 0.0f},
        {110.0f, 45, "A2", 0.0f},
        {452.0f, 69, "A4", 46.58f},
        {455.0f, 70, "A#4", -41.96f},
        {82.40689f, 40, "E2", 0.0f},
        {261.6256f, 60, "C4", 0.0f},
        {92.49861f, 42, "F#2", 0.0f},
        {1318.51f, 88, "E6", 0.0f},
        {27.5f, 21, "A0", 0.0f},
        {16.3516f, 12, "C0", 0.0f},
        {6.875f, -3, "A-2", 0.0f}, // below MIDI 0 the name still comes from a valid pitch class
    };

    for (const auto& c : cases)
    {
        const auto r = noteFromFrequency (c.hz);
        EXPECT_TRUE (r.hasPitch);
        // The input frequency is reported unchanged.
        EXPECT_EQ (r.frequency, c.hz);
        EXPECT_EQ (r.midiNote, c.midi) << c.hz;
        EXPECT_EQ (r.noteName, juce::String (c.name)) << c.hz;
        EXPECT_NEAR (r.cents, c.cents, 0.01f) << c.hz;
    }

    // Zero, negative, NaN and infinite inputs must all give the empty reading.
    for (float hz : {0.0f, -110.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        const auto r = noteFromFrequency (hz);
        EXPECT_FALSE (r.hasPitch);
        EXPECT_EQ (r.midiNote, 0);
        EXPECT_EQ (r.frequency, 0.0f);
        EXPECT_EQ (r.cents, 0.0f);
        EXPECT_TRUE (r.noteName.isEmpty());
    }
}

TEST (TunerDetector, FindsCleanTonesWithinACent)
{
    // 1920 samples at 12 kHz is 0.16 s, which is 4.8 periods at 30 Hz.
    const double rate = 12000.0;
    for (double hz : {30.0, 82.40689, 110.0, 452.0, 455.0, 1000.0, 1318.51})
    {
        const auto x = sine (hz, rate, 0.3f, 1920);
        const float f = detectPitch (x.data(), (int) x.size(), rate);
        EXPECT_NEAR (centsBetween (f, hz), 0.0, 1.0) << hz << " Hz read as " << f;
    }

    // Too short or too quiet: no pitch.
    const auto tone = sine (440.0, rate, 0.3f, 1920);
    const auto quiet = sine (110.0, rate, 1.0e-4f, 1920);
    const std::vector<float> silence (1920, 0.0f);
    EXPECT_EQ (detectPitch (silence.data(), 1920, rate), 0.0f);
    EXPECT_EQ (detectPitch (quiet.data(), 1920, rate), 0.0f);
    // 100 samples of 440 Hz is under four periods.
    EXPECT_EQ (detectPitch (tone.data(), 100, rate), 0.0f);
}

//==============================================================================
TEST (TunerFeeder, DecimatesToAboutTwelveKilohertz)
{
    struct Case
    {
        double rate;
        int decimation;
        double tunerRate;
    };
    // Each listed rate divided by its decimation gives its tuner rate. The decimations agree with
    // rate / 12000 rounded to the nearest integer, with 1 as the least: 44100 gives 3.675, which
    // rounds to 4, and 88200 gives 7.35, which rounds to 7.
    const Case cases[] = {
        {44100.0, 4, 11025.0},
        {48000.0, 4, 12000.0},
        {88200.0, 7, 12600.0},
        {96000.0, 8, 12000.0},
        {192000.0, 16, 12000.0},
        {8000.0, 1, 8000.0},
    };

    for (const auto& c : cases)
    {
        TunerFeeder feeder;
        feeder.prepare (c.rate, 512);
        EXPECT_EQ (feeder.getDecimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (feeder.getTunerRate(), c.tunerRate);

        // One second in uneven pushes: the decimation phase carries across calls.
        const auto x = sine (100.0, c.rate, 0.5f, (int) c.rate);
        int done = 0;
        // Push sizes run 1, 14, 27 and so on, wrapping modulo 997, so blocks rarely line up with
        // the decimation.
        for (int n = 1; done < (int) x.size(); n = n % 997 + 13)
        {
            const int m = std::min (n, (int) x.size() - done);
            feeder.push (x.data() + done, m);
            done += m;
        }
        // Exactly rate / decimation samples must be queued; for example, 44100 / 4 = 11025. This
        // holds only if the decimation phase carries across pushes.
        EXPECT_EQ (feeder.getQueue().getNumReady(), (int) c.rate / c.decimation);
    }
}

struct TunerFixture : ::testing::Test
{
    TunerFeeder feeder;
    double rate = 48000.0;

    // At 48 kHz the decimation is 4 and the tuner rate is 12 kHz.
    void SetUp() override { feeder.prepare (rate, 512); }

    /** Pushes x in 480-sample sub-blocks and analyses every 1600 samples, as the editor's timer
        would; returns the last reading. */
    TunerReading play (const std::vector<float>& x)
    {
        TunerReading r;
        for (size_t o = 0; o < x.size(); o += 480)
        {
            feeder.push (x.data() + o, std::min (480, (int) (x.size() - o)));
            // The in-between readings are discarded, but those analyse() calls still run, as they
            // would under the timer.
            if ((o / 480) % 3 == 2)
                r = feeder.analyse();
        }
        return feeder.analyse();
    }
};

TEST_F (TunerFixture, ReadsA110HzToneAsA2)
{
    // Half a second at 48 kHz, 24000 samples.
    const auto r = play (sine (110.0, rate, 0.5f, (int) (0.5 * rate)));
    EXPECT_TRUE (r.hasPitch);
    EXPECT_EQ (r.noteName, "A2");
    EXPECT_EQ (r.midiNote, 45);
    EXPECT_NEAR (r.cents, 0.0f, 1.0f);
    EXPECT_NEAR (r.frequency, 110.0f, 0.1f);
}

TEST_F (TunerFixture, ReadsOffPitchTonesWithTheirDeviation)
{
    struct Case
    {
        double hz;
        const char* name;
        float cents;
    };
    // The same deviations as in the noteFromFrequency cases, now measured through decimation and
    // detection, within 1 cent.
    for (const auto& c : {Case{452.0, "A4", 46.58f}, Case{455.0, "A#4", -41.96f}})
    {
        const auto r = play (sine (c.hz, rate, 0.5f, (int) (0.5 * rate)));
        EXPECT_EQ (r.noteName, c.name);
        EXPECT_NEAR (r.cents, c.cents, 1.0f) << c.hz;
    }
}

TEST_F (TunerFixture, ReadsPluckedStringsFromE2ToE6WithinTwoCents)
{
    struct Case
    {
        double hz;
        const char* name;
    };
    const Case cases[] = {
        {82.40689, "E2"},
        {110.0, "A2"},
        {146.8324, "D3"},
        {195.9977, "G3"},
        {246.9417, "B3"},
        {329.6276, "E4"},
        {659.2551, "E5"},
        {1318.510, "E6"},
    };

    // Each string gets its own seed and so its own harmonic phases.
    unsigned seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 0.6 s of a decaying pluck, 28800 samples at 48 kHz.
        const auto r = play (pluck (c.hz, rate, (int) (0.6 * rate), seed++));
        EXPECT_TRUE (r.hasPitch);
        EXPECT_EQ (r.noteName, c.name);
        EXPECT_NEAR (centsBetween (r.frequency, c.hz), 0.0, 2.0);
    }
}

TEST_F (TunerFixture, HoldsTheNoteThroughSixMissesThenClears)
{
    ASSERT_EQ (play (sine (110.0, rate, 0.5f, 24000)).noteName, "A2");

    // Enough silence to fill the analysed span; with nothing new queued, every further analysis
    // looks at the same silent window.
    const std::vector<float> silence ((size_t) (4 * TunerFeeder::windowSize), 0.0f);
    // 4 * windowSize host samples become windowSize tuner samples after decimation by 4.
    feeder.push (silence.data(), (int) silence.size());

    // Each of the first missesHeld silent analyses must still report A2.
    for (int miss = 1; miss <= TunerFeeder::missesHeld; ++miss)
    {
        const auto r = feeder.analyse();
        EXPECT_TRUE (r.hasPitch) << miss;
        EXPECT_EQ (r.noteName, "A2") << miss;
    }

    // The next miss clears the reading entirely.
    const auto cleared = feeder.analyse();
    EXPECT_FALSE (cleared.hasPitch);
    EXPECT_TRUE (cleared.noteName.isEmpty());
    EXPECT_EQ (cleared.frequency, 0.0f);
    // It stays cleared on later analyses.
    EXPECT_EQ (feeder.analyse().noteName, "");
}

TEST_F (TunerFixture, NonFiniteInputIsQueuedAsSilence)
{
    // 4800 non-finite host samples; after decimation by 4 that is the 1200 samples expected below.
    std::vector<float> x (4800, std::numeric_limits<float>::quiet_NaN());
    x[100] = std::numeric_limits<float>::infinity();
    feeder.push (x.data(), (int) x.size());

    std::vector<float> queued ((size_t) feeder.getQueue().getNumReady());
    // Every queued sample must be exactly zero.
    ASSERT_EQ (feeder.getQueue().read (queued.data(), (int) queued.size()), 1200);
    for (float v : queued)
        ASSERT_EQ (v, 0.0f);

    const auto r = play (sine (110.0, rate, 0.5f, 24000));
    EXPECT_EQ (r.noteName, "A2"); // filters were not poisoned
}

TEST_F (TunerFixture, AnalysisUsesOnlyTheNewestQueuedSamples)
{
    // A long stale stretch of silence, then a window's worth of A2 at the tuner's rate: the
    // analysis must throw away the oldest samples, not the newest.
    std::vector<float> stale (20000, 0.0f);
    // Written directly to the queue, so these samples skip decimation: 20000 stale zeros, then
    // exactly windowSize tone samples at the tuner rate.
    feeder.getQueue().write (stale.data(), (int) stale.size());
    const auto tone = sine (110.0, feeder.getTunerRate(), 0.5f, TunerFeeder::windowSize);
    feeder.getQueue().write (tone.data(), (int) tone.size());

    EXPECT_EQ (feeder.analyse().noteName, "A2");
    // analyse() empties the queue, stale part included.
    EXPECT_EQ (feeder.getQueue().getNumReady(), 0);
}

} // namespace
