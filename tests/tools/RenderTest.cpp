// Runs the real tarn-render executable on files this test writes itself.
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Render : ::testing::Test
{
    tarn::test::TempFolder temp;
    const juce::File dir = temp.folder;

    void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }

    juce::File writeInput (const juce::String& name, double rate, int channels, int samples)
    {
        auto file = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 24, {}, 0));
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, 0.3f * std::exp (-3.0f * (float) i / (float) rate) * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * (float) i / (float) rate));
        writer->writeFromAudioSampleBuffer (b, 0, samples);
        return file;
    }

    struct Outcome
    {
        int exitCode;
        juce::String errors;
    };

    Outcome run (const juce::StringArray& args)
    {
        juce::ChildProcess child;
        juce::StringArray command { TARN_RENDER_EXE };
        command.addArray (args);
        EXPECT_TRUE (child.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        return { (int) child.getExitCode(), output };
    }

    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& f)
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (m.createReaderFor (f));
    }
};
} // namespace

TEST_F (Render, RendersAMonoFileToStereoAtItsOwnRate)
{
    const auto in = writeInput ("in.wav", 44100.0, 1, 22050);
    const auto out = dir.getChildFile ("out.wav");
    const auto r = run ({ in.getFullPathName(), out.getFullPathName(), "--set", "channel=LEAD", "--set", "gain=7.5",
                          "--set", "delayOn=on", "--block", "300", "--tail", "0.25" });
    ASSERT_EQ (r.exitCode, 0) << r.errors;

    auto reader = read (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 22050 + 11025);
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    EXPECT_GT (b.getRMSLevel (0, 0, 22050), 1e-4f);
}

TEST_F (Render, FloatOutputAndStereoInput)
{
    const auto in = writeInput ("in.wav", 48000.0, 2, 4800);
    const auto out = dir.getChildFile ("out.wav");
    ASSERT_EQ (run ({ in.getFullPathName(), out.getFullPathName(), "--float" }).exitCode, 0);
    auto reader = read (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
}

TEST_F (Render, FailuresExitNonZeroNameTheProblemAndLeaveNoFile)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800);
    const auto garbage = dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio");
    const auto out = dir.getChildFile ("out.wav");
    const auto missingDir = dir.getChildFile ("nowhere/out.wav");

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
        juce::File mustNotExist;
    };
    const Case cases[] = {
        { { dir.getChildFile ("missing.wav").getFullPathName(), out.getFullPathName() }, "missing.wav", out },
        { { garbage.getFullPathName(), out.getFullPathName() }, "garbage.wav", out },
        { { in.getFullPathName(), out.getFullPathName(), "--set", "volume=3" }, "volume", out },
        { { in.getFullPathName(), out.getFullPathName(), "--set", "channel=JAZZ" }, "JAZZ", out },
        { { in.getFullPathName(), out.getFullPathName(), "--set", "gain=11" }, "gain", out },
        { { in.getFullPathName(), out.getFullPathName(), "--block", "0" }, "--block", out },
        { { in.getFullPathName(), missingDir.getFullPathName() }, "nowhere", missingDir },
        { { in.getFullPathName() }, "output", out },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.errors.contains (c.mentions)) << r.errors;
        EXPECT_FALSE (c.mustNotExist.exists()) << c.args.joinIntoString (" ");
        // Nothing half-written is left behind under any name.
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false).size(), 2);
    }
}

TEST_F (Render, AFailedRunLeavesAnExistingOutputUntouched)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800);
    const auto out = dir.getChildFile ("keep.wav");
    out.replaceWithText ("previous render");
    EXPECT_NE (run ({ in.getFullPathName(), out.getFullPathName(), "--set", "gain=abc" }).exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "previous render");
}

TEST_F (Render, PresetsAndStatesChooseTheSound)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 9600);

    // A user preset file and a saved state, made by a real processor.
    juce::MemoryBlock state;
    {
        TarnAudioProcessor p (dir);
        p.getParameterTree().getParameter ("channel")->setValueNotifyingHost (0.0f);
        ASSERT_TRUE (p.getPresetManager().savePreset ("My Clean"));
        p.getStateInformation (state);
    }
    const auto stateFile = dir.getChildFile ("tone.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    const auto listing = run ({ "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0);
    EXPECT_TRUE (listing.errors.contains ("factory  Chainsaw")) << listing.errors;

    struct Case
    {
        juce::StringArray options;
        bool succeeds;
        const char* mentions;
    };
    const Case cases[] = {
        { { "--preset", "chainsaw" }, true, "" },
        { { "--preset", dir.getChildFile ("My Clean.tarnpreset").getFullPathName() }, true, "" },
        { { "--state", stateFile.getFullPathName() }, true, "" },
        { { "--preset", "No Such Tone" }, false, "No Such Tone" },
        { { "--preset", dir.getChildFile ("gone.tarnpreset").getFullPathName() }, false, "gone.tarnpreset" },
        { { "--state", in.getFullPathName() }, false, "not a TARN AMP state" },
    };
    for (const auto& c : cases)
    {
        const auto out = dir.getChildFile ("out.wav");
        out.deleteFile();
        juce::StringArray args { in.getFullPathName(), out.getFullPathName() };
        args.addArray (c.options);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode == 0, c.succeeds) << c.options.joinIntoString (" ") << ": " << r.errors;
        EXPECT_EQ (out.existsAsFile(), c.succeeds);
        EXPECT_TRUE (r.errors.contains (c.mentions)) << r.errors;
    }
}

TEST_F (Render, SameCommandTwiceGivesIdenticalFiles)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 24000);
    const auto a = dir.getChildFile ("a.wav"), b = dir.getChildFile ("b.wav");
    const juce::StringArray options { "--set", "cabBOn=on", "--set", "roomOn=on", "--set", "delayOn=on", "--block", "128" };
    for (const auto& out : { a, b })
    {
        juce::StringArray args { in.getFullPathName(), out.getFullPathName() };
        args.addArray (options);
        ASSERT_EQ (run (args).exitCode, 0);
    }
    juce::MemoryBlock da, db;
    ASSERT_TRUE (a.loadFileAsData (da));
    ASSERT_TRUE (b.loadFileAsData (db));
    EXPECT_TRUE (da == db);

    // The first note already sounds through the cabinet: not silent, not raw.
    auto reader = read (a);
    juce::AudioBuffer<float> buffer (2, 2400);
    reader->read (&buffer, 0, 2400, 0, true, true);
    EXPECT_GT (buffer.getRMSLevel (0, 0, 2400), 1e-4f);
}
