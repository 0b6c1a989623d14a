#include "ui/Theme.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarn::ui
{

namespace
{
    // One line of a box blur: window 2r + 1, running sum, indices clamped to the edge.
    // src is read with a stride (rows or columns), dst is written contiguously.
    void blurLine (const float* src, float* dst, int count, int stride, int radius)
    {
        const auto last = count - 1;
        const auto norm = 1.0f / (float) (2 * radius + 1);
        auto at = [&] (int i)
        { return src[(size_t) std::clamp (i, 0, last) * (size_t) stride]; };

        double sum = 0.0;

        for (int k = -radius; k <= radius; ++k)
            sum += at (k);

        for (int i = 0; i < count; ++i)
        {
            dst[i] = (float) sum * norm;
            sum += at (i + radius + 1) - at (i - radius);
        }
    }

    // Fonts that render alike: the same face, size, kerning and style. Typefaces made from the
    // same embedded data are one object while the font cache lives.
    bool sameFont (const juce::Font& a, const juce::Font& b)
    {
        return a.getTypefacePtr() == b.getTypefacePtr() && a.getHeight() == b.getHeight() && a.getExtraKerningFactor() == b.getExtraKerningFactor() && a.getHorizontalScale() == b.getHorizontalScale() && a.getStyleFlags() == b.getStyleFlags() && a.getTypefaceName() == b.getTypefaceName() && a.getTypefaceStyle() == b.getTypefaceStyle();
    }

    // As Image::rescaled, but into cleared pixels: JUCE leaves an opaque image's new pixels as
    // the memory held them, and the edge pixels its draw covers only in part keep some of that.
    juce::Image rescaledCleanly (const juce::Image& image, int width, int height)
    {
        if (image.getWidth() == width && image.getHeight() == height)
            return image;

        juce::Image out (image.getFormat(), width, height, true);
        juce::Graphics g (out);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) width / (float) image.getWidth(), (float) height / (float) image.getHeight()));
        return out;
    }
} // namespace

Theme::FontCache::FontCache()
{
    const struct
    {
        const char* data;
        int size;
    } faces[4] = {{BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize},
                  {BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize},
                  {BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize},
                  {BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize}};

    for (int i = 0; i < 4; ++i)
        typefaces[i] = juce::Typeface::createSystemTypefaceFor (faces[i].data, (size_t) faces[i].size);
}

juce::Font Theme::font (float height, int weight, float kerning)
{
    const juce::SharedResourcePointer<FontCache> cache;
    const auto& typeface = cache->typefaces[std::clamp (weight, 0, 3)];
    const auto h = std::max (minTextHeight, height);

    auto f = typeface != nullptr ? juce::Font (typeface).withHeight (h) : juce::Font (h);

    if (kerning != 0.0f)
        f = f.withExtraKerningFactor (kerning);

    return f;
}

juce::String Theme::fitText (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    const juce::String dots ("...");

    for (auto length = text.length() - 1; length > 0; --length)
    {
        const auto shortened = text.substring (0, length).trimEnd() + dots;

        if (font.getStringWidthFloat (shortened) <= width)
            return shortened;
    }

    return dots;
}

void Theme::boxBlur (juce::Image& image, int radius)
{
    if (!image.isValid() || radius < 1)
        return;

    const auto format = image.getFormat();

    if (format != juce::Image::SingleChannel && format != juce::Image::ARGB)
    {
        jassertfalse; // an RGB image has no coverage to blur
        return;
    }

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    std::vector<float> buffer ((size_t) w * (size_t) h);
    std::vector<float> scratch ((size_t) std::max (w, h));

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const bool single = format == juce::Image::SingleChannel;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* p = data.getPixelPointer (x, y);
            buffer[(size_t) y * (size_t) w + (size_t) x] =
                single ? (float) *p : (float) reinterpret_cast<const juce::PixelARGB*> (p)->getAlpha();
        }

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
        {
            auto* row = buffer.data() + (size_t) y * (size_t) w;
            blurLine (row, scratch.data(), w, 1, radius);
            std::copy (scratch.begin(), scratch.begin() + w, row);
        }

        for (int x = 0; x < w; ++x)
        {
            auto* column = buffer.data() + x;
            blurLine (column, scratch.data(), h, w, radius);

            for (int y = 0; y < h; ++y)
                column[(size_t) y * (size_t) w] = scratch[(size_t) y];
        }
    }

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto v = (juce::uint8) std::clamp ((int) std::lround (buffer[(size_t) y * (size_t) w + (size_t) x]), 0, 255);
            auto* p = data.getPixelPointer (x, y);

            if (single)
                *p = v;
            else
                reinterpret_cast<juce::PixelARGB*> (p)->setARGB (v, v, v, v);
        }
}

juce::Image Theme::blurredMask (juce::Rectangle<int> area, std::function<void (juce::Graphics&)> draw, int radius)
{
    juce::Image mask (juce::Image::SingleChannel, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);

    if (draw != nullptr)
    {
        juce::Graphics g (mask);
        draw (g);
    }

    if (radius > 0)
        boxBlur (mask, radius);

    return mask;
}

