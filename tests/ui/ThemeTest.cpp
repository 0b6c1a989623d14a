/*
 * Tests for the drawing and font helpers in Theme. Typefaces come from the shared FontCache; the
 * other helpers render into JUCE images. The tests judge each result by its alpha through the
 * three helpers below: a single pixel, the sum over the whole image, and the peak outside a
 * rectangle. Text fitting, asset decoding, box blur, glow text, halos, radial glows, resampling
 * and tinting are each checked against worked sizes and thresholds. The GUI environment is
 * registered at static initialisation, so JUCE is set up before any test runs.
 */
#include "ui/Theme.h"

#include "GuiTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace
{

using namespace tarn::ui;

// Google Test takes ownership of the environment and runs its SetUp before the first test. The
// variable exists only for this side effect, hence [[maybe_unused]].
[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new tarn::test::GuiEnvironment);

// Reads the pixel's alpha. The tests use it on both ARGB and single-channel images, since a
// single-channel pixel comes back with its value as alpha.
int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

// Total alpha over every pixel: 0 means nothing was drawn, and 255 × width × height means full
// cover. A 64-bit sum keeps a fully opaque 3200 × 1328 image (about 1.08e9) well clear of
// overflow.
juce::int64 coverageSum (const juce::Image& image)
{
    juce::int64 sum = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += alphaAt (image, x, y);

    return sum;
}

// Largest alpha outside `inner` (image coordinates).
int maxAlphaOutside (const juce::Image& image, juce::Rectangle<int> inner)
{
    // Starts at 0, so a result of 0 proves every pixel outside inner is fully transparent. The
    // tests use this to show that nothing spills past a region.
    int peak = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (!inner.contains (x, y))
                peak = std::max (peak, alphaAt (image, x, y));

    return peak;
}

//==============================================================================
TEST (ThemeFonts, CacheHoldsTheFourMontserratWeightsInOrder)
{
    // Holding the SharedResourcePointer gives this test the same cache instance that Theme::font
    // reads, so the pointer comparisons below are meaningful.
    const juce::SharedResourcePointer<Theme::FontCache> cache;
    const char* styles[] = {"Light", "Regular", "Medium", "SemiBold"};

    // Slots 0 to 3 must hold the weights from lightest to heaviest, matching styles[].
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (styles[i]);
        ASSERT_NE (cache->typefaces[i], nullptr);
#if JUCE_WINDOWS
        // JUCE's Windows loader names a face by its full name and keeps no separate style.
        EXPECT_EQ (cache->typefaces[i]->getName(), juce::String ("Montserrat ") + styles[i]);
#else
        // Elsewhere the family and the style are reported separately.
        EXPECT_EQ (cache->typefaces[i]->getName(), "Montserrat");
        EXPECT_EQ (cache->typefaces[i]->getStyle(), styles[i]);
#endif
    }
}

