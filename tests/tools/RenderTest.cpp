// Runs the real tarn-render executable on files this test writes itself.
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/StateTestSupport.h"
#include "support/AudioFileFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#if !JUCE_WINDOWS
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
// Fixture for the tests below: each test gets a fresh temporary folder, and every input, output,
// preset and state a test makes lives in it, so counting the folder's entries shows what a run
// left behind.
struct Render : ::testing::Test
{
    tarn::test::TempFolder temp;
    // Members initialise in declaration order, so temp has already made its folder when dir copies
    // its path; declared the other way round, dir would copy a File that does not exist yet.
    const juce::File dir = temp.folder;

    // An ASSERT in SetUp stops the test before its body runs, so no case below writes anywhere if
    // the folder could not be made.
    void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }

    // Writes a 24-bit WAV holding the same signal on every channel: a 110 Hz sine at 0.3 that
    // decays by e^-3 each second, so at one second it is about 0.3 × 0.05 ≈ 0.015.
    juce::File writeInput (const juce::String& name, double rate, int channels, int samples)
    {
        auto file = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        // The writer takes the raw stream from release() and owns it; it is destroyed when this
        // function returns, which finishes the file before the caller hands it to the tool.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 24, {}, 0));
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, 0.3f * std::exp (-3.0f * (float) i / (float) rate) * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * (float) i / (float) rate));
        writer->writeFromAudioSampleBuffer (b, 0, samples);
        return file;
    }

    // What a run of the tool gives back; errors holds everything it printed on stdout and stderr
    // together, which is why the preset listing is looked for there too.
    struct Outcome
    {
        int exitCode;
        juce::String errors;
    };

    // Starts the executable named by TARN_RENDER_EXE with args and waits for it for at most 60 s.
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    Outcome run (const juce::StringArray& args)
    {
        juce::ChildProcess child;
        juce::StringArray command{TARN_RENDER_EXE};
        command.addArray (args);
        EXPECT_TRUE (child.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
        // Reads until the child closes its output, before waiting for it to exit, so the pipe is
        // drained while it runs.
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        return {(int) child.getExitCode(), output};
    }

    // Null when none of the formats registerBasicFormats knows can open the file; tests ASSERT on
    // that before reading.
    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& f)
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (m.createReaderFor (f));
    }

    /** A failed run says why, exits non-zero and leaves the folder as it found it. */
    void expectRefused (const juce::StringArray& args, const juce::String& mentions)
    {
        // Counts entries one level deep before the run; the same count afterwards shows that
        // neither an output nor a temporary file under another name was left.
        const auto before = dir.findChildFiles (juce::File::findFilesAndDirectories, false).size();
        const auto r = run (args);
        EXPECT_NE (r.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (r.errors.contains (mentions)) << r.errors;
        EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, false).size(), before) << args.joinIntoString (" ");
    }

    // Records a failed write with EXPECT and still returns the file, so the case goes on and fails
    // later with a clearer message.
    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (tarn::test::writeBytes (file, bytes));
        return file;
    }
};

// Mono take: 0.0144 rad per sample is about 110 Hz at 48 kHz (0.0144 × 48000 / 2π ≈ 110), and the
// envelope falls to e^-4.8 ≈ 0.008 after 4800 samples.
juce::AudioBuffer<float> pluck (int samples)
{
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, 0.3f * std::exp (-0.001f * (float) i) * std::sin (0.0144f * (float) i));
    return b;
}
} // namespace

