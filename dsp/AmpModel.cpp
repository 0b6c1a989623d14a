#include "AmpModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarn
{

//==============================================================================================
// The integral of the clipper's cutoff side, in units of its knee:
//     cutoffIntegral (t) = integral from 0 to t of s / (1 + s^4)^(1/4) ds,
// an elliptic integral. Up to t = 4 it is a chain of quintic pieces that match its value, slope
// and curvature at every knot (so the clipper they imply is smooth); above, its asymptotic series
//     t + C + r^3 (1/12 - 5 r^4 / 224 + 15 r^8 / 1408 - 13 r^12 / 2048),  r = 1 / t.
struct CutoffIntegralTable
{
    static constexpr int knotsPerUnit = 32;
    static constexpr double tableEnd = 4.0;
    static constexpr int numPieces = (int) tableEnd * knotsPerUnit;
    static constexpr double pieceWidth = 1.0 / knotsPerUnit;

    std::array<std::array<double, 6>, numPieces> pieces; // powers of (t - knot), lowest first
    double asymptoticOffset = 0.0;
};

namespace
{
    // The asymptotic series' polynomial G in r^4 (see above).
    constexpr double series0 = 1.0 / 12.0, series1 = -5.0 / 224.0, series2 = 15.0 / 1408.0, series3 = -13.0 / 2048.0;

    constexpr float upsamplingStopbandDb = -90.0f;

    constexpr double flatQ = 0.7071; // Butterworth slope for the tight filter and the shelves
    constexpr double brightShelfQ = 0.6;

    constexpr double inputDcHz = 18.0; // runs at the host rate, before upsampling
    constexpr double outputDcHz = 28.0;

    constexpr double gridAttackSeconds = 0.0015, gridReleaseSeconds = 0.070;
    constexpr double sagAttackSeconds = 0.012, sagReleaseSeconds = 0.160;
    constexpr double controlGlideSeconds = 0.05;

    // Extra shelving at the ends of the tone knobs, on top of the passive stack.
    constexpr double toneEqMaxDb = 7.0;
    constexpr double bassEqHz = 110.0, midEqHz = 720.0, midEqQ = 0.75, trebleEqHz = 3200.0;

    constexpr float controlMoveThreshold = 1e-5f;

    float dbToGain (double dB) noexcept { return (float) std::pow (10.0, dB / 20.0); }

    double cutoffSlope (double t) noexcept { return t / std::sqrt (std::sqrt (1.0 + t * t * t * t)); }
    double cutoffCurvature (double t) noexcept { return std::pow (1.0 + t * t * t * t, -1.25); }

    double cutoffSeries (double t) noexcept
    {
        const double r = 1.0 / t, r4 = r * r * r * r;
        return t + r * r * r * (series0 + r4 * (series1 + r4 * (series2 + r4 * series3)));
    }

    CutoffIntegralTable makeCutoffIntegralTable() noexcept
    {
        CutoffIntegralTable table;
        constexpr double h = 1.0 / CutoffIntegralTable::knotsPerUnit;

        // 8-point Gauss-Legendre per piece: the integrand is smooth, this is exact to rounding.
        static constexpr double nodes[] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
        static constexpr double weights[] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

        double value = 0.0;
        for (int i = 0; i < CutoffIntegralTable::numPieces; ++i)
        {
            const double t0 = i * h, mid = t0 + 0.5 * h;
            double area = 0.0;
            for (int k = 0; k < 4; ++k)
                area += weights[k] * (cutoffSlope (mid - 0.5 * h * nodes[k]) + cutoffSlope (mid + 0.5 * h * nodes[k]));
            const double next = value + 0.5 * h * area;

            // Quintic Hermite between (value, slope, curvature) at both knots.
            const double c0 = value, c1 = cutoffSlope (t0), c2 = 0.5 * cutoffCurvature (t0);
            const double r0 = next - (c0 + h * (c1 + h * c2));
            const double r1 = (cutoffSlope (t0 + h) - (c1 + 2.0 * h * c2)) * h;
            const double r2 = (cutoffCurvature (t0 + h) - 2.0 * c2) * h * h;
            const double x = 10.0 * r0 - 4.0 * r1 + 0.5 * r2;
            const double y = -15.0 * r0 + 7.0 * r1 - r2;
            const double z = 6.0 * r0 - 3.0 * r1 + 0.5 * r2;
            table.pieces[(size_t) i] = {c0, c1, c2, x / (h * h * h), y / (h * h * h * h), z / (h * h * h * h * h)};

            value = next;
        }

        table.asymptoticOffset = value - cutoffSeries (CutoffIntegralTable::tableEnd);
        return table;
    }

    const CutoffIntegralTable& cutoffIntegralTable() noexcept
    {
        static const CutoffIntegralTable table = makeCutoffIntegralTable();
        return table;
    }

    double cutoffIntegral (double t, const CutoffIntegralTable& table) noexcept
    {
        // Written so that a NaN takes the series, never a table index.
        if (!(t < CutoffIntegralTable::tableEnd))
            return cutoffSeries (t) + table.asymptoticOffset;

        const int i = std::min ((int) (t * CutoffIntegralTable::knotsPerUnit), CutoffIntegralTable::numPieces - 1);
        const double d = t - i * (1.0 / CutoffIntegralTable::knotsPerUnit);
        const auto& c = table.pieces[(size_t) i];
        return c[0] + d * (c[1] + d * (c[2] + d * (c[3] + d * (c[4] + d * c[5]))));
    }

    double shapeIntegral (double u, double invKneePos, double invKneeNeg, const CutoffIntegralTable& table) noexcept
    {
        if (u >= 0.0)
        {
            // kneePos^2 (sqrt (1 + a^2) - 1), without the cancellation near 0.
            const double a = u * invKneePos;
            return u * u / (std::sqrt (1.0 + a * a) + 1.0);
        }

        return cutoffIntegral (-u * invKneeNeg, table) / (invKneeNeg * invKneeNeg);
    }

    // followEnvelope for an attack faster than the release, without the branch: the attack step
    // is the larger one exactly when the input rises above the envelope, so this is the same
    // value, bit for bit, and keeps the envelope's dependency chain short.
    forcedinline float followFastAttack (float e, float v, float attack, float release) noexcept
    {
        const float d = e - v;
        return std::max (v + d * attack, v + d * release);
    }

    // Controls arrive as knob fractions; anything outside 0..1 (or NaN) would break the curves.
    float sanitiseControl (float x) noexcept { return x >= 0.0f ? std::min (x, 1.0f) : 0.0f; }

    constexpr PreampStageVoicing stageVoicing (float couplingHz,
                                               float lowShelfHz, float lowShelfDb,
                                               float peakHz, float peakDb, float peakQ,
                                               float brightHz, float brightDb,
                                               float drive, float bias, float kneePos, float kneeNeg,
                                               float biasShift, float lowPassHz, float outLevel) noexcept
    {
        return {couplingHz, lowShelfHz, lowShelfDb, peakHz, peakDb, peakQ, brightHz, brightDb,
                drive, bias, kneePos, kneeNeg, biasShift, lowPassHz, outLevel};
    }

    // Slots beyond a channel's stage count are never run.
    constexpr PreampStageVoicing unusedStage = stageVoicing (20, 200, 0, 1000, 0, 0.7f, 2000, 0, 1, 0.1f, 1, 1.5f, 0.3f, 12000, 1);

    std::array<AmpVoicing, numAmpChannels> makeVoicings()
    {
        std::array<AmpVoicing, numAmpChannels> table{};

        // Stage arguments, in order: couplingHz, lowShelfHz, lowShelfDb, peakHz, peakDb, peakQ,
        // brightHz, brightDb, drive, bias, kneePos, kneeNeg, biasShift, lowPassHz, outLevel.
        auto& clean = table[ampChannelClean];
        clean.name = "CLEAN";
        clean.stageCount = 2;
        clean.stages = {stageVoicing (18, 200, 0, 1000, 0, 0.7f, 2400, 6, 1, 0.1f, 1.25f, 1.9f, 0.2f, 16000, 1),
                        stageVoicing (28, 140, 1.5f, 2400, -3.5f, 0.6f, 2000, 0, 1.6f, 0.14f, 1.3f, 1.9f, 0.3f, 10000, 0.85f),
                        unusedStage,
                        unusedStage};
        clean.gainDbMin = -8;
        clean.gainDbMax = 16;
        clean.secondStageBoostDb = 0;
        clean.tightHz = 0;
        clean.tightHzAtZeroGain = 0;
        clean.firstStagePeakDbAtZeroGain = -100;
        clean.brightDbOverride = -100;
        clean.postLowPassHz = 11000;
        clean.postShelfHz = 120;
        clean.postShelfDb = 2;
        clean.postPeakHz = 2200;
        clean.postPeakDb = 0;
        clean.postPeakQ = 0.8f;
        clean.c1Farads = 250e-12;
        clean.c2Farads = 20e-9;
        clean.c3Farads = 20e-9;
        clean.rtOhms = 250e3;
        clean.rbOhms = 1e6;
        clean.rmOhms = 25e3;
        clean.r1Ohms = 56e3;
        clean.toneMakeupDb = 10;
        clean.powerDriveScale = 2.1f;
        clean.powerDriveLowGainBoost = 0;
        clean.nfb = 0.65f;
        clean.presenceHz = 3000;
        clean.presenceScale = 1.3f;
        clean.fbLowHz = 110;
        clean.fbLowWeight = 0.3f;
        clean.sagDepth = 0.16f;
        clean.sagDepthLowGainBoost = 0;
        clean.headroom = 1;
        clean.levelDb = -4.5f;
        clean.levelDbLowGainOffset = 0;

        auto& rhythm = table[ampChannelRhythm];
        rhythm.name = "RHYTHM";
        rhythm.stageCount = 3;
        rhythm.stages = {stageVoicing (20, 190, -2, 800, 5, 0.6f, 2000, 5, 2, 0.18f, 1, 1.5f, 0.35f, 14000, 1),
                         stageVoicing (75, 200, 0, 1000, 3, 0.8f, 2000, 0, 4.5f, 0.22f, 1, 1.4f, 0.25f, 6500, 0.6f),
                         stageVoicing (45, 200, 0, 700, 4, 0.7f, 2000, 0, 3, -0.25f, 1, 1.2f, 0.2f, 6000, 0.7f),
                         unusedStage};
        rhythm.gainDbMin = -2;
        rhythm.gainDbMax = 32;
        rhythm.secondStageBoostDb = 0;
        rhythm.tightHz = 90;
        rhythm.tightHzAtZeroGain = 55;
        rhythm.firstStagePeakDbAtZeroGain = 2.5f;
        rhythm.brightDbOverride = 3;
        rhythm.postLowPassHz = 7000;
        rhythm.postShelfHz = 110;
        rhythm.postShelfDb = 8;
        rhythm.postPeakHz = 3200;
        rhythm.postPeakDb = -5;
        rhythm.postPeakQ = 0.7f;
        rhythm.c1Farads = 470e-12;
        rhythm.c2Farads = 22e-9;
        rhythm.c3Farads = 22e-9;
        rhythm.rtOhms = 220e3;
        rhythm.rbOhms = 1e6;
        rhythm.rmOhms = 22e3;
        rhythm.r1Ohms = 33e3;
        rhythm.toneMakeupDb = 8;
        rhythm.powerDriveScale = 0.3f;
        rhythm.powerDriveLowGainBoost = 0.8f;
        rhythm.nfb = 0.75f;
        rhythm.presenceHz = 2600;
        rhythm.presenceScale = 1.2f;
        rhythm.fbLowHz = 95;
        rhythm.fbLowWeight = 1;
        rhythm.sagDepth = 0.1f;
        rhythm.sagDepthLowGainBoost = 0.12f;
        rhythm.headroom = 1;
        rhythm.levelDb = 7.1f;
        rhythm.levelDbLowGainOffset = -3.2f;

        auto& lead = table[ampChannelLead];
        lead.name = "LEAD";
        lead.stageCount = 4;
        lead.stages = {stageVoicing (25, 300, -4, 750, 4, 0.8f, 2000, 0, 2.2f, 0.2f, 1, 1.5f, 0.35f, 12000, 1),
                       stageVoicing (90, 200, 0, 1200, 1.5f, 0.8f, 2000, 0, 5.5f, 0.25f, 1, 1.4f, 0.3f, 8000, 0.6f),
                       stageVoicing (60, 200, 0, 800, 3, 0.7f, 2000, 0, 4.5f, -0.2f, 1, 1.25f, 0.25f, 6000, 0.6f),
                       stageVoicing (40, 200, 0, 1000, 0, 0.7f, 2000, 0, 2.5f, 0.15f, 1, 1.5f, 0.2f, 5800, 0.8f)};
        lead.gainDbMin = 4;
        lead.gainDbMax = 38;
        lead.secondStageBoostDb = 8;
        lead.tightHz = 105;
        lead.tightHzAtZeroGain = 65;
        lead.firstStagePeakDbAtZeroGain = 2;
        lead.brightDbOverride = -100;
        lead.postLowPassHz = 6800;
        lead.postShelfHz = 110;
        lead.postShelfDb = 8;
        lead.postPeakHz = 3200;
        lead.postPeakDb = -5;
        lead.postPeakQ = 0.7f;
        lead.c1Farads = 470e-12;
        lead.c2Farads = 22e-9;
        lead.c3Farads = 22e-9;
        lead.rtOhms = 250e3;
        lead.rbOhms = 1e6;
        lead.rmOhms = 25e3;
        lead.r1Ohms = 47e3;
        lead.toneMakeupDb = 8;
        lead.powerDriveScale = 0.35f;
        lead.powerDriveLowGainBoost = 0.7f;
        lead.nfb = 0.78f;
        lead.presenceHz = 2800;
        lead.presenceScale = 1.2f;
        lead.fbLowHz = 90;
        lead.fbLowWeight = 1;
        lead.sagDepth = 0.12f;
        lead.sagDepthLowGainBoost = 0.1f;
        lead.headroom = 1;
        lead.levelDb = 5;
        lead.levelDbLowGainOffset = -4;

        return table;
    }
} // namespace

double triodeShapeIntegral (double u, double invKneePos, double invKneeNeg) noexcept
{
    return shapeIntegral (u, invKneePos, invKneeNeg, cutoffIntegralTable());
}

namespace
{
    /** (P (x) - P (y)) / (x - y) for a piece's polynomial P: Horner at x gives the coefficients
        of that quotient as a polynomial in y. */
    forcedinline double pieceSlope (const std::array<double, 6>& c, double x, double y) noexcept
    {
        const double b4 = c[4] + x * c[5], b3 = c[3] + x * b4, b2 = c[2] + x * b3, b1 = c[1] + x * b2;
        return b1 + y * (b2 + y * (b3 + y * (b4 + y * c[5])));
    }
} // namespace

//==============================================================================================
TriodeClipper::TriodeClipper() noexcept : table (&cutoffIntegralTable())
{
    rest (0.0f);
}

void TriodeClipper::setKnees (float invKneePos, float invKneeNeg) noexcept
{
    kPos = invKneePos;
    kNeg = invKneeNeg;
    kneeNeg = 1.0 / (double) invKneeNeg;
    rest (previous);
}

void TriodeClipper::rest (float input) noexcept
{
    // The next input that differs takes the general path once, which sets the rest up.
    previous = input;
    previousPart = unknownPart;
}

double TriodeClipper::divided (float a, float b, float invKneePos, float invKneeNeg, const CutoffIntegralTable& table) noexcept
{
    const double fa = shapeIntegral ((double) a, (double) invKneePos, (double) invKneeNeg, table);
    const double fb = shapeIntegral ((double) b, (double) invKneePos, (double) invKneeNeg, table);
    return (fa - fb) / ((double) a - (double) b);
}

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
                mean = -kneeNeg * pieceSlope (table->pieces[(size_t) part], depth - knot, previousDepth - knot);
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
                const double riseBelow = (knot - low) * pieceSlope (table->pieces[(size_t) upper - 1], CutoffIntegralTable::pieceWidth,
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

float TriodeClipper::process (float input) noexcept
{
    return step (input);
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

    // Where all four lie on the cutoff side within the previous input's table piece, the mean
    // is that piece's divided difference: two lanes at a time, in double as in step().
    const bool previousInTable = previousPart >= 0 && previousPart < CutoffIntegralTable::numPieces;

    if (previousInTable && _mm_movemask_ps (_mm_cmplt_ps (x, _mm_setzero_ps())) == 0xf)
    {
        const __m128d scale = _mm_set1_pd (-(double) kNeg);
        const __m128d depth01 = _mm_mul_pd (_mm_cvtps_pd (x), scale);
        const __m128d depth23 = _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale);
        const __m128d units = _mm_set1_pd ((double) CutoffIntegralTable::knotsPerUnit);
        const __m128i piece = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (_mm_mul_pd (depth01, units)),
                                                  _mm_cvttpd_epi32 (_mm_mul_pd (depth23, units)));
        const __m128 before = _mm_move_ss (_mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (previous));

        const __m128d tableEnd = _mm_set1_pd (CutoffIntegralTable::tableEnd);
        const bool insideTable = (_mm_movemask_pd (_mm_cmplt_pd (depth01, tableEnd)) & _mm_movemask_pd (_mm_cmplt_pd (depth23, tableEnd))) == 3;
        const bool samePiece = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (piece, _mm_set1_epi32 (previousPart)))) == 0xf;
        const bool noneResting = _mm_movemask_ps (_mm_cmpeq_ps (x, before)) == 0; // those take the shape itself

        if (insideTable && samePiece && noneResting)
        {
            const auto& c = table->pieces[(size_t) previousPart];
            const __m128d knot = _mm_set1_pd (previousPart * CutoffIntegralTable::pieceWidth);
            const __m128d c1 = _mm_set1_pd (c[1]), c2 = _mm_set1_pd (c[2]), c3 = _mm_set1_pd (c[3]);
            const __m128d c4 = _mm_set1_pd (c[4]), c5 = _mm_set1_pd (c[5]);
            const __m128d gain = _mm_set1_pd (-kneeNeg);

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
#endif

    for (int j = 0; j < 4; ++j)
        output[j] = step (input[j]);
}

