// User preset files: whatever lies in the preset folder lists, applies to a legal sound or is
// passed over.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tarn::fuzz::initialiseJuce();
    static const auto file = tarn::fuzz::scratchFolder().getChildFile ("Fuzzed.tarnpreset");
    static auto& processor = *new TarnAudioProcessor (tarn::fuzz::scratchFolder()); // outlives the run, as JUCE does

    file.replaceWithData (data, size);
    auto& presets = processor.getPresetManager();
    presets.scanPresets();
    for (int i = 0; i < (int) presets.getEntries().size(); ++i)
        if (!presets.getEntries()[(size_t) i].isFactory)
            presets.applyPreset (i);
    tarn::fuzz::requireLegalParameters (processor);
    (void) presets.isModified();
    presets.nextPreset();
    return 0;
}
