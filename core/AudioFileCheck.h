#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <optional>

namespace tarn
{

/** Passes reads through and notes when the stream held fewer bytes than asked for. WAV and AIFF
    readers silently pad such a shortfall with zeros, so without this a cut-off file reads as
    one ending in silence. */
class ShortReadWatch : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }

    int read (void* dest, int numBytes) override
    {
        const int got = source->read (dest, numBytes);
        if (got < numBytes)
            shortRead = true;
        return got;
    }

    bool shortRead = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

/** The checksum of the decoded audio that a FLAC encoder stores in the stream's header. */
struct FlacChecksum
{
    std::array<juce::uint8, 16> md5{};
    juce::int64 totalSamples = 0;
    int bitsPerSample = 0;
    int channels = 0;
};

/** A reader over a whole WAV, AIFF or FLAC file, with what is needed to check it. */
struct CheckedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null: no format recognised the data
    ShortReadWatch* watch = nullptr;                 // owned by the reader
    std::optional<FlacChecksum> flacChecksum;
    /** Why a WAV's format chunk contradicts itself, or empty. Without a reader, why it was not
        given to one. */
    juce::String wavFormatProblem;
    juce::int64 totalBytes = 0;
    bool isFlac = false;
};

/** Opens a reader over a stream that knows its total length. */
CheckedReader openCheckedReader (std::unique_ptr<juce::InputStream> stream);

struct AudioFileLimits
{
    double minSampleRate, maxSampleRate;
    int maxChannels;
};

/** Why the file's header cannot be believed for reading its first framesToRead frames, or
    empty when it can: rate and channel count within limits, a sample size a reader handles,
    a WAV's byte rate and block size agreeing with its rate, channels and sample size, and for
    the uncompressed formats, every byte of those frames inside the file. Nothing is read
    beyond the header. */
juce::String checkHeader (const CheckedReader& file, const AudioFileLimits& limits, juce::int64 framesToRead);

/** False when a FLAC stores a checksum and the audio decoded from the whole file does not match
    it (decoders turn damaged or missing frames into silence), or when a later header overrode
    the first. True for anything else, including FLACs without a checksum and those holding more
    than maxSamples (all channels), which are not decoded here. */
bool flacDecodesIntact (CheckedReader& file, juce::int64 maxSamples);

} // namespace tarn