void TriodeClipper::process (const float* input, float* output, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        stepFour (input + i, output + i);
    for (; i < n; ++i)
        output[i] = step (input[i]);
}

const AmpVoicing& ampVoicing (int channel) noexcept
{
    static const std::array<AmpVoicing, numAmpChannels> table = makeVoicings();
    return table[(size_t) std::clamp (channel, 0, numAmpChannels - 1)];
}

int ampOversamplingStages (double hostRate) noexcept
{
    if (hostRate <= 50000.0)
        return 4;
    if (hostRate <= 100000.0)
        return 3;
    return 2;
}

//==============================================================================
void AmpModel::Stage::reset() noexcept
{
    coupling.reset();
    lowShelf.reset();
    peak.reset();
    bright.reset();
    lowPass.reset();
    gridEnv = 0.0f;
}

void AmpModel::Stage::followBias() noexcept
{
    biasPoint = restingBias - std::min (4.0f, gridEnv) * biasShift;
    restOutput = triodeShape (biasPoint, invKneePos, invKneeNeg);
}

template <size_t... variants>
constexpr auto AmpModel::Stage::runTable (std::index_sequence<variants...>) noexcept
{
    return std::array<void (Stage::*) (float*, int, int, float, float, InputFilter*) noexcept, sizeof...(variants)>{
        &Stage::run<(int) variants>...};
}

