#include "dsp/CabinetSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <random>

namespace
{
using tarn::CabinetModel;

constexpr double pi = 3.14159265358979323846;

const CabinetModel slotADefaults{0, 0, 0, 0.5f, 0.1f};
const CabinetModel slotBDefaults{1, 0, 2, 0.62f, 0.18f};

std::complex<double> dtft (const float* x, int n, double f, double rate)
{
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * pi * f * i / rate);
    return sum;
}

double energy (const float* x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return e;
}
} // namespace

TEST (CabinetResponse, DefaultsOfBothSlotsMatchTheirPublishedFigures)
{
    struct Case
    {
        const char* slot;
        CabinetModel model;
        double hz, expectedDb;
    };
    const Case cases[] = {
        {"A", slotADefaults, 100.0, 3.769},
        {"A", slotADefaults, 1000.0, -1.437},
        {"A", slotADefaults, 3400.0, 6.011},
        {"A", slotADefaults, 10000.0, -32.474},
        {"B", slotBDefaults, 100.0, 5.113},
        {"B", slotBDefaults, 1000.0, 1.011},
        {"B", slotBDefaults, 3400.0, -8.106},
        {"B", slotBDefaults, 10000.0, -46.199},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tarn::cabinetResponseDb (c.model, c.hz), c.expectedDb, 0.0005) << "slot " << c.slot << " at " << c.hz << " Hz";
}

TEST (CabinetResponse, MicPlacementMovesTheTopAndTheBass)
{
    CabinetModel cap = slotADefaults, edge = slotADefaults;
    cap.micPosition = 0.0f;
    edge.micPosition = 1.0f;
    // Well above 2.2 kHz and away from the 4.5 kHz bump: +3 dB on the cap, -8 dB at the edge.
    EXPECT_NEAR (tarn::cabinetResponseDb (edge, 16000.0) - tarn::cabinetResponseDb (cap, 16000.0), -11.0, 0.02);
    // The cap's presence bump at 4.5 kHz and the edge's low-mid bump at 350 Hz, on top of the
    // smooth brightness step (evaluated here at the bumps' centres).
    const double stepAt4500 = 11.0 / (1.0 + std::exp (-std::log2 (4500.0 / 2200.0) / 0.4));
    EXPECT_NEAR (tarn::cabinetResponseDb (cap, 4500.0) - tarn::cabinetResponseDb (edge, 4500.0), stepAt4500 + 2.5, 1e-9);
    const double stepAt350 = 11.0 / (1.0 + std::exp (-std::log2 (350.0 / 2200.0) / 0.4));
    EXPECT_NEAR (tarn::cabinetResponseDb (edge, 350.0) - tarn::cabinetResponseDb (cap, 350.0), 1.5 - stepAt350, 1e-3);

    CabinetModel close = slotADefaults, far = slotADefaults;
    close.micDistance = 0.0f;
    far.micDistance = 1.0f;
    // Backing off removes the 57's 3.5 dB proximity lift and takes 3 dB off well above 9 kHz.
    EXPECT_NEAR (tarn::cabinetResponseDb (close, 20.0) - tarn::cabinetResponseDb (far, 20.0), 3.5, 0.05);
    EXPECT_NEAR (tarn::cabinetResponseDb (close, 40000.0) - tarn::cabinetResponseDb (far, 40000.0), 3.0, 0.05);
    EXPECT_NEAR (tarn::cabinetResponseDb (close, 1000.0), tarn::cabinetResponseDb (far, 1000.0), 0.05);
}

TEST (CabinetResponse, OutOfRangeChoicesUseTheFirstEntry)
{
    for (double hz : {50.0, 700.0, 3400.0, 9000.0})
        for (int bad : {-1, 4, 99})
        {
            EXPECT_EQ (tarn::speakerResponseDb (bad, hz), tarn::speakerResponseDb (0, hz));
            EXPECT_EQ (tarn::enclosureResponseDb (bad, hz), tarn::enclosureResponseDb (0, hz));
            EXPECT_EQ (tarn::microphoneResponseDb (bad, hz, 0.7), tarn::microphoneResponseDb (0, hz, 0.7));
        }
    // and the choices really differ from each other
    EXPECT_NE (tarn::speakerResponseDb (1, 3400.0), tarn::speakerResponseDb (0, 3400.0));
    EXPECT_NE (tarn::microphoneResponseDb (2, 8000.0, 0.5), tarn::microphoneResponseDb (3, 8000.0, 0.5));
}

