// What every fuzz target shares: JUCE initialised once, and a check that stops the run when the
// processor holds a value no parameter may have.
#pragma once

#include "core/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The entry point libFuzzer calls for each input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace tarn::fuzz
{

/** JUCE for the whole run. Never destroyed: at exit JUCE's own statics may already be gone. */
inline void initialiseJuce()
{
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    (void) juceRuntime;
}

/** A scratch folder for presets, the same for the whole run. */
inline const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("tarn-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
        f.createDirectory();
        return f;
    }();
    return folder;
}

inline void require (bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

/** Every parameter finite and inside its range, whatever was restored or applied. */
inline void requireLegalParameters (TarnAudioProcessor& p)
{
    for (const auto& spec : parameterTable)
    {
        const auto v = p.getParameterTree().getRawParameterValue (juce::String (spec.id.data(), spec.id.size()))->load();
        require (std::isfinite (v) && v >= spec.start && v <= spec.end, "a parameter outside its range");
    }
}

} // namespace tarn::fuzz
