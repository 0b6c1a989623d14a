#include "dsp/amp/TriodeClipper.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

namespace
{
    double cutoffSlope (double t) noexcept { return t / std::sqrt (std::sqrt (1.0 + t * t * t * t)); }
    double cutoffCurvature (double t) noexcept { return std::pow (1.0 + t * t * t * t, -1.25); }

    double cutoffSeries (double t) noexcept
    {
        constexpr double series0 = CutoffIntegralTable::series0, series1 = CutoffIntegralTable::series1;
        constexpr double series2 = CutoffIntegralTable::series2, series3 = CutoffIntegralTable::series3;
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

        for (size_t i = 0; i < table.pieces.size(); ++i)
        {
            for (size_t k = 0; k < 5; ++k)
                table.lanes[i][k] = {{table.pieces[i][k + 1], table.pieces[i][k + 1]}};
            const double knot = (int) i * CutoffIntegralTable::pieceWidth;
            table.lanes[i][5] = {{knot, knot}};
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
} // namespace

double triodeShapeIntegral (double u, double invKneePos, double invKneeNeg) noexcept
{
    return shapeIntegral (u, invKneePos, invKneeNeg, cutoffIntegralTable());
}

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

float TriodeClipper::process (float input) noexcept
{
    return step (input);
}

void TriodeClipper::process (const float* input, float* output, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        stepFour (input + i, output + i);
    for (; i < n; ++i)
        output[i] = step (input[i]);
}

} // namespace tarn
