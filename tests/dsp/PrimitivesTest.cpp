#include "dsp/primitives/Biquad.h"
#include "dsp/primitives/Chunks.h"
#include "dsp/primitives/OnePole.h"
#include "dsp/primitives/Ramp.h"
#include "dsp/primitives/RingRuns.h"
#include "dsp/primitives/SineLfoBank.h"
#include "dsp/primitives/Tanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace tarn;

TEST (LinearRamp, SameTargetDoesNotRestartNewTargetTakesFullLength)
{
    LinearRamp r;
    r.setLength (10);
    r.setTarget (1.0f);
    for (int i = 0; i < 4; ++i)
        r.next();
    r.setTarget (1.0f + 5e-10f); // within 1e-9: the running ramp continues
    EXPECT_EQ (r.countdown, 6);

    r.setTarget (0.0f); // restarts the whole length from where it is
    EXPECT_EQ (r.countdown, 10);
    const float from = r.current;
    for (int i = 0; i < 9; ++i)
        r.next();
    EXPECT_GT (r.current, 0.0f);
    EXPECT_LT (r.current, from);
    EXPECT_EQ (r.next(), 0.0f); // lands exactly on the target
    EXPECT_EQ (r.next(), 0.0f);
}

TEST (LinearRamp, AdvanceStepsBlockwiseAndLandsExactly)
{
    LinearRamp r;
    r.setLength (40);
    r.setTarget (0.3f);
    EXPECT_NEAR (r.advance (32), 0.3f * 32.0f / 40.0f, 1e-6);
    EXPECT_EQ (r.countdown, 8);
    EXPECT_EQ (r.advance (32), 0.3f);
    EXPECT_EQ (r.countdown, 0);
}

TEST (LinearRamp, SnapAndSilence)
{
    LinearRamp r;
    r.setLength (100);
    r.setTarget (0.5f);
    EXPECT_FALSE (r.isSilent());
    r.snap();
    EXPECT_EQ (r.current, 0.5f);
    r.setTarget (0.0f);
    EXPECT_FALSE (r.isSilent()); // still gliding down
    for (int i = 0; i < 100; ++i)
        r.next();
    EXPECT_TRUE (r.isSilent());
    EXPECT_EQ (rampSamples (0.02, 48000.0), 960);
    EXPECT_EQ (rampSamples (0.0, 48000.0), 1);
}

TEST (Coefficients, OnePoleClampsAndTimeConstant)
{
    EXPECT_DOUBLE_EQ (onePoleCoef (0.0, 48000.0, 0.5), std::exp (-twoPi * 0.5 / 48000.0));
    EXPECT_DOUBLE_EQ (onePoleCoef (40000.0, 48000.0, 0.5), std::exp (-twoPi * 0.49));
    EXPECT_DOUBLE_EQ (timeConstantCoef (0.18, 48000.0), std::exp (-1.0 / (48000.0 * 0.18)));

    // A DC blocker removes a constant; a low-pass passes it.
    DcBlocker<double> hp{onePoleCoef (18.0, 48000.0)};
    OnePoleLowPass<double> lp{onePoleCoef (100.0, 48000.0)};
    double h = 0, l = 0;
    for (int i = 0; i < 48000; ++i)
    {
        h = hp.process (1.0);
        l = lp.process (1.0);
    }
    EXPECT_NEAR (h, 0.0, 1e-9);
    EXPECT_NEAR (l, 1.0, 1e-9);
}

TEST (Coefficients, EnvelopeFollowers)
{
    EXPECT_FLOAT_EQ (followEnvelope (0.0f, 1.0f, 0.5f, 0.9f), 0.5f);
    EXPECT_FLOAT_EQ (followEnvelope (1.0f, 0.0f, 0.5f, 0.9f), 0.9f);
    EXPECT_FLOAT_EQ (followEnvelope (1.0f, 1.0f, 0.5f, 0.9f), 1.0f); // equal takes the release: no change
    EXPECT_FLOAT_EQ (followPeak (0.2f, 0.7f, 0.9f), 0.7f);
    EXPECT_FLOAT_EQ (followPeak (1.0f, 0.0f, 0.9f), 0.9f);
}

namespace
{
// Steady-state gain of a section, measured by running a sine through it.
double measuredGainDb (Biquad s, double rate, double f)
{
    s.reset();
    double sum = 0.0;
    const int n = (int) rate; // a whole number of periods for every f used here
    for (int i = 0; i < 2 * n; ++i)
    {
        const double y = s.process (std::sin (twoPi * f * i / rate));
        if (i >= n)
            sum += y * y;
    }
    return 10.0 * std::log10 (2.0 * sum / n);
}
} // namespace

