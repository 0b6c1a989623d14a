// Helpers shared by the knob and switch tests: the GUI environment, a processor with its
// parameters, and synthetic mouse events.
#pragma once

#include "GuiTestSupport.h"
#include "core/PluginProcessor.h"
#include "core/StateTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace tarn::test
{

/** JUCE's GUI side and the typeface cache, up for the whole run. */
class WidgetGuiEnvironment : public GuiEnvironment
{
public:
    void SetUp() override
    {
        GuiEnvironment::SetUp();
        fonts = std::make_unique<juce::SharedResourcePointer<ui::Theme::FontCache>>();
    }

    void TearDown() override
    {
        fonts.reset();
        GuiEnvironment::TearDown();
    }

private:
    std::unique_ptr<juce::SharedResourcePointer<ui::Theme::FontCache>> fonts;
};

/** A real processor, so widgets bind to the real parameter tree. */
class WidgetTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return tarn::test::param (processor, id); }
    float real (const char* id) { return realValue (processor, id); }
    void setRealValue (const char* id, float v) { setReal (processor, id, v); }
    void setNormalised (const char* id, float v) { param (id).setValueNotifyingHost (v); }

    TempFolder presets;
    TarnAudioProcessor processor{presets.folder};
    juce::AudioProcessorValueTreeState& state = processor.getParameterTree();
};

/** A mouse event on c at pos. Each event gets a later time stamp than the one before, as real
    ones do (the slider ignores a wheel event stamped like the previous one). */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos,
                                    juce::ModifierKeys mods = {}, int clicks = 1,
                                    std::optional<juce::Point<float>> downPos = {})
{
    static juce::int64 clock = 1'000'000;
    const juce::Time now (++clock);
    const auto down = downPos.value_or (pos);

    return {juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks, pos != down};
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};

/** A complete click: press and release at the given points. */
template <typename Widget>
void click (Widget& w, juce::Point<float> downAt, juce::Point<float> upAt)
{
    w.mouseDown (mouseEvent (w, downAt, leftButton));
    w.mouseUp (mouseEvent (w, upAt, {}, 1, downAt));
}

template <typename Widget>
void click (Widget& w, juce::Point<float> at)
{
    click (w, at, at);
}

inline float brightness (juce::Colour c)
{
    return (c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue()) / 3.0f;
}

} // namespace tarn::test
