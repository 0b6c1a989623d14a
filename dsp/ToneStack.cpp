#include "ToneStack.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarn
{

namespace
{
    constexpr int n = ToneStack::numNodes;

    // Keeps a pot at its end stop from becoming an infinite conductance.
    constexpr double minPotOhms = 10.0;

    // Tiny leak from the output node to ground, so the matrix stays regular with every pot at 0.
    constexpr double outputLeakSiemens = 1e-6;

    double potConductance (double ohms) noexcept { return 1.0 / std::max (minPotOhms, ohms); }
} // namespace

bool invertMatrix5 (const double (&a)[n][n], double (&inverse)[n][n]) noexcept
{
    double m[n][2 * n];

    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            m[r][c] = a[r][c];
            m[r][n + c] = r == c ? 1.0 : 0.0;
        }

    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                pivot = r;

        if (m[pivot][col] == 0.0)
            return false;

        if (pivot != col)
            for (int c = 0; c < 2 * n; ++c)
                std::swap (m[pivot][c], m[col][c]);

        const double scale = 1.0 / m[col][col];
        for (int c = 0; c < 2 * n; ++c)
            m[col][c] *= scale;

        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;

            const double f = m[r][col];
            if (f != 0.0)
                for (int c = 0; c < 2 * n; ++c)
                    m[r][c] -= f * m[col][c];
        }
    }

    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            inverse[r][c] = m[r][n + c];

    return true;
}

void ToneStack::setComponents (double c1Farads, double c2Farads, double c3Farads,
                               double rTrebleOhms, double rBassOhms, double rMidOhms, double r1Ohms) noexcept
{
    C1 = c1Farads;
    C2 = c2Farads;
    C3 = c3Farads;
    RT = rTrebleOhms;
    RB = rBassOhms;
    RM = rMidOhms;
    R1 = r1Ohms;
    dirty = true;
}

void ToneStack::setRate (double sampleRate) noexcept
{
    rate = sampleRate;
    dirty = true;
}

void ToneStack::setControls (double trebleWiper, double midWiper, double bassFraction) noexcept
{
    treble = trebleWiper;
    mid = midWiper;
    bassTaper = bassFraction;
    dirty = true;
}

void ToneStack::update() noexcept
{
    if (dirty)
    {
        rebuild();
        dirty = false;
    }
}

void ToneStack::rebuild() noexcept
{
    g1 = 2.0 * rate * C1;
    g2 = 2.0 * rate * C2;
    g3 = 2.0 * rate * C3;

    const double gTop = potConductance ((1.0 - treble) * RT);
    const double gBot = potConductance (treble * RT);
    const double gBass = potConductance (bassTaper * RB);
    const double gMid = potConductance (mid * RM);
    const double gSlope = 1.0 / R1;

    // Node conductance matrix; the capacitors appear as their companion conductances.
    const double a[n][n] = {
        {g1 + gTop, -gTop, 0.0, 0.0, 0.0},
        {-gTop, gTop + gBot + outputLeakSiemens, -gBot, 0.0, 0.0},
        {0.0, -gBot, gBot + g2 + gBass, -g2, -gBass},
        {0.0, 0.0, -g2, gSlope + g2 + g3, -g3},
        {0.0, 0.0, -gBass, -g3, gMid + g3 + gBass},
    };

    double inverse[n][n];
    if (!invertMatrix5 (a, inverse))
        return; // cannot happen with the floors above; keep the last good solution

    // Node voltages V = Z*J for the sources J = (g1*x - s1, 0, -s2, s2 + s3 + x/R1, -s3): the
    // input drives node 0 through C1 and node 3 through R1; C1's history current enters node 0,
    // C2's leaves node 2 and enters node 3, C3's enters node 3 and leaves node 4. So
    // V = k*x + w1*s1 + w2*s2 + w3*s3 with these weights:
    double w1[n], w2[n], w3[n];
    for (int r = 0; r < n; ++r)
    {
        for (int c = 0; c < n; ++c)
            Z[r][c] = inverse[r][c];

        k[r] = g1 * Z[r][0] + gSlope * Z[r][3];
        w1[r] = -Z[r][0];
        w2[r] = Z[r][3] - Z[r][2];
        w3[r] = Z[r][3] - Z[r][4];
    }

    // The output is node 1. The history currents move on as
    //     s1' = 2 g1 (x - V0) - s1,  s2' = 2 g2 (V3 - V2) - s2,  s3' = 2 g3 (V3 - V4) - s3,
    // which, with V substituted, is linear in x and the old s1, s2, s3.
    outFromInput = k[1];
    outFromState[0] = w1[1];
    outFromState[1] = w2[1];
    outFromState[2] = w3[1];

    const double twoG1 = 2.0 * g1, twoG2 = 2.0 * g2, twoG3 = 2.0 * g3;

    nextFromInput[0] = twoG1 * (1.0 - k[0]);
    next[0][0] = -twoG1 * w1[0] - 1.0;
    next[0][1] = -twoG1 * w2[0];
    next[0][2] = -twoG1 * w3[0];

    nextFromInput[1] = twoG2 * (k[3] - k[2]);
    next[1][0] = twoG2 * (w1[3] - w1[2]);
    next[1][1] = twoG2 * (w2[3] - w2[2]) - 1.0;
    next[1][2] = twoG2 * (w3[3] - w3[2]);

    nextFromInput[2] = twoG3 * (k[3] - k[4]);
    next[2][0] = twoG3 * (w1[3] - w1[4]);
    next[2][1] = twoG3 * (w2[3] - w2[4]);
    next[2][2] = twoG3 * (w3[3] - w3[4]) - 1.0;
}

} // namespace tarn