TEST (ThemeFonts, FontClampsWeightAndHeightAndAppliesKerning)
{
    const juce::SharedResourcePointer<Theme::FontCache> cache;

    // Weights outside the range clamp to the nearest end (-2 gives Light, 7 gives SemiBold). The
    // in-range rows pin each enum value to its cache slot, so Light must equal index 0, Regular 1,
    // and so on.
    const struct
    {
        int weight;
        int expectedFace;
    } weights[] = {{-2, Theme::Light}, {Theme::Light, 0}, {Theme::Regular, 1}, {Theme::Medium, 2}, {Theme::SemiBold, 3}, {7, Theme::SemiBold}};

    for (const auto& c : weights)
    {
        SCOPED_TRACE (c.weight);
        // Arguments are height, weight and extra kerning. The face must be the cached object
        // itself, not a lookalike.
        const auto f = Theme::font (14.0f, c.weight, 0.0f);
        EXPECT_EQ (f.getTypefacePtr(), cache->typefaces[c.expectedFace]);
        EXPECT_EQ (f.getTypefaceStyle(), cache->typefaces[c.expectedFace]->getStyle());
    }

    // However small a window scales a caption, it stays legible.
    const struct
    {
        // Any height below minTextHeight is raised to it, and taller heights pass through. For
        // example, -5, 0.3 and 7.125 all give 10, while 23.5 stays 23.5.
        float asked, expected;
    } heights[] = {{-5.0f, Theme::minTextHeight}, {0.3f, Theme::minTextHeight}, {7.125f, Theme::minTextHeight}, {Theme::minTextHeight, Theme::minTextHeight}, {23.5f, 23.5f}};

    for (const auto& h : heights)
        EXPECT_FLOAT_EQ (Theme::font (h.asked, Theme::Medium, 0.0f).getHeight(), h.expected) << h.asked;

    // Pins the floor so the table above really tests 10 px.
    EXPECT_FLOAT_EQ (Theme::minTextHeight, 10.0f);
    // Kerning is passed through unchanged, with no floor or scaling.
    EXPECT_FLOAT_EQ (Theme::font (12.0f, Theme::Medium, 0.0f).getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (Theme::font (12.0f, Theme::Medium, 0.32f).getExtraKerningFactor(), 0.32f);

    // Heavier weights of the same text must come out wider, or the weights are mixed up.
    const juce::String sample ("TARN AMP 0123");
    // Light and SemiBold faces would give equal widths if the cache slots were swapped or shared.
    EXPECT_LT (Theme::font (40.0f, Theme::Light, 0.0f).getStringWidthFloat (sample),
               Theme::font (40.0f, Theme::SemiBold, 0.0f).getStringWidthFloat (sample));
}

TEST (ThemeFonts, FitTextCutsTooLongTextShortWithAnEllipsis)
{
    const juce::SharedResourcePointer<Theme::FontCache> cache;
    // Kerning widens the string, so every width below must be measured with this same font.
    const auto font = Theme::font (14.0f, Theme::Medium, 0.22f);
    const juce::String name ("UNDER THE OCEAN *");
    const auto full = font.getStringWidthFloat (name);

    const struct
    {
        float width;
        // Widths at or above the full width keep the name whole, and anything narrower forces a
        // cut. The last row is exactly the width of "U...", which must still fit.
        bool whole;
    } cases[] = {{full + 20.0f, true}, {full, true}, {full - 1.0f, false}, {0.5f * full, false}, {font.getStringWidthFloat ("U..."), false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto shown = Theme::fitText (name, font, c.width);

        if (c.whole)
        {
            EXPECT_EQ (shown, name);
            continue;
        }

        // A cut result must end in the three dots, fit the width, be a prefix of the name and have
        // no trailing space before the dots.
        ASSERT_TRUE (shown.endsWith ("..."));
        EXPECT_LE (font.getStringWidthFloat (shown), c.width);
        const auto kept = shown.dropLastCharacters (3);
        EXPECT_TRUE (name.startsWith (kept));
        EXPECT_FALSE (kept.endsWithChar (' ')) << "no space before the dots";
        // As much of the name as fits: one more character would not.
        const auto longer = name.substring (0, kept.length() + 1).trimEnd() + "...";
        if (longer.length() > shown.length())
        {
            EXPECT_GT (font.getStringWidthFloat (longer), c.width);
        }
    }

    // When not even one character fits, the bare dots are returned, even though they are wider
    // than 1 px.
    EXPECT_EQ (Theme::fitText (name, font, 1.0f), "...") << "nothing of the name fits";
    // Empty text gives empty text, even at zero width.
    EXPECT_EQ (Theme::fitText ({}, font, 0.0f), juce::String());
}

//==============================================================================
TEST (ThemeAssets, EveryImageDecodesAtItsSize)
{
    // Expected pixel size of every embedded asset. needsAlpha marks the PNGs that are drawn as
    // masks or tinted shapes.
    const struct
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
        bool needsAlpha;
    } images[] = {
        {"tarn_dial", BinaryData::tarn_dial_png, BinaryData::tarn_dial_pngSize, 384, 384, true},
        {"tarn_dial2_base", BinaryData::tarn_dial2_base_png, BinaryData::tarn_dial2_base_pngSize, 400, 400, true},
        {"tarn_dial2_pointer", BinaryData::tarn_dial2_pointer_png, BinaryData::tarn_dial2_pointer_pngSize, 400, 400, true},
        {"page_amp", BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize, 3200, 1328, false},
        {"amp_off", BinaryData::amp_off_jpg, BinaryData::amp_off_jpgSize, 3200, 1328, false},
        {"page_pre", BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, 3200, 1328, false},
        {"page_post", BinaryData::page_post_jpg, BinaryData::page_post_jpgSize, 3200, 1328, false},
        {"pre_off_od", BinaryData::pre_off_od_jpg, BinaryData::pre_off_od_jpgSize, 750, 1328, false},
        {"pre_off_vowel", BinaryData::pre_off_vowel_jpg, BinaryData::pre_off_vowel_jpgSize, 750, 1328, false},
        {"post_off_rev", BinaryData::post_off_rev_jpg, BinaryData::post_off_rev_jpgSize, 1018, 1328, false},
        {"post_off_tape", BinaryData::post_off_tape_jpg, BinaryData::post_off_tape_jpgSize, 1018, 1328, false},
        {"aura_amp", BinaryData::aura_amp_png, BinaryData::aura_amp_pngSize, 1600, 664, true},
        {"logo", BinaryData::logo_png, BinaryData::logo_pngSize, 512, 470, true},
        {"reel", BinaryData::reel_png, BinaryData::reel_pngSize, 512, 512, true},
        {"reel_light", BinaryData::reel_light_png, BinaryData::reel_light_pngSize, 512, 512, true},
        {"icon_pre", BinaryData::icon_pre_png, BinaryData::icon_pre_pngSize, 256, 256, true},
        {"icon_amp", BinaryData::icon_amp_png, BinaryData::icon_amp_pngSize, 256, 256, true},
        {"icon_cab", BinaryData::icon_cab_png, BinaryData::icon_cab_pngSize, 256, 256, true},
        {"icon_post", BinaryData::icon_post_png, BinaryData::icon_post_pngSize, 256, 256, true},
        {"icon_eq", BinaryData::icon_eq_png, BinaryData::icon_eq_pngSize, 256, 256, true},
        {"page_eq", BinaryData::page_eq_jpg, BinaryData::page_eq_jpgSize, 3200, 1328, false},
        {"eq_off", BinaryData::eq_off_jpg, BinaryData::eq_off_jpgSize, 3200, 1328, false},
        {"eq_fader", BinaryData::eq_fader_png, BinaryData::eq_fader_pngSize, 200, 273, true},
    };

    for (const auto& entry : images)
    {
        SCOPED_TRACE (entry.name);
        // The format is detected from the data itself, so JPEG and PNG entries share one call.
        const auto image = juce::ImageFileFormat::loadFrom (entry.data, (size_t) entry.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), entry.width);
        EXPECT_EQ (image.getHeight(), entry.height);

        // Masks, icons and knob parts are drawn through their alpha: they need a transparent
        // surround and opaque content, not a flat opaque rectangle.
        if (entry.needsAlpha)
        {
            ASSERT_TRUE (image.hasAlphaChannel());
            // A transparent corner shows the surround is clear, and a positive sum shows the image
            // is not empty.
            EXPECT_EQ (alphaAt (image, 0, 0), 0);
            EXPECT_GT (coverageSum (image), 0);
        }
    }
}

