#include "ImpulseFile.h"

#include "dsp/CabinetSimulator.h"
#include "platform/FileAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace tarn
{

namespace
{
    using namespace impulseLimits;

    // Whole-file checksums are verified up to this many samples (all channels): about ten
    // minutes of stereo at 48 kHz, decoded in well under a second.
    constexpr juce::int64 maxVerifiedFlacSamples = 64 * 1024 * 1024;

    /** Passes reads through and notes when the stream held fewer bytes than asked for. WAV and
        AIFF readers silently pad such a shortfall with zeros; a cut-off file must not load. */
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
        std::array<juce::uint8, 16> md5 {};
        juce::int64 totalSamples = 0;
        int bitsPerSample = 0;
        int channels = 0;
    };

    bool readExactly (juce::InputStream& in, void* dest, int numBytes)
    {
        return in.read (dest, numBytes) == numBytes;
    }

    /** Reads the STREAMINFO block (after an optional ID3v2 tag); nothing when the stream is no
        FLAC or the encoder left the checksum empty. Leaves the stream at its start. */
    std::optional<FlacChecksum> readFlacChecksum (juce::InputStream& in)
    {
        std::optional<FlacChecksum> result;
        juce::uint8 header[10] {};
        juce::int64 start = 0;

        if (readExactly (in, header, 10) && header[0] == 'I' && header[1] == 'D' && header[2] == '3')
            start = 10 + (((juce::int64) (header[6] & 0x7f) << 21) | ((header[7] & 0x7f) << 14) | ((header[8] & 0x7f) << 7) | (header[9] & 0x7f));

        juce::uint8 info[42] {};
        if (in.setPosition (start) && readExactly (in, info, 42) && std::equal (info, info + 4, "fLaC")
            && (info[4] & 0x7f) == 0)
        {
            const juce::uint8* s = info + 8; // the 34 bytes of STREAMINFO
            FlacChecksum sum;
            sum.channels = ((s[12] >> 1) & 0x07) + 1;
            sum.bitsPerSample = (((s[12] & 0x01) << 4) | (s[13] >> 4)) + 1;
            sum.totalSamples = ((juce::int64) (s[13] & 0x0f) << 32) | ((juce::int64) s[14] << 24) | (s[15] << 16) | (s[16] << 8) | s[17];
            std::copy (s + 18, s + 34, sum.md5.begin());
            if (std::any_of (sum.md5.begin(), sum.md5.end(), [] (auto b) { return b != 0; }))
                result = sum;
        }
        in.setPosition (0);
        return result;
    }

    /** The decoded audio as the FLAC checksum sees it: interleaved, little-endian, whole bytes. */
    class DecodedPcm : public juce::InputStream
    {
    public:
        DecodedPcm (juce::AudioFormatReader& r, const FlacChecksum& sum)
            : reader (r), channels (sum.channels), bytesPerSample ((sum.bitsPerSample + 7) / 8),
              shift (32 - sum.bitsPerSample), totalFrames (sum.totalSamples),
              storage ((size_t) (channels * framesPerChunk)), dests ((size_t) channels)
        {
            for (int c = 0; c < channels; ++c)
                dests[(size_t) c] = storage.data() + c * framesPerChunk;
        }

        juce::int64 getTotalLength() override { return totalFrames * channels * bytesPerSample; }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        int read (void* dest, int numBytes) override
        {
            int done = 0;
            auto* out = static_cast<char*> (dest);
            while (done < numBytes)
            {
                if (pendingRead >= (int) pending.getSize() && ! decodeChunk())
                    break;
                const int n = std::min (numBytes - done, (int) pending.getSize() - pendingRead);
                std::memcpy (out + done, static_cast<const char*> (pending.getData()) + pendingRead, (size_t) n);
                pendingRead += n;
                done += n;
            }
            position += done;
            return done;
        }

    private:
        bool decodeChunk()
        {
            if (nextFrame >= totalFrames)
                return false;

            const int frames = (int) std::min ((juce::int64) framesPerChunk, totalFrames - nextFrame);
            if (! reader.read (dests.data(), channels, nextFrame, frames, false))
                return false;
            nextFrame += frames;

            pending.setSize ((size_t) (frames * channels * bytesPerSample));
            auto* bytes = static_cast<juce::uint8*> (pending.getData());
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                {
                    // The reader left-justifies samples in 32 bits; the checksum covers them as stored.
                    const auto value = (juce::uint32) (dests[(size_t) c][(size_t) i] >> shift);
                    for (int b = 0; b < bytesPerSample; ++b)
                        *bytes++ = (juce::uint8) (value >> (8 * b));
                }
            pendingRead = 0;
            return true;
        }

        static constexpr int framesPerChunk = 4096;
        juce::AudioFormatReader& reader;
        const int channels, bytesPerSample, shift;
        const juce::int64 totalFrames;
        std::vector<int> storage;
        std::vector<int*> dests;
        juce::MemoryBlock pending;
        int pendingRead = 0;
        juce::int64 nextFrame = 0, position = 0;
    };

    bool flacMatchesChecksum (juce::AudioFormatReader& reader, const FlacChecksum& sum)
    {
        DecodedPcm pcm (reader, sum);
        const juce::MD5 md5 (pcm);
        const auto computed = md5.getRawChecksumData();
        return pcm.isExhausted() && computed.getSize() == sum.md5.size()
               && std::equal (sum.md5.begin(), sum.md5.end(), static_cast<const juce::uint8*> (computed.getData()));
    }

    bool isUsableFlacChecksum (const FlacChecksum& sum, const juce::AudioFormatReader& reader)
    {
        return sum.totalSamples == reader.lengthInSamples && sum.channels == (int) reader.numChannels
               && sum.bitsPerSample >= 4 && sum.bitsPerSample <= 32
               && sum.totalSamples * sum.channels <= maxVerifiedFlacSamples;
    }

    ImpulseReadResult refuse (const juce::String& why)
    {
        ImpulseReadResult r;
        r.error = why;
        return r;
    }

    /** The largest magnitude of the channel's spectrum, over its whole length. */
    double peakMagnitude (const float* samples, int numSamples)
    {
        int order = 1;
        while ((1 << order) < numSamples)
            ++order;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 << order), 0.0f);
        std::copy (samples, samples + numSamples, data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        return (double) *std::max_element (data.begin(), data.begin() + (1 << (order - 1)) + 1);
    }

    ImpulseReadResult readFrom (juce::AudioFormatReader& reader, ShortReadWatch& watch, juce::int64 totalBytes,
                                const std::optional<FlacChecksum>& flacSum)
    {
        const double rate = reader.sampleRate;
        if (! (rate >= minSampleRate && rate <= maxSampleRate))
            return refuse ("sample rate out of range");
        if (reader.numChannels < 1)
            return refuse ("no audio channels");
        if (reader.numChannels > (unsigned int) maxFileChannels)
            return refuse ("too many channels");
        if (reader.bitsPerSample < 8 || reader.bitsPerSample > 64)
            return refuse ("unsupported sample format");
        if (reader.lengthInSamples < minSamples)
            return refuse ("too short");

        const bool isFlac = reader.getFormatName() == juce::FlacAudioFormat().getFormatName();
        const auto length = (int) std::min (reader.lengthInSamples, (juce::int64) (maxSeconds * rate));
        const int channels = std::min ((int) reader.numChannels, maxUsedChannels);

        // The uncompressed formats must hold every byte of the part that is read.
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
        if (! isFlac && (juce::int64) length * bytesPerFrame > totalBytes)
            return refuse ("truncated");

        // FLAC decoders turn damaged or missing frames into silence; the stored checksum tells.
        if (isFlac && flacSum && isUsableFlacChecksum (*flacSum, reader) && ! flacMatchesChecksum (reader, *flacSum))
            return refuse ("damaged");

        ImpulseReadResult result;
        auto& samples = result.data.samples;
        samples.setSize (channels, length);
        watch.shortRead = false;
        if (! reader.read (samples.getArrayOfWritePointers(), channels, 0, length))
            return refuse ("unreadable");
        if (! isFlac && watch.shortRead)
            return refuse ("truncated");

        bool silent = true;
        for (int c = 0; c < channels; ++c)
        {
            const float* x = samples.getReadPointer (c);
            if (! std::all_of (x, x + length, [] (float v) { return std::isfinite (v); }))
                return refuse ("non-finite samples");
            silent = silent && std::all_of (x, x + length, [] (float v) { return v == 0.0f; });
        }
        if (silent)
            return refuse ("silent");

        result.data.sampleRate = rate;
        result.data.gainLimited = normaliseFileImpulse (samples, rate);
        return result;
    }
} // namespace