TEST (CabinetSynthesis, SizesAndLengthsFollowTheRate)
{
    struct Case
    {
        double rate;
        int transform, length, delayClose, delayFar;
    };
    const Case cases[] = {
        {44100.0, 16384, 3749, 15, 104},
        {48000.0, 16384, 4080, 17, 113},
        {88200.0, 32768, 7497, 31, 207},
        {96000.0, 32768, 8160, 34, 226},
        {176400.0, 65536, 14994, 62, 415},
        {192000.0, 65536, 16320, 67, 451},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (tarn::cabinetTransformSize (c.rate), c.transform) << c.rate;
        EXPECT_EQ (tarn::cabinetImpulseLength (c.rate), c.length) << c.rate;
        EXPECT_EQ (tarn::cabinetReflectionDelay (0.0, c.rate), c.delayClose) << c.rate;
        EXPECT_EQ (tarn::cabinetReflectionDelay (1.0, c.rate), c.delayFar) << c.rate;
    }
}

TEST (CabinetSynthesis, ImpulseIsOneChannelOfTheRightLengthAndFinite)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto t0 = std::chrono::steady_clock::now();
        const auto impulse = tarn::synthesiseCabinetImpulse (slotADefaults, rate);
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        std::printf ("[ info ] synthesis at %.0f Hz: %.1f ms\n", rate, ms);

        ASSERT_EQ (impulse.getNumChannels(), 1);
        ASSERT_EQ (impulse.getNumSamples(), tarn::cabinetImpulseLength (rate));
        const float* x = impulse.getReadPointer (0);
        for (int i = 0; i < impulse.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (x[i])) << i;
    }
}

TEST (CabinetSynthesis, MidBandGainIsOneWhateverTheChoices)
{
    const CabinetModel models[] = {
        slotADefaults,
        slotBDefaults,
        {2, 3, 3, 0.0f, 1.0f},
        {3, 2, 1, 1.0f, 0.0f},
        {7, -2, 9, 3.0f, -1.0f}, // out of range everywhere
    };
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& m : models)
        {
            const auto impulse = tarn::synthesiseCabinetImpulse (m, rate);
            EXPECT_NEAR (tarn::midBandGain (impulse.getReadPointer (0), impulse.getNumSamples(), rate), 1.0, 1e-5)
                << "speaker " << m.speaker << " at " << rate;
        }
}

TEST (CabinetSynthesis, OutOfRangeModelSynthesisesTheFirstChoices)
{
    const auto odd = tarn::synthesiseCabinetImpulse ({5, -1, 4, -0.5f, 2.0f}, 48000.0);
    const auto clamped = tarn::synthesiseCabinetImpulse ({0, 0, 0, 0.0f, 1.0f}, 48000.0);
    ASSERT_EQ (odd.getNumSamples(), clamped.getNumSamples());
    for (int i = 0; i < odd.getNumSamples(); ++i)
        ASSERT_EQ (odd.getSample (0, i), clamped.getSample (0, i)) << i;
}

TEST (CabinetSynthesis, ImpulseIsMinimumPhase)
{
    // A minimum-phase impulse has its energy at the very start; a zero- or linear-phase impulse
    // of the same magnitude would be centred on a later sample.
    for (const auto& m : {slotADefaults, slotBDefaults})
    {
        const double rate = 48000.0;
        const auto impulse = tarn::synthesiseCabinetImpulse (m, rate);
        const float* x = impulse.getReadPointer (0);
        const int n = impulse.getNumSamples();

        int peak = 0;
        for (int i = 1; i < n; ++i)
            if (std::abs (x[i]) > std::abs (x[peak]))
                peak = i;
        EXPECT_LT (peak, (int) (0.0005 * rate));

        const double total = energy (x, 0, n);
        const double first2ms = energy (x, 0, (int) (0.002 * rate));
        const double first10ms = energy (x, 0, (int) (0.010 * rate));
        std::printf ("[ info ] speaker %d: energy in first 2 ms %.4f, first 10 ms %.5f\n", m.speaker, first2ms / total, first10ms / total);
        EXPECT_GT (first2ms / total, 0.9);
        EXPECT_GT (first10ms / total, 0.98);
    }
}