//==============================================================================
TEST (ThemeBlur, BlurredSquareSpreadsSymmetricallyAndKeepsItsEnergy)
{
    // A 5 × 5 square centred in a 41 × 41 mask leaves room for the blur to spread 3r = 6 px on
    // every side.
    constexpr int size = 41, centre = 20, half = 2, radius = 2;
    const juce::Rectangle<int> square (centre - half, centre - half, 2 * half + 1, 2 * half + 1);
    const auto fillSquare = [&] (juce::Graphics& g)
    { g.setColour (juce::Colours::black); g.fillRect (square); };

    // The area's origin (100, 200) does not move the drawing: the square lands on the image's own
    // centre pixel, as the sharp mask shows. Radius 0 gives the unblurred mask used as a
    // reference.
    const auto sharp = Theme::blurredMask ({100, 200, size, size}, fillSquare, 0);
    const auto blurred = Theme::blurredMask ({100, 200, size, size}, fillSquare, radius);

    ASSERT_EQ (blurred.getFormat(), juce::Image::SingleChannel);
    ASSERT_EQ (blurred.getWidth(), size);
    ASSERT_EQ (blurred.getHeight(), size);
    EXPECT_EQ (alphaAt (sharp, centre, centre), 255);
    // 25 fully covered pixels give 255 × 25 = 6375.
    EXPECT_EQ (coverageSum (sharp), 255 * square.getWidth() * square.getHeight());

    EXPECT_LT (alphaAt (blurred, centre, centre), 255);
    // Blurring may round but must keep the total alpha within 3 % of the sharp mask.
    EXPECT_NEAR ((double) coverageSum (blurred), (double) coverageSum (sharp), 0.03 * (double) coverageSum (sharp));

    // d runs from 0 to 9, past the blur's reach. Each step checks mirror symmetry on both axes and
    // the diagonal, and that values never rise moving outwards.
    for (int d = 0; d <= half + 3 * radius + 1; ++d)
    {
        SCOPED_TRACE (d);
        const auto v = alphaAt (blurred, centre + d, centre);
        EXPECT_EQ (alphaAt (blurred, centre - d, centre), v);
        EXPECT_EQ (alphaAt (blurred, centre, centre + d), v);
        EXPECT_EQ (alphaAt (blurred, centre, centre - d), v);
        EXPECT_EQ (alphaAt (blurred, centre + d, centre + d), alphaAt (blurred, centre - d, centre - d));

        if (d > 0)
        {
            EXPECT_LE (v, alphaAt (blurred, centre + d - 1, centre));
        }
    }

    // Three passes of window 2r + 1 reach exactly 3r pixels beyond the shape.
    EXPECT_GT (alphaAt (blurred, centre + half + 3 * radius - 1, centre), 0);
    // Nothing lies beyond 6 px of the square, so the spread stops exactly at 3r.
    EXPECT_EQ (maxAlphaOutside (blurred, square.expanded (3 * radius)), 0);
}

