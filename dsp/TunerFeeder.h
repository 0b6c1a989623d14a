#pragma once

#include "TunerSampleQueue.h"
#include "primitives/Biquad.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>

namespace tarn
{

/** What the tuner display shows. The empty reading has no pitch, zeros and an empty name. */
struct TunerReading
{
    bool hasPitch = false;
    float frequency = 0.0f; // Hz
    int midiNote = 0;
    float cents = 0.0f;    // -50 .. +50 from midiNote, A4 = 440 Hz
    juce::String noteName; // name and octave, e.g. "A4", "F#2"
};

/** Nearest equal-tempered note to f (A4 = 440 Hz); the empty reading for f <= 0 or not finite. */
TunerReading noteFromFrequency (float frequency);

/** Longest input detectPitch looks at; longer input uses its newest samples. */
inline constexpr int maxPitchInput = 4096;

/** YIN-style pitch detector, 27 .. 1400 Hz: the lag is chosen on the cumulative-mean-normalised
    difference and refined by a parabola through the raw difference. Returns the frequency in Hz,
    or 0 when there is no pitch. Needs no heap: its two working arrays live on the stack. */
float detectPitch (const float* x, int n, double rate) noexcept;

/** Keep one sample in this many so the tuner works at about 12 kHz. */
inline int tunerDecimation (double hostRate) noexcept
{
    const int d = (int) std::lround (hostRate / 12000.0);
    return d < 1 ? 1 : d;
}

/** The tuner in two halves. Audio thread: push() low-passes the guitar input, decimates it to
    about 12 kHz and queues it. Message thread: analyse() drains the queue into a sliding window
    and detects the pitch, holding the last note through up to six failed analyses. */
class TunerFeeder
{
public:
    static constexpr double lowPassHz = 1800.0;
    static constexpr int windowSize = 4096;
    static constexpr double analysisSeconds = 0.16;
    static constexpr int missesHeld = 6;
    static constexpr int writeChunk = 512;

    /** Sizes the queue (first call only), sets the decimation and clears the filters. The queue
        itself is not cleared. */
    void prepare (double sampleRate, int maxBlock = 0);

    /** Clears the anti-alias filters and the decimation phase. */
    void reset() noexcept;

    /** Audio thread, any n. Non-finite samples are queued as silence. */
    void push (const float* x, int n) noexcept;

    /** Message thread: one analysis over the newest 160 ms; returns the current reading. */
    TunerReading analyse();

    int getDecimation() const noexcept { return decimation.load (std::memory_order_relaxed); }
    double getTunerRate() const noexcept { return tunerRate.load (std::memory_order_relaxed); }
    int getMisses() const noexcept { return misses; }
    TunerSampleQueue& getQueue() noexcept { return queue; }

private:
    // Audio side.
    TunerSampleQueue queue;
    Biquad lp1, lp2;
    int phase = 0;
    // Written by prepare, read by the analysis on the message thread.
    std::atomic<int> decimation{4};
    std::atomic<double> tunerRate{12000.0};

    // Message-thread side.
    std::array<float, windowSize> window{};
    int misses = 0;
    TunerReading reading;
};

} // namespace tarn
