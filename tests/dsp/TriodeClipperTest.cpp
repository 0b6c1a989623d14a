#include <gtest/gtest.h>

#include "dsp/amp/TriodeClipper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The stage shape in double precision, for references.
double shapeExact (double u, double invKneePos, double invKneeNeg)
{
    if (u >= 0.0)
        return u / std::sqrt (1.0 + (u * invKneePos) * (u * invKneePos));
    const double a = u * invKneeNeg;
    return u / std::pow (1.0 + a * a * a * a, 0.25);
}

/** The shape's mean over the straight line from a to b, by composite Gauss-Legendre. */
double shapeMean (double a, double b, double invKneePos, double invKneeNeg)
{
    static constexpr double nodes[] = {-0.7745966692414834, 0.0, 0.7745966692414834};
    static constexpr double weights[] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
    constexpr int pieces = 4000;
    double sum = 0.0;
    for (int p = 0; p < pieces; ++p)
        for (int k = 0; k < 3; ++k)
        {
            const double tau = (p + 0.5 + 0.5 * nodes[k]) / pieces;
            sum += weights[k] * shapeExact (a + (b - a) * tau, invKneePos, invKneeNeg);
        }
    return sum / (2.0 * pieces);
}

// LEAD's first stage: knees 1 (positive) and 1.5 (cutoff side).
constexpr float testKneePos = 1.0f, testKneeNeg = 1.0f / 1.5f;
} // namespace

TEST (TriodeClipper, IntegralIsTheAntiderivativeOfTheShape)
{
    // Across both sides, the table's pieces and its end at four knees, and the series beyond.
    for (double u = -200.0; u <= 50.0; u += 0.0137)
    {
        const double h = 1e-4;
        const double slope = (tarn::triodeShapeIntegral (u + h, testKneePos, testKneeNeg) - tarn::triodeShapeIntegral (u - h, testKneePos, testKneeNeg)) / (2.0 * h);
        ASSERT_NEAR (slope, shapeExact (u, testKneePos, testKneeNeg), 1e-7) << "u = " << u;
    }
    EXPECT_EQ (tarn::triodeShapeIntegral (0.0, testKneePos, testKneeNeg), 0.0);
}

TEST (TriodeClipper, OutputIsTheShapesMeanOverEachStep)
{
    struct Step
    {
        const char* name;
        float from, to;
    };
    // On the cutoff side the table has pieces 1/32 knee wide up to four knees (6 here).
    const Step steps[] = {
        {"positive, small", 0.31f, 0.3102f},
        {"positive, large", 0.2f, 40.0f},
        {"cutoff, same piece", -0.700f, -0.702f},
        {"cutoff, neighbouring pieces", -0.46870f, -0.46880f},
        {"cutoff, across many pieces", -0.1f, -3.9f},
        {"cutoff, across the table's end", -5.9f, -6.1f},
        {"cutoff, far out", -80.0f, -80.5f},
        {"cutoff, tiny step", -1.000f, -1.0000001f},
        {"through zero", 0.4f, -0.6f},
        {"through zero into the first piece", 0.3f, -0.02f},
        {"down from far out to near zero", -120.0f, -0.01f},
    };

    for (const auto& s : steps)
    {
        tarn::TriodeClipper clipper;
        clipper.setKnees (testKneePos, testKneeNeg);
        // Arrive at `from` by an ordinary step, so that the last step takes the clipper's
        // own path for it rather than the one after a rest.
        clipper.rest (s.from * 0.999f);
        clipper.process (s.from);
        const float out = clipper.process (s.to);
        EXPECT_NEAR (out, shapeMean (s.from, s.to, testKneePos, testKneeNeg), 2e-6) << s.name;
    }
}

TEST (TriodeClipper, RestingInputGivesTheShapeBitForBit)
{
    for (float v : {0.0f, 0.2f, -0.25f, -0.9f, -7.0f, 3.0f})
    {
        tarn::TriodeClipper clipper;
        clipper.setKnees (testKneePos, testKneeNeg);
        clipper.rest (v);
        EXPECT_EQ (clipper.process (v), tarn::triodeShape (v, testKneePos, testKneeNeg)) << v;

        // Also after moving away and coming back to rest there.
        clipper.process (v + 0.5f);
        clipper.process (v);
        EXPECT_EQ (clipper.process (v), tarn::triodeShape (v, testKneePos, testKneeNeg)) << v;
    }
}

TEST (TriodeClipper, BlocksGiveTheSameValuesAsSingleSamples)
{
    // Slow and fast swings on both sides, held values, and a non-multiple of four in length,
    // so that every path of the block version runs.
    std::vector<float> in (4099);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double t = (double) i;
        in[i] = (float) (3.0 * std::sin (t * 0.01) + 60.0 * std::sin (t * 0.0007) * std::sin (t * 0.05) - 0.4);
        if (i % 97 < 5)
            in[i] = i % 2 == 0 ? in[i - i % 97] : 0.25f;
    }

    tarn::TriodeClipper single, block;
    single.setKnees (testKneePos, testKneeNeg);
    block.setKnees (testKneePos, testKneeNeg);

    std::vector<float> expected (in.size()), out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        expected[i] = single.process (in[i]);

    for (size_t pos = 0; pos < in.size(); pos += 37)
    {
        const int n = (int) std::min ((size_t) 37, in.size() - pos);
        block.process (in.data() + pos, out.data() + pos, n);
    }

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], expected[i]) << "sample " << i;
}

TEST (TriodeClipper, NonFiniteInputStaysContainedAndRestRecovers)
{
    tarn::TriodeClipper clipper;
    clipper.setKnees (testKneePos, testKneeNeg);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                      -std::numeric_limits<float>::max()})
    {
        clipper.process (bad);
        clipper.process (-1.0f);
        clipper.rest (0.2f);
        EXPECT_EQ (clipper.process (0.2f), tarn::triodeShape (0.2f, testKneePos, testKneeNeg));
        EXPECT_NEAR (clipper.process (0.25f), shapeMean (0.2, 0.25, testKneePos, testKneeNeg), 1e-6);
    }
}
