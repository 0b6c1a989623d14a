#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace tarn
{

/** What an impulse-response file gives a cabinet slot: its first two seconds and two channels,
    normalised, at the file's own rate. */
struct ImpulseFileData
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    /** Its gain was held back (see normaliseFileImpulse). */
    bool gainLimited = false;
};

struct ImpulseReadResult
{
    ImpulseFileData data;
    /** Empty when the file was read; otherwise why not, in a few lower-case words. */
    juce::String error;

    bool ok() const noexcept { return error.isEmpty(); }
};

namespace impulseLimits
{
    inline constexpr double minSampleRate = 8000.0;
    inline constexpr double maxSampleRate = 768000.0;
    inline constexpr double maxSeconds = 2.0;
    inline constexpr int minSamples = 16;
    inline constexpr int maxUsedChannels = 2;
    /** Far beyond any impulse file; JUCE's readers cannot step through wider frames. */
    inline constexpr int maxFileChannels = 64;
    /** A FLAC's checksum is verified when it holds at most this many samples (all channels):
        the whole file must be decoded for it, and impulse files are short. */
    inline constexpr juce::int64 maxVerifiedSamples = 8 * 1024 * 1024;
} // namespace impulseLimits

/** Reads a WAV, AIFF or FLAC file held by a stream that knows its total length. Header values
    are checked against that length and plausible ranges before anything is allocated; a file that
    delivers less than its header promises, a damaged FLAC, non-finite or all-zero samples are
    refused. Never throws. */
ImpulseReadResult readImpulse (std::unique_ptr<juce::InputStream> stream);

/** The same for a file on disk; anything but a regular file is refused without being opened. */
ImpulseReadResult readImpulseFile (const juce::File& file);

} // namespace tarn
