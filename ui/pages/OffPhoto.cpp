#include "ui/pages/OffPhoto.h"

#include "ui/Theme.h"

#include <algorithm>

namespace tarn::ui
{

OffPhoto::OffPhoto (juce::Image photo)
    : source (std::move (photo))
{
}

void OffPhoto::draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    if (opacity <= 0.0f || !source.isValid() || area.isEmpty())
        return;

    const auto k = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto w = std::max (1, juce::roundToInt (area.getWidth() * k));
    const auto h = std::max (1, juce::roundToInt (area.getHeight() * k));

    // Resampled as the page photo is, so the two stay sharp alike when they shrink.
    if (!scaled.isValid() || scaled.getWidth() != w || scaled.getHeight() != h)
        scaled = Theme::resampleImage (source, w, h);

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (std::min (1.0f, opacity));
    g.drawImage (scaled, area);
}

} // namespace tarn::ui
