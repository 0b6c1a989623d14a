// Audio files built byte by byte or with JUCE's writers, for the tests of the impulse loader.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tarn::test
{

inline bool writeWithJuce (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits,
                           const juce::StringPairArray& metadata = {})
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), rate, (unsigned int) audio.getNumChannels(), bits, metadata, 0));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

//==============================================================================
// Byte-level WAV files, for what JUCE's writer does not produce: 32-bit integer data,
// WAVE_FORMAT_EXTENSIBLE headers for mono and stereo, extra chunks before and after "fmt ",
// odd-sized chunks with their pad byte, and broken headers.
struct WavLayout
{
    int bits = 16;
    bool floatData = false;
    bool extensible = false;
    bool extraChunks = false;    // "bext" before "fmt ", "fact" after it, an odd-sized "LIST" before "data"
    juce::uint32 headerRate = 0; // 0: the real rate
};

inline void appendChunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body)
{
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
}

inline juce::MemoryBlock buildWav (const juce::AudioBuffer<float>& audio, double rate, const WavLayout& layout)
{
    const int channels = audio.getNumChannels(), n = audio.getNumSamples();
    const int bytesPerSample = layout.bits / 8;
    const juce::uint32 headerRate = layout.headerRate != 0 ? layout.headerRate : (juce::uint32) rate;

    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) (layout.extensible ? 0xfffe : layout.floatData ? 3
                                                                           : 1));
    fmt.writeShort ((short) channels);
    fmt.writeInt ((int) headerRate);
    fmt.writeInt ((int) (headerRate * (juce::uint32) (channels * bytesPerSample)));
    fmt.writeShort ((short) (channels * bytesPerSample));
    fmt.writeShort ((short) layout.bits);
    if (layout.extensible)
    {
        fmt.writeShort (22);
        fmt.writeShort ((short) layout.bits);
        fmt.writeInt (channels == 1 ? 0x4 : channels == 2 ? 0x3
                                                          : 0x7);
        const juce::uint8 guidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        fmt.writeShort ((short) (layout.floatData ? 3 : 1));
        fmt.write (guidTail, sizeof (guidTail));
    }

    juce::MemoryOutputStream data;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            // Float data keeps whatever it is given, NaN and infinities included.
            const double x = (double) audio.getSample (c, i);
            const double v = layout.floatData ? x : juce::jlimit (-1.0, 1.0, x);
            if (layout.floatData)
                data.writeFloat ((float) v);
            else if (layout.bits == 16)
                data.writeShort ((short) std::lround (v * 32767.0));
            else if (layout.bits == 24)
            {
                const auto s = (int) std::lround (v * 8388607.0);
                data.writeByte ((char) (s & 0xff));
                data.writeByte ((char) ((s >> 8) & 0xff));
                data.writeByte ((char) ((s >> 16) & 0xff));
            }
            else
                data.writeInt ((int) std::llround (v * 2147483647.0));
        }

    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    if (layout.extraChunks)
    {
        juce::MemoryBlock bext (602, true);
        bext.copyFrom ("TARN test fixture", 0, 17);
        appendChunk (body, "bext", bext);
    }
    appendChunk (body, "fmt ", fmt.getMemoryBlock());
    if (layout.extraChunks)
    {
        juce::MemoryOutputStream fact;
        fact.writeInt (n);
        appendChunk (body, "fact", fact.getMemoryBlock());

        juce::MemoryOutputStream list;
        list.write ("INFO", 4);
        list.write ("INAM", 4);
        list.writeInt (9);
        list.write ("Cabinet!", 9); // odd size: the chunk needs its pad byte
        appendChunk (body, "LIST", list.getMemoryBlock());
    }
    appendChunk (body, "data", data.getMemoryBlock());

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) body.getDataSize());
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}

/** Where a field lies in a "fmt " chunk's body, and its size in bytes. */
struct FormatField
{
    int offset, size;
};
inline constexpr FormatField formatChannels{2, 2}, formatRate{4, 4}, formatByteRate{8, 4}, formatBlockAlign{12, 2}, formatBits{14, 2};

/** The WAV with one field of its (first) "fmt " chunk set to a value and the rest left as it
    was, as a header editor or a damaged copy leaves it. */
