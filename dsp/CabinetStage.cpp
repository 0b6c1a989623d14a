#include "CabinetStage.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

namespace
{
    using Convolution = juce::dsp::Convolution;

    /** What the convolution reports as its size once it runs an impulse of numSamples at
        impulseRate: it resamples to the processing rate and rounds exactly like this. */
    int convolutionSizeFor (int numSamples, double impulseRate, double processRate) noexcept
    {
        if (impulseRate == processRate)
            return numSamples;
        return juce::roundToInt (std::max (1.0, (double) numSamples / (impulseRate / processRate)));
    }
} // namespace

//==============================================================================
CabinetStage::CabinetStage() = default;
CabinetStage::~CabinetStage() = default;

void CabinetStage::prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels)
{
    const std::lock_guard<std::mutex> lock (buildLock);

    sampleRate = newSampleRate;
    maxBlockSize = std::max (1, newMaxBlockSize);
    numChannels = juce::jlimit (1, 2, newNumChannels);

    // Nothing processes during prepare, so the new impulse goes straight to the convolution;
    // its prepare then builds it at once and it is live from the first sample.
    rebuildImpulse();
    takeHandOver();

    convolution.prepare ({sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels});
    convolution.reset();
    fence.prepare ({sampleRate, (juce::uint32) 16, (juce::uint32) 1});
    fence.reset();

    prepared.store (true, std::memory_order_release);
}

void CabinetStage::setModel (const CabinetModel& newModel)
{
    const std::lock_guard<std::mutex> lock (buildLock);
    if (!cabinetModelsDiffer (newModel, model))
        return;

    model = newModel;
    if (isPrepared() && !playsFileLocked())
        rebuildImpulse();
}

void CabinetStage::setUseImpulseFile (bool shouldUseFile)
{
    const std::lock_guard<std::mutex> lock (buildLock);
    const bool wasPlayingFile = playsFileLocked();
    useImpulseFile = shouldUseFile;
    if (isPrepared() && playsFileLocked() != wasPlayingFile)
        rebuildImpulse();
}

void CabinetStage::setFileImpulse (juce::AudioBuffer<float>&& samples, double rate)
{
    const std::lock_guard<std::mutex> lock (buildLock);
    fileImpulse = std::move (samples);
    fileSampleRate = rate;

    if (isPrepared() && useImpulseFile)
        rebuildImpulse();
}

void CabinetStage::clearImpulseFile()
{
    const std::lock_guard<std::mutex> lock (buildLock);
    const bool wasPlayingFile = playsFileLocked();

    if (fileImpulse.getNumChannels() > 0 || fileImpulse.getNumSamples() > 0)
        fileImpulse.setSize (0, 0);

    if (isPrepared() && wasPlayingFile)
        rebuildImpulse();
}

CabinetModel CabinetStage::getModel() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return model;
}

bool CabinetStage::getUseImpulseFile() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return useImpulseFile;
}

bool CabinetStage::playsFile() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return playsFileLocked();
}

int CabinetStage::getImpulseLength() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return fileImpulse.getNumSamples();
}

int CabinetStage::getImpulseChannels() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return fileImpulse.getNumChannels();
}

double CabinetStage::getImpulseFileSampleRate() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return fileSampleRate;
}

juce::AudioBuffer<float> CabinetStage::getDisplayImpulse() const
{
    const std::lock_guard<std::mutex> lock (displayLock);
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (displayImpulse);
    return copy;
}

double CabinetStage::getDisplaySampleRate() const
{
    const std::lock_guard<std::mutex> lock (displayLock);
    return displaySampleRate;
}

void CabinetStage::rebuildImpulse()
{
    juce::AudioBuffer<float> impulse;
    double rate = sampleRate;

    if (playsFileLocked())
    {
        impulse.makeCopyOf (fileImpulse);
        rate = fileSampleRate;

        // One work channel: play the average of a stereo file (the stored file stays stereo).
        if (numChannels == 1 && impulse.getNumChannels() == 2)
        {
            float* left = impulse.getWritePointer (0);
            const float* right = impulse.getReadPointer (1);
            for (int i = 0; i < impulse.getNumSamples(); ++i)
                left[i] = 0.5f * (left[i] + right[i]);
            impulse.setSize (1, impulse.getNumSamples(), true);
        }
    }
    else
    {
        impulse = synthesiseCabinetImpulse (model, sampleRate);
    }

    {
        const std::lock_guard<std::mutex> lock (displayLock);
        displayImpulse.makeCopyOf (impulse);
        displaySampleRate = rate;
    }

    const bool stereo = impulse.getNumChannels() == 2 && numChannels == 2;
    handedOverSize.store (convolutionSizeFor (impulse.getNumSamples(), rate, sampleRate), std::memory_order_release);
    rebuildCount.fetch_add (1, std::memory_order_relaxed);
    postHandOver (std::move (impulse), rate, stereo);
}

