#include "ui/pages/Header.h"

#include "core/PluginProcessor.h"
#include "ui/Theme.h"

namespace tarn::ui
{

Header::Header (TarnAudioProcessor& p)
    : processor (p),
      bypassAttachment (
          *p.getParameterTree().getParameter ("bypass"),
          [this] (float value)
          {
              bypassed = value >= 0.5f;
              repaint();
          },
          nullptr)
{
    setOpaque (true);
    bypassAttachment.sendInitialUpdate();
}

Header::~Header() = default;

bool Header::refreshPresetState (int changeCounter, bool modified)
{
    if (changeCounter == shownChangeCounter && modified == shownModified)
        return false;

    shownChangeCounter = changeCounter;
    shownModified = modified;
    repaint();
    return true;
}

void Header::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0a0e13), 0.0f, juce::Colour (0xff06080b), h));
    g.fillAll();

    juce::ColourGradient bottomLine (Theme::accent.withAlpha (0.0f), 0.0f, 0.0f, Theme::accent.withAlpha (0.0f), w, 0.0f, false);
    bottomLine.addColour (0.5, Theme::accent.withAlpha ((juce::uint8) 0x66));
    g.setGradientFill (bottomLine);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);
}

void Header::resized()
{
}

} // namespace tarn::ui