TEST (ThemeBlur, EdgesAreClampedAndDegenerateAreasStillGiveAnImage)
{
    // A fully covered image stays fully covered: clamping repeats the edge instead of fading it.
    auto full = Theme::blurredMask (
        {0, 0, 9, 7}, [] (juce::Graphics& g)
        { g.fillAll (juce::Colours::black); },
        4);
    // Radius 4 exceeds half the 7 px height, yet the total stays 255 × 63 = 16065, because the
    // edges are extended rather than faded to zero.
    EXPECT_EQ (coverageSum (full), 255 * 9 * 7);

    // Zero width, negative height and a null drawing callback still give a valid 1 × 1 transparent
    // image.
    const auto empty = Theme::blurredMask ({5, 5, 0, -3}, nullptr, 3);
    EXPECT_EQ (empty.getWidth(), 1);
    EXPECT_EQ (empty.getHeight(), 1);
    EXPECT_EQ (alphaAt (empty, 0, 0), 0);
}

TEST (ThemeBlur, ArgbImagesAreBlurredThroughAlphaIntoAllChannels)
{
    // One opaque red pixel in a cleared image, blurred in place with radius 1.
    juce::Image image (juce::Image::ARGB, 21, 21, true);
    image.setPixelAt (10, 10, juce::Colour (0xffff0000));
    Theme::boxBlur (image, 1);

    const auto p = image.getPixelAt (11, 10);
    EXPECT_GT (p.getAlpha(), 0);
    // The spread is the same on both sides of the lit pixel.
    EXPECT_EQ (p.getAlpha(), alphaAt (image, 9, 10));

    // Reads the raw premultiplied pixel. Every colour channel equals alpha, meaning the blur
    // writes the blurred alpha into all channels and the red is not kept.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto* raw = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (11, 10));
    EXPECT_EQ (raw->getRed(), raw->getAlpha());
    EXPECT_EQ (raw->getGreen(), raw->getAlpha());
    EXPECT_EQ (raw->getBlue(), raw->getAlpha());
}

//==============================================================================
struct GlowCase
{
    const char* name;
    float glowAlpha;
    float glowRadius;
    // Whether any alpha should land outside the text area, which only a visible halo can cause.
    bool expectHalo;
};

