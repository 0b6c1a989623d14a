// What the cabinet stage's tests and the impulse slot's share: fixture audio whose channels
// show where they end up, running a slot, and comparing what comes out.
#pragma once

#include "dsp/CabinetSimulator.h"
#include "dsp/CabinetStage.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <memory>

namespace tarn::test::cabinet
{
using tarn::CabinetModel;
using tarn::CabinetStage;

inline constexpr double engineRate = 48000.0;
inline constexpr int blockSize = 256;

//==============================================================================
// Fixture audio: each channel is a short decaying 800 Hz burst that starts with its peak, at
// 1 ms for channel 0, 3 ms for channel 1 and 5 ms for channel 2, so where a channel ends up
// is visible in the output.
inline double burstStartMs (int channel) { return 1.0 + 2.0 * channel; }

inline juce::AudioBuffer<float> makeFixtureAudio (int channels, double rate, int numSamples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    audio.clear();
    const double tau = 0.0005 * rate;
    for (int c = 0; c < channels; ++c)
    {
        const int start = (int) std::lround (burstStartMs (c) * 0.001 * rate);
        for (int i = start; i < numSamples; ++i)
        {
            const double t = i - start;
            audio.setSample (c, i, (float) (amplitude * std::exp (-t / tau) * std::cos (2.0 * juce::MathConstants<double>::pi * 800.0 * t / rate)));
        }
    }
    return audio;
}

inline int fixtureLength (double rate) { return (int) (0.02 * rate); }

//==============================================================================
// Running a slot.
inline void processSilence (CabinetStage& stage, int channels, int numSamples)
{
    juce::AudioBuffer<float> buf (channels, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buf.clear();
        stage.process (buf, std::min (blockSize, numSamples - done));
    }
}

/** Waits for the last hand-over and lets any crossfade finish, so the slot runs exactly its
    current impulse. */
inline void settle (CabinetStage& stage, int channels)
{
    stage.waitUntilImpulseLive();
    processSilence (stage, channels, (int) (0.25 * engineRate));
    ASSERT_TRUE (stage.waitUntilImpulseLive());
    stage.reset();
}

/** The slot's response to a unit impulse, per channel. */
inline juce::AudioBuffer<float> responseOf (CabinetStage& stage, int channels, int numSamples)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    out.clear();
    for (int c = 0; c < channels; ++c)
        out.setSample (c, 0, 1.0f);
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int m = std::min (blockSize, numSamples - done);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, out, c, done, m);
        stage.process (block, m);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, done, block, c, 0, m);
    }
    return out;
}

inline int peakIndex (const juce::AudioBuffer<float>& b, int channel, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

inline juce::AudioBuffer<float> normalisedCopy (const juce::AudioBuffer<float>& audio, int channels, double rate)
{
    juce::AudioBuffer<float> copy (channels, audio.getNumSamples());
    for (int c = 0; c < channels; ++c)
        copy.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
    tarn::normaliseImpulse (copy, rate);
    return copy;
}

inline bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) { return maxAbsDifference (a, b) == 0.0f; }

inline const CabinetModel otherModel{2, 3, 1, 0.1f, 0.7f};

/** The samples of a file of the kind the fixtures write, as the slot's file reading hands them
    to the stage: the first two seconds and two channels, normalised. The stage itself reads no
    files. */
inline bool loadFile (CabinetStage& stage, const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    const auto length = (int) std::min (reader->lengthInSamples, (juce::int64) (2.0 * reader->sampleRate));
    juce::AudioBuffer<float> samples (std::min ((int) reader->numChannels, 2), length);
    if (!reader->read (&samples, 0, length, 0, true, samples.getNumChannels() > 1))
        return false;
    tarn::normaliseFileImpulse (samples, reader->sampleRate);
    stage.setFileImpulse (std::move (samples), reader->sampleRate);
    return true;
}

} // namespace tarn::test::cabinet