// Half a second at 44.1 kHz with a 0.25 s tail: 22050 + 11025 = 33075 samples, stereo, 24-bit, at
// the input's own rate. A block of 300 is not a power of two.
TEST_F (Render, RendersAMonoFileToStereoAtItsOwnRate)
{
    const auto in = writeInput ("in.wav", 44100.0, 1, 22050);
    const auto out = dir.getChildFile ("out.wav");
    const auto r = run ({in.getFullPathName(), out.getFullPathName(), "--set", "channel=LEAD", "--set", "gain=7.5",
                         "--set", "delayOn=on", "--block", "300", "--tail", "0.25"});
    ASSERT_EQ (r.exitCode, 0) << r.errors;

    auto reader = read (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 22050 + 11025);
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    // Only the first half second of the left channel is measured, where the dry take still plays;
    // RMS above 1e-4 shows the chain let sound through.
    EXPECT_GT (b.getRMSLevel (0, 0, 22050), 1e-4f);
}

TEST_F (Render, FloatOutputAndStereoInput)
{
    const auto in = writeInput ("in.wav", 48000.0, 2, 4800);
    const auto out = dir.getChildFile ("out.wav");
    // --float alone switches the output from the 24-bit default to 32-bit float data.
    ASSERT_EQ (run ({in.getFullPathName(), out.getFullPathName(), "--float"}).exitCode, 0);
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
    // Its parent folder "nowhere" does not exist, so the output cannot be created there.
    const auto missingDir = dir.getChildFile ("nowhere/out.wav");

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
        juce::File mustNotExist;
    };
    // Missing input, text posing as audio, an unknown parameter, an unknown choice, gain 11 out of
    // range, a zero block, a missing folder and no output argument; mentions is a part the message
    // must contain.
    const Case cases[] = {
        {{dir.getChildFile ("missing.wav").getFullPathName(), out.getFullPathName()}, "missing.wav", out},
        {{garbage.getFullPathName(), out.getFullPathName()}, "garbage.wav", out},
        {{in.getFullPathName(), out.getFullPathName(), "--set", "volume=3"}, "volume", out},
        {{in.getFullPathName(), out.getFullPathName(), "--set", "channel=JAZZ"}, "JAZZ", out},
        {{in.getFullPathName(), out.getFullPathName(), "--set", "gain=11"}, "gain", out},
        {{in.getFullPathName(), out.getFullPathName(), "--block", "0"}, "--block", out},
        {{in.getFullPathName(), missingDir.getFullPathName()}, "nowhere", missingDir},
        {{in.getFullPathName()}, "output", out},
    };
    // in.wav and garbage.wav are the only files in the folder, so after each refused run the count
    // must still be 2.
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
    // A value that is not a number is refused before the output is touched, so keep.wav keeps its
    // earlier text.
    EXPECT_NE (run ({in.getFullPathName(), out.getFullPathName(), "--set", "gain=abc"}).exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "previous render");
}

TEST_F (Render, PresetsAndStatesChooseTheSound)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 9600);

    // A user preset file and a saved state, made by a real processor.
    juce::MemoryBlock state;
    {
        // The processor gets dir as its folder, so the preset saved below lands in dir as "My
        // Clean.tarnpreset". Setting channel to normalised 0 picks its lowest choice. The block
        // scope destroys the processor before the tool runs.
        TarnAudioProcessor p (dir);
        p.getParameterTree().getParameter ("channel")->setValueNotifyingHost (0.0f);
        ASSERT_TRUE (p.getPresetManager().savePreset ("My Clean"));
        p.getStateInformation (state);
    }
    const auto stateFile = dir.getChildFile ("tone.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    // Listing presets needs no input or output; each line gives the source and then the name.
    const auto listing = run ({"--list-presets"});
    EXPECT_EQ (listing.exitCode, 0);
    EXPECT_TRUE (listing.errors.contains ("factory  Chainsaw")) << listing.errors;

    struct Case
    {
        juce::StringArray options;
        bool succeeds;
        const char* mentions;
    };
    // A factory preset found by name in other letter case, a user preset and a state by path, and
    // three that must fail: an unknown name, a missing file, and a WAV given as a state.
    const Case cases[] = {
        {{"--preset", "chainsaw"}, true, ""},
        {{"--preset", dir.getChildFile ("My Clean.tarnpreset").getFullPathName()}, true, ""},
        {{"--state", stateFile.getFullPathName()}, true, ""},
        {{"--preset", "No Such Tone"}, false, "No Such Tone"},
        {{"--preset", dir.getChildFile ("gone.tarnpreset").getFullPathName()}, false, "gone.tarnpreset"},
        {{"--state", in.getFullPathName()}, false, "not a TARN AMP state"},
    };
    for (const auto& c : cases)
    {
        const auto out = dir.getChildFile ("out.wav");
        // Removed first so existsAsFile reports this case's run only, not an earlier one.
        out.deleteFile();
        juce::StringArray args{in.getFullPathName(), out.getFullPathName()};
        args.addArray (c.options);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode == 0, c.succeeds) << c.options.joinIntoString (" ") << ": " << r.errors;
        EXPECT_EQ (out.existsAsFile(), c.succeeds);
        // For the successful cases mentions is "", which every string contains, so only the exit
        // code and the file are checked for them.
        EXPECT_TRUE (r.errors.contains (c.mentions)) << r.errors;
    }
}

