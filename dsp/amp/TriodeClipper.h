#pragma once

#include <juce_dsp/juce_dsp.h> // forcedinline, and JUCE_USE_SIMD with its intrinsics

#include <algorithm>
#include <array>
#include <cmath>

namespace tarn
{

/** Stage clipper: soft and rounder for positive swings, harder for negative (cutoff) swings. */
inline float triodeShape (float u, float invKneePos, float invKneeNeg) noexcept
{
    if (u >= 0.0f)
    {
        const float a = u * invKneePos;
        return u / std::sqrt (1.0f + a * a);
    }

    const float a = u * invKneeNeg;
    const float a2 = a * a;
    return u / std::sqrt (std::sqrt (1.0f + a2 * a2));
}

/** Integral of triodeShape from 0 to u, in double precision. The positive side has a closed
    form; the negative side's integral is elliptic and comes from a table of quintic pieces over
    the first four knees and its asymptotic series beyond. */
double triodeShapeIntegral (double u, double invKneePos, double invKneeNeg) noexcept;

/** The integral of the clipper's cutoff side, in units of its knee:
        cutoffIntegral (t) = integral from 0 to t of s / (1 + s^4)^(1/4) ds,
    an elliptic integral. Up to t = 4 it is a chain of quintic pieces that match its value, slope
    and curvature at every knot (so the clipper they imply is smooth); above, its asymptotic series
        t + C + r^3 (1/12 - 5 r^4 / 224 + 15 r^8 / 1408 - 13 r^12 / 2048),  r = 1 / t. */
struct CutoffIntegralTable
{
    static constexpr int knotsPerUnit = 32;
    static constexpr double tableEnd = 4.0;
    static constexpr int numPieces = (int) tableEnd * knotsPerUnit;
    static constexpr double pieceWidth = 1.0 / knotsPerUnit;

    // The asymptotic series' polynomial G in r^4 (see above).
    static constexpr double series0 = 1.0 / 12.0, series1 = -5.0 / 224.0, series2 = 15.0 / 1408.0, series3 = -13.0 / 2048.0;

    std::array<std::array<double, 6>, numPieces> pieces; // powers of (t - knot), lowest first

    // Each piece's coefficients 1 to 5 and its knot, every value twice, ready for two-lane
    // arithmetic.
    struct alignas (16) Lanes
    {
        double value[2];
    };
    std::array<std::array<Lanes, 6>, numPieces> lanes;
    double asymptoticOffset = 0.0;

    /** (P (x) - P (y)) / (x - y) for a piece's polynomial P: Horner at x gives the coefficients
        of that quotient as a polynomial in y. */
    static forcedinline double pieceSlope (const std::array<double, 6>& c, double x, double y) noexcept
    {
        const double b4 = c[4] + x * c[5], b3 = c[3] + x * b4, b2 = c[2] + x * b3, b1 = c[1] + x * b2;
        return b1 + y * (b2 + y * (b3 + y * (b4 + y * c[5])));
    }
};

/** triodeShape with first-order anti-derivative anti-aliasing. Each output is the mean of the
    shape along the straight line from the previous input to this one (what the signal does
    between two samples), so the harmonics that fold back from above the Nyquist frequency are
    far weaker than the bare shape's. The mean is the divided difference of triodeShapeIntegral,
    taken in forms that need no guard for tiny steps: a closed form on the positive side, the
    table's own polynomials on the negative side, and the integral itself only when a step
    spans more than two pieces of the table or crosses from one side to the other. An input
    equal to the previous one gives triodeShape itself, bit for bit. */
class TriodeClipper
{
public:
    TriodeClipper() noexcept;

    /** Reciprocal knees, as triodeShape takes them. Keeps the input history. */
    void setKnees (float invKneePos, float invKneeNeg) noexcept;

    /** Forgets the history, as if the input had been resting at `input`. */
    void rest (float input) noexcept;

    float process (float input) noexcept;

    /** n inputs at once: the same values as n calls of process(), bit for bit. */
    void process (const float* input, float* output, int n) noexcept;

private:
    friend struct PreampStage; // its loops use the inlined steps

