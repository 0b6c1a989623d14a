#pragma once

#include <array>
#include <string_view>

namespace tarn
{

enum class ParamKind
{
    Float,
    Bool,
    Choice
};

enum class ChoiceList
{
    None,
    Channel,
    CabMode,
    Speaker,
    Cabinet,
    Mic,
    Division,
    EqPosition
};

/** How a float parameter's real value is shown (see valueText in ParameterLayout.cpp). */
enum class ValueText
{
    Default,
    OneDecimal,     // "6.5"
    Percent,        // "70 %"
    Decibels,       // "-58.0 dB"
    MicPosition,    // "CAP", "50 %", "EDGE"
    Centimetres,    // "3.9 cm"
    SignedDb,       // "+3.0 dB"
    Pan,            // "C", "L25", "R100"
    Milliseconds,   // "380 ms"
    EqGain          // "0.0 dB", "+2.5 dB"
};

struct ParamSpec
{
    std::string_view id;
    std::string_view namePrefix; // joined to name, e.g. "Cab A " + "Level"
    std::string_view name;
    ParamKind kind;
    float start, end, step, skew;
    float defaultValue; // real value; index for choices, 0/1 for bools
    ChoiceList choices;
    std::string_view label;
    ValueText text;
};

namespace param_rows
{
    using K = ParamKind;
    using C = ChoiceList;
    using T = ValueText;