TEST_F (Render, SameCommandTwiceGivesIdenticalFiles)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 24000);
    const auto a = dir.getChildFile ("a.wav"), b = dir.getChildFile ("b.wav");
    // Cabinet B, room and delay on, blocks of 128: a render with time-based effects must still
    // come out byte for byte the same twice.
    const juce::StringArray options{"--set", "cabBOn=on", "--set", "roomOn=on", "--set", "delayOn=on", "--block", "128"};
    for (const auto& out : {a, b})
    {
        juce::StringArray args{in.getFullPathName(), out.getFullPathName()};
        args.addArray (options);
        ASSERT_EQ (run (args).exitCode, 0);
    }
    juce::MemoryBlock da, db;
    ASSERT_TRUE (a.loadFileAsData (da));
    ASSERT_TRUE (b.loadFileAsData (db));
    EXPECT_TRUE (da == db);

    // The first note already sounds through the cabinet: not silent, not raw.
    auto reader = read (a);
    // 2400 samples is the first 50 ms at 48 kHz.
    juce::AudioBuffer<float> buffer (2, 2400);
    reader->read (&buffer, 0, 2400, 0, true, true);
    EXPECT_GT (buffer.getRMSLevel (0, 0, 2400), 1e-4f);
}

TEST_F (Render, InputsThatLieOrAreDamagedAreRefusedQuickly)
{
    const auto take = pluck (4800);
    // WavLayout{} gives 16-bit PCM with the plain header, the reference the "cut" and
    // "rate-edited" cases are made from.
    const auto whole = tarn::test::buildWav (take, 48000.0, {});
    juce::FlacAudioFormat flac;
    auto damagedFlac = tarn::test::encodeWithJuce (flac, take, 48000.0, 16);
    // Keeping the first half of the encoded bytes gives a FLAC whose stream ends mid-way.
    damagedFlac.setSize (damagedFlac.getSize() / 2);
    const auto out = dir.getChildFile ("out.wav").getFullPathName();

    // The 65-channel case holds 4800 frames × 65 channels × 2 bytes = 624000 bytes, exactly the
    // 4800 × 130 it claims, so only its channel count is at fault. The rate-edited header claims
    // 29568 Hz but keeps the byte rate of 96000 (48000 × 2), and 29568 × 2 = 59136 does not match
    // it.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* mentions;
    } cases[] = {
        // Without the check these render hours of silence until the disk is full.
        {"claims-4GB.wav", tarn::test::wavWithClaims (take, 48000u, 0xfffffff0u), "cut off"},
        {"rf64-claims-2^62.wav", tarn::test::wavWithClaims (take, 48000u, 1ull << 62, true), "cut off"},
        {"cut.wav", juce::MemoryBlock (whole.getData(), whole.getSize() * 2 / 3), "cut off"},
        {"no-frames.wav", tarn::test::wavWithClaims (juce::AudioBuffer<float> (1, 0), 48000u, 0u), "holds no audio"},
        {"cut.flac", damagedFlac, "damaged"},
        {"65-channels.wav", tarn::test::wavWithClaims (take, 48000u, 4800u * 130u, false, 65), "too many channels"},
        // Would render at a rate the take was never recorded at.
        {"rate-edited.wav", tarn::test::withFormatField (whole, tarn::test::formatRate, 29568), "byte rate does not match the sample rate"},
    };
    for (const auto& c : cases)
    {
        const auto input = writeBytes (c.name, c.bytes);
        expectRefused ({input.getFullPathName(), out}, c.mentions);
        // Removed so each case leaves the folder as the next one expects it.
        input.deleteFile();
    }

