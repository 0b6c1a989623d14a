// The GUI environment every editor, page and widget test needs, and a plain mouse event.
#pragma once

#include "plugin/PluginEntry.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarn::test
{

/** Editors, fonts, images and message-thread singletons need JUCE's GUI side up for the whole run. */
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Processors make the product's editor, as in the plug-in.
        tarn::plugin::installEditor();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

/** An unmodified single click's event on c at position, stamped now. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(), position, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false};
}

} // namespace tarn::test