TEST (CabinetSynthesis, SpectrumFollowsTheTargetWithTheReflection)
{
    // |H(f)| = target(f) x |1 + g e^(-i 2 pi f D / fs)| x (normalisation), so relative to 1 kHz
    // the synthesised spectrum must follow the target plus the reflection's comb.
    for (const auto& m : {slotADefaults, slotBDefaults, CabinetModel{2, 3, 3, 0.0f, 1.0f}})
    {
        const double rate = 48000.0;
        const auto impulse = tarn::synthesiseCabinetImpulse (m, rate);
        const float* x = impulse.getReadPointer (0);
        const int n = impulse.getNumSamples();

        const double d = m.micDistance;
        const int delay = tarn::cabinetReflectionDelay (d, rate);
        const double g = 0.3 * d + 0.12;
        auto expectedDb = [&] (double f)
        {
            const auto comb = 1.0 + g * std::polar (1.0, -2.0 * pi * f * delay / rate);
            return tarn::cabinetResponseDb (m, f) + 20.0 * std::log10 (std::abs (comb));
        };
        auto measuredDb = [&] (double f)
        { return 20.0 * std::log10 (std::abs (dtft (x, n, f, rate))); };

        const double ref = measuredDb (1000.0) - expectedDb (1000.0);
        double worst = 0.0;
        for (double f : {150.0, 300.0, 700.0, 2000.0, 3400.0, 5000.0, 8000.0, 12000.0})
        {
            const double err = measuredDb (f) - expectedDb (f) - ref;
            worst = std::max (worst, std::abs (err));
            EXPECT_NEAR (err, 0.0, 0.02) << "speaker " << m.speaker << " at " << f << " Hz";
        }
        std::printf ("[ info ] speaker %d: worst deviation from the target %.5f dB\n", m.speaker, worst);
    }
}

TEST (CabinetSynthesis, TailFadesOut)
{
    const auto impulse = tarn::synthesiseCabinetImpulse (slotADefaults, 48000.0);
    const float* x = impulse.getReadPointer (0);
    const int n = impulse.getNumSamples();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    for (int i = n - 8; i < n; ++i)
        EXPECT_LT (std::abs (x[i]), 1e-6f * peak) << i;
}

TEST (ImpulseNormaliser, ScalesByTheAverageMidBandGainAndLeavesSilenceAlone)
{
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    tarn::normaliseImpulse (silence, 48000.0);
    EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f);

    // A delta has a flat spectrum: its mid-band gain is its height.
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 3, 0.25f);
    tarn::normaliseImpulse (mono, 44100.0);
    EXPECT_NEAR (mono.getSample (0, 3), 1.0f, 1e-6f);

    // Two channels are scaled together by the mean of their gains (1 and 3 -> 2).
    juce::AudioBuffer<float> stereo (2, 64);
    stereo.clear();
    stereo.setSample (0, 0, 1.0f);
    stereo.setSample (1, 10, 3.0f);
    tarn::normaliseImpulse (stereo, 96000.0);
    EXPECT_NEAR (stereo.getSample (0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR (stereo.getSample (1, 10), 1.5f, 1e-6f);

    // A tiny but non-silent impulse below the threshold keeps its samples.
    juce::AudioBuffer<float> tiny (1, 16);
    tiny.clear();
    tiny.setSample (0, 0, 1e-10f);
    tarn::normaliseImpulse (tiny, 48000.0);
    EXPECT_EQ (tiny.getSample (0, 0), 1e-10f);
}

TEST (ComplexFft, MatchesADirectTransformAndInvertsWithScaling)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (int n : {1, 2, 8, 64, 1024})
    {
        tarn::ComplexFft fft (n);
        auto& data = fft.data();
        std::vector<std::complex<double>> input ((size_t) n);
        for (auto& v : input)
            v = {u (rng), u (rng)};
        data = input;

        fft.perform (false);
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> direct;
            for (int i = 0; i < n; ++i)
                direct += input[(size_t) i] * std::polar (1.0, -2.0 * pi * k * i / n);
            ASSERT_NEAR (std::abs (data[(size_t) k] - direct), 0.0, 1e-9 * n) << "n " << n << " bin " << k;
        }

        fft.perform (true);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (std::abs (data[(size_t) i] - input[(size_t) i]), 0.0, 1e-12) << "n " << n << " sample " << i;
    }

    // Scaling convention: the forward transform of a unit delta is all ones, unscaled.
    tarn::ComplexFft fft (16);
    fft.data()[0] = 1.0;
    fft.perform (false);
    for (const auto& v : fft.data())
        EXPECT_NEAR (std::abs (v - std::complex<double> (1.0, 0.0)), 0.0, 1e-15);
}
