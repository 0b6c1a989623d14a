// What the app finds on Windows: presets in the user's Documents folder, deleted presets in the
// recycle bin, and the audio device types a Windows guitarist picks from.
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>

// The shell headers need windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

namespace
{
using tarn::PresetManager;

// Windows's own answer, not JUCE's: the app must agree with the system.
juce::File documentsFolder()
{
    PWSTR path = nullptr;
    juce::File folder;
    if (SUCCEEDED (SHGetKnownFolderPath (FOLDERID_Documents, 0, nullptr, &path)))
        folder = juce::File (juce::String (path));
    CoTaskMemFree (path);
    return folder;
}

long long itemsInRecycleBin()
{
    SHQUERYRBINFO info{};
    info.cbSize = sizeof (info);
    // A recycle bin that was never used may not exist yet; it holds nothing then.
    return SUCCEEDED (SHQueryRecycleBinW (nullptr, &info)) ? info.i64NumItems : 0;
}

// Saving and deleting presets touches the user's real Documents folder and recycle bin, so
// those tests run only where that is a sandbox (the Wine prefix the build's tests run in).
bool inSandbox() { return juce::SystemStats::getEnvironmentVariable ("TARN_TEST_SANDBOX", {}) == "1"; }

juce::String uniqueName() { return "Windows test " + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()); }
} // namespace

TEST (WindowsFolders, PresetFolderIsKorvelTarnPresetsInDocuments)
{
    const auto documents = documentsFolder();
    ASSERT_TRUE (documents.isDirectory()) << documents.getFullPathName();
    EXPECT_EQ (PresetManager::getPresetFolder(), documents.getChildFile ("KORVEL\\TARN\\Presets"));
}

TEST (WindowsFolders, SavedPresetLandsInDocumentsAndDeletedOneInTheRecycleBin)
{
    if (!inSandbox())
        GTEST_SKIP() << "writes into Documents and the recycle bin; set TARN_TEST_SANDBOX=1 in a scratch profile";

    TarnAudioProcessor processor; // the user's own preset folder, as the app uses it
    auto& presets = processor.getPresetManager();
    const auto name = uniqueName();
    const auto file = documentsFolder().getChildFile ("KORVEL\\TARN\\Presets").getChildFile (name + ".tarnpreset");

    ASSERT_TRUE (presets.savePreset (name));
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    const auto index = std::find_if (presets.getEntries().begin(), presets.getEntries().end(),
                                     [&] (const auto& e)
                                     { return e.name == name; }) -
                       presets.getEntries().begin();
    ASSERT_LT (index, (std::ptrdiff_t) presets.getEntries().size());

    const auto before = itemsInRecycleBin();
    EXPECT_TRUE (presets.deletePreset ((int) index));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (itemsInRecycleBin(), before + 1) << "deleted for good, not into the recycle bin";
}

TEST (WindowsAudio, DeviceTypesAreWindowsAudioAndDirectSoundWithoutAsio)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager devices;
    juce::StringArray names;
    for (auto* type : devices.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("Windows Audio")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("DirectSound")) << names.joinIntoString (", ");
    EXPECT_FALSE (names.contains ("ASIO")) << "ASIO needs Steinberg's separately licensed SDK";

    // A machine may have no sound device at all (Wine in CI has none): opening the default one
    // then reports an error and leaves the app usable.
    const auto error = devices.initialiseWithDefaultDevices (1, 2);
    if (error.isNotEmpty())
    {
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr) << error;
    }
    devices.closeAudioDevice();
}