#if !JUCE_WINDOWS
    const auto fifo = dir.getChildFile ("pipe.wav");
    // A named pipe is not a regular file; the tool must refuse it by its kind.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    expectRefused ({fifo.getFullPathName(), out}, "not a regular file");
#endif
}

TEST_F (Render, SettingsAndNumbersAreReadStrictly)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800).getFullPathName();
    const auto out = dir.getChildFile ("out.wav").getFullPathName();
    // Each value has a part a loose parser would accept: an exponent with no digits, two dots,
    // hex, 4294967296 (2^32, one past the 32-bit unsigned range), a signed zero, a word for a
    // switch, trailing letters, and a block too big for any integer type.
    const std::pair<juce::StringArray, const char*> cases[] = {
        {{"--set", "gain=e5"}, "gain"},
        {{"--set", "gain=1.2.3"}, "1.2.3"},
        {{"--set", "gain=5e"}, "5e"},
        {{"--set", "gain=0x10"}, "0x10"},
        {{"--set", "channel=4294967296"}, "4294967296"},
        {{"--set", "channel=-0"}, "-0"},
        {{"--set", "gateOn=maybe"}, "maybe"},
        {{"--tail", "1.2.3"}, "--tail"},
        {{"--block", "12abc"}, "--block"},
        {{"--block", "99999999999999999999"}, "--block"},
    };
    for (const auto& [options, mentions] : cases)
    {
        juce::StringArray args{in, out};
        args.addArray (options);
        expectRefused (args, mentions);
    }
}

TEST_F (Render, OutputsThatAreInputsOrNotPlainFilesAreNeverReplaced)
{
    const auto in = writeInput ("take.wav", 48000.0, 1, 4800);
    juce::MemoryBlock original;
    ASSERT_TRUE (in.loadFileAsData (original));
    // The temporary processor lives until the end of the full expression, long enough for
    // saveState to read it.
    juce::MemoryBlock state = tarn::test::saveState (*std::make_unique<TarnAudioProcessor> (dir));
    const auto stateFile = writeBytes ("song.state", state);

    // The output may not be the input or the state given, whatever the path used to name it.
    std::vector<std::pair<juce::StringArray, const char*>> cases{
        {{in.getFullPathName(), in.getFullPathName()}, "it is the input file"},
        {{in.getFullPathName(), stateFile.getFullPathName(), "--state", stateFile.getFullPathName()}, "it is the state file"},
    };
#if !JUCE_WINDOWS
    const auto hardLink = dir.getChildFile ("hard.wav");
    // A hard link is the same file under another name; a path comparison alone would not see that
    // it is the input.
    ASSERT_EQ (link (in.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    const auto softLink = dir.getChildFile ("soft.wav");
    // The relative target "take.wav" resolves inside dir, so the soft link leads to the input as
    // well.
    ASSERT_EQ (symlink ("take.wav", softLink.getFullPathName().toRawUTF8()), 0);
    const auto fifo = dir.getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Lives until the end of the test, then removes its folder together with mine.wav.
    tarn::test::TempFolder elsewhere;
    const auto outside = elsewhere.file ("mine.wav");
    ASSERT_TRUE (outside.replaceWithText ("keep me"));
    // A link in dir that leads into another folder: it is refused with "not replaced", unlike the
    // link beside its target, which the next test shows is followed.
    const auto farLink = dir.getChildFile ("far.wav");
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), farLink.getFullPathName().toRawUTF8()), 0);

    cases.push_back ({{in.getFullPathName(), hardLink.getFullPathName()}, "it is the input file"});
    cases.push_back ({{in.getFullPathName(), softLink.getFullPathName()}, "it is the input file"});
    cases.push_back ({{in.getFullPathName(), fifo.getFullPathName()}, "not a regular file"});
    cases.push_back ({{in.getFullPathName(), farLink.getFullPathName()}, "not replaced"});
