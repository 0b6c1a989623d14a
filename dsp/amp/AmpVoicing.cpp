#include "dsp/amp/AmpVoicing.h"

#include <algorithm>

namespace tarn
{

namespace
{
    AmpVoicing cleanVoicing()
    {
        AmpVoicing v{};
        v.name = "CLEAN";
        v.stageCount = 2;

        auto& first = v.stages[0];
        first.couplingHz = 18;
        first.lowShelfHz = 200;
        first.lowShelfDb = 0;
        first.peakHz = 1000;
        first.peakDb = 0;
        first.peakQ = 0.7f;
        first.brightHz = 2400;
        first.brightDb = 6;
        first.drive = 1;
        first.bias = 0.1f;
        first.kneePos = 1.25f;
        first.kneeNeg = 1.9f;
        first.biasShift = 0.2f;
        first.lowPassHz = 16000;
        first.outLevel = 1;

        auto& second = v.stages[1];
        second.couplingHz = 28;
        second.lowShelfHz = 140;
        second.lowShelfDb = 1.5f;
        second.peakHz = 2400;
        second.peakDb = -3.5f;
        second.peakQ = 0.6f;
        second.brightHz = 2000;
        second.brightDb = 0;
        second.drive = 1.6f;
        second.bias = 0.14f;
        second.kneePos = 1.3f;
        second.kneeNeg = 1.9f;
        second.biasShift = 0.3f;
        second.lowPassHz = 10000;
        second.outLevel = 0.85f;

        v.gainDbMin = -8;
        v.gainDbMax = 16;
        v.secondStageBoostDb = 0;
        v.tightHz = std::nullopt;
        v.tightHzAtZeroGain = std::nullopt;
        v.firstStagePeakDbAtZeroGain = std::nullopt;
        v.brightDbOverride = std::nullopt;
        v.postLowPassHz = 11000;
        v.postShelfHz = 120;
        v.postShelfDb = 2;
        v.postPeakHz = 2200;
        v.postPeakDb = 0;
        v.postPeakQ = 0.8f;
        v.c1Farads = 250e-12;
        v.c2Farads = 20e-9;
        v.c3Farads = 20e-9;
        v.rtOhms = 250e3;
        v.rbOhms = 1e6;
        v.rmOhms = 25e3;
        v.r1Ohms = 56e3;
        v.toneMakeupDb = 10;

        auto& power = v.power;
        power.driveScale = 2.1f;
        power.driveLowGainBoost = 0;
        power.nfb = 0.65f;
        power.presenceHz = 3000;
        power.presenceScale = 1.3f;
        power.fbLowHz = 110;
        power.fbLowWeight = 0.3f;
        power.sagDepth = 0.16f;
        power.sagDepthLowGainBoost = 0;
        power.headroom = 1;
        power.levelDb = -4.5f;
        power.levelDbLowGainOffset = 0;
        return v;
    }

    AmpVoicing rhythmVoicing()
    {
        AmpVoicing v{};
        v.name = "RHYTHM";
        v.stageCount = 3;

        auto& first = v.stages[0];
        first.couplingHz = 20;
        first.lowShelfHz = 190;
        first.lowShelfDb = -2;
        first.peakHz = 800;
        first.peakDb = 5;
        first.peakQ = 0.6f;
        first.brightHz = 2000;
        first.brightDb = 5;
        first.drive = 2;
        first.bias = 0.18f;
        first.kneePos = 1;
        first.kneeNeg = 1.5f;
        first.biasShift = 0.35f;
        first.lowPassHz = 14000;
        first.outLevel = 1;

        auto& second = v.stages[1];
        second.couplingHz = 75;
        second.lowShelfHz = 200;
        second.lowShelfDb = 0;
        second.peakHz = 1000;
        second.peakDb = 3;
        second.peakQ = 0.8f;
        second.brightHz = 2000;
        second.brightDb = 0;
        second.drive = 4.5f;
        second.bias = 0.22f;
        second.kneePos = 1;
        second.kneeNeg = 1.4f;
        second.biasShift = 0.25f;
        second.lowPassHz = 6500;
        second.outLevel = 0.6f;

        auto& third = v.stages[2];
        third.couplingHz = 45;
        third.lowShelfHz = 200;
        third.lowShelfDb = 0;
        third.peakHz = 700;
        third.peakDb = 4;
        third.peakQ = 0.7f;
        third.brightHz = 2000;
        third.brightDb = 0;
        third.drive = 3;
        third.bias = -0.25f;
        third.kneePos = 1;
        third.kneeNeg = 1.2f;
        third.biasShift = 0.2f;
        third.lowPassHz = 6000;
        third.outLevel = 0.7f;

        v.gainDbMin = -2;
        v.gainDbMax = 32;
        v.secondStageBoostDb = 0;
        v.tightHz = 90;
        v.tightHzAtZeroGain = 55;
        v.firstStagePeakDbAtZeroGain = 2.5f;
        v.brightDbOverride = 3;
        v.postLowPassHz = 7000;
        v.postShelfHz = 110;
        v.postShelfDb = 8;
        v.postPeakHz = 3200;
        v.postPeakDb = -5;
        v.postPeakQ = 0.7f;
        v.c1Farads = 470e-12;
        v.c2Farads = 22e-9;
        v.c3Farads = 22e-9;
        v.rtOhms = 220e3;
        v.rbOhms = 1e6;
        v.rmOhms = 22e3;
        v.r1Ohms = 33e3;
        v.toneMakeupDb = 8;

        auto& power = v.power;
        power.driveScale = 0.3f;
        power.driveLowGainBoost = 0.8f;
        power.nfb = 0.75f;
        power.presenceHz = 2600;
        power.presenceScale = 1.2f;
        power.fbLowHz = 95;
        power.fbLowWeight = 1;
        power.sagDepth = 0.1f;
        power.sagDepthLowGainBoost = 0.12f;
        power.headroom = 1;
        power.levelDb = 7.1f;
        power.levelDbLowGainOffset = -3.2f;
        return v;
    }