    constexpr ParamSpec knob (std::string_view id, std::string_view name, float def)
    {
        return { id, "", name, K::Float, 0.0f, 10.0f, 0.01f, 1.0f, def, C::None, "", T::OneDecimal };
    }
    constexpr ParamSpec toggle (std::string_view id, std::string_view name, bool def)
    {
        return { id, "", name, K::Bool, 0.0f, 1.0f, 1.0f, 1.0f, def ? 1.0f : 0.0f, C::None, "", T::Default };
    }
    constexpr ParamSpec percent (std::string_view id, std::string_view name, float end, float def)
    {
        return { id, "", name, K::Float, 0.0f, end, 0.1f, 1.0f, def, C::None, "%", T::Percent };
    }
    constexpr ParamSpec choice (std::string_view id, std::string_view prefix, std::string_view name, C list, int def)
    {
        const float last = list == C::Channel ? 2.0f
                         : list == C::CabMode || list == C::EqPosition ? 1.0f
                         : list == C::Division ? 13.0f
                                               : 3.0f;
        return { id, prefix, name, K::Choice, 0.0f, last, 1.0f, 1.0f, (float) def, list, "", T::Default };
    }
    constexpr ParamSpec eqBand (std::string_view id, std::string_view name)
    {
        return { id, "EQ ", name, K::Float, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, C::None, "dB", T::EqGain };
    }
    constexpr ParamSpec micPos (std::string_view id, std::string_view prefix, float def)
    {
        return { id, prefix, "Mic Position", K::Float, 0.0f, 100.0f, 0.1f, 1.0f, def, C::None, "", T::MicPosition };
    }
    constexpr ParamSpec micDist (std::string_view id, std::string_view prefix, float def)
    {
        return { id, prefix, "Mic Distance", K::Float, 0.0f, 100.0f, 0.1f, 1.0f, def, C::None, "", T::Centimetres };
    }
    constexpr ParamSpec cabLevel (std::string_view id, std::string_view prefix)
    {
        return { id, prefix, "Level", K::Float, -24.0f, 6.0f, 0.1f, 1.0f, 0.0f, C::None, "dB", T::SignedDb };
    }
    constexpr ParamSpec cabPan (std::string_view id, std::string_view prefix)
    {
        return { id, prefix, "Pan", K::Float, -100.0f, 100.0f, 1.0f, 1.0f, 0.0f, C::None, "", T::Pan };
    }
} // namespace param_rows

/** The 59 parameters in host order: the single source of IDs, names, ranges, defaults and texts. */
inline constexpr std::array<ParamSpec, 59> parameterTable = [] {
    using namespace param_rows;
    return std::array<ParamSpec, 59> { {
        knob ("gain", "Gain", 6.0f),
        knob ("bass", "Bass", 5.0f),
        knob ("mid", "Mid", 6.5f),
        knob ("treble", "Treble", 6.0f),
        knob ("presence", "Presence", 5.5f),
        knob ("master", "Master", 5.0f),
        choice ("channel", "", "Channel", C::Channel, 1),
        toggle ("bypass", "Bypass", false),
        toggle ("gateOn", "Gate", true),
        { "gateThresh", "", "Gate Threshold", K::Float, -90.0f, -20.0f, 0.1f, 1.0f, -58.0f, C::None, "dB", T::Decibels },
        toggle ("doublerOn", "Doubler", false),
        percent ("doubler", "Doubler Amount", 100.0f, 70.0f),
        toggle ("roomOn", "Reverb", false),
        percent ("room", "Reverb Mix", 100.0f, 25.0f),
        percent ("revSpring", "Reverb Spring", 100.0f, 0.0f),
        percent ("revRoom", "Reverb Room", 100.0f, 100.0f),
        toggle ("odOn", "Overdrive", false),
        percent ("odAmount", "Overdrive Amount", 100.0f, 100.0f),
        toggle ("vowelOn", "Vowel", false),
        percent ("vowelAmount", "Vowel Amount", 100.0f, 70.0f),
        choice ("cabMode", "", "Cab Mode", C::CabMode, 0),
        choice ("speaker", "", "Speaker", C::Speaker, 0),
        choice ("cabinet", "", "Cabinet", C::Cabinet, 0),
        choice ("mic", "", "Mic", C::Mic, 0),
        micPos ("micPos", "", 50.0f),
        micDist ("micDist", "", 10.0f),
        cabLevel ("cabLevelA", "Cab A "),
        cabPan ("cabPanA", "Cab A "),
        choice ("cabMode2", "", "Cab B Mode", C::CabMode, 0),
        choice ("speaker2", "Cab B ", "Speaker", C::Speaker, 1),
        choice ("cabinet2", "Cab B ", "Cabinet", C::Cabinet, 0),
        choice ("mic2", "Cab B ", "Mic", C::Mic, 2),
        micPos ("micPos2", "Cab B ", 62.0f),
        micDist ("micDist2", "Cab B ", 18.0f),
        cabLevel ("cabLevelB", "Cab B "),
        cabPan ("cabPanB", "Cab B "),
        toggle ("cabBOn", "Cab B", false),
        toggle ("delayOn", "Delay", false),
        { "delayTime", "", "Delay Time", K::Float, 60.0f, 1200.0f, 1.0f, 0.5f, 380.0f, C::None, "ms", T::Milliseconds },
        percent ("delayFb", "Delay Feedback", 90.0f, 35.0f),
        percent ("delayMix", "Delay Mix", 100.0f, 22.0f),
        toggle ("delaySync", "Delay Sync", false),
        choice ("delayDiv", "", "Delay Division", C::Division, 4),
        toggle ("compOn", "Compressor", false),
        percent ("comp", "Compressor Amount", 100.0f, 50.0f),
        toggle ("eqOn", "EQ", false),
        choice ("eqPos", "", "EQ Position", C::EqPosition, 1),
        eqBand ("eq31", "31 Hz"),
        eqBand ("eq62", "62 Hz"),
        eqBand ("eq125", "125 Hz"),
        eqBand ("eq250", "250 Hz"),
        eqBand ("eq500", "500 Hz"),
        eqBand ("eq1k", "1 kHz"),
        eqBand ("eq2k", "2 kHz"),
        eqBand ("eq4k", "4 kHz"),
        eqBand ("eq8k", "8 kHz"),
        eqBand ("eq16k", "16 kHz"),
        { "eqLow", "", "EQ Low Shelf", K::Float, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, C::None, "dB", T::EqGain },
        { "eqHigh", "", "EQ High Shelf", K::Float, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, C::None, "dB", T::EqGain },
    } };
}();

inline constexpr int numParameters = (int) parameterTable.size();

/** Compile-time index of a parameter ID; an unknown ID does not compile. */
constexpr int paramIndex (std::string_view id)
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterTable[(size_t) i].id == id)
            return i;
    throw "unknown parameter ID";
}

/** The ten EQ bands are consecutive rows, followed by the two shelves. */
inline constexpr int firstEqBand = paramIndex ("eq31");
inline constexpr int numEqBands = 10;
static_assert (paramIndex ("eq16k") == firstEqBand + numEqBands - 1);

/** Note length of each delay division, in quarter notes, in list order. */
inline constexpr std::array<double, 14> divisionQuarterNotes {
    4.0, 2.0, 3.0, 4.0 / 3.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125
};

} // namespace tarn