#endif

    for (const auto& [args, mentions] : cases)
        expectRefused (args, mentions);

    juce::MemoryBlock after;
    ASSERT_TRUE (in.loadFileAsData (after));
    // All the refused runs above together must not have changed a byte of the take.
    EXPECT_TRUE (after == original) << "the take itself was changed";
#if !JUCE_WINDOWS
    // The link is still a link: no run replaced it with a regular file.
    EXPECT_TRUE (softLink.isSymbolicLink());
    EXPECT_EQ (outside.loadFileAsString(), "keep me");
    struct stat info
    {
    };
    // stat follows links, and the pipe must still be a FIFO, never turned into a file.
    ASSERT_EQ (stat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
#endif
}

#if !JUCE_WINDOWS
TEST_F (Render, AReplacedOutputKeepsItsPermissionsAndALinkBesideItIsFollowed)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800);
    // An existing render made private with mode 0600, and latest.wav, a relative link to it in the
    // same folder.
    const auto out = dir.getChildFile ("private.wav");
    ASSERT_TRUE (out.replaceWithText ("an older render"));
    ASSERT_EQ (chmod (out.getFullPathName().toRawUTF8(), 0600), 0);
    const auto alias = dir.getChildFile ("latest.wav");
    ASSERT_EQ (symlink ("private.wav", alias.getFullPathName().toRawUTF8()), 0);

    ASSERT_EQ (run ({in.getFullPathName(), alias.getFullPathName()}).exitCode, 0);
    EXPECT_TRUE (alias.isSymbolicLink());
    ASSERT_NE (read (out), nullptr);
    // Written through the link into private.wav; with no --tail given the output is as long as the
    // 4800-sample input.
    EXPECT_EQ (read (out)->lengthInSamples, 4800);
    struct stat info
    {
    };
    ASSERT_EQ (stat (out.getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 0777 keeps only the permission bits, which must still be 0600 after the file is
    // replaced.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (Render, ArgumentsThatAreNotUtf8AreRefused)
{
    // Such bytes can only come straight from the system; JUCE's conversion wrote past its buffer.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The child's stderr goes to /dev/null and is inherited through exec, keeping the message
        // out of the test's own output.
        freopen ("/dev/null", "w", stderr);
        execl (TARN_RENDER_EXE, TARN_RENDER_EXE, "take-\xff\xfe.wav", "out.wav", (char*) nullptr);
        // Reached only if execl fails; _exit leaves without running the test process's exit
        // handlers in the child.
        _exit (127);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // Refused with exit status 2, not killed by a signal and not ended with some other code.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 2) << status;
}

TEST_F (Render, AnInterruptedRenderLeavesNoTemporaryFile)
{
    // Twenty seconds of input and a 600 s tail make a render that is still running when the signal
    // comes.
    const auto in = writeInput ("in.wav", 48000.0, 1, 48000 * 20);
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE (signal);
        const auto out = dir.getChildFile ("out.wav").getFullPathName();
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            execl (TARN_RENDER_EXE, TARN_RENDER_EXE, in.getFullPathName().toRawUTF8(), out.toRawUTF8(), "--tail", "600", (char*) nullptr);
            _exit (127);
        }

        // Interrupt it once its temporary file is being written.
        bool writing = false;
        // Polls every 10 ms, up to 1000 times; a second file beside in.wav means the temporary
        // output exists.
        for (int i = 0; i < 1000 && !writing; ++i)
        {
            writing = dir.findChildFiles (juce::File::findFiles, false).size() > 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_TRUE (writing);
        kill (child, signal);
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        // The tool must end by the signal itself, as WIFSIGNALED shows, and not by an ordinary
        // exit.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "ends as the signal ends it";
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false).size(), 1) << "only the input is left";
    }
}
#endif