TEST (Biquad, DesignsMatchTheirDefiningPoints)
{
    const double rate = 48000.0;
    struct Case
    {
        const char* what;
        void (*design) (Biquad&);
        double f, expectedDb, tol;
    };
    const Case cases[] = {
        {"low-pass Q 0.7071 at corner", [] (Biquad& b)
         { designLowPass (b, 48000.0, 1000.0, 0.70710678); },
         1000.0, -3.0103, 0.01},
        {"low-pass passband", [] (Biquad& b)
         { designLowPass (b, 48000.0, 1000.0, 0.70710678); },
         50.0, 0.0, 0.01},
        {"high-pass Q 0.7071 at corner", [] (Biquad& b)
         { designHighPass (b, 48000.0, 1000.0, 0.70710678); },
         1000.0, -3.0103, 0.01},
        {"peak +6 at centre", [] (Biquad& b)
         { designPeak (b, 48000.0, 1000.0, 0.7, 6.0); },
         1000.0, 6.0, 0.01},
        {"low shelf -9 deep below", [] (Biquad& b)
         { designLowShelf (b, 48000.0, 200.0, 0.7071, -9.0); },
         20.0, -9.0, 0.1},
        {"low shelf half gain at corner", [] (Biquad& b)
         { designLowShelf (b, 48000.0, 200.0, 0.7071, -9.0); },
         200.0, -4.5, 0.01},
        {"high shelf +8 far above", [] (Biquad& b)
         { designHighShelf (b, 48000.0, 2000.0, 0.7071, 8.0); },
         20000.0, 8.0, 0.2},
        {"high shelf half gain at corner", [] (Biquad& b)
         { designHighShelf (b, 48000.0, 2000.0, 0.7071, 8.0); },
         2000.0, 4.0, 0.01},
    };
    for (const auto& c : cases)
    {
        Biquad b;
        c.design (b);
        EXPECT_NEAR (biquadMagnitudeDb (b, rate, c.f), c.expectedDb, c.tol) << c.what;
        EXPECT_NEAR (measuredGainDb (b, rate, c.f), c.expectedDb, c.tol + 0.02) << c.what;
    }
}

TEST (Biquad, TinyGainIsIdentityAndFrequencyIsClamped)
{
    Biquad b;
    designLowPass (b, 48000.0, 1000.0, 0.7);
    designPeak (b, 48000.0, 1000.0, 0.7, 5e-5);
    EXPECT_EQ (b.b0, 1.0);
    EXPECT_EQ (b.b1, 0.0);
    EXPECT_EQ (b.b2, 0.0);
    EXPECT_EQ (b.a1, 0.0);
    EXPECT_EQ (b.a2, 0.0);

    Biquad high, clamped, low, five;
    designLowPass (high, 48000.0, 30000.0, 0.7);
    designLowPass (clamped, 48000.0, 23520.0, 0.7);
    designLowPass (low, 48000.0, 1.0, 0.7);
    designLowPass (five, 48000.0, 5.0, 0.7);
    EXPECT_DOUBLE_EQ (high.a1, clamped.a1);
    EXPECT_DOUBLE_EQ (high.b0, clamped.b0);
    EXPECT_DOUBLE_EQ (low.a1, five.a1);
    EXPECT_DOUBLE_EQ (low.b0, five.b0);
}

TEST (Biquad, ButterworthFourthOrderIsMinus3dBAtCornerAnd24dBPerOctave)
{
    Biquad a, b;
    designButterworth4LowPass (a, b, 48000.0, 500.0);
    auto total = [&] (double f)
    { return biquadMagnitudeDb (a, 48000.0, f) + biquadMagnitudeDb (b, 48000.0, f); };
    EXPECT_NEAR (total (500.0), -3.01, 0.02);
    EXPECT_NEAR (total (100.0), 0.0, 0.01);
    EXPECT_NEAR (total (2000.0) - total (4000.0), 24.0, 1.0);
}

TEST (Chunks, LongBlocksAreCoveredInOrderByPiecesOfAtMostTheChunk)
{
    struct Case
    {
        int n, chunk;
        bool stereo;
    };
    for (const auto& c : {Case{1000, 256, true}, Case{512, 256, false}, Case{100, 256, true}, Case{0, 64, true}})
    {
        SCOPED_TRACE (::testing::Message() << c.n << " in " << c.chunk << (c.stereo ? " stereo" : " mono"));
        std::vector<float> left ((size_t) c.n + 1), right ((size_t) c.n + 1);
        float* r = c.stereo ? right.data() : nullptr;
        int covered = 0;
        forEachChunk (left.data(), r, c.n, c.chunk, [&] (float* l, float* rr, int m) noexcept
                      {
                          EXPECT_EQ (l, left.data() + covered);
                          EXPECT_EQ (rr, c.stereo ? right.data() + covered : nullptr);
                          EXPECT_GT (m, 0);
                          EXPECT_LE (m, c.chunk);
                          covered += m; });
        EXPECT_EQ (covered, c.n);
    }
}

