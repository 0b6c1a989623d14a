#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarn::ui
{

/** A unit's "switched off" photo, faded in over the lit page photo. It keeps one copy resampled
    to the pixel size it is drawn at, so a fade costs one blit per paint and the crossfade
    matches the page photo's own resampling instead of shimmering against it. */
class OffPhoto
{
public:
    OffPhoto() = default;
    explicit OffPhoto (juce::Image source);

    /** Draws the photo stretched over area with the given opacity (nothing at 0 or below). */
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

    bool isValid() const noexcept { return source.isValid(); }

private:
    juce::Image source, scaled;
};

} // namespace tarn::ui
