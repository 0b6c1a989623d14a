#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarn
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Process-wide, immutable choice lists, built on first use. */
const juce::StringArray& speakerNames();
const juce::StringArray& cabinetNames();
const juce::StringArray& choiceNames (ChoiceList list);

/** The host-visible name, e.g. "Cab A Level". */
juce::String parameterName (const ParamSpec& spec);

/** The text a float parameter shows for its real value v. */
juce::String valueText (ValueText rule, float v);

/** Row index of a parameter ID at run time, or -1. */
int findParamIndex (const juce::String& id);

} // namespace tarn