TEST_F (Render, DamagedStatesAndPresetsAndMissingImpulsesAreErrors)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800).getFullPathName();
    const auto out = dir.getChildFile ("out.wav");
    TarnAudioProcessor p (dir);
    // Each damaged state below is a copy of this tree with one change, written through the same
    // blob encoding a real state uses.
    auto tree = p.buildStateTree();
    const auto write = [&] (const juce::String& name, const juce::ValueTree& t)
    { return writeBytes (name, tarn::test::blobFromTree (t)); };

    auto nan = tree.createCopy();
    nan.getChildWithProperty ("id", "gain").setProperty ("value", "nan", nullptr);
    const auto nanState = write ("nan.state", nan);
    auto missing = tree.createCopy();
    missing.removeChild (missing.getChildWithProperty ("id", "treble"), nullptr);
    const auto missingParam = write ("short.state", missing);
    auto loud = tree.createCopy();
    loud.getChildWithProperty ("id", "master").setProperty ("value", 30, nullptr);
    const auto loudState = write ("loud.state", loud);
    auto foreign = tree.createCopy();
    const auto foreignState = writeBytes ("other.state", tarn::test::blobFromText ("<OTHERAMP/>"));
    auto goneIr = tree.createCopy();
    // Points cabinet A at a file that does not exist; cabMode 1 makes the slot play that file, so
    // the run must fail.
    goneIr.setProperty ("irPath", dir.getChildFile ("Gone Cab.wav").getFullPathName(), nullptr);
    goneIr.getChildWithProperty ("id", "cabMode").setProperty ("value", 1, nullptr);
    const auto goneIrState = write ("gone-ir.state", goneIr);
    auto goneIrSim = goneIr.createCopy();
    // The same missing file with cabMode 0, where the slot would not sound with the file anyway,
    // so the tool only warns.
    goneIrSim.getChildWithProperty ("id", "cabMode").setProperty ("value", 0, nullptr);
    const auto goneIrSimState = write ("gone-ir-sim.state", goneIrSim);
    const auto brokenPreset = dir.getChildFile ("Broken.tarnpreset");
    ASSERT_TRUE (brokenPreset.replaceWithText ("<TARNSTATE><PARAM id=\"gain\" value=\"loud\"/></TARNSTATE>"));
    // Well-formed, but with more character references than the parser may be given.
    auto manyReferences = tree.createCopy();
    // Each "&" is written as the reference "&amp;" in the XML, so 2000 of them exceed the limit of
    // 1024 named in the expected message.
    manyReferences.setProperty ("preset", juce::String::repeatedString ("&", 2000), nullptr);
    const auto referencesState = write ("references.state", manyReferences);
    const auto referencesPreset = dir.getChildFile ("References.tarnpreset");
    ASSERT_TRUE (manyReferences.createXml()->writeTo (referencesPreset));

    expectRefused ({in, out.getFullPathName(), "--state", nanState.getFullPathName()}, "'gain' is 'nan', not a number");
    expectRefused ({in, out.getFullPathName(), "--state", foreignState.getFullPathName()}, "not a TARN AMP state");
    expectRefused ({in, out.getFullPathName(), "--state", goneIrState.getFullPathName()}, "NOT FOUND: Gone Cab");
    expectRefused ({in, out.getFullPathName(), "--preset", brokenPreset.getFullPathName()}, "is damaged");
    expectRefused ({in, out.getFullPathName(), "--state", referencesState.getFullPathName()}, "state " + referencesState.getFullPathName() + ": holds too many character references (more than 1024)");
    expectRefused ({in, out.getFullPathName(), "--preset", referencesPreset.getFullPathName()}, "preset " + referencesPreset.getFullPathName() + ": holds too many character references (more than 1024)");
