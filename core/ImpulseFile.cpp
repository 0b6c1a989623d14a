#include "ImpulseFile.h"

#include "dsp/AudioFileCheck.h"
#include "dsp/CabinetSimulator.h"
#include "platform/FileAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>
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

    // An impulse whose every sample lies below -120 dBFS (zeros, denormals) would silence the
    // rig; nothing real is that quiet.
    constexpr float silenceLevel = 1.0e-6f;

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

    ImpulseReadResult readFrom (CheckedReader& file)
    {
        auto& reader = *file.reader;
        const double rate = reader.sampleRate;
        const auto length = rate > 0.0 ? std::min (reader.lengthInSamples, (juce::int64) (maxSeconds * rate)) : 0;
        const auto problem = checkHeader (file, { minSampleRate, maxSampleRate, maxFileChannels }, length);
        if (problem.isNotEmpty())
            return refuse (problem);
        if (reader.lengthInSamples < minSamples)
            return refuse ("too short");
        if (! flacDecodesIntact (file, maxVerifiedSamples))
            return refuse ("damaged");

        const int channels = std::min ((int) reader.numChannels, maxUsedChannels);
        ImpulseReadResult result;
        auto& samples = result.data.samples;
        samples.setSize (channels, (int) length);
        file.watch->shortRead = false;
        if (! reader.read (samples.getArrayOfWritePointers(), channels, 0, (int) length))
            return refuse ("unreadable");
        if (! file.isFlac && file.watch->shortRead)
            return refuse ("truncated");

        bool silent = true;
        for (int c = 0; c < channels; ++c)
        {
            const float* x = samples.getReadPointer (c);
            if (! std::all_of (x, x + length, [] (float v) { return std::isfinite (v); }))
                return refuse ("non-finite samples");
            silent = silent && std::all_of (x, x + length, [] (float v) { return std::abs (v) < silenceLevel; });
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
        auto file = openCheckedReader (std::move (stream));
        if (file.totalBytes <= 0)
            return refuse ("empty file");
        if (file.reader == nullptr)
            return refuse ("not a WAV, AIFF or FLAC file");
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
