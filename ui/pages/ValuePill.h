#pragma once

#include "ui/Theme.h"

namespace tarn::ui
{

/** The value read-out of a hovered or dragged knob or fader: the text, centred on a dark capsule
    with an accent rim. One look for every page that shows one. */
inline void drawValuePill (juce::Graphics& g, juce::Rectangle<float> pill, const juce::String& text, const juce::Font& font)
{
    const auto corner = 0.5f * pill.getHeight();
    g.setColour (juce::Colour (0xe0070a0eu));
    g.fillRoundedRectangle (pill, corner);
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (pill, corner, 1.0f);
    g.setColour (Theme::accentBright);
    g.setFont (font);
    g.drawText (text, pill, juce::Justification::centred, false);
}

} // namespace tarn::ui
