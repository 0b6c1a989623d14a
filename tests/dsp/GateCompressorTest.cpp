#include "dsp/GateCompressor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tarn;

namespace
{
constexpr double rate = 48000.0;
using tarn::test::pi;
using tarn::test::sine;
using tarn::test::tailGainDb;

float dbToGain (double dB) { return (float) std::pow (10.0, dB / 20.0); }

/** Full-scale square wave: its peak envelope sits exactly at its level, unlike a sine's, which a
    0.8 ms detector attack leaves about 0.3 dB under the crest. */
std::vector<float> square (int period, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (i % period) < period / 2 ? amplitude : -amplitude;
    return x;
}

//==============================================================================
struct GateFixture : ::testing::Test
{
    NoiseGate gate;

    void SetUp() override { start (-58.0f); }

    void start (float thresholdDb)
    {
        gate.setOn (true);
        gate.setThresholdDb (thresholdDb);
        gate.prepare (rate, 512);
    }

    /** Feeds a constant level one sample at a time; returns the gain applied to the last one. */
    float feed (float level, int n)
    {
        float g = 1.0f;
        for (int i = 0; i < n; ++i)
        {
            float x = level;
            gate.process (&x, 1);
            g = level != 0.0f ? x / level : gate.getGain();
        }
        return g;
    }

