#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tarn::render
{

struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

struct Options
{
    juce::File input, output;
    int blockSize = 512;
    bool floatOutput = false;
    double tailSeconds = 0.0;
    std::vector<ParameterSetting> settings;
    juce::File stateFile;
    juce::String preset;
    bool listPresets = false;
    bool help = false;
};

/** Parses the command line (without the program name). On failure returns nothing and sets error. */
std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error);

juce::String usage();

} // namespace tarn::render
