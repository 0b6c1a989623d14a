#include "AudioFileCheck.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarn
{

namespace
{
    bool readExactly (juce::InputStream& in, void* dest, int numBytes)
    {
        return in.read (dest, numBytes) == numBytes;
    }

    /** Reads the STREAMINFO block (after an optional ID3v2 tag); nothing when the stream is no
        FLAC or the encoder left the checksum empty. Leaves the stream at its start. */
    std::optional<FlacChecksum> readFlacChecksum (juce::InputStream& in)
    {
        std::optional<FlacChecksum> result;
        juce::uint8 header[10]{};
        juce::int64 start = 0;

        if (readExactly (in, header, 10) && header[0] == 'I' && header[1] == 'D' && header[2] == '3')
            start = 10 + (((juce::int64) (header[6] & 0x7f) << 21) | ((header[7] & 0x7f) << 14) | ((header[8] & 0x7f) << 7) | (header[9] & 0x7f));

        juce::uint8 info[42]{};
        if (in.setPosition (start) && readExactly (in, info, 42) && std::equal (info, info + 4, "fLaC") && (info[4] & 0x7f) == 0)
        {
            const juce::uint8* s = info + 8; // the 34 bytes of STREAMINFO
            FlacChecksum sum;
            sum.channels = ((s[12] >> 1) & 0x07) + 1;
            sum.bitsPerSample = (((s[12] & 0x01) << 4) | (s[13] >> 4)) + 1;
            sum.totalSamples = ((juce::int64) (s[13] & 0x0f) << 32) | ((juce::int64) s[14] << 24) | (s[15] << 16) | (s[16] << 8) | s[17];
            std::copy (s + 18, s + 34, sum.md5.begin());
            if (std::any_of (sum.md5.begin(), sum.md5.end(), [] (auto b)
                             { return b != 0; }))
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
                if (pendingRead >= (int) pending.getSize() && !decodeChunk())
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
            if (!reader.read (dests.data(), channels, nextFrame, frames, false))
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
        return pcm.isExhausted() && computed.getSize() == sum.md5.size() && std::equal (sum.md5.begin(), sum.md5.end(), static_cast<const juce::uint8*> (computed.getData()));
    }

    juce::uint32 readLittleEndian32 (const juce::uint8* p) noexcept
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    juce::uint16 readLittleEndian16 (const juce::uint8* p) noexcept
    {
        return (juce::uint16) (p[0] | (p[1] << 8));
    }

    /** The first 16 bytes of a "fmt " chunk against themselves. JUCE's reader goes by the rate,
        channels and sample size alone, so a rate changed without its byte rate plays the file
        at a wrong speed, and a block size that disagrees means the fields cannot all be true. */
    juce::String formatChunkProblem (const juce::uint8* fmt)
    {
        const auto tag = readLittleEndian16 (fmt);
        // Only PCM, IEEE float and extensible (whose sample size is the container's) store
        // whole frames of equal samples; compressed formats have their own rules.
        if (tag != 1 && tag != 3 && tag != 0xfffe)
            return {};

        const juce::uint64 channels = readLittleEndian16 (fmt + 2);
        const juce::uint64 rate = readLittleEndian32 (fmt + 4);
        const juce::uint64 byteRate = readLittleEndian32 (fmt + 8);
        const juce::uint64 blockAlign = readLittleEndian16 (fmt + 12);
        const juce::uint64 bits = readLittleEndian16 (fmt + 14);
        if (blockAlign != channels * bits / 8)
            return "block size does not match the sample format";
        // JUCE's writer stores a fractional rate cut to whole hertz, beside the byte rate of the
        // fractional rate: up to a frame more per second than the stored rate gives.
        if (byteRate < rate * blockAlign || byteRate >= (rate + 1) * blockAlign)
            return "byte rate does not match the sample rate";
        return {};
    }

    // JUCE's WAV reader names each channel of a layout it builds, and past a couple of hundred
    // channels those names leave its enumeration (undefined behaviour). No file of ours needs
    // more than a few, so such a file never reaches the reader.
    constexpr int maxWavChannels = 64;
    constexpr const char* tooManyChannels = "too many channels";

    /** Walks a RIFF or RF64 WAV's chunks and checks every "fmt " chunk (the reader goes by the
        last it finds, which need not be the first). Empty for anything else. Leaves the stream
        at its start. */
    juce::String readWavFormatProblem (juce::InputStream& in)
    {
        // Far more chunks than any WAV holds before its audio; many tiny ones just end the walk.
        constexpr int maxChunks = 1024;
        juce::String problem;
        juce::uint8 riff[12]{};
        if (readExactly (in, riff, 12) && (std::equal (riff, riff + 4, "RIFF") || std::equal (riff, riff + 4, "RF64")) && std::equal (riff + 8, riff + 12, "WAVE"))
        {
            for (int chunk = 0; chunk < maxChunks && problem.isEmpty(); ++chunk)
            {
                const auto start = in.getPosition();
                juce::uint8 header[8]{};
                if (!readExactly (in, header, 8))
                    break;
                if (std::equal (header, header + 4, "fmt "))
                {
                    juce::uint8 fmt[16]{};
                    if (!readExactly (in, fmt, 16))
                        break;
                    problem = readLittleEndian16 (fmt + 2) > maxWavChannels ? juce::String (tooManyChannels) : formatChunkProblem (fmt);
                }
                const juce::int64 length = readLittleEndian32 (header + 4);
                if (!in.setPosition (start + 8 + length + (length & 1)))
                    break;
            }
        }
        in.setPosition (0);
        return problem;
    }

    /** The stream's first header and what the decoder went by describe the same audio. */
    bool agreesWithReader (const FlacChecksum& sum, const juce::AudioFormatReader& reader)
    {
        return sum.totalSamples == reader.lengthInSamples && sum.channels == (int) reader.numChannels && sum.bitsPerSample == (int) reader.bitsPerSample && sum.bitsPerSample >= 4 && sum.bitsPerSample <= 32;
    }

} // namespace

CheckedReader openCheckedReader (std::unique_ptr<juce::InputStream> stream)
{
    CheckedReader file;
    if (stream == nullptr)
        return file;

    file.totalBytes = stream->getTotalLength();
    if (file.totalBytes <= 0)
        return file;
    file.flacChecksum = readFlacChecksum (*stream);
    file.wavFormatProblem = readWavFormatProblem (*stream);

    if (file.wavFormatProblem == tooManyChannels)
        return file;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
    file.watch = watched.get();
    file.reader.reset (formats.createReaderFor (std::move (watched)));
    if (file.reader == nullptr)
        file.watch = nullptr;
    else
        file.isFlac = file.reader->getFormatName() == juce::FlacAudioFormat().getFormatName();
    return file;
}

juce::String checkHeader (const CheckedReader& file, const AudioFileLimits& limits, juce::int64 framesToRead)
{
    const auto& reader = *file.reader;
    if (!(reader.sampleRate >= limits.minSampleRate && reader.sampleRate <= limits.maxSampleRate))
        return "sample rate out of range";
    if (reader.numChannels < 1)
        return "no audio channels";
    if (reader.numChannels > (unsigned int) limits.maxChannels)
        return "too many channels";
    if (reader.bitsPerSample < 8 || reader.bitsPerSample > 64)
        return "unsupported sample format";
    if (file.wavFormatProblem.isNotEmpty())
        return file.wavFormatProblem;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    if (!file.isFlac && framesToRead > file.totalBytes / bytesPerFrame)
        return "truncated";
    return {};
}

bool flacDecodesIntact (CheckedReader& file, juce::int64 maxSamples)
{
    if (!file.isFlac || !file.flacChecksum || file.flacChecksum->totalSamples == 0)
        return true;
    // The decoder read a header that disagrees with the first one: a damaged or forged stream.
    if (!agreesWithReader (*file.flacChecksum, *file.reader))
        return false;
    if (file.flacChecksum->totalSamples * file.flacChecksum->channels > maxSamples)
        return true;
    return flacMatchesChecksum (*file.reader, *file.flacChecksum);
}

} // namespace tarn
