#include "CabinetStage.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

namespace
{
    using Convolution = juce::dsp::Convolution;

    constexpr double maxFileSeconds = 2.0;
    constexpr int minFileSamples = 16;
    constexpr int maxFileChannels = 2;
    constexpr double mixRampSeconds = 0.03;
    constexpr float silentLevelDb = -100.0f;
    constexpr double quarterPi = 0.78539816339744830961566084581988;
    constexpr double sqrt2 = 1.4142135623730950488016887242097;

    /** Passes reads through and notes when the file held fewer bytes than asked for. WAV and
        AIFF readers silently pad such a shortfall with zeros; a cut-off file must not load. */
    class ShortReadWatch : public juce::InputStream
    {
    public:
        explicit ShortReadWatch (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }

        int read (void* dest, int numBytes) override
        {
            const int got = source->read (dest, numBytes);
            if (got < numBytes)
                shortRead = true;
            return got;
        }

        bool shortRead = false;

    private:
        std::unique_ptr<juce::InputStream> source;
    };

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
    if (isPrepared() && !playsFile())
        rebuildImpulse();
}

void CabinetStage::setUseImpulseFile (bool shouldUseFile)
{
    const std::lock_guard<std::mutex> lock (buildLock);
    const bool wasPlayingFile = playsFile();
    useImpulseFile = shouldUseFile;
    if (isPrepared() && playsFile() != wasPlayingFile)
        rebuildImpulse();
}

bool CabinetStage::loadImpulseFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return false;

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
    auto* watch = watched.get();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
        return false;

    const double rate = reader->sampleRate;
    if (reader->lengthInSamples < minFileSamples || !(rate > 0.0))
        return false;

    const auto length = (int) std::min (reader->lengthInSamples, (juce::int64) (maxFileSeconds * rate));
    const int channels = reader->numChannels == 0 ? 1 : (int) std::min (reader->numChannels, (unsigned int) maxFileChannels);

    juce::AudioBuffer<float> samples (channels, length);
    watch->shortRead = false;
    if (!reader->read (samples.getArrayOfWritePointers(), channels, 0, length))
        return false;

    // FLAC decoding asks for whole blocks and meets the end of the file normally; only the
    // uncompressed formats must deliver exactly what their header promised.
    const bool exactReads = reader->getFormatName() != juce::FlacAudioFormat().getFormatName();
    if (exactReads && watch->shortRead)
        return false;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = samples.getReadPointer (c);
        if (!std::all_of (x, x + length, [] (float v)
                          { return std::isfinite (v); }))
            return false;
    }

    normaliseImpulse (samples, rate);

    const std::lock_guard<std::mutex> lock (buildLock);
    fileImpulse = std::move (samples);
    fileSampleRate = rate;
    impulseFile = file;

    if (isPrepared() && useImpulseFile)
        rebuildImpulse();
    return true;
}

void CabinetStage::clearImpulseFile()
{
    const std::lock_guard<std::mutex> lock (buildLock);
    const bool wasPlayingFile = playsFile();

    if (fileImpulse.getNumChannels() > 0 || fileImpulse.getNumSamples() > 0)
        fileImpulse.setSize (0, 0);
    impulseFile = juce::File();

    if (isPrepared() && wasPlayingFile)
        rebuildImpulse();
}

CabinetModel CabinetStage::getModel() const
{
    const std::lock_guard<std::mutex> lock (buildLock);
    return model;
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

    if (playsFile())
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

//==============================================================================
PanGains cabinetPanGains (float levelDb, float pan) noexcept
{
    const double h = levelDb > silentLevelDb ? std::pow (10.0, (double) levelDb / 20.0) : 0.0;
    const double angle = (1.0 + (double) pan * 0.01) * quarterPi;
    return {(float) (sqrt2 * h * std::cos (angle)), (float) (sqrt2 * h * std::sin (angle))};
}

void CabinetSection::prepare (double sampleRate) noexcept
{
    const int length = rampSamples (mixRampSeconds, sampleRate);
    for (int s = 0; s < 2; ++s)
    {
        gainLeft[(size_t) s].setLength (length);
        gainRight[(size_t) s].setLength (length);
    }
    blend.setLength (length);
}

void CabinetSection::setGainTargets (const CabinetMixSettings& settings) noexcept
{
    const PanGains a = cabinetPanGains (settings.levelADb, settings.panA);
    const PanGains b = cabinetPanGains (settings.levelBDb, settings.panB);
    gainLeft[0].setTarget (a.left);
    gainRight[0].setTarget (a.right);
    gainLeft[1].setTarget (b.left);
    gainRight[1].setTarget (b.right);
}

void CabinetSection::updateParameters (const CabinetMixSettings& settings, CabinetStage& slotB) noexcept
{
    setGainTargets (settings);

    const bool on = settings.slotBOn;
    if (on && !slotBWasOn && blend.current <= 0.0f)
        slotB.reset();
    slotBWasOn = on;
    blend.setTarget (on ? 1.0f : 0.0f);
}

void CabinetSection::snap (const CabinetMixSettings& settings) noexcept
{
    setGainTargets (settings);
    blend.setTarget (settings.slotBOn ? 1.0f : 0.0f);

    for (int s = 0; s < 2; ++s)
    {
        gainLeft[(size_t) s].snap();
        gainRight[(size_t) s].snap();
    }
    blend.snap();
    slotBWasOn = settings.slotBOn;
}

void CabinetSection::process (const float* mono, int numSamples, int numChannels, CabinetStage& slotA, CabinetStage& slotB,
                              juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& cabB) noexcept
{
    numChannels = juce::jlimit (1, 2, std::min (numChannels, work.getNumChannels()));
    jassert (numSamples <= work.getNumSamples() && numSamples <= cabB.getNumSamples());

    for (int c = 0; c < numChannels; ++c)
        work.copyFrom (c, 0, mono, numSamples);
    slotA.process (work, numSamples);

    const bool bActive = isSlotBActive();
    if (bActive)
    {
        for (int c = 0; c < numChannels; ++c)
            cabB.copyFrom (c, 0, mono, numSamples);
        slotB.process (cabB, numSamples);
    }

    float* aLeft = work.getWritePointer (0);
    float* aRight = numChannels > 1 ? work.getWritePointer (1) : nullptr;
    const float* bLeft = cabB.getReadPointer (0);
    const float* bRight = cabB.getReadPointer (numChannels > 1 ? 1 : 0);

    for (int i = 0; i < numSamples; ++i)
    {
        const float h = blend.next();
        const float a = 1.0f - 0.4f * h;
        const float b = 0.6f * h;
        const float gla = gainLeft[0].next(), gra = gainRight[0].next();
        const float glb = gainLeft[1].next(), grb = gainRight[1].next();

        if (aRight != nullptr)
        {
            const float l = a * gla * aLeft[i] + (bActive ? b * glb * bLeft[i] : 0.0f);
            const float r = a * gra * aRight[i] + (bActive ? b * grb * bRight[i] : 0.0f);
            aLeft[i] = l;
            aRight[i] = r;
        }
        else
        {
            aLeft[i] = a * 0.5f * (gla + gra) * aLeft[i] + (bActive ? b * 0.5f * (glb + grb) * bLeft[i] : 0.0f);
        }
    }
}

} // namespace tarn