void CabinetStage::postHandOver (juce::AudioBuffer<float>&& impulse, double rate, bool stereo)
{
    auto& slot = mailbox[(size_t) mailboxBack];
    slot.impulse = std::move (impulse); // frees whatever an unread hand-over held, on this thread
    slot.sampleRate = rate;
    slot.stereo = stereo;
    mailboxBack = mailboxMiddle.exchange (mailboxBack | mailboxFresh, std::memory_order_acq_rel) & mailboxIndexMask;
}

void CabinetStage::takeHandOver() noexcept
{
    if ((mailboxMiddle.load (std::memory_order_acquire) & mailboxFresh) == 0)
        return;

    mailboxFront = mailboxMiddle.exchange (mailboxFront, std::memory_order_acq_rel) & mailboxIndexMask;
    auto& slot = mailbox[(size_t) mailboxFront];

    // Moving the buffer allocates nothing; the convolution's loader frees it later. Neither the
    // convolution nor the engine trims or normalises: files and simulations are normalised already.
    convolution.loadImpulseResponse (std::move (slot.impulse), slot.sampleRate,
                                     slot.stereo ? Convolution::Stereo::yes : Convolution::Stereo::no,
                                     Convolution::Trim::no, Convolution::Normalise::no);
}

void CabinetStage::reset() noexcept
{
    convolution.reset();
}

void CabinetStage::process (juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    if (!isPrepared())
        return;

    takeHandOver();

    const int channels = std::min (numChannels, work.getNumChannels());
    numSamples = std::min (numSamples, work.getNumSamples());
    if (channels < 1 || numSamples < 1)
        return;

    auto* const* data = work.getArrayOfWritePointers();
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        const int m = std::min (maxBlockSize, numSamples - offset);
        float* chunk[2] = {data[0] + offset, channels > 1 ? data[1] + offset : nullptr};
        juce::dsp::AudioBlock<float> block (chunk, (size_t) channels, (size_t) m);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void CabinetStage::runEmpty (juce::dsp::Convolution& c, int channels) noexcept
{
    // A zero-length block lets the convolution pick up a finished impulse without moving time.
    float scratch[2] = {};
    float* chans[2] = {scratch, scratch + 1};
    juce::dsp::AudioBlock<float> block (chans, (size_t) channels, (size_t) 0);
    c.process (juce::dsp::ProcessContextReplacing<float> (block));
}

bool CabinetStage::isImpulseLive() const noexcept
{
    return isPrepared() && convolution.getCurrentIRSize() == getHandedOverSize();
}

bool CabinetStage::waitUntilImpulseLive (int timeoutMs)
{
    if (!isPrepared())
        return false;

    // Pass any waiting impulse on to the convolution's loader. The hand-over must be taken here,
    // not at the next block: otherwise the loader starts only once audio runs again and where
    // the new impulse comes in depends on how fast it is.
    takeHandOver();
    runEmpty (convolution, numChannels);

    // Queue a tiny impulse of a fresh size (2..9 samples; the fence starts at 1) on the fence
    // behind it, and wait until the fence runs it.
    fenceCounter = (fenceCounter + 1) % 8;
    const int fenceSize = 2 + fenceCounter;
    juce::AudioBuffer<float> marker (1, fenceSize);
    marker.clear();
    marker.setSample (0, 0, 1.0f);
    fence.reset(); // ends its crossfade, so it installs the next impulse immediately
    fence.loadImpulseResponse (std::move (marker), sampleRate, Convolution::Stereo::no, Convolution::Trim::no, Convolution::Normalise::no);

    const double deadline = juce::Time::getMillisecondCounterHiRes() + (double) timeoutMs;
    for (;;)
    {
        runEmpty (fence, 1);
        if (fence.getCurrentIRSize() == fenceSize)
            break;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }

    runEmpty (convolution, numChannels);
    return isImpulseLive();
}

} // namespace tarn
