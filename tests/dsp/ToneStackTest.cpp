/*
 * Tests a ToneStack built from one fixed set of component values. It checks gain at set
 * frequencies at both sampling rates, the depth and centre of the mid scoop, that each knob raises
 * its own band, and that the end-stop settings stay finite, block DC and never gain more than
 * about 0.5 dB. It also checks that new controls act only after update(), that reset() zeroes the
 * state, and that invertMatrix5 pivots and reports a singular matrix. Every gain figure comes from
 * measureGainDb, and findMinimum searches over it.
 */
#include <gtest/gtest.h>

#include "dsp/ToneStack.h"
#include "dsp/primitives/OnePole.h"

#include <cmath>
#include <string>
#include <vector>

using tarn::ToneStack;

namespace
{
// The rate the amplifier runs the stack at for a 48 kHz host.
constexpr double ampRate = 768000.0;

// Knob positions in the order setControls takes them; the cases use values from 0 to 1.
struct Knobs
{
    double treble, mid, bassTaper;
};

// CLEAN channel parts: 250 pF, 20 nF, 20 nF, 250 k, 1 M, 25 k, 56 k.
ToneStack makeCleanStack (Knobs k, double rate = ampRate)
{
    ToneStack ts;
    // Arguments follow the order of the CLEAN parts list above: three capacitances in farads, then
    // four resistances in ohms.
    ts.setComponents (250e-12, 20e-9, 20e-9, 250e3, 1e6, 25e3, 56e3);
    ts.setRate (rate);
    ts.setControls (k.treble, k.mid, k.bassTaper);
    // Without update() the new controls are not applied; ControlsTakeEffectOnlyAtUpdate below
    // relies on this.
    ts.update();
    // Clears the state so the returned stack starts from rest.
    ts.reset();
    return ts;
}

/** Drives a sine through a copy of the stack and returns its steady-state gain in dB,
    correlating the output with the input over (very nearly) whole periods. */
double measureGainDb (ToneStack ts, double rate, double hz)
{
    // The stack arrives by value, so this reset clears only the copy; the caller's stack is
    // untouched and every measurement starts from zero.
    ts.reset();
    // Phase step in radians per sample.
    const double w = tarn::twoPi * hz / rate;
    // A quarter second is discarded so the start-up transient does not enter the correlation; at
    // 768 kHz that is 192000 samples.
    const long settle = (long) (0.25 * rate);
    // A whole number of periods converted to samples. For example, 100 Hz gives ceil(5 + 8) = 13
    // periods, which is 13 * 768000 / 100 = 99840 samples; 5000 Hz gives 258 periods, which is
    // 39628.8 samples, rounded to 39629.
    const long length = std::lround (std::ceil (hz * 0.05 + 8.0) * rate / hz);

    double re = 0.0, im = 0.0;
    for (long i = 0; i < settle + length; ++i)
    {
        const double phase = w * (double) i;
        const double y = ts.process ((float) std::sin (phase));
        if (i >= settle)
        {
            // In-phase and quadrature sums of the output against the input sine and its cosine.
            re += y * std::sin (phase);
            im += y * std::cos (phase);
        }
    }
    // For an output A sin(phase + phi) over whole periods, re is about A cos(phi) * length / 2 and
    // im is about A sin(phi) * length / 2. So 2|re + i im| / length gives A, which is the gain
    // because the input amplitude is 1.
    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / (double) length);
}

struct Minimum
{
    double hz, db;
};

/** Finds the response minimum in [lo, hi]: a coarse scan, then a golden-section search. */
Minimum findMinimum (const ToneStack& ts, double rate, double lo, double hi)
{
    // The 1e9 start ensures the first scanned frequency always becomes the best.
    double bestHz = lo, bestDb = 1e9;
    // Steps of 25 Hz; from 300 to 2000 Hz that is 69 measurements.
    for (double f = lo; f <= hi; f += 25.0)
    {
        const double db = measureGainDb (ts, rate, f);
        if (db < bestDb)
        {
            bestDb = db;
            bestHz = f;
        }
    }

    // Each step keeps 0.618 of the bracket and reuses one interior point, so only one new
    // measurement is needed per step.
    const double ratio = 0.6180339887;
    // Brackets one scan step either side of the best scanned point, which assumes the true minimum
    // lies within 25 Hz of it. From 50 Hz wide the loop runs 9 times to get under 1 Hz.
    double a = bestHz - 25.0, b = bestHz + 25.0;
    double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
    double f1 = measureGainDb (ts, rate, x1), f2 = measureGainDb (ts, rate, x2);
    while (b - a > 1.0)
    {
        // The lower value is at x1, so the minimum lies in [a, x2]; the old x1 becomes the new x2.
        if (f1 < f2)
        {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - ratio * (b - a);
            f1 = measureGainDb (ts, rate, x1);
        }
        else
        {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + ratio * (b - a);
            f2 = measureGainDb (ts, rate, x2);
        }
    }
    // The midpoint of the final bracket is measured once more so that the returned dB belongs to
    // the returned frequency.
    const double hz = 0.5 * (a + b);
    return {hz, measureGainDb (ts, rate, hz)};
}
} // namespace