    AmpVoicing leadVoicing()
    {
        AmpVoicing v{};
        v.name = "LEAD";
        v.stageCount = 4;

        auto& first = v.stages[0];
        first.couplingHz = 25;
        first.lowShelfHz = 300;
        first.lowShelfDb = -4;
        first.peakHz = 750;
        first.peakDb = 4;
        first.peakQ = 0.8f;
        first.brightHz = 2000;
        first.brightDb = 0;
        first.drive = 2.2f;
        first.bias = 0.2f;
        first.kneePos = 1;
        first.kneeNeg = 1.5f;
        first.biasShift = 0.35f;
        first.lowPassHz = 12000;
        first.outLevel = 1;

        auto& second = v.stages[1];
        second.couplingHz = 90;
        second.lowShelfHz = 200;
        second.lowShelfDb = 0;
        second.peakHz = 1200;
        second.peakDb = 1.5f;
        second.peakQ = 0.8f;
        second.brightHz = 2000;
        second.brightDb = 0;
        second.drive = 5.5f;
        second.bias = 0.25f;
        second.kneePos = 1;
        second.kneeNeg = 1.4f;
        second.biasShift = 0.3f;
        second.lowPassHz = 8000;
        second.outLevel = 0.6f;

        auto& third = v.stages[2];
        third.couplingHz = 60;
        third.lowShelfHz = 200;
        third.lowShelfDb = 0;
        third.peakHz = 800;
        third.peakDb = 3;
        third.peakQ = 0.7f;
        third.brightHz = 2000;
        third.brightDb = 0;
        third.drive = 4.5f;
        third.bias = -0.2f;
        third.kneePos = 1;
        third.kneeNeg = 1.25f;
        third.biasShift = 0.25f;
        third.lowPassHz = 6000;
        third.outLevel = 0.6f;

        auto& fourth = v.stages[3];
        fourth.couplingHz = 40;
        fourth.lowShelfHz = 200;
        fourth.lowShelfDb = 0;
        fourth.peakHz = 1000;
        fourth.peakDb = 0;
        fourth.peakQ = 0.7f;
        fourth.brightHz = 2000;
        fourth.brightDb = 0;
        fourth.drive = 2.5f;
        fourth.bias = 0.15f;
        fourth.kneePos = 1;
        fourth.kneeNeg = 1.5f;
        fourth.biasShift = 0.2f;
        fourth.lowPassHz = 5800;
        fourth.outLevel = 0.8f;

        v.gainDbMin = 4;
        v.gainDbMax = 38;
        v.secondStageBoostDb = 8;
        v.tightHz = 105;
        v.tightHzAtZeroGain = 65;
        v.firstStagePeakDbAtZeroGain = 2;
        v.brightDbOverride = std::nullopt;
        v.postLowPassHz = 6800;
        v.postShelfHz = 110;
        v.postShelfDb = 8;
        v.postPeakHz = 3200;
        v.postPeakDb = -5;
        v.postPeakQ = 0.7f;
        v.c1Farads = 470e-12;
        v.c2Farads = 22e-9;
        v.c3Farads = 22e-9;
        v.rtOhms = 250e3;
        v.rbOhms = 1e6;
        v.rmOhms = 25e3;
        v.r1Ohms = 47e3;
        v.toneMakeupDb = 8;

        auto& power = v.power;
        power.driveScale = 0.35f;
        power.driveLowGainBoost = 0.7f;
        power.nfb = 0.78f;
        power.presenceHz = 2800;
        power.presenceScale = 1.2f;
        power.fbLowHz = 90;
        power.fbLowWeight = 1;
        power.sagDepth = 0.12f;
        power.sagDepthLowGainBoost = 0.1f;
        power.headroom = 1;
        power.levelDb = 5;
        power.levelDbLowGainOffset = -4;
        return v;
    }

    std::array<AmpVoicing, numAmpChannels> makeVoicings()
    {
        std::array<AmpVoicing, numAmpChannels> table{};
        table[ampChannelClean] = cleanVoicing();
        table[ampChannelRhythm] = rhythmVoicing();
        table[ampChannelLead] = leadVoicing();
        return table;
    }
} // namespace

const AmpVoicing& ampVoicing (int channel) noexcept
{
    static const std::array<AmpVoicing, numAmpChannels> table = makeVoicings();
    return table[(size_t) std::clamp (channel, 0, numAmpChannels - 1)];
}

} // namespace tarn
