// Helpers shared by the state, preset and factory-preset tests.
#pragma once

#include "core/PluginProcessor.h"
#include "core/PluginState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tarn::test
{

inline juce::String idAt (size_t row)
{
    const auto& id = parameterTable[row].id;
    return juce::String (id.data(), id.size());
}

inline juce::RangedAudioParameter& param (TarnAudioProcessor& p, const juce::String& id)
{
    auto* r = p.getParameterTree().getParameter (id);
    if (r == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *r;
}

/** The parameter's current real (denormalised) value. */
inline float realValue (TarnAudioProcessor& p, const juce::String& id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getValue());
}

inline void setReal (TarnAudioProcessor& p, const juce::String& id, float value)
{
    auto& r = param (p, id);
    r.setValueNotifyingHost (r.convertTo0to1 (value));
}

inline float defaultReal (TarnAudioProcessor& p, const juce::String& id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getDefaultValue());
}

/** Every parameter finite, inside its range and on its step, as the host sees it and as the
    engine's atomic handles hold it. Returns the first offender's ID, or an empty string. */
inline juce::String firstIllegalParameter (TarnAudioProcessor& p)
{
    const auto& all = p.getParameters(); // host order is table order
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        auto* r = static_cast<juce::RangedAudioParameter*> (all[(int) i]);
        const float normalised = r->getValue();
        const float raw = p.getParameterHandles()[i]->load();
        const auto& range = r->getNormalisableRange();
        if (!std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f || !std::isfinite (raw) || raw < range.start || raw > range.end || range.snapToLegalValue (raw) != raw)
            return idAt (i);
    }
    return {};
}

inline juce::MemoryBlock saveState (TarnAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** The framework's envelope around any text, so tests can hand-craft blobs. */
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    const auto utf8 = text.toStdString();
    out.writeInt ((int) utf8.size());
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    out.flush();
    return block;
}

inline void loadState (TarnAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock blobFromTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** A short decaying mono impulse written as a 48 kHz WAV file. */
inline juce::File writeImpulseFile (const juce::File& file)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    // Decaying noise: a spectrum as even as a real cabinet's, so it normalises without a limit.
    juce::AudioBuffer<float> impulse (1, 2400);
    juce::Random noise (7);
    for (int i = 0; i < impulse.getNumSamples(); ++i)
        impulse.setSample (0, i, (float) std::exp (-i / 300.0) * (2.0f * noise.nextFloat() - 1.0f));

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    return file;
}

} // namespace tarn::test
