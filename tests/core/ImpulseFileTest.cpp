// The impulse-file reader: what it refuses and why, what it never opens, and how far it may
// lift a file that has little energy where the rig normalises it.
#include "core/ImpulseFile.h"
#include "dsp/CabinetSimulator.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using namespace tarn;
using namespace tarn::test;

constexpr double rate = 48000.0;

juce::AudioBuffer<float> decayingNoise (int n, int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, n);
    juce::Random noise (3);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            audio.setSample (c, i, (float) std::exp (-i / 480.0) * (2.0f * noise.nextFloat() - 1.0f));
    return audio;
}

juce::AudioBuffer<float> filled (int n, const std::function<float (int)>& sample)
{
    juce::AudioBuffer<float> audio (1, n);
    for (int i = 0; i < n; ++i)
        audio.setSample (0, i, sample (i));
    return audio;
}

ImpulseReadResult readBytes (const juce::MemoryBlock& bytes)
{
    return readImpulse (std::make_unique<juce::MemoryInputStream> (bytes.getData(), bytes.getSize(), false));
}

juce::MemoryBlock flacOf (const juce::AudioBuffer<float>& audio)
{
    juce::FlacAudioFormat flac;
    return encodeWithJuce (flac, audio, rate, 24);
}

/** The FLAC with one byte of its first audio frame's header flipped, as a bad download has it. */
juce::MemoryBlock withFirstFrameDamaged (juce::MemoryBlock flac)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    for (size_t i = 4; i + 7 < flac.getSize(); ++i)
        if (bytes[i] == 0xff && (bytes[i + 1] & 0xfe) == 0xf8)
        {
            bytes[i + 6] ^= 0x55;
            break;
        }
    return flac;
}

/** The FLAC with a second stream header after the first, claiming half the length: decoders go
    by the last one they read, so the checksum in the first no longer describes what they decode. */
juce::MemoryBlock withSecondStreamInfo (const juce::MemoryBlock& flac)
{
    constexpr size_t headerEnd = 4 + 4 + 34; // "fLaC", the block header, STREAMINFO
    juce::MemoryBlock second (static_cast<const char*> (flac.getData()) + 4, 4 + 34);
    auto* info = static_cast<juce::uint8*> (second.getData());
    info[0] = 0x80; // the last metadata block, of type STREAMINFO
    const auto total = ((juce::uint32) info[4 + 14] << 24) | ((juce::uint32) info[4 + 15] << 16) | ((juce::uint32) info[4 + 16] << 8) | info[4 + 17];
    const auto half = total / 2;
    for (int k = 0; k < 4; ++k)
        info[4 + 14 + k] = (juce::uint8) (half >> (24 - 8 * k));

    juce::MemoryBlock result (flac.getData(), headerEnd);
    static_cast<juce::uint8*> (result.getData())[4] &= 0x7f; // the first is no longer the last
    result.append (second.getData(), second.getSize());
    result.append (static_cast<const char*> (flac.getData()) + headerEnd, flac.getSize() - headerEnd);
    return result;
}

juce::MemoryBlock firstPart (const juce::MemoryBlock& bytes, double fraction)
{
    return {bytes.getData(), (size_t) ((double) bytes.getSize() * fraction)};
}

/** The largest magnitude of the channel's spectrum. */
double peakMagnitude (const juce::AudioBuffer<float>& audio)
{
    int order = 1;
    while ((1 << order) < audio.getNumSamples())
        ++order;
    std::vector<float> data ((size_t) (2 << order), 0.0f);
    std::copy (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples(), data.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    return (double) *std::max_element (data.begin(), data.begin() + (1 << (order - 1)) + 1);
}
} // namespace