    // Where the previous input lies: positiveSide, a cutoff-table piece (0 and up) or
    // asymptoticSide; unknownPart after rest().
    static constexpr int positiveSide = -1, asymptoticSide = 1 << 16, unknownPart = asymptoticSide + 1;

    // Inline below, so that the preamp stage's loops compile them in.
    forcedinline float step (float input) noexcept;
    forcedinline void stepFour (const float* input, float* output) noexcept;

    /** The divided difference of triodeShapeIntegral between two different inputs, directly. */
    static double divided (float a, float b, float invKneePos, float invKneeNeg, const CutoffIntegralTable& table) noexcept;

    const CutoffIntegralTable* table;
    float kPos = 1.0f, kNeg = 1.0f;
    double kneeNeg = 1.0;

    // The previous input, where it lies, and what the next step reuses of it.
    float previous = 0.0f;
    int previousPart = positiveSide;
    float previousRoot = 1.0f;    // sqrt (1 + (previous kPos)^2), on the positive side
    double previousDepth = 0.0;   // -previous kNeg, on the negative side
    double previousInverse = 0.0; // 1 / previousDepth, on the asymptotic part
};

//==============================================================================================
float TriodeClipper::step (float input) noexcept
{
    // A resting input gives the shape itself, bit for bit, so silence stays silent.
    if (input == previous)
        return triodeShape (input, kPos, kNeg);

    double mean;
    int part;

    if (input >= 0.0f)
    {
        part = positiveSide;
        const float a = input * kPos;
        const float root = std::sqrt (1.0f + a * a);

        // The integral is kneePos^2 (root - 1); its divided difference, rationalised, is this.
        if (previousPart == positiveSide)
            mean = (input + previous) / (root + previousRoot);
        else
            mean = divided (input, previous, kPos, kNeg, *table);

        previousRoot = root;
    }
    else
    {
        // On the cutoff side the shape is -kneeNeg cutoffSlope (depth), depth = -input kNeg.
        const double depth = -(double) input * (double) kNeg;

        if (depth < CutoffIntegralTable::tableEnd)
        {
            part = std::min ((int) (depth * CutoffIntegralTable::knotsPerUnit), CutoffIntegralTable::numPieces - 1);

            if (part == previousPart)
            {
                const double knot = part * CutoffIntegralTable::pieceWidth;
                mean = -kneeNeg * CutoffIntegralTable::pieceSlope (table->pieces[(size_t) part], depth - knot, previousDepth - knot);
            }
            else if (previousPart >= 0 && (part == previousPart + 1 || part + 1 == previousPart))
            {
                // Neighbouring pieces: the rise above the knot between them on the upper piece
                // (its polynomial less its value at the knot), plus the rise up to the knot on
                // the lower piece. Both rises are positive, so nothing cancels, however close to
                // the knot the two inputs are.
                const int upper = std::max (part, previousPart);
                const double knot = upper * CutoffIntegralTable::pieceWidth;
                const double high = std::max (depth, previousDepth), low = std::min (depth, previousDepth);
                const auto& c = table->pieces[(size_t) upper];
                const double above = high - knot;
                const double riseAbove = above * (c[1] + above * (c[2] + above * (c[3] + above * (c[4] + above * c[5]))));
                const double riseBelow = (knot - low) * CutoffIntegralTable::pieceSlope (table->pieces[(size_t) upper - 1], CutoffIntegralTable::pieceWidth,
                                                                                         low - (knot - CutoffIntegralTable::pieceWidth));
                mean = -kneeNeg * (riseAbove + riseBelow) / (high - low);
            }
            else
            {
                mean = divided (input, previous, kPos, kNeg, *table);
            }
        }
        else
        {
            part = asymptoticSide;
            const double r = 1.0 / depth;

            if (previousPart == asymptoticSide)
            {
                // cutoffIntegral = t + C + g (1 / t) with g (r) = r^3 G (r^4), so its divided
                // difference is 1 - r q dd[g] (r, q), q the previous 1 / t.
                constexpr double series0 = CutoffIntegralTable::series0, series1 = CutoffIntegralTable::series1;
                constexpr double series2 = CutoffIntegralTable::series2, series3 = CutoffIntegralTable::series3;
                const double q = previousInverse;
                const double r2 = r * r, q2 = q * q, w = r2 * r2, v = q2 * q2;
                const double b2 = series2 + w * series3, b1 = series1 + w * b2;
                const double gAtR = series0 + w * b1;
                const double ddG = b1 + v * (b2 + v * series3);
                const double ddG4 = ddG * (r + q) * (r2 + q2);
                const double ddSeries = (r2 + r * q + q2) * gAtR + q2 * q * ddG4;
                mean = -kneeNeg * (1.0 - r * q * ddSeries);
            }
            else
            {
                mean = divided (input, previous, kPos, kNeg, *table);
            }

            previousInverse = r;
        }

        previousDepth = depth;
    }

    previous = input;
    previousPart = part;
    return (float) mean;
}

void TriodeClipper::stepFour (const float* input, float* output) noexcept
{
#if JUCE_USE_SIMD && defined(__SSE2__)
    // Where four inputs and the one before them all lie on the positive side, the mean has the
    // branch-free closed form of step(): four at a time, lane by lane the same arithmetic.
    const __m128 x = _mm_loadu_ps (input);

    if (previousPart == positiveSide && _mm_movemask_ps (_mm_cmpge_ps (x, _mm_setzero_ps())) == 0xf)
    {
        const __m128 a = _mm_mul_ps (x, _mm_set1_ps (kPos));
        const __m128 root = _mm_sqrt_ps (_mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (a, a)));

        // The input and root before each lane: the previous ones, then lanes 0..2.
        const __m128 before = _mm_move_ss (_mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (previous));
        const __m128 rootBefore = _mm_move_ss (_mm_shuffle_ps (root, root, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (previousRoot));

        _mm_storeu_ps (output, _mm_div_ps (_mm_add_ps (x, before), _mm_add_ps (root, rootBefore)));

        previous = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)));
        previousRoot = _mm_cvtss_f32 (_mm_shuffle_ps (root, root, _MM_SHUFFLE (3, 3, 3, 3)));
        return;
    }

    // On the cutoff side, the arithmetic of step() two lanes at a time, in double: where all four
    // lie within the previous input's table piece, that piece's divided difference; where all
    // four and the previous input lie beyond the table, the asymptotic series'.
    const bool previousInTable = previousPart >= 0 && previousPart < CutoffIntegralTable::numPieces;

    if ((previousInTable || previousPart == asymptoticSide) && _mm_movemask_ps (_mm_cmplt_ps (x, _mm_setzero_ps())) == 0xf)
    {
        const __m128d scale = _mm_set1_pd (-(double) kNeg);
        const __m128d depth01 = _mm_mul_pd (_mm_cvtps_pd (x), scale);
        const __m128d depth23 = _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale);
        const __m128 before = _mm_move_ss (_mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (previous));
        const bool noneResting = _mm_movemask_ps (_mm_cmpeq_ps (x, before)) == 0; // those take the shape itself

        const __m128d tableEnd = _mm_set1_pd (CutoffIntegralTable::tableEnd);
        const int insideTable = _mm_movemask_pd (_mm_cmplt_pd (depth01, tableEnd)) | (_mm_movemask_pd (_mm_cmplt_pd (depth23, tableEnd)) << 2);
        const __m128d gain = _mm_set1_pd (-kneeNeg);

        if (previousInTable && insideTable == 0xf && noneResting)
        {
            const __m128d units = _mm_set1_pd ((double) CutoffIntegralTable::knotsPerUnit);
            const __m128i piece = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (_mm_mul_pd (depth01, units)),
                                                      _mm_cvttpd_epi32 (_mm_mul_pd (depth23, units)));

            if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (piece, _mm_set1_epi32 (previousPart)))) == 0xf)
            {
                const auto& c = table->lanes[(size_t) previousPart];
                const __m128d c1 = _mm_load_pd (c[0].value), c2 = _mm_load_pd (c[1].value), c3 = _mm_load_pd (c[2].value);
                const __m128d c4 = _mm_load_pd (c[3].value), c5 = _mm_load_pd (c[4].value), knot = _mm_load_pd (c[5].value);

                auto meanOf = [&] (__m128d xs, __m128d ys) noexcept
                {
                    const __m128d b4 = _mm_add_pd (c4, _mm_mul_pd (xs, c5));
                    const __m128d b3 = _mm_add_pd (c3, _mm_mul_pd (xs, b4));
                    const __m128d b2 = _mm_add_pd (c2, _mm_mul_pd (xs, b3));
                    const __m128d b1 = _mm_add_pd (c1, _mm_mul_pd (xs, b2));
                    const __m128d inner = _mm_add_pd (b4, _mm_mul_pd (ys, c5));
                    const __m128d dd = _mm_add_pd (b1, _mm_mul_pd (ys, _mm_add_pd (b2, _mm_mul_pd (ys, _mm_add_pd (b3, _mm_mul_pd (ys, inner))))));
                    return _mm_cvtpd_ps (_mm_mul_pd (gain, dd));
                };

                const __m128d x01 = _mm_sub_pd (depth01, knot), x23 = _mm_sub_pd (depth23, knot);
                const __m128d y01 = _mm_unpacklo_pd (_mm_sub_pd (_mm_set_sd (previousDepth), knot), x01);
                const __m128d y23 = _mm_shuffle_pd (x01, x23, 1);

                _mm_storeu_ps (output, _mm_movelh_ps (meanOf (x01, y01), meanOf (x23, y23)));

                previous = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)));
                previousDepth = _mm_cvtsd_f64 (_mm_unpackhi_pd (depth23, depth23));
                return;
            }
        }
        else if (previousPart == asymptoticSide && insideTable == 0 && noneResting)
        {
            // The series in r = 1 / depth, each lane's q the r before it (see step()).
            const __m128d one = _mm_set1_pd (1.0);
            const __m128d r01 = _mm_div_pd (one, depth01), r23 = _mm_div_pd (one, depth23);
            const __m128d q01 = _mm_unpacklo_pd (_mm_set_sd (previousInverse), r01);
            const __m128d q23 = _mm_shuffle_pd (r01, r23, 1);
            const __m128d series0 = _mm_set1_pd (CutoffIntegralTable::series0), series1 = _mm_set1_pd (CutoffIntegralTable::series1);
            const __m128d series2 = _mm_set1_pd (CutoffIntegralTable::series2), series3 = _mm_set1_pd (CutoffIntegralTable::series3);

            auto meanOf = [&] (__m128d r, __m128d q) noexcept
            {
                const __m128d r2 = _mm_mul_pd (r, r), q2 = _mm_mul_pd (q, q), w = _mm_mul_pd (r2, r2), v = _mm_mul_pd (q2, q2);
                const __m128d b2 = _mm_add_pd (series2, _mm_mul_pd (w, series3)), b1 = _mm_add_pd (series1, _mm_mul_pd (w, b2));
                const __m128d gAtR = _mm_add_pd (series0, _mm_mul_pd (w, b1));
                const __m128d ddG = _mm_add_pd (b1, _mm_mul_pd (v, _mm_add_pd (b2, _mm_mul_pd (v, series3))));
                const __m128d ddG4 = _mm_mul_pd (_mm_mul_pd (ddG, _mm_add_pd (r, q)), _mm_add_pd (r2, q2));
                const __m128d rq = _mm_mul_pd (r, q);
                const __m128d ddSeries = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_add_pd (r2, rq), q2), gAtR), _mm_mul_pd (_mm_mul_pd (q2, q), ddG4));
                return _mm_cvtpd_ps (_mm_mul_pd (gain, _mm_sub_pd (one, _mm_mul_pd (rq, ddSeries))));
            };

            _mm_storeu_ps (output, _mm_movelh_ps (meanOf (r01, q01), meanOf (r23, q23)));

            previous = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)));
            previousDepth = _mm_cvtsd_f64 (_mm_unpackhi_pd (depth23, depth23));
            previousInverse = _mm_cvtsd_f64 (_mm_unpackhi_pd (r23, r23));
            return;
        }
    }
#endif

    for (int j = 0; j < 4; ++j)
        output[j] = step (input[j]);
}

} // namespace tarn
