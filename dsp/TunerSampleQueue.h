#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarn
{

/** Single-producer single-consumer queue of floats over juce::AbstractFifo. The writer drops what
    does not fit; neither side ever blocks or allocates after prepare. */
class TunerSampleQueue
{
public:
    static constexpr int totalSize = 32768; // holds totalSize - 1 samples

    /** Sizes the storage once; later calls keep the queued samples. */
    void prepare();

    /** Producer: stores as many of the n samples as there is room for; returns how many. */
    int write (const float* x, int n) noexcept;

    /** Consumer: moves up to n of the oldest samples into dest; returns how many. */
    int read (float* dest, int n) noexcept;

    /** Consumer: drops up to n of the oldest samples. */
    void discard (int n) noexcept;

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }
    bool isPrepared() const noexcept { return !storage.empty(); }

private:
    juce::AbstractFifo fifo{totalSize};
    std::vector<float> storage;
};

} // namespace tarn
