// One sweep over every module, the checks plug-in suites run on each of theirs: silence in gives
// silence out, a non-finite input does not stick once the module is reset, and a sweep of every
// setting over its range stays finite and bounded. A new module joins by adding a row.
#include "dsp/CabinetStage.h"
#include "dsp/Compressor.h"
#include "dsp/GraphicEq.h"
#include "dsp/NoiseGate.h"
#include "dsp/OverdrivePedal.h"
#include "dsp/ReverbSection.h"
#include "dsp/StereoDoubler.h"
#include "dsp/TapeDelay.h"
#include "dsp/VowelFilter.h"
#include "dsp/amp/AmpModel.h"
#include "tools/signals/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** A module as the sweep drives it: stereo buffers in place, every setting from one position
    (0: each at the bottom of its range, 1: at the top), switched on. */
struct Module
{
    std::function<void()> prepare;
    std::function<void (float position)> set;
    std::function<void()> reset;
    std::function<void (juce::AudioBuffer<float>&, int)> process;
};

template <typename Mono>
Module monoModule (std::shared_ptr<Mono> m, std::function<void (Mono&, float)> set)
{
    return {[m]
            { m->prepare (rate, block); },
            [m, set] (float p)
            { set (*m, p); },
            [m]
            { m->reset(); },
            [m] (juce::AudioBuffer<float>& b, int n)
            {
                m->process (b.getWritePointer (0), n);
                b.copyFrom (1, 0, b, 0, 0, n);
            }};
}

template <typename Stereo>
Module stereoModule (std::shared_ptr<Stereo> m, std::function<void (Stereo&, float)> set)
{
    return {[m]
            { m->prepare (rate, block); },
            [m, set] (float p)
            { set (*m, p); },
            [m]
            { m->reset(); },
            [m] (juce::AudioBuffer<float>& b, int n)
            { m->process (b.getArrayOfWritePointers(), 2, n); }};
}

Module ampModule()
{
    auto amp = std::make_shared<tarn::AmpModel>();
    auto out = std::make_shared<std::vector<float>> (block);
    return {[amp]
            { amp->prepare (rate, block, tarn::ampChannelLead); },
            [amp] (float p)
            { amp->setControls (p, p, p, p, p, p); },
            [amp]
            { amp->reset(); },
            [amp, out] (juce::AudioBuffer<float>& b, int n)
            {
                amp->process (b.getReadPointer (0), out->data(), n);
                for (int c = 0; c < 2; ++c)
                    b.copyFrom (c, 0, out->data(), n);
            }};
}

Module cabinetModule()
{
    auto cabinet = std::make_shared<tarn::CabinetStage>();
    return {[cabinet]
            { cabinet->prepare (rate, block, 2); },
            [cabinet] (float p)
            {
                const int choice = (int) std::lround (p * 3.0f);
                cabinet->setModel ({choice, choice, choice, p, p});
            },
            [cabinet]
            { cabinet->reset(); },
            [cabinet] (juce::AudioBuffer<float>& b, int n)
            { cabinet->process (b, n); }};
}

struct Row
{
    const char* name;
    std::function<Module()> make;
};

const Row rows[] = {
    {"noise gate", []
     { return monoModule<tarn::NoiseGate> (std::make_shared<tarn::NoiseGate>(), [] (auto& m, float p)
                                           { m.updateParameters (true, -90.0f + 70.0f * p); }); }},
    {"compressor", []
     { return monoModule<tarn::Compressor> (std::make_shared<tarn::Compressor>(), [] (auto& m, float p)
                                            { m.updateParameters (true, p); }); }},
    {"overdrive", []
     { return monoModule<tarn::OverdrivePedal> (std::make_shared<tarn::OverdrivePedal>(), [] (auto& m, float p)
                                                { m.updateParameters (true, p); }); }},
    {"vowel filter", []
     { return monoModule<tarn::VowelFilter> (std::make_shared<tarn::VowelFilter>(), [] (auto& m, float p)
                                             { m.updateParameters (true, p); }); }},
    {"amplifier", ampModule},
    {"cabinet", cabinetModule},
    {"doubler", []
     { return stereoModule<tarn::StereoDoubler> (std::make_shared<tarn::StereoDoubler>(), [] (auto& m, float p)
                                                 { m.updateParameters (true, p); }); }},
    {"graphic EQ", []
     { return stereoModule<tarn::GraphicEq> (std::make_shared<tarn::GraphicEq>(), [] (auto& m, float p)
                                             {
          float gains[tarn::GraphicEq::numFilters];
          std::fill (std::begin (gains), std::end (gains), -12.0f + 24.0f * p);
          m.updateParameters (true, gains); }); }},
    {"tape delay", []
     { return stereoModule<tarn::TapeDelay> (std::make_shared<tarn::TapeDelay>(), [] (auto& m, float p)
                                             { m.updateParameters (true, 60.0f + 1140.0f * p, 0.9f * p, p); }); }},
    {"reverb", []
     { return stereoModule<tarn::ReverbSection> (std::make_shared<tarn::ReverbSection>(), [] (auto& m, float p)
                                                 { m.updateParameters (true, p, p, 1.0f - p); }); }},
};

/** Runs seconds of input through the module a block at a time; the largest output magnitude, or
    infinity once anything is not finite. */
float run (Module& m, double seconds, const std::function<float (long long)>& input, long long& position)
{
    juce::AudioBuffer<float> buffer (2, block);
    float largest = 0.0f;
    for (int done = 0; done < (int) (seconds * rate); done += block)
    {
        for (int i = 0; i < block; ++i)
            buffer.setSample (0, i, input (position + i)), buffer.setSample (1, i, buffer.getSample (0, i));
        position += block;
        m.process (buffer, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float y = buffer.getSample (c, i);
                if (!std::isfinite (y))
                    return std::numeric_limits<float>::infinity();
                largest = std::max (largest, std::abs (y));
            }
    }
    return largest;
}

const auto silence = [] (long long)
{ return 0.0f; };
const auto guitar = [] (long long i)
{ return tarn::signals::guitarSample (i, rate); };
} // namespace

TEST (ModuleSweep, SilenceInGivesSilenceOut)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        for (const float position : {0.0f, 0.5f, 1.0f})
        {
            auto m = row.make();
            m.prepare();
            m.set (position);
            m.reset();
            long long at = 0;
            EXPECT_LT (run (m, 0.5, silence, at), 1.0e-6f) << "at setting " << position;
        }
    }
}

TEST (ModuleSweep, ANonFiniteInputDoesNotStickOnceReset)
{
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        for (const float bad : poison)
        {
            auto m = row.make();
            m.prepare();
            m.set (0.5f);
            m.reset();
            long long at = 0;
            run (
                m, 0.05, [bad] (long long i)
                { return i == 100 ? bad : 0.1f; },
                at);
            m.reset();
            EXPECT_LT (run (m, 0.5, guitar, at), 20.0f) << "after " << bad;
        }
    }
}

TEST (ModuleSweep, EverySettingFromBottomToTopStaysFiniteAndBounded)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto m = row.make();
        m.prepare();
        m.set (0.0f);
        m.reset();
        long long at = 0;
        float largest = 0.0f;
        for (int step = 0; step <= 40; ++step)
        {
            m.set ((float) step / 40.0f);
            largest = std::max (largest, run (
                                             m, 0.05, [] (long long i)
                                             { return 2.0f * tarn::signals::guitarSample (i, rate); },
                                             at));
        }
        // Finite, and within +26 dB of full scale: gain stages may add, nothing may run away.
        EXPECT_LT (largest, 20.0f);
    }
}