TEST (ImpulseFile, HostileFilesAreRefusedWithTheirReasonAndNothingLargeIsAllocated)
{
    const auto impulse = decayingNoise (4800);
    auto withNan = impulse;
    withNan.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    auto withInf = impulse;
    withInf.setSample (0, 0, std::numeric_limits<float>::infinity());
    const WavLayout floatWav{32, true};
    const auto flac = flacOf (impulse);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        {"172 bytes claiming 2 GHz and 2 GB", wavWithClaims (decayingNoise (64), 2000000000u, 0x7fffffffu), "sample rate out of range"},
        {"a WAV claiming 2 GB of data", wavWithClaims (impulse, 48000u, 0x7fffffffu), "truncated"},
        {"an RF64 claiming 2^62 bytes", wavWithClaims (impulse, 48000u, 1ull << 62, true), "truncated"},
        {"an AIFF at 1 MHz", aiffWithRate (impulse, 1.0e6), "sample rate out of range"},
        {"an AIFF at 4 kHz", aiffWithRate (impulse, 4000.0), "sample rate out of range"},
        // JUCE's own reader already turns these away.
        {"an AIFF at an infinite rate", aiffWithRate (impulse, std::numeric_limits<double>::infinity()), "not a WAV, AIFF or FLAC file"},
        {"an AIFF at a NaN rate", aiffWithRate (impulse, std::numeric_limits<double>::quiet_NaN()), "not a WAV, AIFF or FLAC file"},
        {"100 channels", wavWithClaims (impulse, 48000u, 4800u * 200u, false, 100), "too many channels"},
        {"15 samples", buildWav (decayingNoise (15), rate, {}), "too short"},
        {"nothing but zeros", buildWav (filled (4800, [] (int)
                                                { return 0.0f; }),
                                        rate, {}),
         "silent"},
        {"nothing but denormals", buildWav (filled (100, [] (int)
                                                    { return 1.0e-40f; }),
                                            rate, floatWav),
         "silent"},
        {"a NaN sample", buildWav (withNan, rate, floatWav), "non-finite samples"},
        {"an infinite sample", buildWav (withInf, rate, floatWav), "non-finite samples"},
        {"a FLAC cut off at 40 %", firstPart (flac, 0.4), "damaged"},
        {"a FLAC with a damaged frame", withFirstFrameDamaged (flac), "damaged"},
        {"a FLAC whose second header overrides the first", withSecondStreamInfo (flac), "damaged"},
        {"a WAV cut off at 40 %", firstPart (buildWav (impulse, rate, {}), 0.4), "truncated"},
        // Headers whose fields contradict each other: JUCE would play these at the wrong speed,
        // or read them by a sample size the file does not have.
        {"a WAV whose rate was lowered but not its byte rate", withFormatField (buildWav (impulse, rate, {}), formatRate, 29568), "byte rate does not match the sample rate"},
        {"a WAV whose byte rate was halved", withFormatField (buildWav (impulse, rate, {}), formatByteRate, 48000), "byte rate does not match the sample rate"},
        {"an extensible WAV, chunks before its format, whose rate was raised", withFormatField (buildWav (impulse, rate, {24, false, true, true}), formatRate, 96000), "byte rate does not match the sample rate"},
        {"a WAV whose block size is not its sample size", withFormatField (buildWav (impulse, rate, {}), formatBlockAlign, 25), "block size does not match the sample format"},
        {"a WAV claiming 159-bit samples", withFormatField (buildWav (impulse, rate, {}), formatBits, 159), "block size does not match the sample format"},
        // Found by fuzzing: JUCE's reader would build a layout of that many channels and step
        // outside its own enumeration of channel names.
        {"a WAV claiming 511 channels", withFormatField (buildWav (impulse, rate, {}), formatChannels, 511), "too many channels"},
        {"text", juce::MemoryBlock ("not an impulse at all", 21), "not a WAV, AIFF or FLAC file"},
        {"an empty file", juce::MemoryBlock(), "empty file"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedAllocationCounter counter;
        const auto result = readBytes (c.bytes);
        EXPECT_EQ (result.error, c.reason);
        EXPECT_EQ (result.data.samples.getNumSamples(), 0);
        // What a refused file may cost is bounded by the file, not by what its header claims.
        EXPECT_LT (counter.largest(), (size_t) 1 << 20);
    }
}