// The block sines must be those of the plain per-sample accumulator, and the phase must end
// exactly where that accumulator would, whatever the blocks; fast lanes wrap many times.
TEST (SineLfoBank, BlocksFollowThePerSampleAccumulator)
{
    struct Case
    {
        double increment, phase;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {tarn::twoPi * 0.73 / 48000.0, 0.0, {64}},
        {tarn::twoPi * 0.32 / 44100.0, 2.7, {1, 7, 128, 33, 5, 50}},
        {0.05, 6.2, {128}}, // wraps every 126 samples
        {1.9, 0.4, {3, 128, 1}},
    };
    for (const auto& c : cases)
    {
        tarn::SineLfoBank<2> bank;
        bank.setLane (0, c.increment, c.phase);
        bank.setLane (1, 0.5 * c.increment, 1.0); // lanes are independent
        double reference[2] = {c.phase, 1.0};
        const double increments[2] = {c.increment, 0.5 * c.increment};
        double out[2][tarn::SineLfoBank<2>::maxBlock];
        size_t k = 0;
        for (int done = 0; done < 20000; ++k)
        {
            const int n = c.blocks[k % c.blocks.size()];
            bank.render (out, n);
            for (int i = 0; i < n; ++i)
                for (int l = 0; l < 2; ++l)
                {
                    ASSERT_NEAR (out[l][i], std::sin (reference[l]), 1e-12) << "increment " << c.increment << ", sample " << done + i;
                    reference[l] += increments[l];
                    if (reference[l] > tarn::twoPi)
                        reference[l] -= tarn::twoPi;
                }
            done += n;
            ASSERT_EQ (bank.getPhase (0), reference[0]);
            ASSERT_EQ (bank.getPhase (1), reference[1]);
        }
    }
}

TEST (Tanh, FloatTanhWithinOnePlaceOfTheDoubleOne)
{
    auto placesApart = [] (float a, float b)
    { return std::abs ((double) a - (double) b) / (double) (std::nextafter (std::abs (b), 2.0f) - std::abs (b)); };
    std::vector<float> xs;
    for (double m = 1e-30; m < 30.0; m *= 1.0007)
        xs.insert (xs.end(), {(float) m, (float) -m});
    for (int i = -200000; i <= 200000; ++i)
        xs.push_back ((float) i * 5e-5f);
    for (float x : xs)
    {
        const float y = tarn::tanhFloat (x);
        ASSERT_LE (placesApart (y, (float) std::tanh ((double) x)), 1.0) << x;
        ASSERT_EQ (tarn::tanhFloat (-x), -y) << x;
    }

    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> exact[] = {{0.0f, 0.0f}, {9.5f, 1.0f}, {12.0f, 1.0f}, {1e30f, 1.0f}, {inf, 1.0f}, {-inf, -1.0f}};
    for (auto [x, y] : exact)
        EXPECT_EQ (tarn::tanhFloat (x), y) << x;
    EXPECT_TRUE (std::signbit (tarn::tanhFloat (-0.0f)));
    EXPECT_TRUE (std::isnan (tarn::tanhFloat (std::numeric_limits<float>::quiet_NaN())));
}

// The runs cover the n slots from start, in order, wrapped into the ring, in at most two pieces.
TEST (RingRuns, CoverConsecutiveSlotsInOrder)
{
    struct Case
    {
        int start, n, length;
    };
    for (auto c : {Case{3, 4, 10}, Case{8, 4, 10}, Case{-3, 5, 10}, Case{-10, 10, 10}, Case{10, 3, 10}, Case{9, 1, 10},
                   Case{0, 10, 10}, Case{5, 0, 10}})
    {
        std::vector<int> slots;
        int pieces = 0;
        tarn::forEachRingRun (c.start, c.n, c.length, [&] (int slot, int offset, int count)
                              {
            ++pieces;
            EXPECT_EQ (offset, (int) slots.size());
            EXPECT_GE (slot, 0);
            EXPECT_LE (slot + count, c.length);
            for (int j = 0; j < count; ++j)
                slots.push_back (slot + j); });
        ASSERT_EQ ((int) slots.size(), c.n) << c.start << " " << c.n;
        EXPECT_LE (pieces, 2);
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ (slots[(size_t) i], ((c.start + i) % c.length + c.length) % c.length) << c.start << " " << i;
    }
}