void AmpModel::Stage::process (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept
{
    // The choice of voicing filters is fixed per channel: pick the loop once per stretch. The
    // first stage also takes in the tight filter and the GAIN, in its own first loop.
    const int variant = (lowShelfOn ? 1 : 0) | (peakOn ? 2 : 0) | (brightOn ? 4 : 0) | (input == nullptr ? 0 : (input->tightOn ? 16 : 8));

    static constexpr auto variants = runTable (std::make_index_sequence<24>());
    (this->*variants[(size_t) variant]) (x, n, untilTick, attack, release, input);
}

template <int variant>
void AmpModel::Stage::run (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept
{
    constexpr bool withLowShelf = (variant & 1) != 0, withPeak = (variant & 2) != 0, withBright = (variant & 4) != 0;
    constexpr bool withGain = variant >= 8, withTight = variant >= 16;

    jassert (n <= maxSpan);

    // Two passes, so that each loop's dependency chains are short and the clipper's arithmetic,
    // which waits for no earlier sample's result, overlaps freely across samples. At each
    // control tick inside the stretch the bias point follows the envelope; the first pass notes
    // each sample's resting output for the second.
    float clipInput[maxSpan];
    float restAt[maxSpan];

    {
        // Local copies: writes to x could otherwise alias the state and force it through memory.
        auto hp = coupling;
        auto ls = lowShelf;
        auto pk = peak;
        auto br = bright;
        float env = gridEnv;
        const float g = drive;
        float bias = biasPoint, rest = restOutput;
        Biquad inputTight;
        float gain = 1.0f;
        if constexpr (withGain)
        {
            inputTight = input->tight;
            gain = input->gain;
        }

        for (int i = 0, tick = untilTick; i < n; ++i)
        {
            if (i == tick)
            {
                gridEnv = env;
                followBias();
                bias = biasPoint;
                rest = restOutput;
                tick += controlInterval;
            }

            float in = x[i];
            if constexpr (withTight)
                in = inputTight.processFloat (in);
            if constexpr (withGain)
                in *= gain;

            float y = (float) hp.process ((double) in);

            if constexpr (withLowShelf)
                y = ls.processFloat (y);
            if constexpr (withPeak)
                y = pk.processFloat (y);
            if constexpr (withBright)
                y = br.processFloat (y);

            const float u = y * g;

            // Positive grid swings charge the coupling cap and drag the bias point down.
            env = followFastAttack (env, std::max (u, 0.0f), attack, release);

            clipInput[i] = u + bias;
            restAt[i] = rest;
        }

        coupling = hp;
        lowShelf = ls;
        peak = pk;
        bright = br;
        gridEnv = env;

        if constexpr (withTight)
            input->tight = inputTight;
    }

    // The stage's clipper, anti-aliased (see TriodeClipper), four samples at a time, and the
    // one-pole low-pass y <- r + (y - r) a, written as a y + (1 - a) r so that its loop carries
    // one multiply and one add.
    auto clip = clipper;
    double lp = lowPass.y;
    const double keep = lowPass.a, take = 1.0 - lowPass.a, level = outLevel;

    auto lowPassed = [&] (int i, float shaped) noexcept
    {
        // The stage inverts, and subtracting the resting output keeps silence silent.
        lp = keep * lp + take * (double) (restAt[i] - shaped);
        x[i] = (float) (lp * level);
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        float shaped[4];
        clip.stepFour (clipInput + i, shaped);
        for (int j = 0; j < 4; ++j)
            lowPassed (i + j, shaped[j]);
    }

    for (; i < n; ++i)
        lowPassed (i, clip.step (clipInput[i]));

    clipper = clip;
    lowPass.y = lp;
}

//==============================================================================
AmpModel::AmpModel()
{
    voicing = ampVoicing (channel);

    for (size_t i = 0; i < ramps.size(); ++i)
        ramps[i].reset (controls[i]);

    setChannel (channel);
}

void AmpModel::prepare (double sampleRate, int maximumBlockSize, int initialChannel)
{
    hostRate = sampleRate;
    osStages = ampOversamplingStages (hostRate);
    rate = hostRate * (double) (1 << osStages);
    maxBlock = std::max (1, maximumBlockSize);

    // JUCE's polyphase IIR half-band stages at maximum quality, except that every upward stage
    // rejects its images by 90 dB, as the first one does (the stock chain relaxes the later ones
    // by 10 dB a stage). The first clipper sees those images next to a hard-driven note and
    // mixes them down into the audible band.
    using Oversampler = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampler> (1);
    oversampler->clearOversamplingStages();
    for (int n = 0; n < osStages; ++n)
        oversampler->addOversamplingStage (Oversampler::filterHalfBandPolyphaseIIR,
                                           n == 0 ? 0.05f : 0.1f, upsamplingStopbandDb,
                                           n == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * (float) n);
    oversampler->initProcessing ((size_t) maxBlock);
    osBuffer.setSize (1, maxBlock);

    for (auto& ramp : ramps)
        ramp.setLength (rampSamples (controlGlideSeconds, rate));

    gridAttack = (float) timeConstantCoef (gridAttackSeconds, rate);
    gridRelease = (float) timeConstantCoef (gridReleaseSeconds, rate);
    sagAttack = (float) timeConstantCoef (sagAttackSeconds, rate);
    sagRelease = (float) timeConstantCoef (sagReleaseSeconds, rate);

    // Everything rate-dependent is redesigned for the current channel before the state is
    // cleared, then the requested channel is loaded.
    setChannel (channel);
    reset();
    setChannel (initialChannel);
}

void AmpModel::setChannel (int newChannel) noexcept
{
    channel = std::clamp (newChannel, 0, numAmpChannels - 1);
    voicing = ampVoicing (channel);

    inputDc.a = onePoleCoef (inputDcHz, hostRate, 0.5);

    tightOn = voicing.tightHz > 1.0f;
    if (tightOn)
        designHighPass (tight, rate, voicing.tightHz, flatQ);

    for (size_t i = 0; i < stages.size(); ++i)
    {
        const auto& v = voicing.stages[i];
        auto& s = stages[i];

        s.coupling.a = onePoleCoef (v.couplingHz, rate, 0.5);

        designLowShelf (s.lowShelf, rate, v.lowShelfHz, flatQ, v.lowShelfDb);
        s.lowShelfOn = std::abs (v.lowShelfDb) > 0.01f;

        designPeak (s.peak, rate, v.peakHz, v.peakQ, v.peakDb);
        s.peakOn = std::abs (v.peakDb) > 0.01f;

        s.bright.setIdentity();
        s.brightOn = i == 0 && v.brightDb > 0.01f;

        s.lowPass.a = onePoleCoef (v.lowPassHz, rate, 1.0);
        s.invKneePos = 1.0f / v.kneePos;
        s.invKneeNeg = 1.0f / v.kneeNeg;
        s.restingBias = v.bias;
        s.biasShift = v.biasShift;
        s.drive = v.drive;
        s.outLevel = v.outLevel;

        s.clipper.setKnees (s.invKneePos, s.invKneeNeg);
    }

    updateBias();

    designButterworth4LowPass (postLowPass1, postLowPass2, rate, voicing.postLowPassHz);
    designLowShelf (postShelf, rate, voicing.postShelfHz, flatQ, voicing.postShelfDb);
    postShelfOn = std::abs (voicing.postShelfDb) > 0.01f;
    designPeak (postPeak, rate, voicing.postPeakHz, voicing.postPeakQ, voicing.postPeakDb);
    postPeakOn = std::abs (voicing.postPeakDb) > 0.01f;

    toneStack.setComponents (voicing.c1Farads, voicing.c2Farads, voicing.c3Farads,
                             voicing.rtOhms, voicing.rbOhms, voicing.rmOhms, voicing.r1Ohms);
    toneStack.setRate (rate);
    toneStack.update();
    toneStack.reset();

    toneMakeup = dbToGain (voicing.toneMakeupDb);
    invHeadroom = 1.0f / voicing.headroom;
    feedbackHigh.a = onePoleCoef (voicing.presenceHz, rate, 0.5);
    feedbackLow.a = onePoleCoef (voicing.fbLowHz, rate, 1.0);
    outputDc.a = onePoleCoef (outputDcHz, rate, 0.5);

    lastUsed.fill (-1.0f);
    updateCounter = 0;
}

void AmpModel::setControls (float g, float b, float m, float t, float p, float v) noexcept
{
    controls = {sanitiseControl (g), sanitiseControl (b), sanitiseControl (m),
                sanitiseControl (t), sanitiseControl (p), sanitiseControl (v)};

    for (size_t i = 0; i < ramps.size(); ++i)
        ramps[i].setTarget (controls[i]);
}

void AmpModel::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();

    inputDc.reset();
    tight.reset();

    for (auto& s : stages)
        s.reset();

    postLowPass1.reset();
    postLowPass2.reset();
    postShelf.reset();
    postPeak.reset();
    toneStack.reset();
    bassEq.reset();
    midEq.reset();
    trebleEq.reset();
    feedbackHigh.reset();
    feedbackLow.reset();
    outputDc.reset();
    powerOut = 0.0f;
    feedbackSlope = 0.0f;
    feedbackRest = 0.0f;

    // The supply's sag outlasts a reset, but not a non-finite value: that would hold the clip
    // level broken for good.
    if (!std::isfinite (sagEnv))
        sagEnv = 0.0f;

    updateBias();
    for (auto& s : stages)
        s.clipper.rest (s.biasPoint);

    for (size_t i = 0; i < ramps.size(); ++i)
        ramps[i].reset (controls[i]);

    lastUsed.fill (-1.0f);
    updateCounter = 0;
}

float AmpModel::getStageDrive (int stage) const noexcept
{
    return stages[(size_t) std::clamp (stage, 0, AmpVoicing::maxStages - 1)].drive;
}

double AmpModel::getBrightShelfMagnitudeDb (double hz) const noexcept
{
    return stages[0].brightOn ? biquadMagnitudeDb (stages[0].bright, rate, hz) : 0.0;
}

double AmpModel::getToneEqMagnitudeDb (double hz) const noexcept
{
    if (!toneEqActive)
        return 0.0;

    return biquadMagnitudeDb (bassEq, rate, hz) + biquadMagnitudeDb (midEq, rate, hz) + biquadMagnitudeDb (trebleEq, rate, hz);
}

//==============================================================================
void AmpModel::updateBias() noexcept
{
    for (int i = 0; i < voicing.stageCount; ++i)
        stages[(size_t) i].followBias();
}

void AmpModel::updateControls() noexcept
{
    updateBias();

    bool moved = false;
    std::array<float, numControls> now{};

    for (size_t i = 0; i < ramps.size(); ++i)
    {
        now[i] = ramps[i].advance (controlInterval);
        moved = moved || std::abs (now[i] - lastUsed[i]) > controlMoveThreshold;
    }

    if (moved)
    {
        lastUsed = now;
        updateCoefficients();
    }
}

bool AmpModel::controlsSettled() const noexcept
{
    for (size_t i = 0; i < ramps.size(); ++i)
        if (ramps[i].isRamping() || std::abs (ramps[i].current - lastUsed[i]) > controlMoveThreshold)
            return false;

    return true;
}

void AmpModel::updateCoefficients() noexcept
{
    const double g = lastUsed[gainIndex], b = lastUsed[bassIndex], m = lastUsed[midIndex];
    const double t = lastUsed[trebleIndex], p = lastUsed[presenceIndex], v = lastUsed[masterIndex];

    // Most low-gain voicing moves follow this curve: 1 at gain 0, 0 at full gain.
    const double c = std::pow (std::max (0.0, 1.0 - g), 1.5);

    preGain = dbToGain (voicing.gainDbMin + (voicing.gainDbMax - voicing.gainDbMin) * g + 4.5 * g * g * g);
    secondStageBoost = dbToGain (g * voicing.secondStageBoostDb);

    if (tightOn && voicing.tightHzAtZeroGain > 1.0f)
        designHighPass (tight, rate, (voicing.tightHzAtZeroGain - voicing.tightHz) * c + voicing.tightHz, flatQ);

    const auto& first = voicing.stages[0];

    if (voicing.firstStagePeakDbAtZeroGain > -99.0f)
        designPeak (stages[0].peak, rate, first.peakHz, first.peakQ,
                    (voicing.firstStagePeakDbAtZeroGain - first.peakDb) * c + first.peakDb);

    if (stages[0].brightOn)
    {
        const double brightDb = voicing.brightDbOverride > -99.0f ? voicing.brightDbOverride : first.brightDb;
        designHighShelf (stages[0].bright, rate, first.brightHz, brightShelfQ, c * brightDb);
    }

    // The bass pot is audio taper: most of its range sits at the top of the knob.
    toneStack.setControls (std::clamp (t, 0.0, 1.0), std::clamp (m, 0.0, 1.0),
                           std::exp (3.4 * (std::clamp (b, 0.0, 1.0) - 1.0)));
    toneStack.update();

    const double bassCurve = std::pow (2.0 * b - 1.0, 3.0);
    const double midCurve = std::pow (2.0 * m - 1.0, 3.0);
    const double trebleCurve = std::pow (2.0 * t - 1.0, 3.0);
    designLowShelf (bassEq, rate, bassEqHz, flatQ, toneEqMaxDb * bassCurve);
    designPeak (midEq, rate, midEqHz, midEqQ, toneEqMaxDb * midCurve);
    designHighShelf (trebleEq, rate, trebleEqHz, flatQ, toneEqMaxDb * trebleCurve);
    toneEqActive = std::abs (midCurve) + std::abs (bassCurve) + std::abs (trebleCurve) > 1e-4;

    for (int i = 0; i < voicing.stageCount; ++i)
        stages[(size_t) i].drive = voicing.stages[(size_t) i].drive;
    stages[1].drive *= secondStageBoost;

    presenceAmount = (float) ((1.0 + 0.9 * p * p * p) * p * voicing.presenceScale);
    powerDrive = (float) (2.0 * voicing.powerDriveScale * v * v * (1.0 + voicing.powerDriveLowGainBoost * c) * (1.0 + 1.2 * v * v * v));
    sagDepthNow = (float) (voicing.sagDepth + voicing.sagDepthLowGainBoost * c);
    outputGain = dbToGain (voicing.levelDb + voicing.levelDbLowGainOffset * c);
}

//==============================================================================
namespace
{
    /** Two cascaded sections side by side, the second running one sample behind the first, so
        that one SIMD register carries both: lane by lane the arithmetic of
        Biquad::processFloat, so the results are the same bit for bit. At the ends of a stretch
        either lane can also step alone. */
    class SectionPair
    {
    public:
        SectionPair (const Biquad& first, const Biquad& second) noexcept
        {
#if JUCE_USE_SIMD && defined(__SSE2__)
            b0 = _mm_set_pd (second.b0, first.b0);
            b1 = _mm_set_pd (second.b1, first.b1);
            b2 = _mm_set_pd (second.b2, first.b2);
            a1 = _mm_set_pd (second.a1, first.a1);
            a2 = _mm_set_pd (second.a2, first.a2);
            s1 = _mm_set_pd (second.s1, first.s1);
            s2 = _mm_set_pd (second.s2, first.s2);
#else
            sections = {first, second};
#endif
        }

        void store (Biquad& first, Biquad& second) const noexcept
        {
#if JUCE_USE_SIMD && defined(__SSE2__)
            first.s1 = _mm_cvtsd_f64 (s1);
            first.s2 = _mm_cvtsd_f64 (s2);
            second.s1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (s1, s1));
            second.s2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (s2, s2));
#else
            first.s1 = sections[0].s1;
            first.s2 = sections[0].s2;
            second.s1 = sections[1].s1;
            second.s2 = sections[1].s2;
#endif
        }

        /** The first section takes x0 while the second takes x1; returns both outputs. */
        forcedinline std::pair<float, float> both (float x0, float x1) noexcept
        {
#if JUCE_USE_SIMD && defined(__SSE2__)
            const __m128d y = step (_mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, x1, x0)));
            const __m128 out = _mm_cvtpd_ps (y);
            return {_mm_cvtss_f32 (out), _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)))};
