// The LV2 plug-in's guard for the saved state a host hands back when it opens a project.
//
// JUCE's LV2 wrapper decodes that text with MemoryBlock::fromBase64Encoding before any code of
// ours sees it, and the decoder first allocates whatever size the text's prefix claims: a damaged
// or hand-edited project ("-1." or "4294967295." before the data) makes it throw std::bad_alloc
// into the host, which aborts. The linker sends the wrapper's call here instead (GNU ld's --wrap,
// set up in CMakeLists.txt for this plug-in alone), and the prefix is made to match the data it
// stands for before JUCE's decoder runs. The decoded state is then checked as every other one is.
#include "core/PluginState.h"

#include <juce_core/juce_core.h>

#define TARN_BASE64_DECODER _ZN4juce11MemoryBlock18fromBase64EncodingENS_9StringRefE
#define TARN_JOIN(a, b) a##b
#define TARN_NAME(prefix, symbol) TARN_JOIN (prefix, symbol)

extern "C"
{
    bool TARN_NAME (__real_, TARN_BASE64_DECODER) (juce::MemoryBlock*, juce::StringRef);
    bool TARN_NAME (__wrap_, TARN_BASE64_DECODER) (juce::MemoryBlock* block, juce::StringRef text);

    bool TARN_NAME (__wrap_, TARN_BASE64_DECODER) (juce::MemoryBlock* block, juce::StringRef text)
    {
        const auto repaired = tarn::repairBase64Prefix (juce::String (text.text));
        return TARN_NAME (__real_, TARN_BASE64_DECODER) (block, repaired);
    }
}
