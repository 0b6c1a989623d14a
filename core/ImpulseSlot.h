#pragma once

#include "core/ImpulseFile.h"
#include "dsp/CabinetStage.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tarn
{

/** What a cabinet slot's impulse file is doing, as the cabinet page shows it. */
struct ImpulseStatus
{
    enum class Kind
    {
        noFile,   // the slot has no file; in IR mode it plays its simulation
        loaded,   // a file plays (in IR mode)
        notFound, // a stored path names no file here
        refused   // a file that exists could not be used
    };

    Kind kind = Kind::noFile;
    /** loaded: the file; notFound, refused: the path that could not be loaded. */
    juce::String path;
    /** refused: why, in a few lower-case words ("truncated"). */
    juce::String reason;
    /** loaded: the file's gain was held back (see ImpulseFileData::gainLimited). */
    bool gainLimited = false;

    bool isProblem() const noexcept { return kind == Kind::notFound || kind == Kind::refused; }

    bool operator== (const ImpulseStatus& other) const
    {
        return kind == other.kind && path == other.path && reason == other.reason && gainLimited == other.gainLimited;
    }
    bool operator!= (const ImpulseStatus& other) const { return !(*this == other); }

    /** "NO IR LOADED", "My Cab", "My Cab (quiet impulse, gain limited)", "NOT FOUND: My Cab" or
        "REFUSED: My Cab (truncated)". */
    juce::String text() const;
};

/** One cabinet slot's impulse file: reading it, which file plays, and which one a restore or a
    load could not use. The slot's CabinetStage gets the samples alone.

    Message thread, but for getStatus and getPathToSave, which a host may call from the thread it
    saves on: they see one whole state, swapped in at once. */
class ImpulseSlot
{
public:
    explicit ImpulseSlot (CabinetStage& stage);

    /** Reads the file and plays it. False leaves the sound as it was; for a file that exists the
        status then says why it was refused, a vanished one (or a folder) changes nothing. */
    bool load (const juce::File& file);

    /** Forgets the file: the stage falls back to its simulation, the status to no file. */
    void clear();

    /** A path a state or preset stores. Empty clears the slot; the path already playing stays;
        any other is loaded, and one that cannot be is remembered (and saved back) while the slot
        keeps what it had. */
    void restore (const juce::String& path);

    /** Remembers a path as not found, keeping whatever plays. */
    void rememberMissing (const juce::String& path);

    ImpulseStatus getStatus() const;

    /** What a save writes: the playing file's path, else the path that could not be loaded. */
    juce::String getPathToSave() const;

    /** The path that could not be loaded, empty when none. */
    juce::String getMissingPath() const;

private:
    struct State
    {
        juce::String loadedPath;
        bool gainLimited = false;
        /** A stored path that could not be loaded: written back by the next save. */
        juce::String missingPath;
        /** What the status reports instead of the file playing: notFound, refused or noFile. */
        ImpulseStatus::Kind notice = ImpulseStatus::Kind::noFile;
        juce::String noticePath, reason;
    };

    std::shared_ptr<const State> current() const;
    void swapIn (State next);
    void play (ImpulseFileData&& data, const juce::String& path);

    CabinetStage& stage;
    std::shared_ptr<const State> state;

    JUCE_DECLARE_NON_COPYABLE (ImpulseSlot)
};

} // namespace tarn
