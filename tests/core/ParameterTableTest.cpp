#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::RangedAudioParameter& param (TarnAudioProcessor& p, const char* id)
{
    auto* r = p.getParameterTree().getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}
} // namespace

TEST (ParameterTable, HostSeesFiftyNineParametersInTableOrder)
{
    TarnAudioProcessor p;
    const auto& all = p.getParameters();
    ASSERT_EQ (all.size(), 59);
    for (int i = 0; i < all.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]);
        ASSERT_NE (withId, nullptr);
        const auto& spec = tarn::parameterTable[(size_t) i];
        EXPECT_EQ (withId->getParameterID(), juce::String (spec.id.data(), spec.id.size()));
        EXPECT_EQ (withId->getName (100), tarn::parameterName (spec));
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (all.getFirst())->getParameterID(), "gain");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (all.getLast())->getParameterID(), "eqHigh");
}

TEST (ParameterTable, NamesJoinTheirPrefix)
{
    TarnAudioProcessor p;
    const std::pair<const char*, const char*> cases[] = {
        {"cabLevelA", "Cab A Level"},
        {"cabPanB", "Cab B Pan"},
        {"cabMode", "Cab Mode"},
        {"cabMode2", "Cab B Mode"},
        {"micPos2", "Cab B Mic Position"},
        {"micPos", "Mic Position"},
        {"eq1k", "EQ 1 kHz"},
        {"eqLow", "EQ Low Shelf"},
        {"cabBOn", "Cab B"},
    };
    for (auto [id, name] : cases)
        EXPECT_EQ (param (p, id).getName (100), name) << id;
}

TEST (ParameterTable, DefaultsMatchTheTable)
{
    TarnAudioProcessor p;
    for (const auto& spec : tarn::parameterTable)
    {
        auto& r = param (p, juce::String (spec.id.data(), spec.id.size()).toRawUTF8());
        EXPECT_NEAR (r.convertFrom0to1 (r.getDefaultValue()), spec.defaultValue, 1e-4) << spec.id;
    }
    // A new processor starts on the first factory preset, so read the defaults themselves.
    auto defaultText = [&p] (const char* id)
    { return param (p, id).getText (param (p, id).getDefaultValue(), 100); };
    EXPECT_EQ (defaultText ("channel"), "RHYTHM");
    EXPECT_EQ (defaultText ("speaker2"), "GREENBACK");
    EXPECT_EQ (defaultText ("mic2"), "RIBBON 121");
    EXPECT_EQ (defaultText ("delayDiv"), "1/4");
    EXPECT_EQ (defaultText ("eqPos"), "POST");
}

TEST (ParameterTable, ValueTextsAtTheirBoundaries)
{
    TarnAudioProcessor p;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"micPos", 7.9f, "CAP"},
        {"micPos", 8.0f, "8 %"},
        {"micPos", 92.0f, "92 %"},
        {"micPos", 92.1f, "EDGE"},
        {"cabPanA", -0.4f, "C"},
        {"cabPanA", -0.6f, "L1"},
        {"cabPanA", 100.0f, "R100"},
        {"cabLevelA", 0.03f, "0.0 dB"},
        {"cabLevelA", 0.1f, "+0.1 dB"},
        {"cabLevelA", -3.5f, "-3.5 dB"},
        {"eq1k", -0.04f, "0.0 dB"},
        {"eq1k", 0.3f, "+0.3 dB"},
        {"eq1k", -12.0f, "-12.0 dB"},
        {"micDist", 0.0f, "1.0 cm"},
        {"micDist", 100.0f, "30.0 cm"},
        {"micDist", 10.0f, "3.9 cm"},
        {"gain", 6.5f, "6.5"},
        {"gain", 6.0f, "6.0"},
        {"gateThresh", -58.0f, "-58.0 dB"},
        {"doubler", 70.0f, "70 %"},
        {"comp", 2.5f, "2 %"},
        {"delayTime", 380.0f, "380 ms"},
        {"cabLevelB", 3.0f, "+3.0 dB"},
        {"cabPanB", 25.0f, "R25"},
    };
    for (const auto& c : cases)
    {
        auto& r = param (p, c.id);
        EXPECT_EQ (r.getText (r.convertTo0to1 (c.value), 100), c.text) << c.id << " at " << c.value;
    }
    // Bool and choice parameters keep the framework's own texts.
    EXPECT_EQ (param (p, "gateOn").getCurrentValueAsText(), "On");
    EXPECT_EQ (param (p, "cabMode").getCurrentValueAsText(), "SIM");
}

TEST (ParameterTable, DelayTimeIsSquareLawAndSnapsToWholeMilliseconds)
{
    TarnAudioProcessor p;
    auto& r = param (p, "delayTime");
    const std::pair<float, float> cases[] = {{0.0f, 60.0f}, {1.0f, 1200.0f}, {0.5f, 345.0f}, {0.3f, 163.0f}};
    for (auto [norm, ms] : cases)
        EXPECT_FLOAT_EQ (r.convertFrom0to1 (norm), ms) << norm;
    EXPECT_FLOAT_EQ (r.convertFrom0to1 (r.convertTo0to1 (380.4f)), 380.0f);
}

TEST (ParameterTable, ChoiceListsAreSharedAndComplete)
{
    EXPECT_EQ (&tarn::speakerNames(), &tarn::choiceNames (tarn::ChoiceList::Speaker));
    EXPECT_EQ (tarn::speakerNames().joinIntoString (","), "V30,GREENBACK,G12T-75,CREAMBACK");
    EXPECT_EQ (tarn::cabinetNames().joinIntoString (","), "4x12 CLOSED,2x12 CLOSED,2x12 OPEN,1x12 OPEN");
    EXPECT_EQ (tarn::choiceNames (tarn::ChoiceList::Division).size(), (int) tarn::divisionQuarterNotes.size());
    EXPECT_EQ (tarn::findParamIndex ("eqHigh"), 58);
    EXPECT_EQ (tarn::findParamIndex ("nope"), -1);
}
