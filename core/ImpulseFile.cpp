#include "ImpulseFile.h"

#include "core/AudioFileCheck.h"
#include "dsp/CabinetSimulator.h"
#include "platform/FileAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

    // An impulse whose every sample lies below -120 dBFS (zeros, denormals) would silence the
    // rig; nothing real is that quiet.
    constexpr float silenceLevel = 1.0e-6f;

    ImpulseReadResult refuse (const juce::String& why)
    {
        ImpulseReadResult r;
        r.error = why;
        return r;
    }

    ImpulseReadResult readFrom (CheckedReader& file)
    {
        auto& reader = *file.reader;
        const double rate = reader.sampleRate;
        const auto length = rate > 0.0 ? std::min (reader.lengthInSamples, (juce::int64) (maxSeconds * rate)) : 0;
        const auto problem = checkHeader (file, {minSampleRate, maxSampleRate, maxFileChannels}, length);
        if (problem.isNotEmpty())
            return refuse (problem);
        if (reader.lengthInSamples < minSamples)
            return refuse ("too short");
        if (!flacDecodesIntact (file, maxVerifiedSamples))
            return refuse ("damaged");

        const int channels = std::min ((int) reader.numChannels, maxUsedChannels);
        ImpulseReadResult result;
        auto& samples = result.data.samples;
        samples.setSize (channels, (int) length);
        file.watch->shortRead = false;
        if (!reader.read (samples.getArrayOfWritePointers(), channels, 0, (int) length))
            return refuse ("unreadable");
        if (!file.isFlac && file.watch->shortRead)
            return refuse ("truncated");

        bool silent = true;
        for (int c = 0; c < channels; ++c)
        {
            const float* x = samples.getReadPointer (c);
            if (!std::all_of (x, x + length, [] (float v)
                              { return std::isfinite (v); }))
                return refuse ("non-finite samples");
            silent = silent && std::all_of (x, x + length, [] (float v)
                                            { return std::abs (v) < silenceLevel; });
        }
        if (silent)
            return refuse ("silent");

        result.data.sampleRate = rate;
        result.data.gainLimited = normaliseFileImpulse (samples, rate);
        return result;
    }
} // namespace

ImpulseReadResult readImpulse (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return refuse ("unreadable");

    try
    {
        auto file = openCheckedReader (std::move (stream));
        if (file.totalBytes <= 0)
            return refuse ("empty file");
        if (file.reader == nullptr)
            return refuse (file.wavFormatProblem.isNotEmpty() ? file.wavFormatProblem : "not a WAV, AIFF or FLAC file");
        return readFrom (file);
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
    if (!file.exists())
        return refuse ("no such file");
    if (!platform::isRegularFile (file))
        return refuse ("not a regular file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return refuse ("cannot open");
    return readImpulse (std::move (stream));
}

} // namespace tarn