juce::Image Theme::glowMask (const juce::String& label, const juce::Font& font, juce::Justification justification,
                             juce::Rectangle<float> area, juce::Rectangle<int> size, int radius)
{
    const juce::SharedResourcePointer<GlowMaskCache> cache;
    auto& entries = cache->entries;
    const auto flags = justification.getFlags();

    for (auto& e : entries)
        if (e.radius == radius && e.size == size && e.justification == flags && e.area == area && e.label == label && sameFont (e.font, font))
        {
            e.lastUse = ++cache->clock;
            return e.mask;
        }

    auto mask = blurredMask (
        size,
        [&] (juce::Graphics& m)
        {
            m.setColour (juce::Colours::black);
            m.setFont (font);
            m.drawText (label, area, justification, false);
        },
        radius);

    if (entries.size() >= GlowMaskCache::capacity)
        entries.erase (std::min_element (entries.begin(), entries.end(),
                                         [] (const GlowMaskCache::Entry& a, const GlowMaskCache::Entry& b)
                                         { return a.lastUse < b.lastUse; }));

    entries.push_back ({label, font, flags, area, size, radius, mask, ++cache->clock});
    return mask;
}

void Theme::drawDeviceImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> offset, float k, bool fillAlpha)
{
    if (!image.isValid())
        return;

    // Low quality makes JUCE round a translation that float arithmetic left a hair off whole.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::translation (offset.x, offset.y).scaled (1.0f / k), fillAlpha);
}

void Theme::glowText (juce::Graphics& g, const juce::String& label, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Justification justification,
                      juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius)
{
    if (glowAlpha > 0.0f && glowRadius >= 1.0f)
    {
        const auto pad = (int) std::ceil (3.0f * glowRadius);
        const auto box = area.toNearestInt();
        const auto x0 = box.getX() - pad;
        const auto y0 = box.getY() - pad;
        auto gw = box.getWidth() + 2 * pad;
        auto gh = box.getHeight() + 2 * pad;

        if (gw < 1)
            gw = 0;

        if (gh < 1)
            gh = 0;

        const auto shifted = area.translated ((float) -x0, (float) -y0);
        const auto radius = std::max (1, juce::roundToInt (glowRadius));
        const auto mask = glowMask (label, font, justification, shifted, {gw, gh}, radius);

        g.setColour (glowColour.withAlpha (glowAlpha >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (glowAlpha * 255.0f)));
        g.drawImageAt (mask, x0, y0, true);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (label, area, justification, false);
}

GlowImage Theme::renderGlowText (const juce::String& label, juce::Rectangle<float> area, const juce::Font& font,
                                 juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius)
{
    const auto pad = (float) ((int) std::ceil (3.0f * std::max (0.0f, glowRadius)) + 2);
    const auto bounds = area.expanded (pad).getSmallestIntegerContainer();

    GlowImage result;
    result.image = juce::Image (juce::Image::ARGB, std::max (1, bounds.getWidth()), std::max (1, bounds.getHeight()), true);
    result.position = bounds.getTopLeft().toFloat();

    juce::Graphics g (result.image);
    glowText (g, label, area - result.position, font, juce::Justification::centred,
              textColour, glowColour, glowAlpha, glowRadius);
    return result;
}

void Theme::drawGlowImage (juce::Graphics& g, const GlowImage& glow, float alpha)
{
    if (alpha <= 0.0f || !glow.image.isValid())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (std::min (alpha, 1.0f));
    g.drawImageAt (glow.image, juce::roundToInt (glow.position.x), juce::roundToInt (glow.position.y));
}

void Theme::drawTinted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Colour colour)
{
    if (!image.isValid())
        return;

    g.setColour (colour);
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit, true);
}

void Theme::drawHalo (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    if (alpha <= 0.002f || radius <= 0.5f)
        return;

    const auto a = std::min (alpha, 1.0f);
    juce::ColourGradient gradient (colour.withAlpha (a), centre,
                                   colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true);
    gradient.addColour (0.35, colour.withAlpha (0.45f * a));
    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

void Theme::fillRadialGlow (juce::Graphics& g, juce::Point<float> centre, float radius, float squash,
                            std::initializer_list<GradientStop> stops)
{
    if (radius <= 0.0f || squash <= 0.0f || stops.size() < 2)
        return;

    const auto& first = *stops.begin();
    const auto& last = *(stops.end() - 1);
    juce::ColourGradient gradient (first.second, centre, last.second, centre.translated (radius, 0.0f), true);

    for (auto it = stops.begin() + 1; it != stops.end() - 1; ++it)
        gradient.addColour (it->first, it->second);

    // JUCE's radial gradients are round; the transform squashes disc and gradient together.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f, squash, centre.x, centre.y));
    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

juce::Image Theme::resampleImage (juce::Image image, int width, int height)
{
    width = std::max (1, width);
    height = std::max (1, height);

    if (!image.isValid())
        return image;

    // One bilinear step over a large ratio reads only a few source pixels per output pixel and
    // skips the rest; each halving averages 2 x 2 blocks, so every pixel counts and big art
    // shrinks without aliasing.
    while (image.getWidth() / 2 >= width && image.getHeight() / 2 >= height)
        image = rescaledCleanly (image, image.getWidth() / 2, image.getHeight() / 2);

    return rescaledCleanly (image, width, height);
}

} // namespace tarn::ui