#else
            return {sections[0].processFloat (x0), sections[1].processFloat (x1)};
#endif
        }

        forcedinline float firstOnly (float x) noexcept
        {
#if JUCE_USE_SIMD && defined(__SSE2__)
            const __m128d keep1 = s1, keep2 = s2;
            const __m128d y = step (_mm_set_sd ((double) x));
            s1 = _mm_move_sd (keep1, s1);
            s2 = _mm_move_sd (keep2, s2);
            return (float) _mm_cvtsd_f64 (y);
#else
            return sections[0].processFloat (x);
#endif
        }

        forcedinline float secondOnly (float x) noexcept
        {
#if JUCE_USE_SIMD && defined(__SSE2__)
            const __m128d keep1 = s1, keep2 = s2;
            const __m128d y = step (_mm_set_pd ((double) x, 0.0));
            s1 = _mm_move_sd (s1, keep1);
            s2 = _mm_move_sd (s2, keep2);
            return (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
#else
            return sections[1].processFloat (x);
#endif
        }

    private:
#if JUCE_USE_SIMD && defined(__SSE2__)
        forcedinline __m128d step (__m128d x) noexcept
        {
            // y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y
            const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
            s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
            s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
            return y;
        }

        __m128d b0, b1, b2, a1, a2, s1, s2;
#else
        std::array<Biquad, 2> sections;
#endif
    };
} // namespace

