#pragma once

#include "ToneStack.h"
#include "primitives/Biquad.h"
#include "primitives/OnePole.h"
#include "primitives/Ramp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <utility>

namespace tarn
{

/** One triode stage's voicing: coupling cap, tone shaping, drive and clipper shape. */
struct PreampStageVoicing
{
    float couplingHz;
    float lowShelfHz, lowShelfDb;
    float peakHz, peakDb, peakQ;
    float brightHz, brightDb; // first stage only
    float drive;
    float bias;
    float kneePos, kneeNeg;
    float biasShift; // how far the grid-current envelope pulls the bias point
    float lowPassHz;
    float outLevel;
};

/** A whole amplifier channel. The three channels share one circuit and differ only in these
    numbers; see ampVoicing(). */
struct AmpVoicing
{
    static constexpr int maxStages = 4;

    const char* name;
    int stageCount;
    std::array<PreampStageVoicing, maxStages> stages;

    float gainDbMin, gainDbMax; // pre-gain at gain 0 and gain 1 (before the cubic top end)
    float secondStageBoostDb;   // extra second-stage drive at full gain
    float tightHz;              // tight high-pass at full gain; <= 1 means no tight filter
    float tightHzAtZeroGain;
    float firstStagePeakDbAtZeroGain; // <= -99: the first stage's peak ignores the gain
    float brightDbOverride;           // > -99 replaces the first stage's brightDb
    float postLowPassHz;
    float postShelfHz, postShelfDb;
    float postPeakHz, postPeakDb, postPeakQ;

    // Tone stack parts: treble, bass and mid caps; treble, bass and mid pots; slope resistor.
    double c1Farads, c2Farads, c3Farads;
    double rtOhms, rbOhms, rmOhms, r1Ohms;

    float toneMakeupDb;
    float powerDriveScale, powerDriveLowGainBoost;
    float nfb;
    float presenceHz, presenceScale;
    float fbLowHz, fbLowWeight;
    float sagDepth, sagDepthLowGainBoost;
    float headroom;
    float levelDb, levelDbLowGainOffset;
};

enum AmpChannel
{
    ampChannelClean = 0,
    ampChannelRhythm = 1,
    ampChannelLead = 2,
    numAmpChannels = 3
};

/** The constant voicing of a channel (0 CLEAN, 1 RHYTHM, 2 LEAD; clamped). */
const AmpVoicing& ampVoicing (int channel) noexcept;

/** Number of 2x oversampling stages used at a host rate: 16x up to 50 kHz, 8x up to 100 kHz,
    4x above. */
int ampOversamplingStages (double hostRate) noexcept;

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

struct CutoffIntegralTable;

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
    friend class AmpModel; // its stages use the inlined steps

    // Where the previous input lies: positiveSide, a cutoff-table piece (0 and up) or
    // asymptoticSide; unknownPart after rest().
    static constexpr int positiveSide = -1, asymptoticSide = 1 << 16, unknownPart = asymptoticSide + 1;

    // Defined, and only used, in AmpModel.cpp.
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

/** One instance of the three-channel tube amplifier: mono in, mono out at the host rate,
    oversampled inside. Controls are fractions 0..1 of the knob range. */
class AmpModel
{
public:
    AmpModel();

    /** Allocates the oversampler for this host rate; the only call that allocates. */
    void prepare (double sampleRate, int maximumBlockSize, int initialChannel);

    /** Loads a channel's voicing (clamped to 0..2). Call reset() before playing it. */
    void setChannel (int newChannel) noexcept;
    int getChannel() const noexcept { return channel; }

    /** Gain, bass, mid, treble, presence, master as 0..1; they glide over 50 ms. */
    void setControls (float g, float b, float m, float t, float p, float v) noexcept;

    void reset() noexcept;

    /** Processes min(numSamples, maximum block size) samples; in and out may be the same. */
    void process (const float* in, float* out, int numSamples) noexcept;

    // Read-outs of the internal state, for displays and tests.
    int getOversamplingFactor() const noexcept { return 1 << osStages; }
    double getOversampledRate() const noexcept { return rate; }
    int getMaximumBlockSize() const noexcept { return maxBlock; }
    const AmpVoicing& getVoicing() const noexcept { return voicing; }
    float getPreGain() const noexcept { return preGain; }
    float getStageDrive (int stage) const noexcept;
    float getPowerDrive() const noexcept { return powerDrive; }
    float getOutputGain() const noexcept { return outputGain; }
    bool isToneEqActive() const noexcept { return toneEqActive; }
    /** Response of the first stage's bright shelf at the oversampled rate (0 dB when off). */
    double getBrightShelfMagnitudeDb (double hz) const noexcept;
    /** Response of the extra bass/mid/treble shelving (0 dB when it is inactive). */
    double getToneEqMagnitudeDb (double hz) const noexcept;

