#include "PluginProcessor.h"

#include "PluginState.h"

#include <atomic>

TarnAudioProcessor::TarnAudioProcessor (const juce::File& presetFolder)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TARNSTATE", tarn::createParameterLayout()),
      handles (fetchHandles (parameters)),
      engine (handles)
{
    // A new instance starts with the first factory preset, not the bare parameter defaults.
    presetManager = std::make_unique<tarn::PresetManager> (
        parameters,
        tarn::PresetManager::Callbacks{[this]
                                       { return buildStateTree(); },
                                       [this] (const juce::ValueTree& tree)
                                       { restoreIRPaths (tree); }},
        presetFolder);
    presetManager->applyPreset (0);

    startTimer (50);
}

TarnAudioProcessor::~TarnAudioProcessor()
{
    teardownLock.hold();
    stopTimer();
}

void TarnAudioProcessor::timerCallback()
{
    syncCabinets();
}

tarn::Engine::ParamHandles TarnAudioProcessor::fetchHandles (juce::AudioProcessorValueTreeState& tree)
{
    tarn::Engine::ParamHandles result{};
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
    // Whatever a host claims, the engine runs at a rate its filters are made for.
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0
                            ? juce::jlimit (tarn::Engine::minSampleRate, tarn::Engine::maxSampleRate, sampleRate)
                            : 48000.0;
    try
    {
        engine.prepare (rate, samplesPerBlock, getTotalNumOutputChannels());
    }
    catch (...)
    {
        // Out of memory: the engine stays silent until a later prepare succeeds.
    }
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

namespace
{
std::atomic<TarnAudioProcessor::EditorFactory> editorFactory{nullptr};
} // namespace

void TarnAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* TarnAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

juce::ValueTree TarnAudioProcessor::buildStateTree()
{
    // Rebuilt in table order: the framework keeps its own children sorted by ID.
    auto tree = tarn::sanitiseStateTree (parameters.copyState(), parameters);
    tree.setProperty (tarn::stateIds::version, tarn::productVersion, nullptr);
    // A path that failed to load is written back, so the reference survives a machine without
    // the file.
    tree.setProperty (tarn::stateIds::irPath, impulseSlots[0].getPathToSave(), nullptr);
    tree.setProperty (tarn::stateIds::irPathB, impulseSlots[1].getPathToSave(), nullptr);
    tree.setProperty (tarn::stateIds::preset, presetManager->getCurrentName(), nullptr);
    return tree;
}

void TarnAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Called by hosts, which have no use for an exception; an empty block is all we can offer.
    try
    {
        if (auto xml = buildStateTree().createXml())
            copyXmlToBinary (*xml, destData);
    }
    catch (...)
    {
        destData.reset();
    }
}

void TarnAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        const auto xml = tarn::unwrapStateBlob (data, sizeInBytes);
        if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;

        const auto restored = juce::ValueTree::fromXml (*xml);
        if (!restored.isValid())
            return;

        // Our own sanitising, not the framework's: its replacement lets "nan" through as a value.
        parameters.replaceState (tarn::sanitiseStateTree (restored, parameters));
        restoreIRPaths (parameters.state);

        const auto presetName = restored.getProperty (tarn::stateIds::preset).toString();
        if (presetName.isNotEmpty())
            presetManager->setCurrentName (presetName);
    }
    catch (...)
    {
    }
}

void TarnAudioProcessor::restoreIRPaths (const juce::ValueTree& tree)
{
    impulseSlots[0].restore (tree.getProperty (tarn::stateIds::irPath).toString());
    impulseSlots[1].restore (tree.getProperty (tarn::stateIds::irPathB).toString());
    syncCabinets();
}

bool TarnAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return in >= 1 && in <= 2 && out >= 1 && out <= 2 && out >= in;
}

void TarnAudioProcessor::syncCabinets()
{
    // Runs from the timer and from host calls, where nothing may escape; a rebuild that fails
    // (out of memory) keeps the slot's previous impulse and is tried again at the next change.
    try
    {
        engine.syncCabinets();
    }
    catch (...)
    {
    }
}

namespace
{
int clampSlot (int slot) noexcept { return slot < 1 ? 0 : 1; }

juce::String cabModeId (int slot) { return tarn::slotParamId ("cabMode", slot); }
} // namespace

tarn::ImpulseSlot& TarnAudioProcessor::impulseSlot (int slot) noexcept
{
    return impulseSlots[(size_t) clampSlot (slot)];
}

const tarn::ImpulseSlot& TarnAudioProcessor::impulseSlot (int slot) const noexcept
{
    return impulseSlots[(size_t) clampSlot (slot)];
}

juce::String TarnAudioProcessor::getMissingIRPath (int slot) const
{
    return impulseSlot (slot).getMissingPath();
}

void TarnAudioProcessor::setMissingIRPath (int slot, const juce::String& path)
{
    impulseSlot (slot).rememberMissing (path);
}

tarn::ImpulseStatus TarnAudioProcessor::getIRStatus (int slot) const
{
    return impulseSlot (slot).getStatus();
}

void TarnAudioProcessor::clearIR (int slot)
{
    slot = clampSlot (slot);
    impulseSlot (slot).clear();
    if (auto* mode = parameters.getParameter (cabModeId (slot)))
        mode->setValueNotifyingHost (0.0f); // SIM
    syncCabinets();
}

bool TarnAudioProcessor::loadIR (int slot, const juce::File& file)
{
    slot = clampSlot (slot);
    try
    {
        if (!impulseSlot (slot).load (file))
            return false;
    }
    catch (...)
    {
        return false;
    }

    if (auto* mode = parameters.getParameter (cabModeId (slot)))
        mode->setValueNotifyingHost (1.0f); // IR
    syncCabinets();
    return true;
}
