// tarn-render: offline re-amping of an audio file through the whole TARN AMP processor.
#include "RenderOptions.h"

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"
#include "core/PluginState.h"
#include "core/PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
static bool stderrIsTerminal() { return _isatty (_fileno (stderr)) != 0; }
#else
 #include <unistd.h>
static bool stderrIsTerminal() { return isatty (STDERR_FILENO) != 0; }
#endif

namespace
{
juce::Result fail (const juce::String& message)
{
    return juce::Result::fail (message);
}

bool parseBool (const juce::String& text, bool& result)
{
    const auto t = text.toLowerCase();
    if (t == "on" || t == "true" || t == "1" || t == "yes")
        return (result = true), true;
    if (t == "off" || t == "false" || t == "0" || t == "no")
        return (result = false), true;
    return false;
}

bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
}

/** Applies one --set; the message names the problem when the ID or value is not understood. */
juce::Result applySetting (TarnAudioProcessor& processor, const tarn::render::ParameterSetting& s)
{
    const int index = tarn::findParamIndex (s.id);
    if (index < 0)
        return fail ("unknown parameter '" + s.id + "'");

    const auto& spec = tarn::parameterTable[(size_t) index];
    auto* param = processor.getParameterTree().getParameter (s.id);
    jassert (param != nullptr);
    float value = 0.0f;

    switch (spec.kind)
    {
        case tarn::ParamKind::Bool:
        {
            bool on = false;
            if (! parseBool (s.value, on))
                return fail ("parameter '" + s.id + "' takes on or off, not '" + s.value + "'");
            value = on ? 1.0f : 0.0f;
            break;
        }
        case tarn::ParamKind::Choice:
        {
            const auto& names = tarn::choiceNames (spec.choices);
            int choice = -1;
            for (int i = 0; i < names.size(); ++i)
                if (names[i].equalsIgnoreCase (s.value))
                    choice = i;
            if (choice < 0 && s.value.containsOnly ("0123456789") && s.value.isNotEmpty() && s.value.getIntValue() < names.size())
                choice = s.value.getIntValue();
            if (choice < 0)
                return fail ("parameter '" + s.id + "' takes one of " + names.joinIntoString (", ") + ", not '" + s.value + "'");
            value = (float) choice;
            break;
        }
        case tarn::ParamKind::Float:
        {
            if (! isNumber (s.value))
                return fail ("parameter '" + s.id + "' takes a number, not '" + s.value + "'");
            value = s.value.getFloatValue();
            if (! std::isfinite (value) || value < spec.start || value > spec.end)
                return fail ("parameter '" + s.id + "' takes " + juce::String (spec.start) + " to " + juce::String (spec.end) + ", not " + s.value);
            break;
        }
    }
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    return juce::Result::ok();
}

/** A preset argument that names a ".tarnpreset" file is read from that file's folder. */
juce::File presetFileArgument (const juce::String& preset)
{
    if (! preset.endsWithIgnoreCase (tarn::PresetManager::fileExtension))
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (preset);
}

juce::Result applyPreset (TarnAudioProcessor& processor, const juce::String& preset)
{
    auto& presets = processor.getPresetManager();
    const auto file = presetFileArgument (preset);
    const auto wanted = file != juce::File() ? file.getFileNameWithoutExtension() : preset;

    const auto& entries = presets.getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        const bool matches = file != juce::File() ? (! entry.isFactory && entry.file == file)
                                                  : entry.name.equalsIgnoreCase (wanted);
        if (matches)
        {
            presets.applyPreset ((int) i);
            return juce::Result::ok();
        }
    }
    if (file != juce::File() && ! file.existsAsFile())
        return fail ("cannot read preset " + file.getFullPathName() + ": no such file");
    if (file != juce::File())
        return fail ("cannot read preset " + file.getFullPathName() + ": not a TARN AMP preset");
    return fail ("unknown preset '" + preset + "' (see --list-presets)");
}

