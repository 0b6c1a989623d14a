#pragma once

namespace tarn
{

/** Passive BASS / MID / TREBLE network, solved as a circuit.

    Nodal analysis with trapezoidal capacitor companions: each capacitor becomes a conductance
    2*rate*C in parallel with a history current. The 5 x 5 node conductance matrix only changes
    with the knobs or the rate, so it is inverted once per change; a sample is then the node
    solution and three history updates, which rebuild() folds into four length-4 dot products.

    Nodes: 0 = treble cap / top of the treble pot, 1 = treble wiper (the output),
    2 = bottom of the treble pot, 3 = slope resistor / C2 / C3 junction, 4 = bass pot / mid pot. */
class ToneStack
{
public:
    /** Capacitors in farads (treble, bass, mid); pots and slope resistor in ohms. */
    void setComponents (double c1Farads, double c2Farads, double c3Farads,
                        double rTrebleOhms, double rBassOhms, double rMidOhms, double r1Ohms) noexcept;
    void setRate (double sampleRate) noexcept;

    /** Wiper positions 0..1; bassTaper is the fraction of the bass pot in use. */
    void setControls (double trebleWiper, double midWiper, double bassFraction) noexcept;

    /** Rebuilds the inverse matrix if anything changed since the last rebuild. */
    void update() noexcept;

    float process (float x) noexcept
    {
        // The node solution V = Z*J and the three history updates, folded into one linear
        // state update (see rebuild): the output node from the states before the sample, then
        // each new history current from the input and the old ones.
        const double in = (double) x;
        const double out = (outFromInput * in + outFromState[0] * s1) + (outFromState[1] * s2 + outFromState[2] * s3);
        const double n1 = (nextFromInput[0] * in + next[0][0] * s1) + (next[0][1] * s2 + next[0][2] * s3);
        const double n2 = (nextFromInput[1] * in + next[1][0] * s1) + (next[1][1] * s2 + next[1][2] * s3);
        const double n3 = (nextFromInput[2] * in + next[2][0] * s1) + (next[2][1] * s2 + next[2][2] * s3);
        s1 = n1;
        s2 = n2;
        s3 = n3;
        return (float) out;
    }

    void reset() noexcept { s1 = s2 = s3 = 0.0; }

    bool isDirty() const noexcept { return dirty; }

    static constexpr int numNodes = 5;

private:
    void rebuild() noexcept;

    double C1 = 250e-12, C2 = 20e-9, C3 = 20e-9;
    double RT = 250e3, RB = 1e6, RM = 25e3, R1 = 56e3;
    double rate = 48000.0;
    double treble = 0.5, mid = 0.5, bassTaper = 1.0;
    bool dirty = true;

    double g1 = 0.0, g2 = 0.0, g3 = 0.0;
    double Z[numNodes][numNodes]{};
    double k[numNodes]{};

    // The per-sample update, built from Z and k: output node 1, and the next s1, s2, s3.
    double outFromInput = 0.0, outFromState[3]{};
    double nextFromInput[3]{}, next[3][3]{};
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
};

/** Inverts a 5 x 5 matrix by Gauss-Jordan elimination with partial pivoting.
    Returns false (and leaves `inverse` unspecified) if a pivot is exactly zero. */
bool invertMatrix5 (const double (&a)[ToneStack::numNodes][ToneStack::numNodes],
                    double (&inverse)[ToneStack::numNodes][ToneStack::numNodes]) noexcept;

} // namespace tarn
