// Host state blobs: whatever a host hands back must restore to a legal sound, or change nothing.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tarn::fuzz::initialiseJuce();
    static auto& processor = *new TarnAudioProcessor (tarn::fuzz::scratchFolder()); // outlives the run, as JUCE does

    processor.setStateInformation (data, (int) std::min (size, (size_t) 1 << 24));
    tarn::fuzz::requireLegalParameters (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    tarn::fuzz::require (saved.getSize() > 8, "the state saves");
    return 0;
}
