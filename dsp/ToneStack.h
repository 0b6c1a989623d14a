#pragma once

namespace tarn
{

/** Passive BASS / MID / TREBLE network, solved as a circuit.

    Nodal analysis with trapezoidal capacitor companions: each capacitor becomes a conductance
    2*rate*C in parallel with a history current. The 5 x 5 node conductance matrix only changes
    with the knobs or the rate, so it is inverted once per change; a sample is then one
    matrix-vector product and three history updates.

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
        // V = Z*J with J = (g1*x - s1, 0, -s2, s2 + s3 + x/R1, -s3), grouped per state so the
        // capacitor loop is as short as possible.
        const double in = (double) x;
        double v[numNodes];

        for (int i = 0; i < numNodes; ++i)
            v[i] = (k[i] * in + w1[i] * s1) + (w2[i] * s2 + w3[i] * s3);

        s1 = twoG1 * (in - v[0]) - s1;
        s2 = twoG2 * (v[3] - v[2]) - s2;
        s3 = twoG3 * (v[3] - v[4]) - s3;
        return (float) v[1];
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
    double w1[numNodes]{}, w2[numNodes]{}, w3[numNodes]{}; // weights of s1, s2, s3 in V
    double twoG1 = 0.0, twoG2 = 0.0, twoG3 = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
};

/** Inverts a 5 x 5 matrix by Gauss-Jordan elimination with partial pivoting.
    Returns false (and leaves `inverse` unspecified) if a pivot is exactly zero. */
bool invertMatrix5 (const double (&a)[ToneStack::numNodes][ToneStack::numNodes],
                    double (&inverse)[ToneStack::numNodes][ToneStack::numNodes]) noexcept;

} // namespace tarn
