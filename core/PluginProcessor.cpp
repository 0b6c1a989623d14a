#include "PluginProcessor.h"

#include "PluginState.h"
#include "ui/PluginEditor.h"

TarnAudioProcessor::TarnAudioProcessor (const juce::File& presetFolder)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TARNSTATE", tarn::createParameterLayout()),
      handles (fetchHandles (parameters)),
      engine (handles)
{
    // A new instance starts with the first factory preset, not the bare parameter defaults.
    presetManager = std::make_unique<tarn::PresetManager> (*this, presetFolder);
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

juce::AudioProcessorEditor* TarnAudioProcessor::createEditor()
{
    return new TarnAudioProcessorEditor (*this);
}

juce::ValueTree TarnAudioProcessor::buildStateTree()
{
    // Rebuilt in table order: the framework keeps its own children sorted by ID.
    auto tree = tarn::sanitiseStateTree (parameters.copyState(), parameters);
    tree.setProperty (tarn::stateIds::version, tarn::productVersion, nullptr);
    for (int slot = 0; slot < 2; ++slot)
    {
        // A path that failed to load is written back, so the reference survives a machine
        // without the file.
        const auto& cabinet = engine.getCabinet (slot);
        const auto path = cabinet.getImpulseLength() >= 1 ? cabinet.getImpulseFile().getFullPathName()
                                                          : getMissingIRPath (slot);
        tree.setProperty (slot == 0 ? tarn::stateIds::irPath : tarn::stateIds::irPathB, path, nullptr);
    }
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
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;

        const auto restored = juce::ValueTree::fromXml (*xml);
        if (! restored.isValid())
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
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto path = tree.getProperty (slot == 0 ? tarn::stateIds::irPath : tarn::stateIds::irPathB).toString();
        setMissingIRPath (slot, {});
        setIRRefusal (slot, {});

        const auto refusal = restoreSlot (slot, path);
        if (refusal.isNotEmpty())
        {
            // Remembered, so the reference survives a save on a machine without the file.
            setMissingIRPath (slot, path);
            if (refusal != "no such file")
                setIRRefusal (slot, tarn::impulseFileBaseName (path) + " (" + refusal + ")");
        }
    }
    syncCabinets();
}

juce::String TarnAudioProcessor::restoreSlot (int slot, const juce::String& path)
{
    auto& cabinet = engine.getCabinet (slot);
    if (path.isEmpty())
    {
        cabinet.clearImpulseFile();
        return {};
    }

    if (cabinet.getImpulseLength() >= 1 && cabinet.getImpulseFile().getFullPathName() == path)
        return {};

    // Only an absolute path names a file here; a relative one (or another system's drive path)
    // would be resolved against whatever the working folder happens to be.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return "no such file";

    return cabinet.loadImpulseFile (juce::File (path)).error;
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

    const char* cabModeId (int slot) noexcept { return slot == 0 ? "cabMode" : "cabMode2"; }
} // namespace

juce::String TarnAudioProcessor::getMissingIRPath (int slot) const
{
    const auto path = std::atomic_load (&missingIRPaths[(size_t) clampSlot (slot)]);
    return path != nullptr ? *path : juce::String();
}

void TarnAudioProcessor::setMissingIRPath (int slot, const juce::String& path)
{
    std::atomic_store (&missingIRPaths[(size_t) clampSlot (slot)], std::make_shared<const juce::String> (path));
}

juce::String TarnAudioProcessor::getIRRefusal (int slot) const
{
    const auto text = std::atomic_load (&irRefusals[(size_t) clampSlot (slot)]);
    return text != nullptr ? *text : juce::String();
}

void TarnAudioProcessor::setIRRefusal (int slot, const juce::String& text)
{
    std::atomic_store (&irRefusals[(size_t) clampSlot (slot)], std::make_shared<const juce::String> (text));
}

juce::String TarnAudioProcessor::getIRStatusText (int slot) const
{
    slot = clampSlot (slot);
    const auto refusal = getIRRefusal (slot);
    if (refusal.isNotEmpty())
        return "REFUSED: " + refusal;

    const auto missing = getMissingIRPath (slot);
    if (missing.isNotEmpty())
        return "NOT FOUND: " + tarn::impulseFileBaseName (missing);

    const auto& cabinet = engine.getCabinet (slot);
    if (cabinet.getImpulseLength() < 1)
        return "NO IR LOADED";

    const auto name = cabinet.getImpulseFile().getFileNameWithoutExtension();
    return cabinet.isFileGainLimited() ? name + " (quiet impulse, gain limited)" : name;
}

void TarnAudioProcessor::clearIR (int slot)
{
    slot = clampSlot (slot);
    engine.getCabinet (slot).clearImpulseFile();
    setMissingIRPath (slot, {});
    setIRRefusal (slot, {});
    if (auto* mode = parameters.getParameter (cabModeId (slot)))
        mode->setValueNotifyingHost (0.0f); // SIM
    syncCabinets();
}

bool TarnAudioProcessor::loadIR (int slot, const juce::File& file)
{
    slot = clampSlot (slot);
    try
    {
        const auto status = engine.getCabinet (slot).loadImpulseFile (file);
        if (! status)
        {
            // A file that vanished (or a folder) is no file to refuse; the slot simply stays.
            if (file.existsAsFile())
                setIRRefusal (slot, tarn::impulseFileBaseName (file.getFullPathName()) + " (" + status.error + ")");
            return false;
        }
    }
    catch (...)
    {
        return false;
    }

    setMissingIRPath (slot, {});
    setIRRefusal (slot, {});
    if (auto* mode = parameters.getParameter (cabModeId (slot)))
        mode->setValueNotifyingHost (1.0f); // IR
    syncCabinets();
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnAudioProcessor();
}
