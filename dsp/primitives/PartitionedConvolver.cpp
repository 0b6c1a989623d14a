#include "PartitionedConvolver.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tarn
{

PartitionedConvolver::PartitionedConvolver (const float* const* impulse, int impulseChannels, int impulseLength, int channels)
    : irSize (impulseLength),
      irChannels (impulseChannels),
      numChannels (channels),
      headLength (std::min (headTaps, impulseLength)),
      head ((size_t) (irChannels * headTaps), 0.0f)
{
    assert (irChannels >= 1 && irChannels <= 2 && numChannels >= 1 && numChannels <= 2 && irSize >= 1);
    for (int c = 0; c < irChannels; ++c)
        std::copy_n (impulse[c], headLength, head.data() + c * headTaps);

    // The first stage always runs: its input is also the direct part's history.
    const bool huge = irSize > hugeImpulse;
    stages.reserve (3);
    stages.emplace_back (shortBlock, longBlock, impulse, irChannels, irSize, channels);
    if (irSize > longBlock)
        stages.emplace_back (longBlock, huge ? hugeBlock : irSize, impulse, irChannels, irSize, channels);
    if (huge)
        stages.emplace_back (hugeBlock, irSize, impulse, irChannels, irSize, channels);
    cycle = stages.back().getBlockSize();
    reset();
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    position = 0;
    mirrored = irChannels == 1;
}

void PartitionedConvolver::process (float* const* data, int channels, int numSamples) noexcept
{
    channels = std::min (channels, numChannels);
    for (int done = 0; done < numSamples;)
    {
        const int shortPos = position % shortBlock;
        const int count = std::min (numSamples - done, shortBlock - shortPos);

        int running = channels;
        if (channels == 2 && mirrored)
        {
            if (std::memcmp (data[0] + done, data[1] + done, sizeof (float) * (size_t) count) == 0)
                running = 1;
            else
                unmirror();
        }

        for (int c = 0; c < running; ++c)
            runChannel (c, data[c] + done, count);
        if (running < channels)
            std::copy_n (data[0] + done, count, data[1] + done);

        position = (position + count) % cycle;
        for (auto& stage : stages)
            if (position % stage.getBlockSize() == 0)
                stage.step (running);
        done += count;
    }
}

void PartitionedConvolver::runChannel (int channel, float* x, int count) noexcept
{
    float y[shortBlock] = {};
    for (auto& stage : stages)
    {
        const int at = position % stage.getBlockSize();
        std::copy_n (x, count, stage.inputOf (channel) + stage.getBlockSize() + at);
        const float* const earlier = stage.outputOf (channel) + at;
        for (int i = 0; i < count; ++i)
            y[i] += earlier[i];
    }

    // The direct taps; the first stage's input holds the 63 samples before this chunk.
    const float* const recent = stages.front().inputOf (channel) + shortBlock + position % shortBlock;
    const float* const h = head.data() + std::min (channel, irChannels - 1) * headTaps;
    for (int k = 0; k < headLength; ++k)
    {
        const float tap = h[k];
        const float* const in = recent - k;
        for (int i = 0; i < count; ++i)
            y[i] += tap * in[i];
    }
    std::copy_n (y, count, x);
}

void PartitionedConvolver::unmirror() noexcept
{
    for (auto& stage : stages)
        stage.copyChannelZeroToOne();
    mirrored = false;
}

//==============================================================================
PartitionedConvolver::Stage::Stage (int blockSize, int endTap, const float* const* impulse, int impulseChannels, int impulseLength,
                                    int channels)
    : block (blockSize), bins (blockSize + 1), fft (2 * blockSize)
{
    const int taps = std::max (0, std::min (endTap, impulseLength) - block);
    partitions = (taps + block - 1) / block;
    irChannels = impulseChannels;

    const auto spectrumSize = (size_t) (partitions * bins);
    kernelRe.resize ((size_t) irChannels * spectrumSize);
    kernelIm.resize ((size_t) irChannels * spectrumSize);
    spectraRe.resize ((size_t) channels * spectrumSize);
    spectraIm.resize ((size_t) channels * spectrumSize);
    input.resize ((size_t) (channels * 2 * block));
    output.resize ((size_t) (channels * block));
    sumRe.resize ((size_t) bins);
    sumIm.resize ((size_t) bins);
    scratch.resize ((size_t) (2 * block));

    // The inverse transform scales by 2 block; the kernels take that out once here.
    const float scale = 1.0f / (float) (2 * block);
    for (int c = 0; c < irChannels; ++c)
        for (int p = 0; p < partitions; ++p)
        {
            const int first = block + p * block;
            std::fill (scratch.begin(), scratch.end(), 0.0f);
            std::copy_n (impulse[c] + first, std::min (block, block + taps - first), scratch.begin());
            float* re = kernelRe.data() + (size_t) c * spectrumSize + (size_t) (p * bins);
            float* im = kernelIm.data() + (size_t) c * spectrumSize + (size_t) (p * bins);
            fft.forward (scratch.data(), re, im);
            for (int b = 0; b < bins; ++b)
            {
                re[b] *= scale;
                im[b] *= scale;
            }
        }
}

void PartitionedConvolver::Stage::reset() noexcept
{
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (output.begin(), output.end(), 0.0f);
    std::fill (spectraRe.begin(), spectraRe.end(), 0.0f);
    std::fill (spectraIm.begin(), spectraIm.end(), 0.0f);
    newest = 0;
}

void PartitionedConvolver::Stage::copyChannelZeroToOne() noexcept
{
    const auto copyHalf = [] (std::vector<float>& v)
    { std::copy_n (v.begin(), v.size() / 2, v.begin() + (std::ptrdiff_t) (v.size() / 2)); };
    copyHalf (input);
    copyHalf (output);
    copyHalf (spectraRe);
    copyHalf (spectraIm);
}

void PartitionedConvolver::Stage::step (int channels) noexcept
{
    if (partitions > 0)
    {
        // The ring of input spectra runs backwards: the one from p blocks ago sits p after the newest.
        newest = newest == 0 ? partitions - 1 : newest - 1;
        const auto spectrumSize = (size_t) (partitions * bins);

        for (int c = 0; c < channels; ++c)
        {
            const float* const sr = spectraRe.data() + (size_t) c * spectrumSize;
            const float* const si = spectraIm.data() + (size_t) c * spectrumSize;
            fft.forward (inputOf (c), spectraRe.data() + (size_t) c * spectrumSize + (size_t) (newest * bins),
                         spectraIm.data() + (size_t) c * spectrumSize + (size_t) (newest * bins));

            const auto kernel = (size_t) std::min (c, irChannels - 1) * spectrumSize;
            std::fill (sumRe.begin(), sumRe.end(), 0.0f);
            std::fill (sumIm.begin(), sumIm.end(), 0.0f);
            float* const accRe = sumRe.data();
            float* const accIm = sumIm.data();
            int slot = newest;
            for (int p = 0; p < partitions; ++p)
            {
                const float* xr = sr + slot * bins;
                const float* xi = si + slot * bins;
                const float* hr = kernelRe.data() + kernel + (size_t) (p * bins);
                const float* hi = kernelIm.data() + kernel + (size_t) (p * bins);
                for (int b = 0; b < bins; ++b)
                {
                    accRe[b] += xr[b] * hr[b] - xi[b] * hi[b];
                    accIm[b] += xr[b] * hi[b] + xi[b] * hr[b];
                }
                if (++slot == partitions)
                    slot = 0;
            }

            // Overlap-save: the second half is the convolution over the block just completed.
            fft.inverse (accRe, accIm, scratch.data());
            std::copy_n (scratch.begin() + block, block, output.begin() + c * block);
        }
    }

    for (int c = 0; c < channels; ++c)
        std::copy_n (inputOf (c) + block, block, inputOf (c));
}

} // namespace tarn
