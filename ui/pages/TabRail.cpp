#include "ui/pages/TabRail.h"

#include "ui/Theme.h"

#include "BinaryData.h"

#include <algorithm>

namespace tarn::ui
{

namespace
{
    constexpr float slotHeight = 112.0f;
    constexpr float iconSize = 46.0f;
    constexpr int glowPadding = 12; // pixels of room around the icon for its blurred glow
} // namespace

const char* const TabRail::tabNames[TabRail::numTabs] = {"PRE-FX", "AMP", "CAB", "POST-FX", "EQ"};

TabRail::TabRail()
    : icons{juce::ImageCache::getFromMemory (BinaryData::icon_pre_png, BinaryData::icon_pre_pngSize),
            juce::ImageCache::getFromMemory (BinaryData::icon_amp_png, BinaryData::icon_amp_pngSize),
            juce::ImageCache::getFromMemory (BinaryData::icon_cab_png, BinaryData::icon_cab_pngSize),
            juce::ImageCache::getFromMemory (BinaryData::icon_post_png, BinaryData::icon_post_pngSize),
            juce::ImageCache::getFromMemory (BinaryData::icon_eq_png, BinaryData::icon_eq_pngSize)}
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Pages");
}

TabRail::~TabRail() = default;

void TabRail::setSelected (int index)
{
    selected = std::clamp (index, 0, numTabs - 1);
}

juce::Rectangle<float> TabRail::slotBounds (int index) const noexcept
{
    const auto e = unit();
    const auto top = ((float) getHeight() - (float) numTabs * slotHeight * e) * 0.5f;
    return {0.0f, top + (float) index * slotHeight * e, (float) getWidth(), slotHeight * e};
}

juce::Rectangle<float> TabRail::iconBounds (int index) const noexcept
{
    const auto e = unit();
    const auto slot = slotBounds (index);
    return juce::Rectangle<float> (iconSize * e, iconSize * e).withCentre (slot.getCentre().translated (0.0f, -10.0f * e));
}

int TabRail::tabAt (juce::Point<float> position) const noexcept
{
    for (int i = 0; i < numTabs; ++i)
        if (slotBounds (i).contains (position))
            return i;

    return -1;
}

void TabRail::paint (juce::Graphics& g)
{
    const auto e = unit();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff090c11), 0.0f, juce::Colour (0xff06080b), w));
    g.fillAll();

    juce::ColourGradient separator (Theme::accent.withAlpha (0.0f), 0.0f, 0.0f, Theme::accent.withAlpha (0.0f), 0.0f, h, false);
    separator.addColour (0.5, Theme::accent.withAlpha ((juce::uint8) 0x4c));
    g.setGradientFill (separator);
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);

    const auto iconPixels = std::max (1, juce::roundToInt (iconSize * e * std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor())));

    for (int i = 0; i < numTabs; ++i)
    {
        if (icons[i].isValid() && (!scaledIcons[i].isValid() || scaledIcons[i].getWidth() != iconPixels))
            scaledIcons[i] = Theme::resampleImage (icons[i], iconPixels, iconPixels);

        const auto& icon = scaledIcons[i];
        const auto area = iconBounds (i);

        if (i == selected)
        {
            Theme::drawHalo (g, area.getCentre(), 40.0f * e, Theme::accent, 0.28f);

            g.setColour (Theme::accent);
            g.fillRoundedRectangle ({0.0f, area.getY(), 3.0f * e, area.getHeight()}, 1.5f * e);

            const auto pad = (float) glowPadding;
            const auto glow = Theme::blurredMask (
                {0, 0, juce::roundToInt (area.getWidth()) + 2 * glowPadding, juce::roundToInt (area.getHeight()) + 2 * glowPadding},
                [&] (juce::Graphics& m)
                { Theme::drawTinted (m, icon, {pad, pad, area.getWidth(), area.getHeight()}, juce::Colours::black); },
                std::max (2, juce::roundToInt (3.0f * e)));

            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xe6));
            g.drawImageTransformed (glow, juce::AffineTransform::translation (area.getX() - pad, area.getY() - pad), true);

            Theme::drawTinted (g, icon, area, Theme::accentBright);
        }
        else if (i == hovered)
        {
            Theme::drawTinted (g, icon, area, Theme::text);
        }
        else
        {
            Theme::drawTinted (g, icon, area, Theme::textDim.withAlpha ((juce::uint8) 0xd9));
        }

        g.setColour (i == selected ? Theme::accent : (i == hovered ? Theme::text : Theme::textDim));
        g.setFont (Theme::font (10.0f * e, Theme::SemiBold, 0.3f));
        g.drawText (tabNames[i], juce::Rectangle<float> (0.0f, area.getY() + 53.0f * e, w, 16.0f * e),
                    juce::Justification::centred, false);
    }
}

void TabRail::setHovered (int index)
{
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void TabRail::mouseMove (const juce::MouseEvent& e)
{
    setHovered (tabAt (e.position));
}

void TabRail::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void TabRail::mouseUp (const juce::MouseEvent& e)
{
    const auto index = tabAt (e.position);

    if (index < 0 || index == selected)
        return;

    selected = index;
    repaint();

    if (onSelect != nullptr)
        onSelect (index);
}

} // namespace tarn::ui