inline juce::MemoryBlock withFormatField (juce::MemoryBlock wav, FormatField field, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (wav.getData());
    const char id[] = "fmt ";
    const auto at = (size_t) (std::search (bytes, bytes + wav.getSize(), id, id + 4) - bytes) + 8 + (size_t) field.offset;
    if (at + (size_t) field.size > wav.getSize())
        throw std::runtime_error ("no fmt chunk");
    for (int k = 0; k < field.size; ++k)
        bytes[at + (size_t) k] = (juce::uint8) (value >> (8 * k));
    return wav;
}

inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** A 16-bit mono PCM WAV whose header claims the given rate and data size, followed by the
    samples it really holds. RF64 puts the claim into its "ds64" chunk. */
inline juce::MemoryBlock wavWithClaims (const juce::AudioBuffer<float>& mono, juce::uint32 claimedRate, juce::uint64 claimedDataBytes,
                                        bool rf64 = false, int channels = 1)
{
    juce::MemoryOutputStream data;
    for (int i = 0; i < mono.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            data.writeShort ((short) std::lround (juce::jlimit (-1.0f, 1.0f, mono.getSample (0, i)) * 32767.0f));

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (rf64 ? -1 : (int) (36 + data.getDataSize()));
    out.write ("WAVE", 4);
    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 ((juce::int64) claimedDataBytes);       // RIFF size
        out.writeInt64 ((juce::int64) claimedDataBytes);       // data size
        out.writeInt64 ((juce::int64) (claimedDataBytes / 2)); // sample count
        out.writeInt (0);
    }
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) claimedRate);
    out.writeInt ((int) (claimedRate * 2u * (juce::uint32) channels));
    out.writeShort ((short) (2 * channels));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (rf64 ? -1 : (int) (juce::uint32) claimedDataBytes);
    out.write (data.getData(), data.getDataSize());
    return out.getMemoryBlock();
}

/** The 80-bit extended float AIFF keeps its rate in, for any double including inf and NaN. */
inline void writeExtended (juce::MemoryOutputStream& out, double x)
{
    juce::uint16 signAndExponent = std::signbit (x) ? 0x8000 : 0;
    juce::uint64 mantissa = 0;
    if (std::isnan (x))
    {
        signAndExponent |= 0x7fff;
        mantissa = 0xc000000000000000ull;
    }
    else if (std::isinf (x))
    {
        signAndExponent |= 0x7fff;
        mantissa = 0x8000000000000000ull;
    }
    else if (x != 0.0)
    {
        int exponent = 0;
        const double m = std::frexp (std::abs (x), &exponent); // 0.5 <= m < 1
        signAndExponent |= (juce::uint16) (exponent - 1 + 16383);
        mantissa = (juce::uint64) std::ldexp (m, 64);
    }
    out.writeShortBigEndian ((short) signAndExponent);
    out.writeInt64BigEndian ((juce::int64) mantissa);
}

/** A 16-bit mono AIFF whose header states the given rate (the samples are those given). */
inline juce::MemoryBlock aiffWithRate (const juce::AudioBuffer<float>& mono, double rate)
{
    const int n = mono.getNumSamples();
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian (1);
    comm.writeIntBigEndian (n);
    comm.writeShortBigEndian (16);
    writeExtended (comm, rate);

    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    for (int i = 0; i < n; ++i)
        ssnd.writeShortBigEndian ((short) std::lround (juce::jlimit (-1.0f, 1.0f, mono.getSample (0, i)) * 32767.0f));

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 8 + comm.getDataSize() + 8 + ssnd.getDataSize()));
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian ((int) comm.getDataSize());
    out.write (comm.getData(), comm.getDataSize());
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) ssnd.getDataSize());
    out.write (ssnd.getData(), ssnd.getDataSize());
    return out.getMemoryBlock();
}

/** A file's bytes as JUCE's writer for the format produces them. */
inline juce::MemoryBlock encodeWithJuce (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock result;
    auto* out = new juce::MemoryOutputStream (result, false); // fills result as it goes
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
        {
            delete out;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer->flush();
        writer.reset(); // finishes the file, including the FLAC header's checksum
    }
    return result;
}

} // namespace tarn::test
