#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace tarn::ui
{

/** A glowing text rendered once into an image, with its top-left corner in the page. */
struct GlowImage
{
    juce::Image image;
    juce::Point<float> position;
};

/** The editor's shared look: palette, the embedded Montserrat faces and the glow helpers. */
namespace Theme
{
    // Palette (ARGB).
    inline const juce::Colour background{0xff06080bu};
    inline const juce::Colour text{0xffdde5ecu};
    inline const juce::Colour textDim{0xff7d8994u};
    inline const juce::Colour line{0xff1f2833u};
    inline const juce::Colour accent{0xff6fd3ffu};
    inline const juce::Colour accentBright{0xffbfeeffu};
    inline const juce::Colour green{0xff5dff9au};
    inline const juce::Colour yellow{0xffffe14du};
    inline const juce::Colour orange{0xffff8a2au};
    inline const juce::Colour amber{0xffffb46au};

    /** CLEAN, RHYTHM, LEAD. */
    inline const juce::Colour channelColours[3]{juce::Colour (0xff5dff9au),
                                                juce::Colour (0xffffe14du),
                                                juce::Colour (0xffff8a2au)};

    /** Font weights, the index into the typeface cache. */
    enum Weight
    {
        Light = 0,
        Regular = 1,
        Medium = 2,
        SemiBold = 3
    };

    /** The four embedded typefaces in weight order. Shared through a SharedResourcePointer so
        they are parsed once while anybody (the editor, for its lifetime) holds the cache. */
    struct FontCache
    {
        FontCache();

        juce::Typeface::Ptr typefaces[4];
    };

    /** Montserrat at the given height (at least 1 px) and weight (clamped to Light..SemiBold);
        a non-zero kerning becomes the font's extra kerning factor. */
    juce::Font font (float height, int weight, float kerning);

    /** Crisp text over a blurred halo of the same text in glowColour at glowAlpha. Without glow
        (glowAlpha <= 0 or glowRadius < 1) only the crisp text is drawn. */
    void glowText (juce::Graphics& g, const juce::String& label, juce::Rectangle<float> area,
                   const juce::Font& font, juce::Justification justification,
                   juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius);

    /** The same as glowText, centred in area, rendered once into a transparent image that is
        large enough for the halo. */
    GlowImage renderGlowText (const juce::String& label, juce::Rectangle<float> area, const juce::Font& font,
                              juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius);

    /** Draws a pre-rendered glow at its position with opacity min(alpha, 1). */
    void drawGlowImage (juce::Graphics& g, const GlowImage& glow, float alpha);

    /** Draws image stretched into area, using only its alpha channel, filled with colour. */
    void drawTinted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Colour colour);

    /** A cleared single-channel image of area's size (at least 1 x 1) into which draw paints
        in the image's own coordinates, then box-blurred with the radius (none when radius <= 0). */
    juce::Image blurredMask (juce::Rectangle<int> area, std::function<void (juce::Graphics&)> draw, int radius);

    /** Three passes of a horizontal and vertical box blur of window 2 radius + 1, in place, over
        the coverage of a single-channel image or the alpha of an ARGB one (written back to all
        four channels). Edges are clamped. */
    void boxBlur (juce::Image& image, int radius);

    /** A soft radial halo: colour at alpha in the centre, 0.45 alpha at 35 % of the radius,
        transparent at the rim. */
    void drawHalo (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha);

    /** A stop of a radial gradient: proportion of the radius, colour. */
    using GradientStop = std::pair<float, juce::Colour>;

    /** A radial gradient through stops (at least two: the first at the centre, the last at the
        rim) over a disc of the radius, squashed vertically about its centre by squash (1 keeps it
        round). Nothing when the radius or squash is not positive; g's state is kept. */
    void fillRadialGlow (juce::Graphics& g, juce::Point<float> centre, float radius, float squash,
                         std::initializer_list<GradientStop> stops);

    /** image resampled to width x height (each at least 1), halving it first while half is still
        at least that size in both directions. An image already at that size comes back as it is. */
    juce::Image resampleImage (juce::Image image, int width, int height);
} // namespace Theme

} // namespace tarn::ui