TEST (ThemeGlow, HaloOnlyWithAlphaAndRadius)
{
    const GlowCase cases[] = {
        {"glowing", 0.9f, 6.0f, true},
        {"no alpha", 0.0f, 6.0f, false},
        {"radius below one", 0.9f, 0.8f, false},
    };

    // Leaves 40 px above and below and 40 px on each side of the text, so a halo has room to show.
    const juce::Rectangle<float> area (40.0f, 30.0f, 120.0f, 40.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        {
            juce::Graphics g (image);
            // Arguments after the font and justification are the text colour, glow colour, glow
            // alpha and glow radius.
            Theme::glowText (g, "TARN", area, Theme::font (28.0f, Theme::Medium, 0.1f), juce::Justification::centred,
                             Theme::text, Theme::accent, c.glowAlpha, c.glowRadius);
        }

        EXPECT_GT (coverageSum (image), 0); // the crisp text is always there
        // The 1 px margin absorbs antialiasing on the crisp text's edges. Only a halo reaches
        // further, and a zero alpha or a radius under 1 gives none.
        const auto outside = maxAlphaOutside (image, area.toNearestInt().expanded (1));
        if (c.expectHalo)
        {
            EXPECT_GT (outside, 0);
        }
        else
        {
            EXPECT_EQ (outside, 0);
        }
    }
}

TEST (ThemeGlow, EmptyTextDrawsNothing)
{
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g (image);
        // Empty text with a full-strength glow must still leave the image untouched.
        Theme::glowText (g, {}, {10.0f, 10.0f, 100.0f, 40.0f}, Theme::font (20.0f, Theme::Light, 0.0f),
                         juce::Justification::centred, Theme::text, Theme::accent, 1.0f, 8.0f);
    }
    EXPECT_EQ (coverageSum (image), 0);
}

