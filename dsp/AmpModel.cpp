#include "AmpModel.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

namespace
{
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

void AmpModel::Stage::process (float* x, int n, float attack, float release) noexcept
{
    // The choice of voicing filters is fixed per channel: pick the loop once per stretch.
    switch ((lowShelfOn ? 1 : 0) | (peakOn ? 2 : 0) | (brightOn ? 4 : 0))
    {
        case 0:
            run<false, false, false> (x, n, attack, release);
            break;
        case 1:
            run<true, false, false> (x, n, attack, release);
            break;
        case 2:
            run<false, true, false> (x, n, attack, release);
            break;
        case 3:
            run<true, true, false> (x, n, attack, release);
            break;
        case 4:
            run<false, false, true> (x, n, attack, release);
            break;
        case 5:
            run<true, false, true> (x, n, attack, release);
            break;
        case 6:
            run<false, true, true> (x, n, attack, release);
            break;
        default:
            run<true, true, true> (x, n, attack, release);
            break;
    }
}

template <bool withLowShelf, bool withPeak, bool withBright>
void AmpModel::Stage::run (float* x, int n, float attack, float release) noexcept
{
    // Local copies: writes to x could otherwise alias the state and force it through memory.
    auto hp = coupling;
    auto ls = lowShelf;
    auto pk = peak;
    auto br = bright;
    auto lp = lowPass;
    float env = gridEnv;
    const float g = drive, bias = biasPoint, rest = restOutput, kPos = invKneePos, kNeg = invKneeNeg;
    const double level = outLevel;

    for (int i = 0; i < n; ++i)
    {
        float y = (float) hp.process ((double) x[i]);

        if constexpr (withLowShelf)
            y = ls.processFloat (y);
        if constexpr (withPeak)
            y = pk.processFloat (y);
        if constexpr (withBright)
            y = br.processFloat (y);

        const float u = y * g;

        // Positive grid swings charge the coupling cap and drag the bias point down (updateBias).
        env = followEnvelope (env, std::max (u, 0.0f), attack, release);

        // The stage inverts; subtracting the resting output keeps silence silent.
        const float r = rest - triodeShape (u + bias, kPos, kNeg);

        x[i] = (float) (lp.process ((double) r) * level);
    }

    coupling = hp;
    lowShelf = ls;
    peak = pk;
    bright = br;
    lowPass = lp;
    gridEnv = env;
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

    using Oversampler = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampler> (1, (size_t) osStages,
                                                 Oversampler::filterHalfBandPolyphaseIIR,
                                                 true, false);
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
        s.drive = v.drive;
        s.outLevel = v.outLevel;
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
    feedback = 0.0f;

    updateBias();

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
    {
        const auto& v = voicing.stages[(size_t) i];
        auto& s = stages[(size_t) i];
        s.biasPoint = v.bias - std::min (4.0f, s.gridEnv) * v.biasShift;
        s.restOutput = triodeShape (s.biasPoint, s.invKneePos, s.invKneeNeg);
    }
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
void AmpModel::processTightAndGain (float* x, int n) noexcept
{
    const float gain = preGain;

    if (tightOn)
    {
        auto hp = tight;
        for (int i = 0; i < n; ++i)
            x[i] = hp.processFloat (x[i]) * gain;
        tight = hp;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            x[i] *= gain;
    }
}

template <bool withShelf, bool withPeak, bool withToneEq>
void AmpModel::processTone (float* x, int n) noexcept
{
    auto lp1 = postLowPass1;
    auto lp2 = postLowPass2;
    auto shelf = postShelf;
    auto pk = postPeak;

    for (int i = 0; i < n; ++i)
    {
        float s = lp2.processFloat (lp1.processFloat (x[i]));

        if constexpr (withShelf)
            s = shelf.processFloat (s);
        if constexpr (withPeak)
            s = pk.processFloat (s);

        x[i] = s;
    }

    postLowPass1 = lp1;
    postLowPass2 = lp2;
    postShelf = shelf;
    postPeak = pk;

    auto bass = bassEq;
    auto middle = midEq;
    auto high = trebleEq;
    const float makeup = toneMakeup;

    for (int i = 0; i < n; ++i)
    {
        float s = toneStack.process (x[i]) * makeup;

        if constexpr (withToneEq)
            s = high.processFloat (middle.processFloat (bass.processFloat (s)));

        x[i] = s;
    }

    bassEq = bass;
    midEq = middle;
    trebleEq = high;
}

void AmpModel::processPowerStage (float* x, int n) noexcept
{
    auto fbHigh = feedbackHigh;
    auto fbLow = feedbackLow;
    auto dc = outputDc;
    float sag = sagEnv, fb = feedback;

    const float drive = powerDrive, nfb = voicing.nfb, headroom = voicing.headroom, invRoom = invHeadroom;
    const float sagDepth = sagDepthNow, sagAtt = sagAttack, sagRel = sagRelease;
    const double presence = presenceAmount, lowWeight = voicing.fbLowWeight, gain = outputGain;

    for (int i = 0; i < n; ++i)
    {
        // Supply sag lowers the clip level while the stage is working hard.
        const float h = (1.0f - std::min (1.0f, sag) * sagDepth) * headroom;

        // h * w / sqrt (1 + w^2) with w = z / h, written without the division by h.
        const float z = x[i] * drive - nfb * fb;
        const float y = z * h / std::sqrt (h * h + z * z);

        sag = followEnvelope (sag, std::abs (y) * invRoom, sagAtt, sagRel);

        // PRESENCE takes the high band out of the feedback, and the low band is (partly) taken
        // out too, so the loop flattens the mids most.
        const double yd = y;
        const double low = fbLow.process (yd);
        const double high = fbHigh.process (yd);
        fb = (float) (yd - high * presence - low * lowWeight);

        x[i] = (float) (dc.process (yd) * gain);
    }

    feedbackHigh = fbHigh;
    feedbackLow = fbLow;
    outputDc = dc;
    sagEnv = sag;
    feedback = fb;
}

void AmpModel::renderRun (float* x, int n) noexcept
{
    processTightAndGain (x, n);

    for (int i = 0; i < voicing.stageCount; ++i)
        stages[(size_t) i].process (x, n, gridAttack, gridRelease);

    switch ((postShelfOn ? 1 : 0) | (postPeakOn ? 2 : 0) | (toneEqActive ? 4 : 0))
    {
        case 0:
            processTone<false, false, false> (x, n);
            break;
        case 1:
            processTone<true, false, false> (x, n);
            break;
        case 2:
            processTone<false, true, false> (x, n);
            break;
        case 3:
            processTone<true, true, false> (x, n);
            break;
        case 4:
            processTone<false, false, true> (x, n);
            break;
        case 5:
            processTone<true, false, true> (x, n);
            break;
        case 6:
            processTone<false, true, true> (x, n);
            break;
        default:
            processTone<true, true, true> (x, n);
            break;
    }

    processPowerStage (x, n);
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

    // Coefficients follow the controls every controlInterval oversampled samples; the clock
    // runs across blocks, so the result does not depend on how the host cuts its blocks.
    for (int done = 0; done < numOs;)
    {
        int run;
        if (updateCounter <= 1)
        {
            updateControls();
            run = std::min (numOs - done, controlInterval);
            updateCounter = controlInterval - (run - 1);
        }
        else
        {
            run = std::min (numOs - done, updateCounter - 1);
            updateCounter -= run;
        }

        renderRun (os + done, run);

        done += run;
    }

    oversampler->processSamplesDown (hostBlock);
    std::copy (buffer, buffer + n, out);
}

} // namespace tarn
