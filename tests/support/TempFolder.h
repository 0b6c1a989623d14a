#pragma once

#include <juce_core/juce_core.h>

namespace tarn::test
{

/** A fresh folder under the system's temp folder, removed with everything in it. Tests put
    presets and impulse files here, never into the user's own folders. */
struct TempFolder
{
    TempFolder()
        // A random name: tests run in parallel processes, which would otherwise race for the
        // same first free name.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tarn-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "", false))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

} // namespace tarn::test