TEST (ThemeGlow, RenderedTitleCoversItsHaloAndDrawsAtItsPosition)
{
    // A fractional position checks that the returned image still encloses the area after rounding.
    const juce::Rectangle<float> area (300.5f, 120.25f, 200.0f, 50.0f);
    const float radius = 9.0f;
    const auto glow = Theme::renderGlowText ("OVERDRIVE", area, Theme::font (30.0f, Theme::Regular, 0.4f),
                                             Theme::accentBright, Theme::accent, 1.0f, radius);

    ASSERT_TRUE (glow.image.isValid());
    // For radius 9, pad = ceil(27) + 2 = 29: the image must extend at least 29 px beyond the area
    // on every side, past the 3r reach of the blur.
    const auto pad = std::ceil (3.0f * radius) + 2.0f;
    EXPECT_LE (glow.position.x, area.getX() - pad);
    EXPECT_LE (glow.position.y, area.getY() - pad);
    EXPECT_GE (glow.position.x + (float) glow.image.getWidth(), area.getRight() + pad);
    EXPECT_GE (glow.position.y + (float) glow.image.getHeight(), area.getBottom() + pad);
    EXPECT_GT (coverageSum (glow.image), 0);

    // The halo fades out before the image's border, so nothing is cut off.
    EXPECT_EQ (maxAlphaOutside (glow.image, glow.image.getBounds().reduced (1)), 0);

    // Each call renders the glow into a fresh 800 × 300 page at its stored position, scaled by
    // alpha.
    const auto drawn = [&] (float alpha)
    {
        juce::Image page (juce::Image::ARGB, 800, 300, true);
        juce::Graphics g (page);
        Theme::drawGlowImage (g, glow, alpha);
        return page;
    };

    // Zero and negative alpha draw nothing.
    EXPECT_EQ (coverageSum (drawn (0.0f)), 0);
    EXPECT_EQ (coverageSum (drawn (-1.0f)), 0);

    const auto full = drawn (1.0f);
    const auto overdriven = drawn (3.0f);
    const auto half = drawn (0.5f);
    // An alpha above 1 is capped at 1, and 0.5 draws less.
    EXPECT_EQ (coverageSum (full), coverageSum (overdriven));
    EXPECT_LT (coverageSum (half), coverageSum (full));
    // Drawing stays within the image's rectangle moved to its position.
    EXPECT_EQ (maxAlphaOutside (full, glow.image.getBounds() + glow.position.toInt()), 0);

    juce::Image page (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (page);
    // A default GlowImage has no valid image.
    Theme::drawGlowImage (g, GlowImage{}, 1.0f); // an empty image is a no-op
    EXPECT_EQ (coverageSum (page), 0);
}

//==============================================================================
TEST (ThemeHalo, RadialFalloffAndThresholds)
{
    // A 101 px square centred on 50.5, the middle of pixel 50.
    const auto draw = [] (float radius, float alpha)
    {
        juce::Image image (juce::Image::ARGB, 101, 101, true);
        juce::Graphics g (image);
        Theme::drawHalo (g, {50.5f, 50.5f}, radius, Theme::accent, alpha);
        return image;
    };

    const auto halo = draw (40.0f, 0.8f);
    // The centre is about 0.8 × 255 ≈ 204. At 14 px (35 % of 40) it is about 0.45 × 204 ≈ 92, and
    // at 38 px it is nearly gone.
    EXPECT_NEAR (alphaAt (halo, 50, 50), 0.8 * 255, 6);
    EXPECT_NEAR (alphaAt (halo, 50 + 14, 50), 0.45 * 0.8 * 255, 8); // 35 % of the radius
    EXPECT_LT (alphaAt (halo, 50 + 38, 50), 12);
    // The box spans 9 to 91, so nothing lands more than 1 px beyond the 40 px radius.
    EXPECT_EQ (maxAlphaOutside (halo, {9, 9, 83, 83}), 0);
    // The falloff is the same either side of the centre.
    EXPECT_EQ (alphaAt (halo, 50 - 20, 50), alphaAt (halo, 50 + 20, 50));

    // Alpha 0.002 draws nothing and 0.003 draws something, so the cut-off lies between them. A
    // radius of 0.5 also draws nothing.
    EXPECT_EQ (coverageSum (draw (40.0f, 0.002f)), 0);
    EXPECT_EQ (coverageSum (draw (0.5f, 1.0f)), 0);
    EXPECT_GT (coverageSum (draw (40.0f, 0.003f)), 0);
}

//==============================================================================
TEST (ThemeRadialGlow, FillsASquashedDiscThroughItsStops)
{
    // squash scales the disc's vertical radius, and stops lists (position, colour) pairs from
    // centre to rim.
    const auto draw = [] (float radius, float squash, std::initializer_list<Theme::GradientStop> stops)
    {
        juce::Image image (juce::Image::ARGB, 101, 101, true);
        juce::Graphics g (image);
        Theme::fillRadialGlow (g, {50.5f, 50.5f}, radius, squash, stops);
        return image;
    };

    const auto white = juce::Colours::white;
    // Three white stops fading from opaque through half to clear.
    const auto glow = draw (40.0f, 0.25f, {{0.0f, white}, {0.5f, white.withAlpha (0.5f)}, {1.0f, white.withAlpha (0.0f)}});

    EXPECT_NEAR (alphaAt (glow, 50, 50), 255, 8);
    // At 20 px, half of 40, the middle stop gives about 128.
    EXPECT_NEAR (alphaAt (glow, 50 + 20, 50), 128, 10); // the middle stop at half the radius
    EXPECT_NEAR (alphaAt (glow, 50 - 20, 50), alphaAt (glow, 50 + 20, 50), 1);

    // 40 px wide each way, 10 px high: the gradient is squashed with the disc.
    EXPECT_NEAR (alphaAt (glow, 50, 50 + 5), alphaAt (glow, 50 + 20, 50), 10);
    EXPECT_NEAR (alphaAt (glow, 50, 50 - 5), alphaAt (glow, 50, 50 + 5), 1);
    EXPECT_GT (alphaAt (glow, 50 + 30, 50), 0);
    // 12 px down is past the 10 px vertical radius.
    EXPECT_EQ (alphaAt (glow, 50, 50 + 12), 0);
    // The box spans x 9 to 91 and y 39 to 61, each about 1 px beyond the squashed disc.
    EXPECT_EQ (maxAlphaOutside (glow, {9, 39, 83, 23}), 0);

    const struct
    {
        const char* name;
        float radius, squash;
    } nothing[] = {{"no radius", 0.0f, 1.0f}, {"negative radius", -3.0f, 1.0f}, {"flattened", 40.0f, 0.0f}, {"negative squash", 40.0f, -1.0f}};

    for (const auto& c : nothing)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (coverageSum (draw (c.radius, c.squash, {{0.0f, white}, {1.0f, white.withAlpha (0.0f)}})), 0);
    }

    // A single stop draws nothing.
    EXPECT_EQ (coverageSum (draw (40.0f, 1.0f, {{0.0f, white}})), 0) << "one stop is no gradient";

    // The squash stays inside the call: what is drawn next lands where it is asked to.
    juce::Image after (juce::Image::ARGB, 101, 101, true);
    {
        // Fills the squashed glow first, then the red square. If the squash leaked into g, the
        // square would be scaled and moved off pixel (1, 1).
        juce::Graphics g (after);
        Theme::fillRadialGlow (g, {50.5f, 50.5f}, 40.0f, 0.25f, {{0.0f, white}, {1.0f, white.withAlpha (0.0f)}});
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 4, 4);
    }
    EXPECT_EQ (alphaAt (after, 1, 1), 255);
}