#if !JUCE_WINDOWS
    // A character device with endless bytes is refused by its kind, before anything is read.
    expectRefused ({in, out.getFullPathName(), "--state", "/dev/zero"}, "not a regular file");
#endif

    // A slot that would not sound with the file anyway only earns a warning; so does a number
    // beyond its range. A parameter left out takes its default, as designed.
    const std::pair<juce::File, const char*> accepted[] = {
        {goneIrSimState, "warning: impulse of cabinet A: NOT FOUND: Gone Cab"},
        {loudState, "warning: state "},
        {missingParam, ""},
    };
    // A warning must appear exactly when mentions is not empty; a parameter left out of the state
    // gives neither an error nor a warning.
    for (const auto& [state, mentions] : accepted)
    {
        const auto r = run ({in, out.getFullPathName(), "--state", state.getFullPathName()});
        EXPECT_EQ (r.exitCode, 0) << r.errors;
        EXPECT_TRUE (r.errors.contains (mentions)) << r.errors;
        EXPECT_EQ (r.errors.contains ("warning"), juce::String (mentions).isNotEmpty()) << r.errors;
    }
}

#if !JUCE_WINDOWS
TEST_F (Render, AUserPresetNamedLikeABuiltInOneIsReachedByItsFile)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800).getFullPathName();
    const auto out = dir.getChildFile ("out.wav").getFullPathName();

    // The user's preset folder, in a home of the test's own.
    const auto home = dir.getChildFile ("home");
    const auto folder = home.getChildFile ("Documents/KORVEL/TARN/Presets");
    ASSERT_TRUE (folder.createDirectory());
    const juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // The child inherits the environment, so the tool looks for user presets under this home. No
    // ASSERT comes between here and the restore below, so the real HOME always comes back.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Made by hand: the app itself refuses to save under a built-in name.
    TarnAudioProcessor p (folder);
    auto tree = p.buildStateTree();
    // Saved by hand under a factory preset's name, which the app's own savePreset would refuse.
    tree.setProperty ("presetName", "chainsaw", nullptr);
    const auto mine = folder.getChildFile ("chainsaw.tarnpreset");
    ASSERT_TRUE (tree.createXml()->writeTo (mine));

    const auto byName = run ({in, out, "--preset", "Chainsaw"});
    const auto byFile = run ({in, out, "--preset", mine.getFullPathName()});
    setenv ("HOME", realHome.toRawUTF8(), 1);

    EXPECT_EQ (byName.exitCode, 0) << byName.errors;
    // Found by name it warns and names the user's file; found by path it gives no warning.
    EXPECT_TRUE (byName.errors.contains ("warning") && byName.errors.contains ("chainsaw.tarnpreset")) << byName.errors;
    EXPECT_EQ (byFile.exitCode, 0) << byFile.errors;
    EXPECT_FALSE (byFile.errors.contains ("warning")) << byFile.errors;
}

TEST_F (Render, APresetTheAppSavedUnderADottedNameIsListedAndReachedByNameAndFile)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 4800).getFullPathName();
    const auto out = dir.getChildFile ("out.wav").getFullPathName();
    const auto home = dir.getChildFile ("home");
    const auto folder = home.getChildFile ("Documents/KORVEL/TARN/Presets");
    TarnAudioProcessor p (folder);
    // The name ".." with the extension appended becomes the file "...tarnpreset".
    ASSERT_TRUE (p.getPresetManager().savePreset (".."));
    const auto saved = folder.getChildFile ("...tarnpreset");
    ASSERT_TRUE (saved.existsAsFile());

    const juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto listing = run ({"--list-presets"});
    const auto byName = run ({in, out, "--preset", ".."});
    const auto byFile = run ({in, out, "--preset", saved.getFullPathName()});
    setenv ("HOME", realHome.toRawUTF8(), 1);

    // A user preset is listed with "user" followed by spaces that line up with "factory  ".
    EXPECT_TRUE (listing.errors.contains ("user     ..\n")) << listing.errors;
    EXPECT_EQ (byName.exitCode, 0) << byName.errors;
    EXPECT_EQ (byFile.exitCode, 0) << byFile.errors;
}
#endif

