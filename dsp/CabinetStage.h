#pragma once

#include "dsp/CabinetSimulator.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>

namespace tarn
{

/** One cabinet slot: a convolution engine and the bookkeeping that decides what it convolves
    with, either the impulse synthesised from the slot's model or the samples of an impulse file
    (read by the slot's ImpulseSlot in core).

    Impulses are built on the message thread (or the thread preparing the processor) and handed
    to the audio thread through a lock-free mailbox; the audio thread passes them on to the
    convolution, whose own background loader prepares them and crossfades to them. The
    convolution requires its loads to be in step with its processing, which is why the load call
    itself happens on the audio thread. Nothing on the audio path locks or allocates. */
class CabinetStage
{
public:
    CabinetStage();
    ~CabinetStage();

    //==============================================================================
    // Message thread, or the thread that prepares the processor. These may run while the audio
    // thread processes, except prepare itself. A lock keeps a prepare on the audio device's
    // thread and the message thread's rebuilds apart; the audio thread never takes it.

    /** Stores the settings (block at least 1, channels 1..2), builds a fresh impulse for this rate
        and prepares the convolution so that impulse is live from the first sample. */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    /** Stores a model that really differs, and rebuilds if prepared and not playing a file. */
    void setModel (const CabinetModel& newModel);

    /** The slot's mode parameter says IR. Rebuilds if whether it plays a file changed. */
    void setUseImpulseFile (bool shouldUseFile);

    /** Keeps an impulse read from a file (1 or 2 channels, normalised already, at its own rate)
        as the slot's file impulse; a slot in IR mode switches to it at once. */
    void setFileImpulse (juce::AudioBuffer<float>&& samples, double rate);

    /** Forgets the file's impulse; a slot that was playing it falls back to its simulation. */
    void clearImpulseFile();

    // Safe from any thread: a host may save its state while the message thread loads a file.
    CabinetModel getModel() const;
    bool getUseImpulseFile() const;
    /** In IR mode with a file loaded; otherwise the slot plays its simulation. */
    bool playsFile() const;
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }
    /** Samples of the file's impulse, 0 when none. */
    int getImpulseLength() const;
    int getImpulseChannels() const;
    double getImpulseFileSampleRate() const;
    /** How many impulses this slot has built and handed over since construction. */
    int getRebuildCount() const noexcept { return rebuildCount.load (std::memory_order_relaxed); }

    /** A copy of the impulse last handed to the convolution, and its rate (for the cabinet page). */
    juce::AudioBuffer<float> getDisplayImpulse() const;
    double getDisplaySampleRate() const;

    //==============================================================================
    // Audio thread.

    /** Clears the convolution's history and any running crossfade. */
    void reset() noexcept;

    /** Convolves the first numSamples samples of the slot's channels of work in place. */
    void process (juce::AudioBuffer<float>& work, int numSamples) noexcept;

    //==============================================================================
    // Offline renders and tests: call these on the thread that calls process, never while
    // another thread is processing.

    /** The convolution runs an impulse of the size the last hand-over will have once live. */
    bool isImpulseLive() const noexcept;

    /** Blocks until the convolution's loader has built everything handed over so far, then
        switches to it unless an earlier switch is still crossfading (it then follows as soon as
        that fade ends). Either way the rest of the render no longer depends on thread timing.
        Returns false on timeout, and while an earlier crossfade still runs unless both
        impulses happen to have the same size (only the size is visible from outside). */
    bool waitUntilImpulseLive (int timeoutMs = 5000);

    /** The size the convolution reports once the last hand-over is live (after resampling). */
    int getHandedOverSize() const noexcept { return handedOverSize.load (std::memory_order_acquire); }

private:
    struct HandOver
    {
        juce::AudioBuffer<float> impulse;
        double sampleRate = 48000.0;
        bool stereo = false;
    };

    bool playsFileLocked() const noexcept { return useImpulseFile && fileImpulse.getNumSamples() > 0; }
    void rebuildImpulse();
    void postHandOver (juce::AudioBuffer<float>&& impulse, double rate, bool stereo);
    void takeHandOver() noexcept;
    static void runEmpty (juce::dsp::Convolution& c, int channels) noexcept;

    // Guards the message-side state below against a prepare on the audio device's thread and
    // readers on a host's saving thread.
    mutable std::mutex buildLock;

    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    int numChannels = 2;
    std::atomic<bool> prepared{false};

    CabinetModel model;
    bool useImpulseFile = false;
    juce::AudioBuffer<float> fileImpulse;
    double fileSampleRate = 48000.0;

    mutable std::mutex displayLock;
    juce::AudioBuffer<float> displayImpulse;
    double displaySampleRate = 48000.0;

    std::atomic<int> rebuildCount{0};
    std::atomic<int> handedOverSize{0};

    // Triple-buffered mailbox: the builder fills its back slot and swaps it with the middle one;
    // the audio thread swaps the middle one to the front when it is marked fresh and moves its
    // impulse into the convolution. Old buffers are only ever freed on the builder's side.
    static constexpr int mailboxIndexMask = 3;
    static constexpr int mailboxFresh = 4;
    std::array<HandOver, 3> mailbox;
    int mailboxBack = 0;
    int mailboxFront = 1;
    std::atomic<int> mailboxMiddle{2};

    // The loader runs its queue in order: once a load queued on the fence is live, every load
    // queued before it has been built. Both convolutions share the loader for that reason.
    juce::dsp::ConvolutionMessageQueue loader;
    juce::dsp::Convolution convolution{juce::dsp::Convolution::Latency{0}, loader};
    juce::dsp::Convolution fence{juce::dsp::Convolution::Latency{0}, loader};
    int fenceCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (CabinetStage)
};

} // namespace tarn
