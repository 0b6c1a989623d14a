#include "ui/primitives/PixelBlend.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace
{

using namespace tarn::ui;

std::vector<juce::uint8> randomBytes (size_t n, juce::Random& random)
{
    std::vector<juce::uint8> bytes (n);

    for (auto& b : bytes)
        b = (juce::uint8) random.nextInt (256);

    return bytes;
}

/** Random premultiplied pixels with every coverage from none to full. */
juce::Image randomLayer (int w, int h, juce::Random& random)
{
    juce::Image layer (juce::Image::ARGB, w, h, true);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto a = (juce::uint8) random.nextInt (256);
            layer.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), a));
        }

    return layer;
}

juce::Image randomOpaque (int w, int h, juce::Random& random)
{
    juce::Image image (juce::Image::RGB, w, h, false);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));

    return image;
}

/** What JUCE's software renderer gives for over drawn at opacity alpha onto a copy of under. */
juce::Image drawnByJuce (const juce::Image& under, const juce::Image& over, int alpha)
{
    auto out = under.createCopy();
    juce::Graphics g (out);
    g.setOpacity ((float) alpha / 255.0f);
    g.drawImageAt (over, 0, 0);
    return out;
}

/** The renderer blends the first pixel of each row on its own, with a factor one higher than
    the rest of the row; the page's layers follow the rest. */
void expectSameAfterFirstColumn (const juce::Image& ours, const juce::Image& expected)
{
    for (int y = 0; y < ours.getHeight(); ++y)
        for (int x = 1; x < ours.getWidth(); ++x)
            ASSERT_EQ (ours.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

constexpr int opacities[] = {0, 1, 2, 77, 128, 200, 252, 253, 254, 255};

TEST (PixelBlend, OverlayGivesTheBytesTheRendererDrawsAnImageAtAnOpacityWith)
{
    juce::Random random (7);
    constexpr int w = 37, h = 5;
    const auto under = randomOpaque (w, h, random);
    const auto layer = randomLayer (w, h, random);

    // The layer as the page keeps it: colour bytes in the screen's order, coverage beside each.
    std::vector<juce::uint8> colour, coverage;
    {
        const juce::Image::BitmapData src (layer, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x, y));
                juce::PixelRGB c, a;
                c.setARGB (255, p->getRed(), p->getGreen(), p->getBlue());
                a.setARGB (255, p->getAlpha(), p->getAlpha(), p->getAlpha());
                colour.insert (colour.end(), reinterpret_cast<const juce::uint8*> (&c), reinterpret_cast<const juce::uint8*> (&c) + 3);
                coverage.insert (coverage.end(), reinterpret_cast<const juce::uint8*> (&a), reinterpret_cast<const juce::uint8*> (&a) + 3);
            }
    }

    for (const auto alpha : opacities)
    {
        SCOPED_TRACE (alpha);
        const auto expected = drawnByJuce (under, layer, alpha);
        auto ours = under.createCopy();
        {
            juce::Image::BitmapData out (ours, juce::Image::BitmapData::readWrite);
            ASSERT_EQ (out.pixelStride, 3);

            for (int y = 0; y < h; ++y)
                pixels::overlay (pixels::fastest(), out.getLinePointer (y), colour.data() + (size_t) (3 * w * y),
                                 coverage.data() + (size_t) (3 * w * y), (size_t) (3 * w), pixels::factorForOpacity (alpha));
        }

        expectSameAfterFirstColumn (ours, expected);
    }
}

TEST (PixelBlend, CrossfadeGivesTheBytesTheRendererDrawsAnOpaqueImageAtAnOpacityWith)
{
    juce::Random random (11);
    constexpr int w = 41, h = 4;
    const auto under = randomOpaque (w, h, random);
    const auto over = randomOpaque (w, h, random);

    for (const auto alpha : opacities)
    {
        SCOPED_TRACE (alpha);
        const auto expected = drawnByJuce (under, over, alpha);
        juce::Image ours (juce::Image::RGB, w, h, true);
        {
            juce::Image::BitmapData out (ours, juce::Image::BitmapData::writeOnly);
            const juce::Image::BitmapData o (over, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData u (under, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < h; ++y)
                pixels::crossfade (pixels::fastest(), out.getLinePointer (y), o.getLinePointer (y), u.getLinePointer (y),
                                   (size_t) (3 * w), pixels::factorForOpacity (alpha));
        }

        expectSameAfterFirstColumn (ours, expected);
    }
}

TEST (PixelBlend, EveryPathGivesTheSameBytesAtAnyLengthAndFactor)
{
    if (!pixels::isAvailable (pixels::Path::avx2))
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (3);

    // Lengths around the vector widths, so the tails are covered; factors past 256 count as 256.
    for (const size_t n : {size_t (0), size_t (1), size_t (15), size_t (16), size_t (31), size_t (33), size_t (64), size_t (1001)})
        for (const juce::uint32 factor : {0u, 1u, 2u, 128u, 255u, 256u, 257u, 100000u})
        {
            SCOPED_TRACE (testing::Message() << "n " << n << ", factor " << factor);
            const auto colour = randomBytes (n, random);
            const auto coverage = randomBytes (n, random);
            const auto start = randomBytes (n, random);

            auto portable = start, avx2 = start;
            pixels::overlay (pixels::Path::portable, portable.data(), colour.data(), coverage.data(), n, factor);
            pixels::overlay (pixels::Path::avx2, avx2.data(), colour.data(), coverage.data(), n, factor);
            EXPECT_EQ (portable, avx2) << "overlay";

            pixels::crossfade (pixels::Path::portable, portable.data(), colour.data(), start.data(), n, factor);
            pixels::crossfade (pixels::Path::avx2, avx2.data(), colour.data(), start.data(), n, factor);
            EXPECT_EQ (portable, avx2) << "crossfade";
        }
}

} // namespace