//==============================================================================
/** The power stage over one stretch: its state in locals, and the constants derived from the
    controls. The stage is one feedback loop per sample, so its speed is the length of the
    dependency chain from one output to the next. Both paths are shortened by splitting off what
    is known before the output arrives. The feedback's part in the next drive,
        nfb feedback = nfb (y - presence high - lowWeight low) = slope y + nfb rest,
    takes the bands' states from before y (rest), so only slope y waits for y; and the sag
    envelope takes in |y| one sample late, folded into the next clip level:
        h = headroom (1 - depth sag) = (headroom - keep sag) - follow |y|.
    Same loop, same values up to float rounding. */
struct AmpModel::PowerRun
{
    explicit PowerRun (const AmpModel& amp) noexcept
        : fbHigh (amp.feedbackHigh), fbLow (amp.feedbackLow), dc (amp.outputDc),
          sag (amp.sagEnv), y (amp.powerOut), slope (amp.feedbackSlope), rest (amp.feedbackRest),
          drive (amp.powerDrive), nfb (amp.voicing.nfb), headroom (amp.voicing.headroom), invRoom (amp.invHeadroom),
          sagAttack (amp.sagAttack), sagRelease (amp.sagRelease), gain (amp.outputGain),
          highFromState (amp.presenceAmount * amp.feedbackHigh.a),
          lowFromState (amp.voicing.fbLowWeight * amp.feedbackLow.a),
          runSlope (nfb * (float) (1.0 - highFromState - amp.voicing.fbLowWeight * (1.0 - amp.feedbackLow.a)))
    {
        // Supply sag lowers the clip level while the stage is working hard. (sag stays at or
        // below 1: |y| never exceeds h, which never exceeds the headroom.)
        const float depth = amp.sagDepthNow * headroom;
        attackKeep = depth * sagAttack;
        releaseKeep = depth * sagRelease;
        attackFollow = depth * (1.0f - sagAttack) * invRoom;
        releaseFollow = depth * (1.0f - sagRelease) * invRoom;
    }