int listPresets()
{
    TarnAudioProcessor processor;
    for (const auto& entry : processor.getPresetManager().getEntries())
        std::cout << (entry.isFactory ? "factory  " : "user     ") << entry.name << "\n";
    return 0;
}

void drawProgress (juce::int64 done, juce::int64 total)
{
    const int width = 40;
    const double fraction = total > 0 ? juce::jlimit (0.0, 1.0, (double) done / (double) total) : 1.0;
    const int filled = (int) (fraction * width);
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), (int) (fraction * 100.0));
    std::fflush (stderr);
}

juce::Result render (const tarn::render::Options& options)
{
    if (! options.input.existsAsFile())
        return fail ("cannot read input " + options.input.getFullPathName() + ": no such file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        return fail ("cannot read input " + options.input.getFullPathName() + ": not a WAV, AIFF or FLAC file");
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0 || reader->numChannels < 1)
        return fail ("cannot read input " + options.input.getFullPathName() + ": unsupported sample rate or channel count");

    const auto presetFile = presetFileArgument (options.preset);
    TarnAudioProcessor processor (presetFile != juce::File() ? presetFile.getParentDirectory() : juce::File());
    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateFile.loadFileAsData (state) || state.isEmpty())
            return fail ("cannot read state " + options.stateFile.getFullPathName());
        if (tarn::unwrapStateBlob (state.getData(), (int) state.getSize()) == nullptr)
            return fail ("cannot read state " + options.stateFile.getFullPathName() + ": not a TARN AMP state");
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    if (options.preset.isNotEmpty())
        if (auto r = applyPreset (processor, options.preset); r.failed())
            return r;
    for (const auto& s : options.settings)
        if (auto r = applySetting (processor, s); r.failed())
            return r;

    const auto outputDir = options.output.getParentDirectory();
    if (! outputDir.isDirectory())
        return fail ("cannot write output " + options.output.getFullPathName() + ": folder does not exist");
    if (options.output.isDirectory())
        return fail ("cannot write output " + options.output.getFullPathName() + ": it is a folder");

    // Written under a temporary name and moved into place only when complete.
    juce::TemporaryFile temp (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen())
            return fail ("cannot write output " + options.output.getFullPathName() + ": permission denied or disk full");
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, 2, options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write output " + options.output.getFullPathName());
        stream.release(); // the writer owns it now
    }

    const double rate = reader->sampleRate;
    const int block = options.blockSize;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    processor.waitForCabinets();

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 total = inputLength + (juce::int64) (options.tailSeconds * rate);
    const bool showProgress = stderrIsTerminal();

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < total; pos += block)
    {
        const int n = (int) std::min ((juce::int64) block, total - pos);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        if (pos < inputLength)
        {
            const int fromFile = (int) std::min ((juce::int64) n, inputLength - pos);
            reader->read (&buffer, 0, fromFile, pos, true, reader->numChannels > 1);
            if (reader->numChannels == 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, fromFile);
        }
        processor.processBlock (buffer, midi);
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return fail ("cannot write output " + options.output.getFullPathName() + ": write failed (disk full?)");
        if (showProgress && (pos / block) % 64 == 0)
            drawProgress (pos, total);
    }
    if (showProgress)
    {
        drawProgress (total, total);
        std::fprintf (stderr, "\n");
    }

    if (! writer->flush())
        return fail ("cannot write output " + options.output.getFullPathName() + ": write failed (disk full?)");
    writer.reset();
    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("cannot write output " + options.output.getFullPathName() + ": could not move the finished file into place");
    return juce::Result::ok();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = tarn::render::parseOptions (args, error);
    if (! options)
    {
        std::cerr << "tarn-render: " << error << "\n" << tarn::render::usage();
        return 2;
    }
    if (options->help)
    {
        std::cout << tarn::render::usage();
        return 0;
    }
    if (options->listPresets)
        return listPresets();

    const auto result = render (*options);
    if (result.failed())
    {
        std::cerr << "tarn-render: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
