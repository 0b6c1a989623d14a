#pragma once

#include <juce_core/juce_core.h>

// The one place where the operating system is asked about files directly: JUCE's File treats a
// FIFO or a device as an ordinary file, and reading one can block for ever or never end.

namespace tarn::platform
{

/** True for a regular file, after following links: not a folder, FIFO, socket or device. */
bool isRegularFile (const juce::File& file);

/** True when both name the same existing file, also through links or a second hard link. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Gives `to` the access permissions `from` has (where the system has such; true elsewhere). */
bool copyPermissions (const juce::File& from, const juce::File& to);

/** While one of these lives, an interrupt (Ctrl-C, a termination or hang-up signal, a closed
    console window) removes the file before the process ends the way it would have. For a
    half-written output; one at a time. */
class RemoveOnInterrupt
{
public:
    explicit RemoveOnInterrupt (const juce::File& file);
    ~RemoveOnInterrupt();

    RemoveOnInterrupt (const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator= (const RemoveOnInterrupt&) = delete;
};

struct FileRead
{
    juce::MemoryBlock data;
    /** Empty on success; otherwise why nothing was read, in a few words. */
    juce::String error;

    bool ok() const noexcept { return error.isEmpty(); }
};

/** The whole content of a regular file of at most maxBytes; anything else gives an error and
    reads nothing. The read stops at maxBytes even if the file grows meanwhile. */
FileRead readSmallFile (const juce::File& file, juce::int64 maxBytes);

} // namespace tarn::platform