    void store (AmpModel& amp) const noexcept
    {
        amp.feedbackHigh = fbHigh;
        amp.feedbackLow = fbLow;
        amp.outputDc = dc;
        amp.sagEnv = sag;
        amp.powerOut = y;
        amp.feedbackSlope = slope;
        amp.feedbackRest = rest;
    }

    forcedinline float process (float x) noexcept
    {
        const float magnitude = std::abs (y);
        const float h = magnitude * invRoom > sag ? (headroom - attackKeep * sag) - attackFollow * magnitude
                                                  : (headroom - releaseKeep * sag) - releaseFollow * magnitude;
        sag = followFastAttack (sag, magnitude * invRoom, sagAttack, sagRelease);

        // h * w / sqrt (1 + w^2) with w = z / h, written without the division by h.
        const float z = (x * drive - nfb * rest) - slope * y;
        y = z * h / std::sqrt (h * h + z * z);

        // PRESENCE takes the high band out of the feedback, and the low band is (partly) taken
        // out too, so the loop flattens the mids most.
        const double yd = y;
        rest = (float) (highFromState * (fbHigh.xPrev - fbHigh.y) - lowFromState * fbLow.y);
        slope = runSlope;
        fbLow.process (yd);
        fbHigh.process (yd);

        return (float) (dc.process (yd) * gain);
    }

