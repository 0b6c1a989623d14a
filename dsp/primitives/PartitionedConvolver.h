#pragma once

#include "RealFft.h"

#include <vector>

namespace tarn
{

/** Zero-latency convolution with partitions that grow along the impulse: the first 64 taps
    directly, taps 64 .. 511 in partitions of 64, then partitions of 512 and, for impulses long
    enough to pay for it, of 4096 from tap 4096 on. A partitioned part of block size P only has its
    output once a whole block of input is in, so it sounds P samples late; its taps start at P,
    which makes up for exactly that. The work per sample hardly depends on the host's block size:
    the short partitions keep the direct part small, the long ones keep the transforms and
    spectral products of the many late taps cheap.

    A mono impulse on two channels fed the same signal, as the cabinet section does, is convolved
    once: channel 1 takes channel 0's output until the inputs first differ, when it takes a copy
    of channel 0's history and runs on its own.

    Construction transforms the impulse and is the only step that allocates, so build it off the
    audio thread and hand it over; reset and process are safe on the audio thread. */
class PartitionedConvolver
{
public:
    /** impulse: impulseChannels (1 or 2) arrays of impulseLength (at least 1) taps. numChannels
        (1 or 2) is how many channels it will process; a mono impulse serves both. */
    PartitionedConvolver (const float* const* impulse, int impulseChannels, int impulseLength, int numChannels);

    int getImpulseLength() const noexcept { return irSize; }

    /** Clears the history, as if only silence had come in. */
    void reset() noexcept;

    /** Convolves numSamples samples of the first min (channels, numChannels) channels in place,
        in blocks of any size. */
    void process (float* const* data, int channels, int numSamples) noexcept;

private:
    static constexpr int headTaps = 64;
    static constexpr int shortBlock = headTaps;
    static constexpr int longBlock = 512;
    static constexpr int hugeBlock = 4096;
    static constexpr int hugeImpulse = 16384;

    /** Uniformly partitioned overlap-save convolution with the taps from block to endTap,
        delayed by block: each completed block of input yields the next block's share of output. */
    class Stage
    {
    public:
        Stage (int blockSize, int endTap, const float* const* impulse, int impulseChannels, int impulseLength, int channels);

        int getBlockSize() const noexcept { return block; }

        /** [previous block | block being filled]. */
        float* inputOf (int channel) noexcept { return input.data() + channel * 2 * block; }
        const float* outputOf (int channel) const noexcept { return output.data() + channel * block; }

        void reset() noexcept;
        void copyChannelZeroToOne() noexcept;

        /** The block being filled is complete in the first `channels` channels. */
        void step (int channels) noexcept;

    private:
        int block, bins;
        int partitions = 0, irChannels = 1, newest = 0;
        RealFft fft;
        std::vector<float> kernelRe, kernelIm, spectraRe, spectraIm, input, output, sumRe, sumIm, scratch;
    };

    void runChannel (int channel, float* x, int count) noexcept;
    void unmirror() noexcept;

    int irSize, irChannels, numChannels, headLength;
    std::vector<float> head;
    std::vector<Stage> stages;
    int cycle = shortBlock; // the largest stage's block; every smaller one divides it
    int position = 0;       // within the cycle
    bool mirrored = true;
};

} // namespace tarn