//==============================================================================
struct ResponsePoint
{
    double rate, mid, hz, expectedDb;
};

class ToneStackResponse : public ::testing::TestWithParam<ResponsePoint>
{
};

// Treble at noon and bass taper fully up; the tolerance is 0.1 dB at each listed frequency.
TEST_P (ToneStackResponse, CleanStackAtNoonMatchesTheCircuit)
{
    const auto p = GetParam();
    const auto ts = makeCleanStack ({0.5, p.mid, 1.0}, p.rate);
    const double db = measureGainDb (ts, p.rate, p.hz);
    // Adds the measured value to the test report even when the check passes.
    RecordProperty ("measuredDb", std::to_string (db));
    EXPECT_NEAR (db, p.expectedDb, 0.1)
        << p.hz << " Hz at " << p.rate << " Hz sampling";
}

// The same analogue response must come out at the host rate and at the oversampled rate.
INSTANTIATE_TEST_SUITE_P (Figures, ToneStackResponse,
                          ::testing::Values (ResponsePoint{ampRate, 0.5, 100.0, -3.9},
                                             ResponsePoint{ampRate, 0.5, 5000.0, -5.9},
                                             ResponsePoint{48000.0, 0.5, 100.0, -3.9},
                                             ResponsePoint{48000.0, 0.5, 5000.0, -5.9}));

//==============================================================================
struct ScoopCase
{
    double mid, expectedHz, expectedDb;
};

class ToneStackScoop : public ::testing::TestWithParam<ScoopCase>
{
};