    DcBlocker<double> fbHigh;
    OnePoleLowPass<double> fbLow;
    DcBlocker<double> dc;
    float sag, y, slope, rest;

    const float drive, nfb, headroom, invRoom, sagAttack, sagRelease;
    const double gain, highFromState, lowFromState;
    const float runSlope;
    float attackKeep = 0.0f, releaseKeep = 0.0f, attackFollow = 0.0f, releaseFollow = 0.0f;
};

template <int sections>
void AmpModel::processTail (float* x, int n) noexcept
{
    constexpr bool withShelf = (sections & postShelfSection) != 0, withPeak = (sections & postPeakSection) != 0;
    constexpr bool withBass = (sections & bassSection) != 0, withMid = (sections & midSection) != 0;
    constexpr bool withTreble = (sections & trebleSection) != 0;

    // One loop from the preamp's output to the amp's: the power stage's loop is a long chain of
    // dependent steps with little work beside it, and the filters' work runs alongside it.
    SectionPair lowPasses (postLowPass1, postLowPass2);
    SectionPair shelfAndPeak (postShelf, postPeak);
    auto shelf = postShelf;
    auto pk = postPeak;
    auto stack = toneStack;
    auto bass = bassEq;
    auto middle = midEq;
    auto high = trebleEq;
    const float makeup = toneMakeup;
    PowerRun power (*this);

    // The post filters as a pipeline: the second low-pass one sample behind the first and, with
    // both on, the peak one behind the shelf, so that each pair shares a SIMD register. Fed
    // input j, it hands out a finished sample `latency` steps later.
    constexpr bool pairedTone = withShelf && withPeak;
    constexpr int latency = pairedTone ? 2 : 1;
    float lowPassed = 0.0f, shelved = 0.0f; // the first section's output of each pair, waiting

    auto finishTone = [&] (float v) noexcept
    {
        if constexpr (!pairedTone && withShelf)
            v = shelf.processFloat (v);
        if constexpr (!pairedTone && withPeak)
            v = pk.processFloat (v);
        return v;
    };

    // Input j in, sample j - latency out (written back into x).
    auto postFilters = [&] (int j) noexcept
    {
        const auto [first, second] = lowPasses.both (x[j], lowPassed);
        lowPassed = first;
        if constexpr (pairedTone)
        {
            const auto [shelfOut, peakOut] = shelfAndPeak.both (second, shelved);
            shelved = shelfOut;
            x[j - 2] = peakOut;
        }
        else
        {
            x[j - 1] = finishTone (second);
        }
    };

    // Filling and draining the pipeline, one section at a time.
    auto postFiltersAlone = [&] (int j) noexcept
    {
        const float second = lowPasses.secondOnly (lowPasses.firstOnly (x[j]));
        if constexpr (pairedTone)
            x[j] = shelfAndPeak.secondOnly (shelfAndPeak.firstOnly (second));
        else
            x[j] = finishTone (second);
    };

    auto toneAndPower = [&] (float v) noexcept
    {
        v = stack.process (v) * makeup;
        if constexpr (withBass)
            v = bass.processFloat (v);
        if constexpr (withMid)
            v = middle.processFloat (v);
        if constexpr (withTreble)
            v = high.processFloat (v);
        return power.process (v);
    };

    // The post filters run a few samples ahead of the rest, so that within one pass of the loop
    // the two halves do not wait for each other.
    constexpr int lead = 8;

    if (n < lead + latency)
    {
        for (int i = 0; i < n; ++i)
        {
            postFiltersAlone (i);
            x[i] = toneAndPower (x[i]);
        }
    }
    else
    {
        // Fill: the first low-pass, then (paired) both low-passes and the shelf.
        lowPassed = lowPasses.firstOnly (x[0]);
        if constexpr (pairedTone)
        {
            const auto [first, second] = lowPasses.both (x[1], lowPassed);
            lowPassed = first;
            shelved = shelfAndPeak.firstOnly (second);
        }

        for (int j = latency; j < lead + latency; ++j)
            postFilters (j);

        for (int i = 0; i + lead + latency < n; ++i)
        {
            postFilters (i + lead + latency);
            x[i] = toneAndPower (x[i]);
        }

        // Drain: the last samples still inside the pipeline.
        if constexpr (pairedTone)
        {
            const auto [shelfOut, peakOut] = shelfAndPeak.both (lowPasses.secondOnly (lowPassed), shelved);
            x[n - 2] = peakOut;
            x[n - 1] = shelfAndPeak.secondOnly (shelfOut);
        }
        else
        {
            x[n - 1] = finishTone (lowPasses.secondOnly (lowPassed));
        }

        for (int i = n - lead - latency; i < n; ++i)
            x[i] = toneAndPower (x[i]);
    }

    lowPasses.store (postLowPass1, postLowPass2);
    if constexpr (pairedTone)
    {
        shelfAndPeak.store (postShelf, postPeak);
    }
    else
    {
        postShelf = shelf;
        postPeak = pk;
    }
    toneStack = stack;
    bassEq = bass;
    midEq = middle;
    trebleEq = high;
    power.store (*this);
}

