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
    /** The file has little energy between 200 Hz and 4 kHz, so normalising it to that band would
        have lifted some other band far above the rest of the rig; its gain was held back. */
    bool gainLimited = false;
};

struct ImpulseReadResult
{
    ImpulseFileData data;
    /** Empty when the file was read; otherwise why not, in a few lower-case words. */
    juce::String error;

    bool ok() const noexcept { return error.isEmpty(); }
};

/** The outcome of loading a file into a cabinet slot; converts to true when it loaded. */
struct ImpulseLoadStatus
{
    juce::String error;
    bool gainLimited = false;

    explicit operator bool() const noexcept { return error.isEmpty(); }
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
    /** The loudest any frequency may come out of a file impulse, relative to the 200 Hz - 4 kHz
        band it is normalised to: +24 dB. */
    inline constexpr double maxPeakGain = 15.848931924611133;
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

/** Scales the impulse as normaliseImpulse does, but never so far that any frequency would come
    out louder than maxPeakGain. True when the gain had to be held back. */
bool normaliseFileImpulse (juce::AudioBuffer<float>& impulse, double sampleRate);

} // namespace tarn
