#include "TunerFeeder.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

TunerReading noteFromFrequency (float frequency)
{
    if (!(frequency > 0.0f) || !std::isfinite (frequency))
        return {};

    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

    const double note = 12.0 * std::log2 ((double) frequency / 440.0) + 69.0;
    const int midi = (int) std::lround (note); // halves away from zero

    // Floor division, so notes below MIDI 0 still name a valid pitch class and octave.
    const int pitchClass = ((midi % 12) + 12) % 12;
    const int octave = (midi - pitchClass) / 12 - 1;

    TunerReading r;
    r.hasPitch = true;
    r.frequency = frequency;
    r.midiNote = midi;
    r.cents = (float) ((note - midi) * 100.0);
    r.noteName = juce::String (names[pitchClass]) + juce::String (octave);
    return r;
}

float detectPitch (const float* x, int n, double rate) noexcept
{
    constexpr double lowestHz = 27.0, highestHz = 1400.0;
    constexpr double threshold = 0.12, fallbackLimit = 0.3;

    if (x == nullptr || n <= 0 || !(rate > 0.0))
        return 0.0f;

    jassert (n <= maxPitchInput);
    if (n > maxPitchInput)
    {
        x += n - maxPitchInput;
        n = maxPitchInput;
    }

    const int maxLag = std::min ((int) (rate / lowestHz), n / 2);
    const int width = n - maxLag;
    if (width < 64)
        return 0.0f;

    const int minLag = std::max (2, (int) (rate / highestHz));
    if (minLag + 2 >= maxLag)
        return 0.0f;

    double energy = 0.0;
    for (int j = 0; j < n; ++j)
        energy += (double) x[j] * (double) x[j];
    if (energy / n < 1e-8)
        return 0.0f;

    // Difference and its cumulative-mean-normalised form, indexed by lag. The search never looks
    // past maxLag, so both are computed up to there and every read stays inside x.
    std::array<double, maxPitchInput / 2 + 1> diffs, cmnd;
    double running = 0.0;
    for (int lag = 1; lag <= maxLag; ++lag)
    {
        double d = 0.0;
        for (int j = 0; j < width; ++j)
        {
            const double diff = (double) x[j] - (double) x[j + lag];
            d += diff * diff;
        }
        running += d;
        diffs[(size_t) lag] = d;
        cmnd[(size_t) lag] = running > 0.0 ? d * lag / running : 1.0;
    }

    auto at = [&cmnd] (int lag)
    { return cmnd[(size_t) lag]; };

    int lag = -1;
    for (int t = minLag; t <= maxLag; ++t)
    {
        if (at (t) < threshold)
        {
            lag = t;
            break;
        }
    }

    if (lag >= 0)
    {
        while (lag + 1 <= maxLag && at (lag) > at (lag + 1))
            ++lag;
    }
    else
    {
        double best = 1.0;
        for (int t = minLag; t <= maxLag; ++t)
        {
            if (at (t) < best)
            {
                best = at (t);
                lag = t;
            }
        }
        if (lag < 0 || best > fallbackLimit)
            return 0.0f;
    }

    // The normalisation weights each lag by lag / running sum, which tilts the dip at short lags
    // (E6 at 12 kHz would read about 10 cents sharp), so the parabola is fitted to the raw
    // difference around the lag the normalised one chose.
    double period = lag;
    if (lag > 1 && lag < maxLag)
    {
        const double before = diffs[(size_t) (lag - 1)], here = diffs[(size_t) lag], after = diffs[(size_t) (lag + 1)];
        const double denom = before - 2.0 * here + after;
        if (std::abs (denom) > 1e-12)
            period = lag + 0.5 * (before - after) / denom;
    }

    return (float) (rate / period);
}

//==============================================================================
void TunerFeeder::prepare (double sampleRate, int /*maxBlock*/)
{
    queue.prepare();
    const int d = tunerDecimation (sampleRate);
    decimation.store (d, std::memory_order_relaxed);
    tunerRate.store (sampleRate / d, std::memory_order_relaxed);
    designButterworth4LowPass (lp1, lp2, sampleRate, lowPassHz);
    reset();
}

void TunerFeeder::reset() noexcept
{
    lp1.reset();
    lp2.reset();
    phase = 0;
}

void TunerFeeder::push (const float* x, int n) noexcept
{
    const int d = decimation.load (std::memory_order_relaxed);
    float chunk[writeChunk];
    int queued = 0;

    for (int i = 0; i < n; ++i)
    {
        const float v = std::isfinite (x[i]) ? x[i] : 0.0f;
        const float y = lp2.processFloat (lp1.processFloat (v));

        if (++phase < d)
            continue;

        phase = 0;
        chunk[queued++] = y;
        if (queued == writeChunk)
        {
            queue.write (chunk, queued);
            queued = 0;
        }
    }

    if (queued > 0)
        queue.write (chunk, queued);
}

TunerReading TunerFeeder::analyse()
{
    const int waiting = queue.getNumReady();
    if (waiting > 0)
    {
        // Only the newest window's worth matters; older samples are stale by now.
        const int k = std::min (windowSize, waiting);
        queue.discard (waiting - k);
        std::copy (window.begin() + k, window.end(), window.begin());
        const int got = queue.read (window.data() + windowSize - k, k);
        jassertquiet (got == k);
    }

    const double r = getTunerRate();
    const int span = std::min (windowSize, (int) (r * analysisSeconds));
    const float f = detectPitch (window.data() + windowSize - span, span, r);

    if (f > 0.0f)
    {
        reading = noteFromFrequency (f);
        misses = 0;
    }
    else
    {
        misses = std::min (misses + 1, missesHeld + 1);
        if (misses > missesHeld)
            reading = {};
    }

    return reading;
}

} // namespace tarn
