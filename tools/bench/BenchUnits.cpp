#include "BenchUnits.h"

#include "core/PluginProcessor.h"
#include "dsp/AmpModel.h"

#include <cmath>
#include <memory>

namespace tarn::bench
{

void fillGuitarSignal (juce::AudioBuffer<float>& buffer, double rate, int startSample)
{
    // A riff of open-string notes, one every 250 ms, each a decaying set of harmonics.
    static constexpr double notesHz[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (startSample + i) / rate;
        const int note = (int) (t / 0.25);
        const double local = t - note * 0.25;
        const double f = notesHz[note % 6];
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += std::exp (-local * (4.0 + 3.0 * h)) * std::sin (juce::MathConstants<double>::twoPi * f * h * local) / h;
        const float y = (float) (0.25 * x * std::min (1.0, local * 2000.0));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, y);
    }
}

namespace
{
Unit ampUnit (int channel, const std::string& label)
{
    return { "amp " + label,
             [channel] (double rate, int block) -> BlockProcessor {
                 auto amp = std::make_shared<AmpModel>();
                 amp->prepare (rate, block, channel);
                 amp->setControls (0.6f, 0.5f, 0.65f, 0.6f, 0.55f, 0.5f);
                 auto out = std::make_shared<std::vector<float>> ((size_t) block);
                 return [amp, out] (juce::AudioBuffer<float>& b, int n) {
                     amp->process (b.getReadPointer (0), out->data(), n);
                     b.copyFrom (0, 0, out->data(), n);
                 };
             },
             [] (double rate) { return 1 << ampOversamplingStages (rate); } };
}

/** What a channel change costs: both instances run for the whole 40 ms fade. */
Unit ampCrossfadeUnit()
{
    return { "amp crossfade",
             [] (double rate, int block) -> BlockProcessor {
                 auto amps = std::make_shared<std::array<AmpModel, 2>>();
                 (*amps)[0].prepare (rate, block, 1);
                 (*amps)[1].prepare (rate, block, 2);
                 auto out = std::make_shared<std::vector<float>> ((size_t) block * 2);
                 return [amps, out, block] (juce::AudioBuffer<float>& b, int n) {
                     float* a = out->data();
                     float* c = a + block;
                     (*amps)[0].process (b.getReadPointer (0), a, n);
                     (*amps)[1].process (b.getReadPointer (0), c, n);
                     for (int i = 0; i < n; ++i)
                         b.setSample (0, i, 0.7071f * (a[i] + c[i]));
                 };
             },
             [] (double rate) { return 2 << ampOversamplingStages (rate); } };
}

Unit fullUnit()
{
    return { "full",
             [] (double rate, int block) -> BlockProcessor {
                 auto p = std::make_shared<TarnAudioProcessor>();
                 p->setRateAndBufferSizeDetails (rate, block);
                 p->prepareToPlay (rate, block);
                 p->waitForCabinets();
                 auto midi = std::make_shared<juce::MidiBuffer>();
                 return [p, midi] (juce::AudioBuffer<float>& b, int n) {
                     juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), n);
                     p->processBlock (view, *midi);
                 };
             } };
}
} // namespace

std::vector<Unit> allUnits()
{
    return {
        ampUnit (0, "CLEAN"),
        ampUnit (1, "RHYTHM"),
        ampUnit (2, "LEAD"),
        ampCrossfadeUnit(),
        fullUnit(),
    };
}

} // namespace tarn::bench