    static constexpr int controlInterval = 32; // oversampled samples per coefficient update
    static constexpr int maxSpan = 512;        // longest stretch the chain runs in one go

private:
    struct Stage
    {
        DcBlocker<double> coupling;
        Biquad lowShelf, peak, bright;
        bool lowShelfOn = false, peakOn = false, brightOn = false;
        OnePoleLowPass<double> lowPass;
        float gridEnv = 0.0f;
        float restingBias = 0.0f, biasShift = 0.0f;
        float biasPoint = 0.0f, restOutput = 0.0f;
        float drive = 1.0f;
        float invKneePos = 1.0f, invKneeNeg = 1.0f;
        float outLevel = 1.0f;

        TriodeClipper clipper;

        void reset() noexcept;

        /** The control-rate bias update: the grid-current envelope drags the bias point down. */
        void followBias() noexcept;

        /** What the first stage takes in before its own filters: the tight high-pass and
            the GAIN. */
        struct InputFilter
        {
            Biquad tight;
            float gain;
            bool tightOn;
        };

        /** Runs a stretch of n <= maxSpan samples through the stage; a control tick falls
            after untilTick samples and then every controlInterval samples, where the bias
            point follows the envelope. The first stage is given its input filter. */
        void process (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept;

        template <int variant>
        void run (float* x, int n, int untilTick, float attack, float release, InputFilter* input) noexcept;

        template <size_t... variants>
        static constexpr auto runTable (std::index_sequence<variants...>) noexcept;
    };

    enum ControlIndex
    {
        gainIndex,
        bassIndex,
        midIndex,
        trebleIndex,
        presenceIndex,
        masterIndex,
        numControls
    };

    void updateBias() noexcept;
    void updateControls() noexcept;
    void updateCoefficients() noexcept;

    /** True while no control glides, so that a control tick only moves the bias points. */
    bool controlsSettled() const noexcept;

    // The oversampled chain over a stretch with fixed coefficients. While the controls glide a
    // stretch ends at the next control tick; while they are settled it may span many ticks, at
    // which the stages move their own bias points (see process). It runs as a few loops, each
    // compiled for the filters in use: two per preamp stage (input filters and envelope; the
    // clipper and low-pass), then one from the post filters to the output (processTail).
    void renderSpan (float* x, int n, int untilTick) noexcept;

    struct PowerRun;

    enum TailSection
    {
        postShelfSection = 1,
        postPeakSection = 2,
        bassSection = 4,
        midSection = 8,
        trebleSection = 16,
        numTailVariants = 32
    };

    template <int sections>
    void processTail (float* x, int n) noexcept;

    template <size_t... variants>
    static constexpr auto tailTable (std::index_sequence<variants...>) noexcept;

    double hostRate = 48000.0;
    int osStages = 4;
    double rate = 768000.0;
    int maxBlock = 0;
    int channel = ampChannelRhythm;
    AmpVoicing voicing;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> osBuffer;

    DcBlocker<double> inputDc;
    Biquad tight;
    bool tightOn = false;

    std::array<Stage, AmpVoicing::maxStages> stages;

    Biquad postLowPass1, postLowPass2, postShelf, postPeak;
    bool postShelfOn = false, postPeakOn = false;

    ToneStack toneStack;
    float toneMakeup = 1.0f;

    Biquad bassEq, midEq, trebleEq;
    bool toneEqActive = false;

    float powerDrive = 0.0f, presenceAmount = 0.0f, sagDepthNow = 0.0f, outputGain = 1.0f;
    float invHeadroom = 1.0f;
    // The power stage's last output, the sag envelope before it took that output in, and the
    // feedback for the next sample as nfb feedback = feedbackSlope powerOut + nfb feedbackRest
    // (see PowerRun).
    float sagEnv = 0.0f, powerOut = 0.0f, feedbackSlope = 0.0f, feedbackRest = 0.0f;
    DcBlocker<double> feedbackHigh;
    OnePoleLowPass<double> feedbackLow;
    DcBlocker<double> outputDc;

    float gridAttack = 0.0f, gridRelease = 0.0f, sagAttack = 0.0f, sagRelease = 0.0f;

    std::array<float, numControls> controls{0.6f, 0.5f, 0.65f, 0.6f, 0.55f, 0.5f}; // knob defaults
    std::array<LinearRamp, numControls> ramps;
    std::array<float, numControls> lastUsed{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int updateCounter = 0;

    float preGain = 1.0f, secondStageBoost = 1.0f;
};

} // namespace tarn
