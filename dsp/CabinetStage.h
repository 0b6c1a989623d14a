#pragma once

#include "dsp/CabinetSimulator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace tarn
{

class PartitionedConvolver;

/** One cabinet slot: a zero-latency convolution and the bookkeeping that decides what it
    convolves with, either the impulse synthesised from the slot's model or the samples of an
    impulse file (read by the slot's ImpulseSlot in core).

    Impulses and the convolutions that run them are built on the message thread (or the thread
    preparing the processor) and handed to the audio thread through a lock-free mailbox, ready to
    run; the audio thread switches to a new one at the start of a block and crossfades to it from
    the one it replaces. Nothing on the audio path locks or allocates. */
class CabinetStage
{
public:
    CabinetStage();
    ~CabinetStage();

    //==============================================================================
    // Message thread, or the thread that prepares the processor. These may run while the audio
    // thread processes, except prepare itself. A lock keeps a prepare on the audio device's
    // thread and the message thread's rebuilds apart; the audio thread never takes it.

    /** Stores the settings (channels 1..2), builds a fresh impulse for this rate and makes it
        live from the first sample. Any block size works: the convolution's partitions do not
        depend on it. */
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

    /** Clears the convolution's history and ends any running crossfade. */
    void reset() noexcept;

    /** Convolves the first numSamples samples of the slot's channels of work in place. */
    void process (juce::AudioBuffer<float>& work, int numSamples) noexcept;

    //==============================================================================
    // Offline renders and tests: call these on the thread that calls process, never while
    // another thread is processing.

    /** The convolution runs the impulse of the last hand-over. */
    bool isImpulseLive() const noexcept;

    /** Switches to the last impulse handed over unless an earlier switch is still crossfading (it
        then follows at the first block after that fade ends), so the rest of the render no longer
        depends on thread timing. True when that impulse is live. Hand-overs are built before they
        are posted, so this never has to wait for a builder. */
    bool waitUntilImpulseLive();

    /** The size the convolution reports once the last hand-over is live (after resampling). */
    int getHandedOverSize() const noexcept { return handedOverSize.load (std::memory_order_acquire); }

private:
    struct HandOver
    {
        std::unique_ptr<PartitionedConvolver> convolver;
        int generation = 0;
    };

    bool playsFileLocked() const noexcept { return useImpulseFile && fileImpulse.getNumSamples() > 0; }
    void rebuildImpulse();
    void postHandOver (std::unique_ptr<PartitionedConvolver> convolver, int generation);
    void takeHandOver (bool crossfade) noexcept;
    PartitionedConvolver* live() const noexcept { return mailbox[(size_t) mailboxCurrent].convolver.get(); }

    // Guards the message-side state below against a prepare on the audio device's thread and
    // readers on a host's saving thread.
    mutable std::mutex buildLock;

    double sampleRate = 48000.0;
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

    // Four-slot mailbox: the builder fills its back slot and swaps it with the middle one; the
    // audio thread holds the current slot and, while a crossfade runs, the previous one. Taking a
    // fresh middle slot hands the previous slot back in its place, so old convolutions are only
    // ever freed on the builder's side, and a switch waits for a running fade to end.
    static constexpr int mailboxIndexMask = 3;
    static constexpr int mailboxFresh = 4;
    std::array<HandOver, 4> mailbox;
    int mailboxBack = 0;
    std::atomic<int> mailboxMiddle{2};
    int mailboxCurrent = 1;
    int mailboxPrevious = 3;

    // A new convolution fades in over 50 ms, linearly, while the one it replaces fades out.
    juce::LinearSmoothedValue<float> fade;
    bool fading = false;

    JUCE_DECLARE_NON_COPYABLE (CabinetStage)
};

} // namespace tarn
