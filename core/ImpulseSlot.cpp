#include "ImpulseSlot.h"

#include "ImpulseFile.h"
#include "PluginState.h"

namespace tarn
{

juce::String ImpulseStatus::text() const
{
    switch (kind)
    {
        case Kind::notFound:
            return "NOT FOUND: " + impulseFileBaseName (path);
        case Kind::refused:
            return "REFUSED: " + impulseFileBaseName (path) + " (" + reason + ")";
        case Kind::loaded:
            return impulseFileBaseName (path) + (gainLimited ? " (quiet impulse, gain limited)" : "");
        case Kind::noFile:
            break;
    }
    return "NO IR LOADED";
}

ImpulseSlot::ImpulseSlot (CabinetStage& s) : stage (s), state (std::make_shared<const State>()) {}

std::shared_ptr<const ImpulseSlot::State> ImpulseSlot::current() const
{
    return std::atomic_load (&state);
}

void ImpulseSlot::swapIn (State next)
{
    std::atomic_store (&state, std::make_shared<const State> (std::move (next)));
}

bool ImpulseSlot::load (const juce::File& file)
{
    auto read = readImpulseFile (file);
    if (!read.ok())
    {
        // Refused, not remembered: a save keeps naming what plays (or what a restore missed).
        if (file.existsAsFile())
        {
            auto next = *current();
            next.notice = ImpulseStatus::Kind::refused;
            next.noticePath = file.getFullPathName();
            next.reason = read.error;
            swapIn (std::move (next));
        }
        return false;
    }

    play (std::move (read.data), file.getFullPathName());
    return true;
}

void ImpulseSlot::play (ImpulseFileData&& data, const juce::String& path)
{
    const bool limited = data.gainLimited;
    stage.setFileImpulse (std::move (data.samples), data.sampleRate);
    State next;
    next.loadedPath = path;
    next.gainLimited = limited;
    swapIn (std::move (next));
}

void ImpulseSlot::clear()
{
    stage.clearImpulseFile();
    swapIn ({});
}

void ImpulseSlot::restore (const juce::String& path)
{
    if (path.isEmpty())
    {
        clear();
        return;
    }

    auto next = *current();
    if (next.loadedPath == path && stage.getImpulseLength() >= 1)
    {
        // Already playing: only what could not be loaded before is forgotten.
        State same;
        same.loadedPath = next.loadedPath;
        same.gainLimited = next.gainLimited;
        swapIn (std::move (same));
        return;
    }

    // Only an absolute path names a file here; a relative one (or another system's drive path)
    // would be resolved against whatever the working folder happens to be.
    const bool exists = juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    if (exists)
    {
        auto read = readImpulseFile (juce::File (path));
        if (read.ok())
        {
            play (std::move (read.data), path);
            return;
        }
        next.reason = read.error;
    }

    // Remembered, so the reference survives a save on a machine without the file; the slot
    // keeps playing what it had.
    next.missingPath = path;
    next.notice = exists ? ImpulseStatus::Kind::refused : ImpulseStatus::Kind::notFound;
    next.noticePath = path;
    if (!exists)
        next.reason = {};
    swapIn (std::move (next));
}

void ImpulseSlot::rememberMissing (const juce::String& path)
{
    auto next = *current();
    next.missingPath = path;
    next.notice = path.isEmpty() ? ImpulseStatus::Kind::noFile : ImpulseStatus::Kind::notFound;
    next.noticePath = path;
    next.reason = {};
    swapIn (std::move (next));
}

ImpulseStatus ImpulseSlot::getStatus() const
{
    const auto s = current();
    if (s->notice != ImpulseStatus::Kind::noFile)
        return {s->notice, s->noticePath, s->reason, false};
    if (s->loadedPath.isNotEmpty())
        return {ImpulseStatus::Kind::loaded, s->loadedPath, {}, s->gainLimited};
    return {};
}

juce::String ImpulseSlot::getPathToSave() const
{
    const auto s = current();
    return s->loadedPath.isNotEmpty() ? s->loadedPath : s->missingPath;
}

juce::String ImpulseSlot::getMissingPath() const
{
    return current()->missingPath;
}

} // namespace tarn
