#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace tarn
{

/** Keeps the message thread out of an object while another thread destroys it.

    Timers and asynchronous callbacks (ours and the parameter tree's) run on the message thread,
    and stopping a timer from another thread does not wait for a callback that is already
    running, so a host that deletes a plug-in from its own thread could otherwise have a callback
    run into a half-destroyed object. Make this the owner's first member, so it goes last, and
    call hold() first thing in the owner's destructor: the message thread then stays parked
    between two of its messages until every other member is gone. JUCE's own VST3 wrapper
    releases its objects the same way. */
class TeardownLock
{
public:
    void hold()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            if (!mm->currentThreadHasLockedMessageManager())
                lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};

} // namespace tarn
