#pragma once

#include "ParameterLayout.h"
#include "dsp/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The object a host creates: parameters, the audio engine, presets and the cabinet slots'
    impulse-response bookkeeping. */
class TarnAudioProcessor : public juce::AudioProcessor,
                           private juce::Timer
{
public:
    TarnAudioProcessor();
    ~TarnAudioProcessor() override;

    const juce::String getName() const override { return "TARN AMP"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const tarn::Engine::ParamHandles& getParameterHandles() const noexcept { return handles; }

    /** Rebuilds a cabinet slot's impulse when its model really changed (every 50 ms). */
    void syncCabinets();

    tarn::EngineReadouts& getReadouts() noexcept { return engine.readouts; }
    tarn::Engine& getEngine() noexcept { return engine; }

    /** The page the editor showed last; not saved. */
    int lastPageIndex = 1;

private:
    void timerCallback() override { syncCabinets(); }

    static tarn::Engine::ParamHandles fetchHandles (juce::AudioProcessorValueTreeState&);

    juce::AudioProcessorValueTreeState parameters;
    tarn::Engine::ParamHandles handles;
    tarn::Engine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnAudioProcessor)
};
