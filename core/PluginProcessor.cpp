#include "PluginProcessor.h"

TarnAudioProcessor::TarnAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TARNSTATE", tarn::createParameterLayout()),
      handles (fetchHandles (parameters)),
      engine (handles)
{
    startTimer (50);
}

TarnAudioProcessor::~TarnAudioProcessor()
{
    stopTimer();
}

tarn::Engine::ParamHandles TarnAudioProcessor::fetchHandles (juce::AudioProcessorValueTreeState& tree)
{
    tarn::Engine::ParamHandles result {};
    for (size_t i = 0; i < tarn::parameterTable.size(); ++i)
    {
        const auto& id = tarn::parameterTable[i].id;
        result[i] = tree.getRawParameterValue (juce::String (id.data(), id.size()));
        jassert (result[i] != nullptr);
    }
    return result;
}

void TarnAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    setLatencySamples (0);
}

void TarnAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    double bpm = 0.0;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto tempo = position->getBpm())
                bpm = *tempo;

    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                    getTotalNumInputChannels(), getTotalNumOutputChannels(), buffer.getNumSamples(), bpm);
}

juce::AudioProcessorParameter* TarnAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

juce::AudioProcessorEditor* TarnAudioProcessor::createEditor()
{
    // Temporary until the custom editor lands.
    return new juce::GenericAudioProcessorEditor (*this);
}

void TarnAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool TarnAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return in >= 1 && in <= 2 && out >= 1 && out <= 2 && out >= in;
}

void TarnAudioProcessor::syncCabinets()
{
    engine.syncCabinets();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnAudioProcessor();
}