TEST_F (Render, EveryInputFormatRenders)
{
    const auto take = pluck (9600);
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    // {24} sets WavLayout's first field, bits, so the WAV is 24-bit PCM; AIFF and FLAC come from
    // JUCE's own writers.
    const std::pair<const char*, juce::MemoryBlock> inputs[] = {
        {"take.wav", tarn::test::buildWav (take, 48000.0, {24})},
        {"take.aiff", tarn::test::encodeWithJuce (aiff, take, 48000.0, 24)},
        {"take.flac", tarn::test::encodeWithJuce (flac, take, 48000.0, 24)},
    };
    for (const auto& [name, bytes] : inputs)
    {
        const auto in = writeBytes (name, bytes);
        const auto out = dir.getChildFile ("out.wav");
        const auto r = run ({in.getFullPathName(), out.getFullPathName()});
        ASSERT_EQ (r.exitCode, 0) << name << ": " << r.errors;
        ASSERT_NE (read (out), nullptr);
        // Every format gives back exactly the 9600 samples it holds, as the default adds no tail.
        EXPECT_EQ (read (out)->lengthInSamples, 9600) << name;
    }
}

TEST_F (Render, QuietImpulsesAndClippedOutputEarnAWarning)
{
    const auto in = writeInput ("in.wav", 48000.0, 1, 9600).getFullPathName();
    const auto out = dir.getChildFile ("out.wav").getFullPathName();

    // A 30 Hz hum as the cabinet: its gain is held back, so the render comes out very quiet.
    juce::AudioBuffer<float> hum (1, 96000);
    // Two seconds (96000 samples at 48 kHz) of a 30 Hz sine, written as 32-bit float ({32, true}
    // sets bits and floatData).
    for (int i = 0; i < hum.getNumSamples(); ++i)
        hum.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 30.0 * i / 48000.0));
    const auto ir = writeBytes ("Hum.wav", tarn::test::buildWav (hum, 48000.0, {32, true}));
    TarnAudioProcessor p (dir);
    // Slot 0 is the one the warning calls cabinet A.
    ASSERT_TRUE (p.loadIR (0, ir));
    const auto state = writeBytes ("hum.state", tarn::test::saveState (p));
    const auto quiet = run ({in, out, "--state", state.getFullPathName()});
    EXPECT_EQ (quiet.exitCode, 0) << quiet.errors;
    EXPECT_TRUE (quiet.errors.contains ("warning: impulse of cabinet A: Hum (quiet impulse, gain limited)")) << quiet.errors;

    // Everything up full: the 24-bit file cannot hold it, which is said; a float file can.
    const juce::StringArray loud{"--set", "master=10", "--set", "gain=10", "--set", "eqOn=on", "--set", "eq500=12",
                                 "--set", "eq1k=12", "--set", "eq2k=12"};
    auto args = juce::StringArray{in, out};
    args.addArray (loud);
    // Everything turned up clips the 24-bit output, which the tool reports while still succeeding;
    // the same settings with --float give no such warning.
    const auto clipped = run (args);
    EXPECT_EQ (clipped.exitCode, 0) << clipped.errors;
    EXPECT_TRUE (clipped.errors.contains ("clipped")) << clipped.errors;
    args.add ("--float");
    EXPECT_FALSE (run (args).errors.contains ("clipped"));
}