//==============================================================================
TEST (ThemeResample, ReachesTheSizeAskedFor)
{
    // Each case is the source size followed by the size asked for.
    const struct
    {
        int sourceWidth, sourceHeight, width, height;
    } cases[] = {
        {400, 400, 66, 66},    // halved twice, then the last step
        {1600, 664, 752, 312}, // halved once
        {200, 273, 30, 41},    // not square
        {40, 30, 120, 90},     // enlarged: no halving
        {64, 48, 64, 48},      // already there
        {64, 48, 0, -5},       // never below one pixel
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceWidth) + " x " + juce::String (c.sourceHeight) + " to " + juce::String (c.width) + " x " + juce::String (c.height));
        const juce::Image source (juce::Image::ARGB, c.sourceWidth, c.sourceHeight, true);
        const auto result = Theme::resampleImage (source, c.width, c.height);

        ASSERT_TRUE (result.isValid());
        // Zero and negative sizes are raised to 1 px.
        EXPECT_EQ (result.getWidth(), std::max (1, c.width));
        EXPECT_EQ (result.getHeight(), std::max (1, c.height));
        EXPECT_EQ (result.getFormat(), source.getFormat());
    }

    const juce::Image same (juce::Image::RGB, 32, 32, true);
    // JUCE's Image equality compares the shared pixel data, so this proves the same image is
    // returned, not a copy.
    EXPECT_TRUE (Theme::resampleImage (same, 32, 32) == same) << "no copy when nothing changes";
    // An invalid source gives an invalid result.
    EXPECT_FALSE (Theme::resampleImage (juce::Image(), 0, 0).isValid()) << "an invalid image stays invalid, and returns";
}

TEST (ThemeResample, HalvingKeepsTheAverageOfEverySourcePixel)
{
    // One lit column in every 16. A single bilinear step down to 1 / 16 reads only the two dark
    // columns next to each output pixel's centre; halving averages all of them.
    juce::Image stripes (juce::Image::RGB, 256, 256, true);

    // Each white column covers 1/16 of the width, so the true average red is 255 / 16 ≈ 15.9.
    for (int x = 0; x < 256; x += 16)
        stripes.clear ({x, 0, 1, 256}, juce::Colours::white);

    const auto small = Theme::resampleImage (stripes, 16, 16);
    ASSERT_EQ (small.getWidth(), 16);
    ASSERT_EQ (small.getHeight(), 16);

    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_NEAR ((int) small.getPixelAt (x, y).getRed(), 255 / 16, 4) << "at " << x << ", " << y;
}

TEST (ThemeTint, DrawsOnlyThroughTheImageAlpha)
{
    // Red fills the icon's top-left quarter, and the rest stays transparent.
    juce::Image icon (juce::Image::ARGB, 10, 10, true);
    icon.clear ({0, 0, 5, 5}, juce::Colours::red);

    juce::Image target (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (target);
        // The 10 px icon is drawn at 20 px, so its red quarter covers the target's top-left 10 ×
        // 10.
        Theme::drawTinted (g, icon, {0.0f, 0.0f, 20.0f, 20.0f}, Theme::accent);
    }

    // Inside the covered quarter the colour comes from accent, not from the icon's red, and stays
    // opaque.
    const auto tinted = target.getPixelAt (4, 4);
    EXPECT_EQ (tinted.getAlpha(), 255);
    EXPECT_EQ (tinted.getRed(), Theme::accent.getRed());
    EXPECT_EQ (tinted.getBlue(), Theme::accent.getBlue());
    // Where the icon is transparent, nothing is drawn.
    EXPECT_EQ (alphaAt (target, 15, 15), 0);
}

} // namespace
