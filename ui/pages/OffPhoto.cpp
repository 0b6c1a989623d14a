#include "ui/pages/OffPhoto.h"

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

    if (!scaled.isValid() || scaled.getWidth() != w || scaled.getHeight() != h)
    {
        // Halving first, as for the page photo, keeps the large photo sharp when it shrinks.
        auto image = source;

        while (image.getWidth() / 2 >= w && image.getHeight() / 2 >= h)
            image = image.rescaled (image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::highResamplingQuality);

        if (image.getWidth() != w || image.getHeight() != h)
            image = image.rescaled (w, h, juce::Graphics::highResamplingQuality);

        scaled = image;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (std::min (1.0f, opacity));
    g.drawImage (scaled, area);
}

} // namespace tarn::ui
