#pragma once

// The deterministic guitar-like signal the benchmark times and the golden renders hold: one
// signal for both, so a render that is guarded sounds like the one that is timed.

namespace tarn::signals
{

/** One sample: a riff of open-string notes, one every 250 ms, each a decaying set of six
    harmonics with a 0.5 ms attack, peaking around -12 dBFS. */
float guitarSample (long long index, double rate) noexcept;

/** Fills n samples starting at sample index `start`. */
void fillGuitarSignal (float* out, int n, double rate, long long start = 0) noexcept;

} // namespace tarn::signals