TEST (ImpulseFile, GoodFilesOfEveryFormatReadTheSameSamples)
{
    const auto impulse = decayingNoise (4800, 2);
    juce::AiffAudioFormat aiff;
    const auto fromWav = readBytes (buildWav (impulse, rate, {24}));
    const auto fromAiff = readBytes (encodeWithJuce (aiff, impulse, rate, 24));
    EXPECT_TRUE (readBytes (aiffWithRate (decayingNoise (4800), rate)).ok()) << "the hand-made AIFF of the refusals above";
    const auto fromFlac = readBytes (flacOf (impulse));

    for (const auto* r : {&fromWav, &fromAiff, &fromFlac})
    {
        ASSERT_TRUE (r->ok()) << r->error;
        EXPECT_EQ (r->data.sampleRate, rate);
        EXPECT_FALSE (r->data.gainLimited);
        ASSERT_EQ (r->data.samples.getNumChannels(), 2);
        ASSERT_EQ (r->data.samples.getNumSamples(), 4800);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4800; ++i)
                ASSERT_NEAR (r->data.samples.getSample (c, i), fromWav.data.samples.getSample (c, i), 1e-5f);
    }

    // JUCE's writer stores a fractional rate cut to whole hertz beside the byte rate of the
    // fractional one: a frame per second of difference at most, and no lie.
    juce::WavAudioFormat wav;
    const auto fractional = readBytes (encodeWithJuce (wav, impulse, 44100.75, 24));
    EXPECT_TRUE (fractional.ok()) << fractional.error;

    // An encoder may leave the checksum empty; such a file cannot be verified, but it is no fault.
    auto unchecked = flacOf (impulse);
    auto* bytes = static_cast<juce::uint8*> (unchecked.getData());
    std::fill (bytes + 8 + 18, bytes + 8 + 34, (juce::uint8) 0);
    EXPECT_TRUE (readBytes (unchecked).ok());
}

#if !JUCE_WINDOWS
TEST (ImpulseFile, SpecialFilesAreNeverOpened)
{
    TempFolder temp;
    const auto fifo = temp.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeros = temp.file ("zeros.wav");
    ASSERT_EQ (symlink ("/dev/zero", zeros.getFullPathName().toRawUTF8()), 0);
    const auto folder = temp.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (writeBytes (good, buildWav (decayingNoise (4800), rate, {})));
    const auto link = temp.file ("link.wav");
    ASSERT_EQ (symlink (good.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // A FIFO would block the read for ever and /dev/zero would never end.
    EXPECT_EQ (readImpulseFile (fifo).error, "not a regular file");
    EXPECT_EQ (readImpulseFile (zeros).error, "not a regular file");
    EXPECT_EQ (readImpulseFile (folder).error, "not a regular file");
    EXPECT_EQ (readImpulseFile (temp.file ("gone.wav")).error, "no such file");
    EXPECT_TRUE (readImpulseFile (link).ok()) << "a link to a regular file is one";
}
#endif

TEST (ImpulseFile, GainIsHeldBackOnlyWhereAFileWouldLiftOneBandFarAboveTheRest)
{
    const int twoSeconds = (int) (2 * rate);
    const auto sine = [] (double hz)
    { return [hz] (int i)
      { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate); }; };

    const struct
    {
        const char* what;
        juce::AudioBuffer<float> impulse;
        bool limited;
    } cases[] = {
        {"decaying noise, like a real cabinet", decayingNoise (4800), false},
        {"a single click", filled (64, [] (int i)
                                   { return i == 0 ? 0.8f : 0.0f; }),
         false},
        {"a 30 Hz sine", filled (twoSeconds, sine (30.0)), true},
        {"a 12 kHz sine", filled (twoSeconds, sine (12000.0)), true},
        {"a DC step", filled (twoSeconds, [] (int)
                              { return 0.5f; }),
         true},
        {"Nyquist", filled (twoSeconds, [] (int i)
                            { return i % 2 == 0 ? 0.5f : -0.5f; }),
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto byFile = c.impulse;
        EXPECT_EQ (normaliseFileImpulse (byFile, rate), c.limited);

        if (c.limited)
        {
            EXPECT_NEAR (peakMagnitude (byFile) / maxFilePeakGain, 1.0, 1e-3);
        }
        else
        {
            // Unlimited, a file is normalised exactly as the simulation is.
            auto plain = c.impulse;
            normaliseImpulse (plain, rate);
            for (int i = 0; i < plain.getNumSamples(); ++i)
                ASSERT_EQ (byFile.getSample (0, i), plain.getSample (0, i));
        }
    }
}

TEST (ImpulseFile, EverySimulatedCabinetWouldPassTheLimitUntouched)
{
    // The limit sits above anything a real cabinet does; our own models stand in for them.
    for (int speaker = 0; speaker < 4; ++speaker)
        for (int enclosure = 0; enclosure < 4; ++enclosure)
            for (int mic = 0; mic < 4; ++mic)
                for (const float placement : {0.0f, 1.0f})
                {
                    SCOPED_TRACE (juce::String (speaker) + "/" + juce::String (enclosure) + "/" + juce::String (mic) + " at " + juce::String (placement));
                    auto impulse = synthesiseCabinetImpulse ({speaker, enclosure, mic, placement, placement}, rate);
                    EXPECT_FALSE (normaliseFileImpulse (impulse, rate));
                }
}