TEST_P (ToneStackScoop, MidKnobSetsDepthAndCentreOfTheScoop)
{
    const auto c = GetParam();
    // Mid 0.5 gives a shallower scoop near 710 Hz; mid 0 gives a deeper one near 858 Hz.
    const auto ts = makeCleanStack ({0.5, c.mid, 1.0});
    const auto m = findMinimum (ts, ampRate, 300.0, 2000.0);
    RecordProperty ("minimumHz", std::to_string (m.hz));
    RecordProperty ("minimumDb", std::to_string (m.db));
    // A 25 Hz tolerance, the same as the coarse scan step.
    EXPECT_NEAR (m.hz, c.expectedHz, 25.0);
    EXPECT_NEAR (m.db, c.expectedDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Figures, ToneStackScoop,
                          ::testing::Values (ScoopCase{0.5, 710.0, -13.6},
                                             ScoopCase{0.0, 858.0, -23.25}));

//==============================================================================
struct KnobCase
{
    const char* name;
    Knobs low, high;
    double hz;
    double minRiseDb;
};

class ToneStackKnobs : public ::testing::TestWithParam<KnobCase>
{
};

TEST_P (ToneStackKnobs, TurningAKnobUpRaisesItsBand)
{
    const auto c = GetParam();
    // The two stacks differ only in the named knob; the gain at the band's frequency must rise by
    // more than minRiseDb.
    const double low = measureGainDb (makeCleanStack (c.low), ampRate, c.hz);
    const double high = measureGainDb (makeCleanStack (c.high), ampRate, c.hz);
    EXPECT_GT (high - low, c.minRiseDb) << c.name << ": " << low << " dB -> " << high << " dB";
}

INSTANTIATE_TEST_SUITE_P (Knobs, ToneStackKnobs,
                          ::testing::Values (KnobCase{"treble", {0.0, 0.5, 1.0}, {1.0, 0.5, 1.0}, 5000.0, 6.0},
                                             KnobCase{"bass", {0.5, 0.5, 0.05}, {0.5, 0.5, 1.0}, 80.0, 6.0},
                                             KnobCase{"mid", {0.5, 0.0, 1.0}, {0.5, 1.0, 1.0}, 800.0, 6.0}));

//==============================================================================
class ToneStackExtremes : public ::testing::TestWithParam<Knobs>
{
};

// Every path from the input to the wiper passes a capacitor, so DC cannot get through; the
// 10-ohm floors and the output leak keep the matrix regular at the end stops.
TEST_P (ToneStackExtremes, ConstantInputDecaysToZeroAndStaysFinite)
{
    auto ts = makeCleanStack (GetParam());
    // One second at the amplifier rate, 768000 samples of constant input.
    const long oneSecond = (long) ampRate;

    float last = 0.0f;
    bool finite = true;
    for (long i = 0; i < oneSecond; ++i)
    {
        last = ts.process (1.0f);
        // Once false, it stays false, so a non-finite value at any point fails the test.
        finite = finite && std::isfinite (last);
    }
    EXPECT_TRUE (finite);
    // Only the final sample is checked; it must have decayed below 1e-4.
    EXPECT_LT (std::abs (last), 1e-4f);
}

TEST_P (ToneStackExtremes, GainStaysBoundedAcrossTheBand)
{
    const auto ts = makeCleanStack (GetParam());
    for (double hz : {30.0, 200.0, 1000.0, 4000.0, 15000.0})
    {
        const double db = measureGainDb (ts, ampRate, hz);
        EXPECT_TRUE (std::isfinite (db)) << hz << " Hz";
        EXPECT_LT (db, 0.5) << hz << " Hz"; // a passive RC network cannot amplify
    }
}

// All knobs down, all up, two mixed corners, and noon.
INSTANTIATE_TEST_SUITE_P (EndStops, ToneStackExtremes,
                          ::testing::Values (Knobs{0.0, 0.0, 0.0},
                                             Knobs{1.0, 1.0, 1.0},
                                             Knobs{1.0, 0.0, 0.0},
                                             Knobs{0.0, 1.0, 1.0},
                                             Knobs{0.5, 0.5, 1.0}));

//==============================================================================
TEST (ToneStack, ControlsTakeEffectOnlyAtUpdate)
{
    auto live = makeCleanStack ({0.5, 0.5, 1.0});
    // The copy starts with the same state and matrix, so both copies give equal outputs until
    // their settings differ.
    auto reference = live;

    live.setControls (1.0, 0.0, 0.1);
    EXPECT_TRUE (live.isDirty());

    // Until update() the old matrix is used, so the two copies stay identical.
    for (int i = 0; i < 2000; ++i)
    {
        const float x = (float) std::sin (0.01 * i);
        // Exact equality; ASSERT stops at the first sample that differs.
        ASSERT_EQ (live.process (x), reference.process (x)) << "sample " << i;
    }

    live.update();
    EXPECT_FALSE (live.isDirty());

    float maxDiff = 0.0f;
    for (int i = 2000; i < 4000; ++i)
    {
        const float x = (float) std::sin (0.01 * i);
        maxDiff = std::max (maxDiff, std::abs (live.process (x) - reference.process (x)));
    }
    // After update() the outputs must differ by more than 1e-3 somewhere in the next 2000 samples.
    EXPECT_GT (maxDiff, 1e-3f);
}

TEST (ToneStack, ResetClearsTheCapacitors)
{
    auto ts = makeCleanStack ({0.3, 0.7, 0.6});
    // A square wave with a 100-sample period, to charge the capacitors before the reset.
    for (int i = 0; i < 5000; ++i)
        ts.process (i % 100 < 50 ? 1.0f : -1.0f);

    ts.reset();
    // With zero input after reset() every output must be exactly zero.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (ts.process (0.0f), 0.0f) << "sample " << i;
}

//==============================================================================
TEST (InvertMatrix5, PivotsPastAZeroDiagonal)
{
    // a[0][0] = 0 forces a row swap; without pivoting the elimination divides by zero.
    const double a[5][5] = {
        {0.0, 2.0, 0.0, 1.0, 0.0},
        {3.0, 0.0, 1.0, 0.0, 0.0},
        {0.0, 1.0, 4.0, 0.0, 2.0},
        {1.0, 0.0, 0.0, 5.0, 1.0},
        {0.0, 0.0, 2.0, 1.0, 6.0},
    };
    double inv[5][5];
    // True means the inverse was produced.
    ASSERT_TRUE (tarn::invertMatrix5 (a, inv));

    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 5; ++k)
                sum += a[r][k] * inv[k][c];
            // a times inv must equal the identity to within 1e-12 at every entry.
            EXPECT_NEAR (sum, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
        }
}

TEST (InvertMatrix5, ReportsASingularMatrix)
{
    // Identity with row 4 overwritten by row 3, so the determinant is zero.
    double a[5][5] = {};
    for (int i = 0; i < 5; ++i)
        a[i][i] = 1.0;
    for (int c = 0; c < 5; ++c)
        a[4][c] = a[3][c]; // two equal rows

    double inv[5][5];
    EXPECT_FALSE (tarn::invertMatrix5 (a, inv));
}
