#include "BenchUnits.h"

#include "core/PluginProcessor.h"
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

#include <cmath>
#include <memory>

namespace tarn::bench
{

void fillGuitarSignal (juce::AudioBuffer<float>& buffer, double rate, int startSample)
{
    // The same signal the amplifier's golden renders use, so they describe the sound timed here.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float y = signals::guitarSample (startSample + i, rate);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, y);
    }
}

namespace
{
    Unit ampUnit (int channel, const std::string& label)
    {
        return {"amp " + label,
                [channel] (double rate, int block) -> BlockProcessor
                {
                    auto amp = std::make_shared<AmpModel>();
                    amp->prepare (rate, block, channel);
                    amp->setControls (ampKnobDefault (params::id::gain), ampKnobDefault (params::id::bass), ampKnobDefault (params::id::mid),
                                      ampKnobDefault (params::id::treble), ampKnobDefault (params::id::presence), ampKnobDefault (params::id::master));
                    auto out = std::make_shared<std::vector<float>> ((size_t) block);
                    return [amp, out] (juce::AudioBuffer<float>& b, int n)
                    {
                        amp->process (b.getReadPointer (0), out->data(), n);
                        b.copyFrom (0, 0, out->data(), n);
                    };
                },
                [] (double rate)
                { return 1 << ampOversamplingStages (rate); }};
    }

    /** What a channel change costs: both instances run for the whole 40 ms fade. */
    Unit ampCrossfadeUnit()
    {
        return {"amp crossfade",
                [] (double rate, int block) -> BlockProcessor
                {
                    auto amps = std::make_shared<std::array<AmpModel, 2>>();
                    (*amps)[0].prepare (rate, block, 1);
                    (*amps)[1].prepare (rate, block, 2);
                    auto out = std::make_shared<std::vector<float>> ((size_t) block * 2);
                    return [amps, out, block] (juce::AudioBuffer<float>& b, int n)
                    {
                        float* a = out->data();
                        float* c = a + block;
                        (*amps)[0].process (b.getReadPointer (0), a, n);
                        (*amps)[1].process (b.getReadPointer (0), c, n);
                        for (int i = 0; i < n; ++i)
                            b.setSample (0, i, 0.7071f * (a[i] + c[i]));
                    };
                },
                [] (double rate)
                { return 2 << ampOversamplingStages (rate); }};
    }

    /** A module on its own: prepared, switched on by setup, fed the guitar signal in place. */
    template <typename Module>
    Unit moduleUnit (std::string name,
                     std::function<void (Module&, double rate, int block)> setup,
                     std::function<void (Module&, juce::AudioBuffer<float>&, int)> run)
    {
        return {std::move (name),
                [setup, run] (double rate, int block) -> BlockProcessor
                {
                    auto m = std::make_shared<Module>();
                    setup (*m, rate, block);
                    return [m, run] (juce::AudioBuffer<float>& b, int n)
                    { run (*m, b, n); };
                }};
    }

    template <typename Module>
    void runMono (Module& m, juce::AudioBuffer<float>& b, int n)
    {
        m.process (b.getWritePointer (0), n);
    }

    template <typename Module>
    void runStereo (Module& m, juce::AudioBuffer<float>& b, int n)
    {
        m.process (b.getArrayOfWritePointers(), 2, n);
    }

    std::vector<Unit> moduleUnits()
    {
        std::vector<Unit> units;
        units.push_back (moduleUnit<NoiseGate> (
            "gate", [] (NoiseGate& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, -58.0f); },
            runMono<NoiseGate>));
        units.push_back (moduleUnit<Compressor> (
            "compressor", [] (Compressor& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, 0.5f); },
            [] (Compressor& m, juce::AudioBuffer<float>& b, int n)
            { m.process (b.getWritePointer (0), n); }));
        units.push_back (moduleUnit<OverdrivePedal> (
            "overdrive", [] (OverdrivePedal& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, 1.0f); },
            runMono<OverdrivePedal>));
        units.push_back (moduleUnit<VowelFilter> (
            "vowel", [] (VowelFilter& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, 0.7f); },
            runMono<VowelFilter>));
        units.push_back (moduleUnit<StereoDoubler> (
            "doubler", [] (StereoDoubler& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, 0.7f); },
            runStereo<StereoDoubler>));
        units.push_back (moduleUnit<GraphicEq> (
            "eq", [] (GraphicEq& m, double r, int b)
            {
            m.prepare (r, b);
            const float gains[12] = { 3, -2, 1, 0, -4, 2, 1, 0, -1, 2, 3, -3 };
            m.updatePosition (true, GraphicEq::positionPost);
            m.updateParameters (true, gains); },
            runStereo<GraphicEq>));
        units.push_back (moduleUnit<TapeDelay> (
            "delay", [] (TapeDelay& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, 380.0f, 0.35f, 0.22f); },
            runStereo<TapeDelay>));
        units.push_back (moduleUnit<ReverbSection> (
            "reverb", [] (ReverbSection& m, double r, int b)
            { m.prepare (r, b); m.updateParameters (true, 0.25f, 0.5f, 1.0f); },
            runStereo<ReverbSection>));

        // Cabinets: one slot, then both slots as the engine runs them with B switched on.
        for (int slots : {1, 2})
        {
            units.push_back ({slots == 1 ? "cabinet A" : "cabinets A+B",
                              [slots] (double rate, int block) -> BlockProcessor
                              {
                                  auto stages = std::make_shared<std::array<CabinetStage, 2>>();
                                  auto copy = std::make_shared<juce::AudioBuffer<float>> (2, block);
                                  for (int s = 0; s < slots; ++s)
                                  {
                                      (*stages)[(size_t) s].prepare (rate, block, 2);
                                      (*stages)[(size_t) s].waitUntilImpulseLive();
                                  }
                                  return [stages, copy, slots] (juce::AudioBuffer<float>& b, int n)
                                  {
                                      if (slots == 2)
                                      {
                                          copy->makeCopyOf (b, true);
                                          (*stages)[1].process (*copy, n);
                                      }
                                      (*stages)[0].process (b, n);
                                  };
                              }});
        }
        return units;
    }

    Unit fullUnit()
    {
        return {"full",
                [] (double rate, int block) -> BlockProcessor
                {
                    auto p = std::make_shared<TarnAudioProcessor>();
                    p->setRateAndBufferSizeDetails (rate, block);
                    p->prepareToPlay (rate, block);
                    p->waitForCabinets();
                    auto midi = std::make_shared<juce::MidiBuffer>();
                    return [p, midi] (juce::AudioBuffer<float>& b, int n)
                    {
                        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), n);
                        p->processBlock (view, *midi);
                    };
                }};
    }
} // namespace

std::vector<Unit> allUnits()
{
    std::vector<Unit> units = moduleUnits();
    units.push_back (ampUnit (0, "CLEAN"));
    units.push_back (ampUnit (1, "RHYTHM"));
    units.push_back (ampUnit (2, "LEAD"));
    units.push_back (ampCrossfadeUnit());
    units.push_back (fullUnit());
    return units;
}

} // namespace tarn::bench