template <size_t... variants>
constexpr auto AmpModel::tailTable (std::index_sequence<variants...>) noexcept
{
    return std::array<void (AmpModel::*) (float*, int) noexcept, sizeof...(variants)>{&AmpModel::processTail<(int) variants>...};
}

void AmpModel::renderSpan (float* x, int n, int untilTick) noexcept
{
    Stage::InputFilter input{tight, preGain, tightOn};
    stages[0].process (x, n, untilTick, gridAttack, gridRelease, &input);
    tight = input.tight;

    for (int i = 1; i < voicing.stageCount; ++i)
        stages[(size_t) i].process (x, n, untilTick, gridAttack, gridRelease, nullptr);

    // A knob at its centre leaves its extra shelving flat: that section then passes the signal
    // through unchanged, and is skipped once no earlier output is left in it.
    int sections = (postShelfOn ? postShelfSection : 0) | (postPeakOn ? postPeakSection : 0);
    if (toneEqActive)
        sections |= (bassEq.passesThrough() ? 0 : bassSection) | (midEq.passesThrough() ? 0 : midSection) | (trebleEq.passesThrough() ? 0 : trebleSection);

    static constexpr auto tails = tailTable (std::make_index_sequence<numTailVariants>());
    (this->*tails[(size_t) sections]) (x, n);
}

void AmpModel::process (const float* in, float* out, int numSamples) noexcept
{
    if (oversampler == nullptr)
        return;

    const int n = std::min (numSamples, maxBlock);
    if (n <= 0)
        return;

    // Decaying filter and envelope tails must not fall into denormals, whoever calls us.
    const juce::ScopedNoDenormals noDenormals;

    float* buffer = osBuffer.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        buffer[i] = (float) inputDc.process ((double) in[i]);

    auto hostBlock = juce::dsp::AudioBlock<float> (osBuffer).getSubBlock (0, (size_t) n);
    auto upsampled = oversampler->processSamplesUp (hostBlock);

    float* os = upsampled.getChannelPointer (0);
    const int numOs = (int) upsampled.getNumSamples();

    // Coefficients follow the controls every controlInterval oversampled samples (a control
    // tick); the clock runs across blocks, so the result does not depend on how the host cuts
    // its blocks. While the controls are settled a tick only moves the stages' bias points,
    // which the stages do inside longer stretches.
    for (int done = 0; done < numOs;)
    {
        if (updateCounter <= 1)
        {
            updateControls();
            updateCounter = controlInterval + 1;
        }

        const int untilTick = updateCounter - 1;
        const int span = std::min (numOs - done, controlsSettled() ? (int) maxSpan : untilTick);

        renderSpan (os + done, span, untilTick);

        if (span < untilTick)
            updateCounter -= span;
        else
            updateCounter = 1 + (controlInterval - (span - untilTick) % controlInterval) % controlInterval;

        done += span;
    }

    oversampler->processSamplesDown (hostBlock);
    std::copy (buffer, buffer + n, out);
}

} // namespace tarn
