#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TarnAudioProcessor;

namespace tarn
{

struct PresetEntry
{
    juce::String name;
    bool isFactory = false;
    juce::File file;
    juce::ValueTree tree;
};

/** The ordered preset list (the built-in presets, then the user's files), the current preset and
    whether the sound still matches it. Message thread only; the current name alone may be read
    from another thread. Trees are read once per scan, so stepping, applying and the modified
    check never touch the disk. */
class PresetManager
{
public:
    /** Scans presetFolder (the user's folder when none is given); the current name becomes the
        first entry's. The processor applies the first entry itself. */
    explicit PresetManager (TarnAudioProcessor& processor, const juce::File& presetFolder = {});

    void scanPresets();
    void applyPreset (int index);
    void previousPreset();
    void nextPreset();

    /** Saves the current sound as a user preset under the cleaned name; false when the name is
        empty or taken by a built-in preset, or the folder or file cannot be written. */
    bool savePreset (const juce::String& requestedName);

    /** Sends a user preset's file to the recycle bin (or deletes it); false for a built-in
        preset, a missing index or a file that cannot be removed. */
    bool deletePreset (int index);

    /** The sound differs from the current preset by more than a step's rounding. */
    bool isModified() const;

    /** Restoring a saved state: adopts its preset name, and the first entry of that name if any. */
    void setCurrentName (const juce::String& name);

    juce::String getCurrentName() const;
    int getCurrentIndex() const noexcept { return currentIndex; }
    const std::vector<PresetEntry>& getEntries() const noexcept { return entries; }
    /** Moves on every scan, apply and restored name, so the preset bar knows to repaint. */
    int getChangeCounter() const noexcept { return changeCounter.load (std::memory_order_relaxed); }

    /** Documents/KORVEL/TARN/Presets in the user's documents folder. */
    static juce::File getPresetFolder();
    /** The folder this manager reads and writes. */
    const juce::File& getFolder() const noexcept { return folder; }

    /** Trimmed, stripped of characters file names cannot hold, at most 48 characters. */
    static juce::String sanitisePresetName (const juce::String& requestedName);

    /** How a deleted preset's file is sent to the recycle bin; replaceable so tests stay out of
        the user's own bin. Returning false falls back to deleting the file. */
    void setTrashHandler (std::function<bool (const juce::File&)> handler) { moveToTrash = std::move (handler); }

    static constexpr const char* fileExtension = ".tarnpreset";
    static constexpr int maxNameLength = 48;

private:
    void applyPresetOrThrow (int index);
    void setName (const juce::String& name);
    int indexOfName (const juce::String& name) const;

    TarnAudioProcessor& processor;
    const juce::File folder;
    std::vector<PresetEntry> entries;
    int currentIndex = 0;
    std::shared_ptr<const juce::String> currentName;
    std::atomic<int> changeCounter { 0 };
    std::function<bool (const juce::File&)> moveToTrash;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

} // namespace tarn
