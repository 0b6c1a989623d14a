#include "ui/pages/Page.h"

#include "ui/Theme.h"
#include "ui/widgets/Knobs.h"

#include <algorithm>
#include <cmath>

namespace tarn::ui
{

Page::Page (TarnAudioProcessor& p, ArtFrame frame, juce::Image photo)
    : processor (p), artFrame (frame), background (std::move (photo))
{
    setOpaque (true);
}

Page::~Page() = default;

void Page::paint (juce::Graphics& g)
{
    const auto k = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto w = std::max (1, juce::roundToInt ((float) getWidth() * k));
    const auto h = std::max (1, juce::roundToInt ((float) getHeight() * k));

    const bool fits = cache.isValid() && cache.getWidth() == w && cache.getHeight() == h && cacheScale == k;
    // While the window is dragged, the last size's image stands in, stretched.
    const bool standIn = resizing && cache.isValid() && cacheScale == k;

    if (fits)
        cacheStale = false;
    else if (!standIn)
        rebuildCache (w, h, k);

    paintBackground (g, cache, k);
    paintOverlay (g);
}

void Page::paintBackground (juce::Graphics& g, const juce::Image& pageImage, float k)
{
    drawPageImage (g, pageImage, k);
}

void Page::drawPageImage (juce::Graphics& g, const juce::Image& image, float k) const
{
    const auto w = std::max (1, juce::roundToInt ((float) getWidth() * k));
    const auto h = std::max (1, juce::roundToInt ((float) getHeight() * k));

    if (image.getWidth() == w && image.getHeight() == h)
        Theme::drawDeviceImage (g, image, {}, k);
    else
        g.drawImage (image, getLocalBounds().toFloat());
}

void Page::setResizing (bool isResizing)
{
    if (resizing == isResizing)
        return;

    resizing = isResizing;

    if (!resizing && cacheStale)
        repaint();
}

void Page::rebuildCache (int w, int h, float scale)
{
    // Opaque, so drawing it is a plain copy of pixels.
    cache = juce::Image (juce::Image::RGB, w, h, true);
    cacheStale = false;
    juce::Graphics cg (cache);
    cg.fillAll (Theme::background);

    if (background.isValid())
    {
        // Cover the whole page, cropping whatever sticks out evenly on both sides.
        const auto cover = std::max ((float) w / (float) background.getWidth(), (float) h / (float) background.getHeight());
        const auto tw = std::max (1, juce::roundToInt ((float) background.getWidth() * cover));
        const auto th = std::max (1, juce::roundToInt ((float) background.getHeight() * cover));
        cg.drawImageAt (Theme::resampleImage (background, tw, th), (w - tw) / 2, (h - th) / 2);
    }

    cg.addTransform (juce::AffineTransform::scale ((float) w / (float) std::max (1, getWidth()),
                                                   (float) h / (float) std::max (1, getHeight())));
    paintArt (cg);
    cacheScale = scale;
}

void Page::resized()
{
    // Kept only as a stand-in while resizing; any other paint rebuilds it.
    cacheStale = cache.isValid();
    layout();
}

void Page::invalidateArt()
{
    cache = {};
    cacheStale = false;
    repaint();
}

//==============================================================================
float Page::artScale() const noexcept { return (float) getWidth() / artFrame.width; }

float Page::artX (float x) const noexcept { return (x + artFrame.leftShift) / artFrame.width * (float) getWidth(); }

float Page::artY (float y) const noexcept { return (y - artFrame.top) / artFrame.height * (float) getHeight(); }

float Page::artLength (float length) const noexcept { return length * (float) getWidth() / artFrame.width; }

juce::Point<float> Page::artPoint (float x, float y) const noexcept { return {artX (x), artY (y)}; }

juce::Rectangle<float> Page::artRect (float x, float y, float w, float h) const noexcept
{
    return juce::Rectangle<float> (artLength (w), artLength (h)).withCentre (artPoint (x, y));
}

void Page::placeCentred (juce::Component& c, float x, float y, float size) const
{
    const auto side = artLength (size);
    const auto centre = artPoint (x, y);
    c.setBounds (juce::roundToInt (centre.x - 0.5f * side), juce::roundToInt (centre.y - 0.5f * side),
                 juce::roundToInt (side), juce::roundToInt (side));
}

juce::Rectangle<float> Page::knobLabelBox (float x, float y, float size) const
{
    // As tall as the text really is: small windows raise it to the smallest legible height.
    const auto m = artScale();
    const auto textHeight = Theme::font (size * m, Theme::Medium, 0.0f).getHeight();
    return juce::Rectangle<float> (440.0f * m, 1.6f * textHeight).withCentre (artPoint (x, y));
}

void Page::setKnobLabelArea (DialKnob& knob, float x, float y, float size) const
{
    // drawKnobLabel's text box, grown by the value's halo (three glow radii of 10 art units).
    const auto m = artScale();
    knob.captionArea = knobLabelBox (x, y, size).expanded (std::ceil (30.0f * m) + 2.0f).getSmallestIntegerContainer();
}

void Page::drawKnobLabel (juce::Graphics& g, DialKnob& knob, const juce::String& text,
                          float x, float y, float size, bool active, bool withPlate) const
{
    const auto m = artScale();
    const auto centre = artPoint (x, y);
    const bool engaged = knob.isActive();
    const auto shown = engaged ? knob.getValueText() : text;
    const auto font = Theme::font (size * m, engaged ? Theme::SemiBold : Theme::Medium, 0.32f);
    const auto textHeight = font.getHeight();
    const auto box = knobLabelBox (x, y, size);

    if (withPlate)
    {
        const auto plate = juce::Rectangle<float> (font.getStringWidthFloat (shown) + 1.4f * textHeight, 1.55f * textHeight)
                               .withCentre (centre);
        const auto corner = 0.5f * plate.getHeight();
        g.setColour (juce::Colour (0xd0050709));
        g.fillRoundedRectangle (plate, corner);
        g.setColour ((engaged ? Theme::accent : Theme::line.brighter (0.3f)).withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle (plate, corner, 1.0f);
    }

    if (engaged)
    {
        Theme::glowText (g, shown, box, font, juce::Justification::centred,
                         Theme::accentBright, Theme::accent, 0.55f, 10.0f * m);
        return;
    }

    g.setColour (active ? Theme::text.withAlpha (0.92f) : Theme::captionOff);
    g.setFont (font);
    g.drawText (shown, box, juce::Justification::centred, false);
}

} // namespace tarn::ui