bool normaliseFileImpulse (juce::AudioBuffer<float>& impulse, double sampleRate)
{
    const int channels = impulse.getNumChannels();
    const int length = impulse.getNumSamples();
    if (channels < 1 || length < 1)
        return false;

    double total = 0.0, peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        total += midBandGain (impulse.getReadPointer (c), length, sampleRate);
        peak = std::max (peak, peakMagnitude (impulse.getReadPointer (c), length));
    }

    const double average = total / (double) channels;
    double gain = average > 1e-9 ? 1.0 / average : 1.0;
    const bool limited = peak * gain > maxPeakGain;
    if (limited)
        gain = maxPeakGain / peak;

    impulse.applyGain ((float) gain);
    return limited;
}

ImpulseReadResult readImpulse (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return refuse ("unreadable");

    try
    {
        const auto totalBytes = stream->getTotalLength();
        if (totalBytes <= 0)
            return refuse ("empty file");

        const auto flacSum = readFlacChecksum (*stream);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
        auto* watch = watched.get();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watched)));
        if (reader == nullptr)
            return refuse ("not a WAV, AIFF or FLAC file");

        return readFrom (*reader, *watch, totalBytes, flacSum);
    }
    catch (const std::bad_alloc&)
    {
        return refuse ("out of memory");
    }
    catch (...)
    {
        return refuse ("unreadable");
    }
}

ImpulseReadResult readImpulseFile (const juce::File& file)
{
    if (! file.exists())
        return refuse ("no such file");
    if (! platform::isRegularFile (file))
        return refuse ("not a regular file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return refuse ("cannot open");
    return readImpulse (std::move (stream));
}

} // namespace tarn
