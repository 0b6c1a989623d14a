#include "ui/pages/Footer.h"

#include "core/PluginProcessor.h"
#include "ui/Theme.h"

#include <cmath>

namespace tarn::ui
{

Footer::Footer (TarnAudioProcessor& p)
    : processor (p)
{
    setOpaque (true);
}

Footer::~Footer() = default;

void Footer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0b0f14), 0.0f, juce::Colour (0xff05070a), (float) getHeight()));
    g.fillAll();

    juce::ColourGradient topLine (Theme::accent.withAlpha (0.0f), 0.0f, 0.0f, Theme::accent.withAlpha (0.0f), w, 0.0f, false);
    topLine.addColour (0.5, Theme::accent.withAlpha ((juce::uint8) 0x59));
    g.setGradientFill (topLine);
    g.fillRect (0.0f, 0.0f, w, 1.0f);
}

void Footer::resized()
{
}

void Footer::updateMeters (bool gateOpen, float compGainReductionDb)
{
    const auto oldLed = gateLed;
    const auto oldBar = compBar;

    gateLed += ((gateOpen ? 1.0f : 0.0f) - gateLed) * 0.5f;
    // The bar rises fast and falls slower, like a gain-reduction needle.
    compBar += (compGainReductionDb - compBar) * (compBar < compGainReductionDb ? 0.6f : 0.25f);

    if (std::abs (gateLed - oldLed) > 0.01f || std::abs (compBar - oldBar) > 0.05f)
        repaint (0, 0, juce::roundToInt ((float) getWidth() * 540.0f / 1600.0f), getHeight());
}

void Footer::updateTuner()
{
    const bool on = processor.getReadouts().tunerOn.load (std::memory_order_relaxed);

    // The analysis drains the samples queued since the last tick; the display that shows the
    // reading lives with the tuner controls.
    const auto reading = on ? processor.analyseTuner() : tarn::TunerReading{};
    juce::ignoreUnused (reading);
}

} // namespace tarn::ui
