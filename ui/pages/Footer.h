#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnAudioProcessor;

namespace tarn::ui
{

/** The bar under the rack, on every page: GATE, COMP, the TUNER display, DOUBLER and DONATE. */
class Footer : public juce::Component
{
public:
    explicit Footer (TarnAudioProcessor& processor);
    ~Footer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Editor timer: moves the gate LED and the compressor bar toward the engine's read-outs and
        repaints the left part of the bar when they moved. */
    void updateMeters (bool gateOpen, float compGainReductionDb);

    /** Editor timer: the tuner step. Runs the pitch analysis only while the tuner is on. */
    void updateTuner();

    float getGateLed() const noexcept { return gateLed; }
    float getCompBar() const noexcept { return compBar; }

private:
    TarnAudioProcessor& processor;
    float gateLed = 0.0f; // 0..1
    float compBar = 0.0f; // dB of gain reduction shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footer)
};

} // namespace tarn::ui