    void closeFully()
    {
        feed (0.0f, gate.getHoldSamples() + 1);
        ASSERT_FALSE (gate.isOpen());
        feed (0.0f, (int) (0.6 * rate)); // 35 ms release down to the 1e-6 floor
        ASSERT_EQ (gate.getGain(), 0.0f);
    }
};

TEST_F (GateFixture, ThresholdsCarrySixDecibelsOfHysteresis)
{
    for (float t : { -58.0f, -40.0f, -90.0f })
    {
        start (t);
        EXPECT_NEAR (gate.getOpenThreshold(), dbToGain (t), 1e-6f * dbToGain (t));
        EXPECT_NEAR (gate.getCloseThreshold(), dbToGain (t - 6.0f), 1e-6f * dbToGain (t));
    }
    start (-58.0f);
    EXPECT_NEAR (gate.getOpenThreshold(), 0.00126f, 0.000005f);
    EXPECT_NEAR (gate.getCloseThreshold(), 0.00063f, 0.000005f);
}

TEST_F (GateFixture, OpensAndClosesAroundItsThresholds)
{
    struct Case
    {
        float thresholdDb;
        bool startClosed;
        float levelOverOpenThreshold;
        bool expectOpen;
    };
    const Case cases[] = {
        { -58.0f, true, 1.03f, true }, // a closed gate opens at the open threshold...
        { -58.0f, true, 0.97f, false }, // ...and not below it
        { -58.0f, false, 0.70f, true }, // between the two thresholds an open gate stays open
        { -58.0f, false, 0.48f, false }, // below the close threshold it closes after the hold
        { -40.0f, true, 1.03f, true },
        { -40.0f, true, 0.97f, false },
        { -40.0f, false, 0.52f, true },
        { -40.0f, false, 0.48f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.thresholdDb << " dB, level x" << c.levelOverOpenThreshold);
        start (c.thresholdDb);
        if (c.startClosed)
            closeFully();

        feed (c.levelOverOpenThreshold * gate.getOpenThreshold(), (int) (0.5 * rate));
        EXPECT_EQ (gate.isOpen(), c.expectOpen);
        EXPECT_NEAR (gate.getGain(), c.expectOpen ? 1.0f : 0.0f, 1e-6f);
    }
}

TEST_F (GateFixture, HoldsTwelveMillisecondsThenReleasesOverThirtyFive)
{
    const int hold = gate.getHoldSamples();
    ASSERT_EQ (hold, 576);

    const float level = 0.5f * gate.getCloseThreshold();
    int closedAt = -1;
    for (int i = 0; i < 2 * hold && closedAt < 0; ++i)
    {
        feed (level, 1);
        if (! gate.isOpen())
            closedAt = i;
    }
    EXPECT_EQ (closedAt, hold); // hold counts down from a full 12 ms, then the next sample closes

    // The gain falls by 1/e every 35 ms from the sample that closed the gate.
    const int tau = (int) (0.035 * rate);
    EXPECT_NEAR (feed (level, tau - 1), std::exp (-1.0f), 1e-3f);
    EXPECT_NEAR (feed (level, tau), std::exp (-2.0f), 1e-3f);
}

TEST_F (GateFixture, OpensWithinAFractionOfAMillisecond)
{
    closeFully();
    const float level = 2.0f * gate.getOpenThreshold();
    int samplesToOpen = 0;
    while (! gate.isOpen() && samplesToOpen < 100)
    {
        feed (level, 1);
        ++samplesToOpen;
    }
    EXPECT_LE (samplesToOpen, 5); // 0.1 ms detector reaching half the level

    const int n = 14;
    const float expected = 1.0f - (float) std::exp (-(n + 1) / (0.0003 * rate)); // 0.3 ms rise
    EXPECT_NEAR (feed (level, n), expected, 0.01f);
    EXPECT_EQ (feed (level, (int) (0.005 * rate)), 1.0f);
}

TEST_F (GateFixture, SwitchingOffWhileClosedFadesOpenThenStopsRunning)
{
    closeFully();
    gate.setOn (false);

    const float quiet = 0.5f * gate.getCloseThreshold();
    const int n = 14;
    EXPECT_NEAR (feed (quiet, n), 1.0f - (float) std::exp (-n / (0.0003 * rate)), 1e-3f);
    EXPECT_EQ (feed (quiet, (int) (0.005 * rate)), 1.0f);
    EXPECT_FALSE (gate.isOpen());

    // Idle now: a loud signal passes untouched and the flag keeps the state it stopped in.
    std::vector<float> loud = sine (440.0, rate, 0.5f, 4800);
    const auto original = loud;
    gate.process (loud.data(), (int) loud.size());
    EXPECT_EQ (loud, original);
    EXPECT_FALSE (gate.isOpen());
}

//==============================================================================
TEST (CompressorCurve, ThresholdRatioAndMakeUpFollowTheAmount)
{
    struct Case
    {
        float amount, thresholdDb, ratio, makeUpDb;
    };
    const Case cases[] = {
        { 0.0f, -10.0f, 1.5f, 0.0f },
        { 0.5f, -25.0f, 3.125f, 6.984f },
        { 1.0f, -40.0f, 8.0f, 20.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        EXPECT_FLOAT_EQ (compressorThresholdDb (c.amount), c.thresholdDb);
        EXPECT_FLOAT_EQ (compressorRatio (c.amount), c.ratio);
        EXPECT_NEAR (compressorMakeUpDb (c.amount), c.makeUpDb, 0.001f);

        const float t = c.thresholdDb;
        EXPECT_FLOAT_EQ (compressorCurve (t - 10.0f, c.amount), t - 10.0f); // below the knee
        EXPECT_FLOAT_EQ (compressorCurve (t + 20.0f, c.amount), t + 20.0f / c.ratio); // above it
        // The 8 dB knee meets both straight parts and bends by (1 - 1/R) dB at the threshold.
        EXPECT_NEAR (compressorCurve (t - 4.0f, c.amount), t - 4.0f, 1e-4f);
        EXPECT_NEAR (compressorCurve (t + 4.0f, c.amount), t + 4.0f / c.ratio, 1e-4f);
        EXPECT_NEAR (compressorCurve (t, c.amount), t - (1.0f - 1.0f / c.ratio), 1e-4f);
    }
}

struct CompressorFixture : ::testing::Test
{
    Compressor comp;

    void start (bool on, float amount)
    {
        comp.setOn (on);
        comp.setAmount (amount);
        comp.prepare (rate, 512);
    }

    /** Runs x in blocks of 512; returns the read-out of the last block and checks every one. */
    float run (std::vector<float>& x, int block = 512)
    {
        float last = 0.0f;
        for (size_t o = 0; o < x.size(); o += (size_t) block)
        {
            const int m = std::min (block, (int) (x.size() - o));
            last = comp.process (x.data() + o, m);
            EXPECT_GE (last, 0.0f);
            EXPECT_EQ (last, comp.getGainReductionDb());
        }
        return last;
    }
};

TEST_F (CompressorFixture, SteadyFullScaleToneSettlesOnTheStaticCurve)
{
    struct Case
    {
        float amount, reductionDb;
    };
    const Case cases[] = { { 0.0f, 3.333f }, { 0.5f, 17.0f }, { 1.0f, 35.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        start (true, c.amount);
        auto x = square (48, 1.0f, (int) rate);
        const auto in = x;
        const float readout = run (x);
        EXPECT_NEAR (readout, c.reductionDb, 0.01f);

        // What is heard: the reduction minus the make-up.
        const int tail = (int) (0.1 * rate);
        const double gainDb = tailGainDb (x, in, tail);
        EXPECT_NEAR (gainDb, compressorMakeUpDb (c.amount) - c.reductionDb, 0.01);
    }
}

TEST_F (CompressorFixture, ReadoutIsScaledByTheFadeAndZeroWhenOff)
{
    start (true, 1.0f);
    auto loud = sine (1000.0, rate, 1.0f, (int) rate);
    const float full = run (loud);
    ASSERT_GT (full, 34.0f);

    // Half-way through the 20 ms fade-out the reduction shows at half strength.
    comp.setOn (false);
    auto x = sine (1000.0, rate, 1.0f, 481);
    comp.process (x.data(), 480);
    EXPECT_NEAR (comp.process (x.data() + 480, 1), 0.5f * full, 0.5f);

    // Fully off: read-out 0 and the signal passes bit for bit.
    auto rest = sine (1000.0, rate, 1.0f, 1024);
    run (rest);
    auto y = sine (1000.0, rate, 1.0f, 512);
    const auto original = y;
    EXPECT_EQ (comp.process (y.data(), 512), 0.0f);
    EXPECT_EQ (y, original);
}

TEST_F (CompressorFixture, ReadoutNeverNegativeThroughBurstsAndSilence)
{
    start (true, 0.5f);
    std::vector<float> x ((size_t) (2 * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const bool burst = (i / 6000) % 2 == 0;
        x[i] = burst ? 0.8f * (float) std::sin (2.0 * pi * 220.0 * (double) i / rate) : 0.0f;
    }
    run (x, 100); // every block's read-out is checked inside
    comp.setAmount (0.0f);
    run (x, 333);
}

TEST_F (CompressorFixture, OffFromTheStartDoesNothing)
{
    start (false, 1.0f);
    auto x = sine (1000.0, rate, 1.0f, 2048);
    const auto original = x;
    EXPECT_EQ (run (x), 0.0f);
    EXPECT_EQ (x, original);
}

} // namespace
