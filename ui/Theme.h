#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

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
    /** The caption of a control whose unit is switched off: dimmer than text, yet at 4.5 : 1 or
        more against the art under any caption. */
    inline const juce::Colour captionOff{0xff939eaau};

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

    /** The blurred masks of the glowText calls painted lately, so a repaint does not blur the
        same text again. The editor holds one (through a SharedResourcePointer) for its
        lifetime; while nobody does, every call blurs afresh. */
    struct GlowMaskCache
    {
        struct Entry
        {
            juce::String label;
            juce::Font font;
            int justification = 0;
            juce::Rectangle<float> area; // the text's box within the mask
            juce::Rectangle<int> size;   // the mask's size, at 0, 0
            int radius = 0;
            juce::Image mask;
            juce::uint32 lastUse = 0;
        };

        static constexpr size_t capacity = 48;
        std::vector<Entry> entries;
        juce::uint32 clock = 0;
    };

    /** Draws an image made at the display's density (k image pixels per unit) with its top-left
        corner at the given image pixel offset from the component's origin (with a fraction for a
        component whose origin lies between device pixels). On a whole device pixel, JUCE copies
        it instead of resampling it (and, with fillAlpha, clips to its alpha without working
        through the whole clip region). */
    void drawDeviceImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> offset, float k, bool fillAlpha = false);

    /** No text is drawn smaller than this, however small the window: the design's smallest
        captions would be 7 px in the smallest window. */
    inline constexpr float minTextHeight = 10.0f;

    /** Montserrat at the given height (at least minTextHeight) and weight (clamped to
        Light..SemiBold); a non-zero kerning becomes the font's extra kerning factor. */
    juce::Font font (float height, int weight, float kerning);

    /** text as it fits width in font: whole, or cut short and ended with "...". */
    juce::String fitText (const juce::String& text, const juce::Font& font, float width);

    /** Crisp text over a blurred halo of the same text in glowColour at glowAlpha. Without glow
        (glowAlpha <= 0 or glowRadius < 1) only the crisp text is drawn. */
    void glowText (juce::Graphics& g, const juce::String& label, juce::Rectangle<float> area,
                   const juce::Font& font, juce::Justification justification,
                   juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius);

    /** The blurred coverage of label drawn in area of a cleared single-channel image of size,
        taken from the glow cache when the same text was blurred lately. */
    juce::Image glowMask (const juce::String& label, const juce::Font& font, juce::Justification justification,
                          juce::Rectangle<float> area, juce::Rectangle<int> size, int radius);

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
