#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace tarn
{

/** One triode stage's voicing: coupling cap, tone shaping, drive and clipper shape. A stage slot
    beyond the channel's stage count keeps these defaults and is never run. */
struct PreampStageVoicing
{
    float couplingHz = 20.0f;
    float lowShelfHz = 200.0f, lowShelfDb = 0.0f;
    float peakHz = 1000.0f, peakDb = 0.0f, peakQ = 0.7f;
    float brightHz = 2000.0f, brightDb = 0.0f; // first stage only
    float drive = 1.0f;
    float bias = 0.1f;
    float kneePos = 1.0f, kneeNeg = 1.5f;
    float biasShift = 0.3f; // how far the grid-current envelope pulls the bias point
    float lowPassHz = 12000.0f;
    float outLevel = 1.0f;
};

/** The power amp's voicing. The LowGain terms weigh in full at gain 0 and vanish at full
    gain. */
struct PowerStageVoicing
{
    float driveScale, driveLowGainBoost; // how hard MASTER drives the stage
    float nfb;                           // negative feedback around the stage
    float presenceHz, presenceScale;     // the band PRESENCE takes out of the feedback
    float fbLowHz, fbLowWeight;          // the low band, partly taken out of the feedback too
    float sagDepth, sagDepthLowGainBoost;
    float headroom;
    float levelDb, levelDbLowGainOffset; // output level
};

/** A whole amplifier channel. The three channels share one circuit and differ only in these
    numbers; see ampVoicing(). */
struct AmpVoicing
{
    static constexpr int maxStages = 4;

    const char* name;
    int stageCount;
    std::array<PreampStageVoicing, maxStages> stages;

    float gainDbMin, gainDbMax;                      // pre-gain at gain 0 and gain 1 (before the cubic top end)
    float secondStageBoostDb;                        // extra second-stage drive at full gain
    std::optional<float> tightHz;                    // tight high-pass at full gain, if any
    std::optional<float> tightHzAtZeroGain;          // where it sits at gain 0; none: it ignores the gain
    std::optional<float> firstStagePeakDbAtZeroGain; // none: the first stage's peak ignores the gain
    std::optional<float> brightDbOverride;           // replaces the first stage's brightDb
    float postLowPassHz;
    float postShelfHz, postShelfDb;
    float postPeakHz, postPeakDb, postPeakQ;

    // Tone stack parts: treble, bass and mid caps; treble, bass and mid pots; slope resistor.
    double c1Farads, c2Farads, c3Farads;
    double rtOhms, rbOhms, rmOhms, r1Ohms;

    float toneMakeupDb;
    PowerStageVoicing power;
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

/** The gain a voicing's level in dB stands for. */
inline float gainFromDb (double dB) noexcept { return (float) std::pow (10.0, dB / 20.0); }

} // namespace tarn
