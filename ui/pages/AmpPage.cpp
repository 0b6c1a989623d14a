#include "ui/pages/AmpPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/pages/ValuePill.h"
#include "ui/primitives/PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::ui
{

namespace
{
    // Where things sit on the amplifier art (art units of the 3180-wide frame).
    constexpr float knobArtY = 879.1f, knobArtSize = 118.0f;
    constexpr float labelArtY = 809.0f, labelArtW = 220.0f, labelArtH = 44.0f, labelArtFont = 30.0f;
    constexpr float logoArtX = 1532.0f, logoArtY = 516.0f;
    constexpr float bodyGlowArtX = 1536.0f, bodyGlowArtY = 1300.0f, bodyGlowArtRadius = 760.0f, bodyGlowArtHeight = 520.0f;

    constexpr float smallValveX[6] = {1000.0f, 1168.0f, 1334.0f, 1732.0f, 1896.0f, 2060.0f};
    constexpr float smallValveY = 650.0f, smallValveHalfW = 62.0f, smallValveHalfH = 118.0f;
    constexpr float largeValveX[2] = {770.0f, 2290.0f};
    constexpr float largeValveY = 630.0f, largeValveHalfW = 120.0f, largeValveHalfH = 150.0f;

    // Embers fade in over their last 70 art units above this height and vanish there.
    constexpr float emberCeiling = 425.0f, emberFadeSpan = 70.0f;

    // Meters, in pixels of the 1504-wide reference page.
    constexpr float referencePageWidth = 1504.0f;
    constexpr float meterInX = 44.0f, meterOutX = 1460.0f, meterBottom = 470.0f, meterTop = 150.0f;
    constexpr float meterFloorDb = -48.0f, meterSilenceDb = -60.0f;

    const juce::Colour meterRed{0xffff4d4du};
    const juce::Colour valveGlow{0xffffa24au};
    const juce::Colour valveCore{0xffffd9a0u};
    const juce::Colour valveCold{0xff05070au};
    const juce::Colour emberHalo{0xffffb66eu};
    const juce::Colour emberCore{0xffffe6c0u};

    constexpr float twoPiF = 6.2831853f;

    float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

    // Rises and falls at different rates per tick, the way a lamp warms and cools.
    float follow (float value, float target, float rise, float fall) noexcept
    {
        return value + (target - value) * (target > value ? rise : fall);
    }

    float readLevel (const std::atomic<float>& level) noexcept
    {
        const auto v = level.load (std::memory_order_relaxed);
        return std::isfinite (v) ? std::max (0.0f, v) : 0.0f;
    }

    /** The rectangle an image covers when it fills w x h cropped evenly, as the page places its
        photo, so every overlay made from art of the photo's shape lines up with it. */
    juce::Rectangle<int> coverArea (const juce::Image& image, int w, int h)
    {
        const auto cover = std::max ((float) w / (float) image.getWidth(), (float) h / (float) image.getHeight());
        const auto tw = std::max (1, juce::roundToInt ((float) image.getWidth() * cover));
        const auto th = std::max (1, juce::roundToInt ((float) image.getHeight() * cover));
        return {(w - tw) / 2, (h - th) / 2, tw, th};
    }

    // The glows are ellipses given by their two radii.
    void fillRadialEllipse (juce::Graphics& g, juce::Point<float> centre, float rx, float ry,
                            std::initializer_list<Theme::GradientStop> stops)
    {
        Theme::fillRadialGlow (g, centre, rx, rx > 0.0f ? ry / rx : 0.0f, stops);
    }

    // An opacity as the renderer stores it: the alpha byte of a colour.
    int alphaByte (float opacity) noexcept
    {
        return opacity <= 0.0f ? 0 : (opacity >= 1.0f ? 255 : juce::roundToInt (opacity * 255.0f));
    }

    /** The lit photo with the dark one over it at opacity alpha, into an RGB image of the same
        size, within area: one pass over the pixels, where a copy then a blend would take two. */
    void photoBlend (juce::Image::BitmapData& dst, const juce::Image::BitmapData& lit, const juce::Image::BitmapData& dark,
                     juce::Rectangle<int> area, int alpha)
    {
        jassert (dst.pixelStride == 3 && lit.pixelStride == 3 && dark.pixelStride == 3);

        if (area.isEmpty())
            return;

        const auto n = (size_t) area.getWidth() * 3;

        if (alpha <= 0)
        {
            for (int y = area.getY(); y < area.getBottom(); ++y)
                std::memcpy (dst.getPixelPointer (area.getX(), y), lit.getPixelPointer (area.getX(), y), n);
            return;
        }

        const auto e = pixels::factorForOpacity (alpha);
        const auto path = pixels::fastest();

        for (int y = area.getY(); y < area.getBottom(); ++y)
            pixels::crossfade (path, dst.getPixelPointer (area.getX(), y), dark.getPixelPointer (area.getX(), y),
                               lit.getPixelPointer (area.getX(), y), n, e);
    }

    // Only the coverage of the aura art matters: its green channel weighted by its alpha.
    juce::Image auraMaskFrom (const juce::Image& art)
    {
        if (!art.isValid())
            return {};

        juce::Image mask (juce::Image::SingleChannel, art.getWidth(), art.getHeight(), true);
        const juce::Image::BitmapData src (art, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (mask, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < art.getHeight(); ++y)
            for (int x = 0; x < art.getWidth(); ++x)
            {
                const auto c = src.getPixelColour (x, y);
                *dst.getPixelPointer (x, y) = (juce::uint8) juce::roundToInt ((float) c.getAlpha() * (float) c.getGreen() / 255.0f);
            }

        return mask;
    }

    /** The smallest rectangle holding every pixel of image with some alpha; empty for none. */
    juce::Rectangle<int> coveredBounds (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));

            for (int x = 0; x < image.getWidth(); ++x)
                if (row[x].getAlpha() != 0)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        }

        return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }
} // namespace

juce::Rectangle<int> AmpPage::Layer::bounds() const noexcept
{
    return image.isValid() ? juce::Rectangle<int> (origin.x, origin.y, image.getWidth(), image.getHeight()) : juce::Rectangle<int>();
}

void AmpPage::Layer::blendOnto (juce::Image::BitmapData& dst, juce::Rectangle<int> area, int alpha) const
{
    jassert (dst.pixelStride == 3);
    area = area.getIntersection (bounds());

    if (alpha <= 0 || area.isEmpty())
        return;

    if (colourBytes.empty())
    {
        const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
        const auto pixels = (size_t) image.getWidth() * (size_t) image.getHeight();
        colourBytes.resize (3 * pixels);
        alphaBytes.resize (3 * pixels);
        rowSpans.assign ((size_t) image.getHeight(), {0, 0});
        auto* colour = reinterpret_cast<juce::PixelRGB*> (colourBytes.data());
        auto* coverage = reinterpret_cast<juce::PixelRGB*> (alphaBytes.data());

        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto& span = rowSpans[(size_t) y];
            span = {image.getWidth(), 0};

            for (int x = 0; x < image.getWidth(); ++x, ++colour, ++coverage)
            {
                const auto* s = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x, y));
                colour->setARGB (255, s->getRed(), s->getGreen(), s->getBlue());
                coverage->setARGB (255, s->getAlpha(), s->getAlpha(), s->getAlpha());

                if (s->getAlpha() != 0)
                    span = {std::min (span.first, x), x + 1};
            }
        }
    }

    const auto e = pixels::factorForOpacity (alpha);
    const auto path = pixels::fastest();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto& span = rowSpans[(size_t) (y - origin.y)];
        const auto from = std::max (area.getX(), origin.x + span.first);
        const auto to = std::min (area.getRight(), origin.x + span.second);

        if (from >= to)
            continue;

        const auto n = (size_t) (to - from) * 3;
        auto* d = dst.getPixelPointer (from, y);
        const auto offset = 3 * ((size_t) (y - origin.y) * (size_t) image.getWidth() + (size_t) (from - origin.x));
        pixels::overlay (path, d, colourBytes.data() + offset, alphaBytes.data() + offset, n, e);
    }
}

AmpPage::Layer AmpPage::Layer::render (juce::Rectangle<float> area, const juce::AffineTransform& toImage, juce::Rectangle<int> imageBounds,
                                       const std::function<void (juce::Graphics&)>& draw)
{
    const auto covered = area.transformedBy (toImage).getSmallestIntegerContainer().expanded (1).getIntersection (imageBounds);

    if (covered.isEmpty())
        return {};

    Layer layer{juce::Image (juce::Image::ARGB, covered.getWidth(), covered.getHeight(), true), covered.getPosition()};
    juce::Graphics g (layer.image);
    g.addTransform (toImage.translated ((float) -covered.getX(), (float) -covered.getY()));
    draw (g);
    return layer;
}

bool AmpPage::Blend::operator== (const Blend& other) const noexcept
{
    return dark == other.dark && labels == other.labels && aura == other.aura && body == other.body && cold == other.cold && heat == other.heat && largeHeat == other.largeHeat;
}

const std::array<AmpPage::KnobInfo, AmpPage::numKnobs> AmpPage::knobTable{{
    {"gain", "Gain", 6.0f, 938.3f},
    {"bass", "Bass", 5.0f, 1175.0f},
    {"mid", "Mid", 6.5f, 1410.3f},
    {"treble", "Treble", 6.0f, 1644.5f},
    {"presence", "Presence", 5.5f, 1877.9f},
    {"master", "Master", 5.0f, 2112.5f},
}};

AmpPage::AmpPage (TarnAudioProcessor& p)
    : Page (p, ArtFrame{190.0f, 1320.0f, 54.0f, 3180.0f},
            juce::ImageCache::getFromMemory (BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize))
{
    setTitle ("AMP");

    auto& state = p.getParameterTree();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& info = knobTable[i];
        setupDial (knobs[i], state, info.paramID, info.label, *this);
        knobs[i].setDoubleClickReturnValue (true, info.doubleClickValue, juce::ModifierKeys::altModifier);
    }

    channelSwitch = std::make_unique<ChannelSwitch> (*state.getParameter ("channel"));
    channelSwitch->setTitle ("Channel");
    channelSwitch->onChange = [this]
    { repaint(); };
    addAndMakeVisible (*channelSwitch);

    bypassValue = state.getRawParameterValue ("bypass");

    darkPhoto = juce::ImageCache::getFromMemory (BinaryData::amp_off_jpg, BinaryData::amp_off_jpgSize);
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    auraMask = auraMaskFrom (juce::ImageCache::getFromMemory (BinaryData::aura_amp_png, BinaryData::aura_amp_pngSize));

    // Spawning never allocates on the timer.
    embers.reserve ((size_t) maxEmbers);
    shownBlend = currentBlend();
}

AmpPage::~AmpPage() = default;

bool AmpPage::isBypassed() const noexcept
{
    return bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) >= 0.5f;
}

//==============================================================================
float AmpPage::levelToDb (float level) noexcept
{
    if (!(level > 0.0f))
        return -100.0f;

    return std::max (-100.0f, 20.0f * std::log10 (level));
}

juce::Colour AmpPage::meterSegmentColour (int segment) noexcept
{
    const auto db = meterFloorDb + 2.0f * (float) (segment + 1);

    if (db > -3.0f)
        return meterRed;

    return db > -12.0f ? Theme::yellow : Theme::green;
}

float AmpPage::meterSegmentFill (float level, int segment) noexcept
{
    const auto lit = (float) meterSegments * clamp01 ((levelToDb (level) - meterFloorDb) / -meterFloorDb);
    return clamp01 (lit - (float) segment);
}

juce::String AmpPage::meterReadout (float level)
{
    const auto db = levelToDb (level);

    // Judged on the shown tenth, so "-60.0" itself never appears.
    if (std::round (db * 10.0f) <= meterSilenceDb * 10.0f)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));

    return juce::String (db, 1);
}

//==============================================================================
void AmpPage::tick()
{
    if (advance())
        repaintChanges();
}

AmpPage::Blend AmpPage::currentBlend() const noexcept
{
    Blend b;
    b.dark = dark > 0.002f ? alphaByte (clamp01 (dark)) : 0;
    b.labels = dark > 0.01f ? alphaByte (clamp01 (0.8f * dark)) : 0;
    b.aura = alphaByte (clamp01 (0.5f * glow + (isBypassed() ? 0.04f : 0.09f) + 0.12f * flash));
    b.body = body > 0.004f ? alphaByte (body) : 0;

    // Valves: a cold shade that lifts as they heat, then the amber heat and a bright core.
    const auto cold = 0.25f * (1.0f - activity);
    b.cold = cold > 0.002f ? alphaByte (cold) : 0;
    b.heat = activity > 0.002f ? alphaByte (std::min (activity, 1.0f)) : 0;
    b.largeHeat = 0.8f * activity > 0.002f ? alphaByte (std::min (0.8f * activity, 1.0f)) : 0;
    return b;
}

AmpPage::Blend AmpPage::blendToShow() const noexcept
{
    auto b = currentBlend();

    // The photo's crossfade covers the page, so it moves in steps too small to see while it
    // fades; at rest it shows its exact value.
    if (!atRest && composed.isValid() && std::abs (b.dark - shownBlend.dark) < darkFadeStep)
    {
        b.dark = shownBlend.dark;
        b.labels = shownBlend.labels;
    }

    return b;
}

void AmpPage::repaintChanges()
{
    const auto b = blendToShow();
    const auto embersNow = emberBounds();
    const bool bypassed = isBypassed();

    if (!composed.isValid() || b.dark != shownBlend.dark)
    {
        repaint();
    }
    else
    {
        const auto repaintLayer = [this] (const Layer& layer)
        {
            if (!layer.bounds().isEmpty())
                repaint (toPage (layer.bounds()));
        };

        if (b.labels != shownBlend.labels)
            repaintLayer (labelGlow);

        if (b.aura != shownBlend.aura)
            repaintLayer (aura);

        if (b.body != shownBlend.body)
            repaintLayer (bodyGlow);

        for (const auto& v : valves)
            if (b.cold != shownBlend.cold || (v.large ? b.largeHeat != shownBlend.largeHeat : b.heat != shownBlend.heat))
                repaintLayer (v.cold); // the widest of the three

        if (activity != shownActivity || flash != shownFlash || bypassed != shownBypass)
            repaint (logoArea().getSmallestIntegerContainer());

        if (!embersNow.isEmpty() || !shownEmbers.isEmpty())
            repaint (embersNow.getUnion (shownEmbers).getSmallestIntegerContainer().expanded (1));

        const auto d = (float) getWidth() / referencePageWidth;

        if (inMeter != shownIn)
            repaint (meterArea (meterInX * d));

        if (outMeter != shownOut)
            repaint (meterArea (meterOutX * d));
    }

    shownBlend = b;
    shownEmbers = embersNow;
    shownActivity = activity;
    shownFlash = flash;
    shownBypass = bypassed;
    shownIn = inMeter;
    shownOut = outMeter;
}

juce::Rectangle<int> AmpPage::toPage (juce::Rectangle<int> imageArea) const
{
    const auto sx = (float) getWidth() / (float) std::max (1, imagesSize.x);
    const auto sy = (float) getHeight() / (float) std::max (1, imagesSize.y);
    return imageArea.toFloat().transformedBy (juce::AffineTransform::scale (sx, sy)).getSmallestIntegerContainer().expanded (1);
}

juce::Rectangle<float> AmpPage::emberBounds() const
{
    const auto m = artScale();
    juce::Rectangle<float> area;

    for (const auto& e : embers)
    {
        const auto halo = 3.0f * e.size * m;
        const auto r = juce::Rectangle<float> (2.0f * halo, 2.0f * halo).withCentre (artPoint (e.x, e.y));
        area = area.isEmpty() ? r : area.getUnion (r);
    }

    return area;
}

juce::Rectangle<float> AmpPage::logoArea() const
{
    // The halo reaches a logo's width from its centre at the strongest flash; the glow less far.
    const auto box = logoBox();
    const auto reach = box.getWidth() + 2.0f;
    return juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (box.getCentre()).getUnion (box.expanded (0.35f * box.getWidth() + 2.0f));
}

juce::Rectangle<int> AmpPage::meterArea (float x) const
{
    // The segments with their glow, the name and the read-out under them.
    const auto d = (float) getWidth() / referencePageWidth;
    return juce::Rectangle<float>::leftTopRightBottom (x - 31.0f * d, meterTop * d - 3.0f, x + 31.0f * d, 510.0f * d)
        .getSmallestIntegerContainer();
}

bool AmpPage::advance()
{
    auto& readouts = processor.getReadouts();
    const bool bypassed = isBypassed();
    const bool active = !(bypassed || readouts.tunerOn.load (std::memory_order_relaxed));

    const auto before = std::array<float, 4>{dark, activity, inMeter, outMeter};
    const auto outputLevel = readLevel (readouts.outputLevel);

    // How hard the amp is played: rises fast, falls slowly.
    const auto target = active ? clamp01 ((levelToDb (outputLevel) + 42.0f) / 36.0f) : 0.0f;
    activity = follow (activity, target, 0.55f, 0.12f);

    glow = follow (glow, active ? activity : 0.0f, 0.18f, 0.09f);
    if (glow < 0.002f)
        glow = 0.0f;

    const auto bodyTarget = active ? clamp01 ((levelToDb (readLevel (readouts.activityLevel)) + 48.0f) / 36.0f) : 0.0f;
    body = follow (body, bodyTarget, 0.5f, 0.14f);
    if (body < 0.002f)
        body = 0.0f;

    // The counter's absolute value means nothing; only a change since the last tick is a pick.
    const auto pick = readouts.pickCounter.load (std::memory_order_relaxed);
    const bool picked = pickSeen && pick != lastPick;
    lastPick = pick;
    pickSeen = true;

    flash *= 0.86f;
    if (picked && active)
        flash = std::max (flash, 0.55f + 0.45f * activity);
    if (flash < 0.003f)
        flash = 0.0f;

    if (active)
    {
        if (activity > 0.35f)
            emberCredit += (activity - 0.35f) * 1.4f;
        if (picked && activity > 0.5f)
            emberCredit += 2.0f;

        // Credit is spent even when the sky is full, so a long loud passage does not save up a burst.
        while (emberCredit >= 1.0f)
        {
            emberCredit -= 1.0f;
            if ((int) embers.size() < maxEmbers)
                spawnEmber();
        }
    }

    for (auto& e : embers)
    {
        e.phase += 0.21f;
        e.x += 0.55f * std::sin (e.phase) + e.vx;
        e.y += e.vy;
        e.vy *= 0.992f;
        e.life -= e.decay;
    }

    embers.erase (std::remove_if (embers.begin(), embers.end(),
                                  [] (const Ember& e)
                                  { return e.life <= 0.0f || e.y < emberCeiling; }),
                  embers.end());

    // Peak ballistics: jumps up to the level, falls back by 0.88 per tick, and holds still on a
    // steady level (dropping first and jumping back next tick would make it flicker).
    const auto fallTo = [] (float meter, float level)
    {
        const auto v = std::max (level, meter * 0.88f);
        return v < 0.00001f ? 0.0f : v;
    };
    inMeter = fallTo (inMeter, readLevel (readouts.inputLevel));
    // Bypassed, the engine meters the dry signal; the amp's OUT shows that nothing comes from it.
    outMeter = fallTo (outMeter, active ? outputLevel : 0.0f);

    // Brightens quickly, darkens slowly.
    const auto darkTarget = 0.92f * std::pow (1.0f - activity, 1.4f);
    dark += (darkTarget - dark) * (dark > darkTarget ? 0.45f : 0.1f);

    const bool moving = std::abs (dark - before[0]) > 0.002f || std::abs (activity - before[1]) > 0.002f || std::abs (inMeter - before[2]) > 0.00001f || std::abs (outMeter - before[3]) > 0.00001f || glow > 0.0f || body > 0.0f || flash > 0.0f || !embers.empty();

    atRest = !moving;

    if (moving)
    {
        repaintPending = true;
        return true;
    }

    // One more frame shows the values the animation came to rest on.
    const bool finalFrame = repaintPending;
    repaintPending = false;
    return finalFrame;
}

void AmpPage::spawnEmber()
{
    static constexpr float spreadSmall = 50.0f, spreadLarge = 90.0f;
    Ember e{};
    float base, spread;

    if (random.nextFloat() >= 0.3f)
    {
        base = smallValveX[random.nextInt (6)];
        spread = spreadSmall;
        e.y = 590.0f + 50.0f * random.nextFloat();
    }
    else
    {
        base = largeValveX[random.nextBool() ? 1 : 0];
        spread = spreadLarge;
        e.y = 560.0f + 50.0f * random.nextFloat();
    }

    e.x = base + (random.nextFloat() - 0.5f) * spread;
    e.vx = (random.nextFloat() - 0.5f) * 0.8f;
    e.vy = -(1.6f + 2.2f * random.nextFloat()) * (0.8f + 0.4f * activity);
    e.life = 1.0f;
    e.decay = 1.0f / (28.0f + 30.0f * random.nextFloat());
    e.size = 2.5f + 3.5f * random.nextFloat();
    e.phase = twoPiF * random.nextFloat();
    embers.push_back (e);
}

//==============================================================================
juce::Rectangle<float> AmpPage::logoBox() const noexcept
{
    const auto q = logo.isValid() ? (float) logo.getWidth() / (float) logo.getHeight() : 1.0f;
    const auto h = std::min (140.0f / q, 120.0f);
    return artRect (logoArtX, logoArtY, h * q, h);
}

void AmpPage::layout()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        placeCentred (knobs[i], knobTable[i].artX, knobArtY, knobArtSize);
        // The value pill under the knob: never wider than the gap to the next knob.
        const auto m = artScale();
        const auto pill = knobs[i].getBounds().toFloat().getCentre().translated (0.0f, 96.0f * m);
        knobs[i].captionArea = juce::Rectangle<float> (artLength (knobTable[1].artX - knobTable[0].artX), 38.0f * m + 4.0f)
                                   .withCentre (pill)
                                   .getSmallestIntegerContainer();
    }

    const auto switchArea = juce::Rectangle<float>::leftTopRightBottom (artX (2270.0f), artY (776.0f), artX (2560.0f), artY (948.0f));
    channelSwitch->setBounds (switchArea.toNearestInt());

    const auto origin = channelSwitch->getPosition().toFloat();
    ChannelSwitch::Layout switchLayout;
    constexpr float rowTop[3] = {791.0f, 839.0f, 885.0f};
    constexpr float barY[3] = {814.0f, 862.0f, 908.0f};

    for (size_t i = 0; i < 3; ++i)
    {
        switchLayout.rows[i] = juce::Rectangle<float>::leftTopRightBottom (artX (2296.0f), artY (rowTop[i]),
                                                                           artX (2296.0f + 244.0f), artY (rowTop[i] + 46.0f)) -
                               origin;
        switchLayout.barStart[i] = artPoint (2306.0f, barY[i]) - origin;
        switchLayout.barEnd[i] = artPoint (2338.0f, barY[i]) - origin;
    }

    switchLayout.textX = artX (2350.0f) - origin.x;
    channelSwitch->setLayout (switchLayout);

    // The images follow at the next paint, so a hidden page never builds them.
}

void AmpPage::rebuildImages (juce::Point<int> size, float k)
{
    imagesSize = size;
    imagesScale = k;
    composed = {};
    composedFrom = {};
    photoBase = {};

    const auto w = size.x, h = size.y;
    const auto all = juce::Rectangle<int> (w, h);
    const auto m = artScale() * k; // image pixels per art unit
    const auto toImage = juce::AffineTransform::scale ((float) w / (float) std::max (1, getWidth()),
                                                       (float) h / (float) std::max (1, getHeight()));

    // Art of the photo's shape is placed exactly as the page places the photo.
    darkImage = juce::Image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (darkImage);
        g.fillAll (Theme::background);

        if (darkPhoto.isValid())
        {
            const auto area = coverArea (darkPhoto, w, h);
            g.drawImageAt (Theme::resampleImage (darkPhoto, area.getWidth(), area.getHeight()), area.getX(), area.getY());
        }
    }

    aura = {};

    if (auraMask.isValid())
    {
        juce::Image full (juce::Image::ARGB, w, h, true);
        {
            const auto area = coverArea (auraMask, w, h);
            juce::Graphics g (full);
            g.setColour (valveGlow.interpolatedWith (valveCore, 0.15f));
            g.drawImageAt (Theme::resampleImage (auraMask, area.getWidth(), area.getHeight()), area.getX(), area.getY(), true);
        }

        // Only the part with light in it is kept, so blending it costs no more than that.
        const auto lit = coveredBounds (full);

        if (!lit.isEmpty())
            aura = {full.getClippedImage (lit).createCopy(), lit.getPosition()};
    }

    // The captions' glow, over the row of captions only, from the font paintArt draws them in.
    {
        const auto pageFont = Theme::font (labelArtFont * artScale(), Theme::Medium, 0.28f);
        const auto font = pageFont.withHeight (pageFont.getHeight() * k);
        const auto glowRadius = 6.0f * m;
        const auto pad = std::ceil (3.0f * glowRadius) + 2.0f;
        juce::Rectangle<float> row;

        for (const auto& info : knobTable)
        {
            const auto box = (artRect (info.artX, labelArtY, labelArtW, labelArtH) * k).expanded (pad);
            row = row.isEmpty() ? box : row.getUnion (box);
        }

        const auto covered = row.getSmallestIntegerContainer().getIntersection (all);
        labelGlow = {};

        if (!covered.isEmpty())
        {
            labelGlow = {juce::Image (juce::Image::ARGB, covered.getWidth(), covered.getHeight(), true), covered.getPosition()};
            juce::Graphics g (labelGlow.image);
            g.setOrigin (-covered.getPosition());

            for (const auto& info : knobTable)
                Theme::glowText (g, juce::String (info.label).toUpperCase(),
                                 artRect (info.artX, labelArtY, labelArtW, labelArtH) * k, font,
                                 juce::Justification::centred, Theme::text, Theme::accent.interpolatedWith (juce::Colours::white, 0.5f),
                                 0.35f, glowRadius);
        }
    }

    // The body's glow and each valve's three glows, drawn at full strength; blending them at
    // their opacity gives what drawing their gradients at that strength gives (within a level).
    const auto pm = artScale(); // page pixels per art unit

    {
        const auto c = Theme::accent.interpolatedWith (juce::Colours::white, 0.25f);
        const auto centre = artPoint (bodyGlowArtX, bodyGlowArtY);
        const auto r = bodyGlowArtRadius * pm;
        const auto ry = r * bodyGlowArtHeight / bodyGlowArtRadius;
        bodyGlow = Layer::render (juce::Rectangle<float> (2.0f * r, 2.0f * ry).withCentre (centre), toImage, all,
                                  [&] (juce::Graphics& g)
                                  { fillRadialEllipse (g, centre, r, ry, {{0.0f, c.withAlpha (0.11f)}, {0.45f, c.withAlpha (0.05f)}, {1.0f, c.withAlpha (0.0f)}}); });
    }

    for (size_t i = 0; i < valves.size(); ++i)
    {
        const bool large = i >= 6;
        const auto centre = large ? artPoint (largeValveX[i - 6], largeValveY) : artPoint (smallValveX[i], smallValveY);
        const auto cw = (large ? largeValveHalfW : smallValveHalfW) * pm;
        const auto ch = (large ? largeValveHalfH : smallValveHalfH) * pm;
        const auto coreCentre = centre.translated (0.0f, 18.0f * pm);
        auto& v = valves[i];
        v.large = large;

        v.cold = Layer::render (juce::Rectangle<float> (2.1f * cw, 2.1f * ch).withCentre (centre), toImage, all,
                                [&] (juce::Graphics& g)
                                { fillRadialEllipse (g, centre, 1.05f * cw, 1.05f * ch, {{0.0f, valveCold}, {0.6f, valveCold.withAlpha (0.8f)}, {1.0f, valveCold.withAlpha (0.0f)}}); });
        v.heat = Layer::render (juce::Rectangle<float> (2.0f * cw, 2.0f * ch).withCentre (centre), toImage, all,
                                [&] (juce::Graphics& g)
                                { fillRadialEllipse (g, centre, cw, ch, {{0.0f, valveGlow.withAlpha (0.85f)}, {0.35f, valveGlow.withAlpha (0.45f)}, {1.0f, valveGlow.withAlpha (0.0f)}}); });
        v.core = Layer::render (juce::Rectangle<float> (0.7f * cw, 0.7f * ch).withCentre (coreCentre), toImage, all,
                                [&] (juce::Graphics& g)
                                { fillRadialEllipse (g, coreCentre, 0.35f * cw, 0.35f * ch, {{0.0f, valveCore.withAlpha (0.95f)}, {1.0f, valveCore.withAlpha (0.0f)}}); });
    }
}

void AmpPage::rebuildLogo (float k)
{
    logoSize = {getWidth(), getHeight()};
    logoScale = k;
    logoFace = {};
    logoGlow = {};

    if (!logo.isValid())
        return;

    // Made at the display's pixels with the logo's fraction of a pixel inside them, so both are
    // drawn on whole device pixels.
    const auto box = logoBox() * k;
    const auto faceArea = box.getSmallestIntegerContainer();
    logoFace = {juce::Image (juce::Image::SingleChannel, std::max (1, faceArea.getWidth()), std::max (1, faceArea.getHeight()), true),
                faceArea.getPosition()};
    {
        juce::Graphics g (logoFace.image);
        g.drawImage (logo, box - faceArea.getPosition().toFloat());
    }

    const auto logoWidth = box.getWidth();
    const auto pad = (float) juce::roundToInt (0.35f * logoWidth);
    const auto glowArea = box.expanded (pad).getSmallestIntegerContainer();
    const auto inner = box - glowArea.getPosition().toFloat();
    logoGlow = {Theme::blurredMask (
                    glowArea.withZeroOrigin(),
                    [&] (juce::Graphics& g)
                    { g.drawImage (logo, inner); },
                    std::max (2, juce::roundToInt (0.05f * logoWidth))),
                glowArea.getPosition()};
}

void AmpPage::compose (const juce::Image& lit, juce::Rectangle<int> area, const Blend& b)
{
    area = area.getIntersection (composed.getBounds());

    if (area.isEmpty())
        return;

    // In the order the page draws them: the amplifier sinks into its dark photo, the captions
    // light up against it, then the aura, the body's glow and the valves. The first two move
    // only while the amp fades, so they are kept as a base, and the aura's pulse with every
    // note starts from a copy of it instead of blending the two photos again.
    if (!photoBase.isValid() || baseDark != b.dark || baseLabels != b.labels)
    {
        if (!photoBase.isValid())
            photoBase = juce::Image (juce::Image::RGB, composed.getWidth(), composed.getHeight(), false);

        juce::Image::BitmapData basePixels (photoBase, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData litPixels (lit, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData darkPixels (darkImage, juce::Image::BitmapData::readOnly);
        photoBlend (basePixels, litPixels, darkPixels, photoBase.getBounds(), b.dark);
        labelGlow.blendOnto (basePixels, photoBase.getBounds(), b.labels);
        baseDark = b.dark;
        baseLabels = b.labels;
    }

    juce::Image::BitmapData out (composed, juce::Image::BitmapData::readWrite);
    {
        const juce::Image::BitmapData basePixels (photoBase, juce::Image::BitmapData::readOnly);
        const auto n = (size_t) area.getWidth() * 3;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (out.getPixelPointer (area.getX(), y), basePixels.getPixelPointer (area.getX(), y), n);
    }

    aura.blendOnto (out, area, b.aura);
    bodyGlow.blendOnto (out, area, b.body);

    for (const auto& v : valves)
    {
        const auto heat = v.large ? b.largeHeat : b.heat;
        v.cold.blendOnto (out, area, b.cold);
        v.heat.blendOnto (out, area, heat);
        v.core.blendOnto (out, area, heat);
    }
}

juce::Rectangle<int> AmpPage::composeArea (const Blend& from, const Blend& to) const
{
    if (from.dark != to.dark)
        return composed.getBounds();

    juce::Rectangle<int> area;
    const auto add = [&area] (juce::Rectangle<int> r)
    {
        if (!r.isEmpty())
            area = area.isEmpty() ? r : area.getUnion (r);
    };

    if (from.labels != to.labels)
        add (labelGlow.bounds());

    if (from.aura != to.aura)
        add (aura.bounds());

    if (from.body != to.body)
        add (bodyGlow.bounds());

    for (const auto& v : valves)
        if (from.cold != to.cold || (v.large ? from.largeHeat != to.largeHeat : from.heat != to.heat))
            add (v.cold.bounds());

    return area;
}

//==============================================================================
void AmpPage::paintArt (juce::Graphics& g)
{
    const auto font = Theme::font (labelArtFont * artScale(), Theme::Medium, 0.28f);
    g.setFont (font);
    g.setColour (Theme::text.withAlpha ((juce::uint8) 0xeb));

    for (const auto& info : knobTable)
        g.drawText (juce::String (info.label).toUpperCase(), artRect (info.artX, labelArtY, labelArtW, labelArtH),
                    juce::Justification::centred, false);
}

void AmpPage::paintBackground (juce::Graphics& g, const juce::Image& pageImage, float k)
{
    if (!pageImage.isValid() || pageImage.getFormat() != juce::Image::RGB)
    {
        Page::paintBackground (g, pageImage, k);
        return;
    }

    // Built for the page's own image, so while a resize stretches that, these stretch with it.
    const juce::Point<int> size (pageImage.getWidth(), pageImage.getHeight());

    if (size != imagesSize || k != imagesScale || !darkImage.isValid())
        rebuildImages (size, k);

    const auto b = blendToShow();

    if (!composed.isValid() || composedFrom != pageImage)
    {
        composed = juce::Image (juce::Image::RGB, size.x, size.y, false);
        composedFrom = pageImage;
        photoBase = {};
        compose (pageImage, composed.getBounds(), b);
    }
    else if (!(b == composedBlend))
    {
        compose (pageImage, composeArea (composedBlend, b), b);
    }

    composedBlend = b;
    drawPageImage (g, composed, k);
}

void AmpPage::paintOverlay (juce::Graphics& g)
{
    const auto k = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (logoScale != k || logoSize != juce::Point<int> (getWidth(), getHeight()))
        rebuildLogo (k);

    const auto m = artScale();
    const bool bypassed = isBypassed();

    for (const auto& e : embers)
    {
        const auto k2 = (0.75f + 0.25f * std::sin (2.3f * e.phase)) * e.life * std::min (1.0f, 7.0f * (1.0f - e.life)) * clamp01 ((e.y - emberCeiling) / emberFadeSpan);

        if (k2 <= 0.003f)
            continue;

        const auto centre = artPoint (e.x, e.y);
        const auto halo = 3.0f * e.size * m;
        fillRadialEllipse (g, centre, halo, halo, {{0.0f, emberHalo.withAlpha (0.35f * k2)}, {1.0f, emberHalo.withAlpha (0.0f)}});
        g.setColour (emberCore.withAlpha (std::min (1.0f, 0.85f * k2)));
        g.fillEllipse (juce::Rectangle<float> (e.size * m, e.size * m).withCentre (centre));
    }

    // The logo: a halo that breathes with the playing, its blurred glow, and the logo itself.
    const auto l = bypassed ? 0.35f : 1.0f;
    const auto box = logoBox();
    Theme::drawHalo (g, box.getCentre(), (0.75f + 0.25f * flash) * box.getWidth(), Theme::accent,
                     (0.1f + 0.22f * activity + 0.25f * flash) * l);

    if (logoGlow.image.isValid())
    {
        g.setColour (Theme::accent.withAlpha (std::min (1.0f, (0.85f + 0.5f * flash) * l)));
        Theme::drawDeviceImage (g, logoGlow.image, logoGlow.origin.toFloat(), k, true);
        g.setColour (Theme::accent.withAlpha (0.5f * l));
        Theme::drawDeviceImage (g, logoGlow.image, logoGlow.origin.toFloat(), k, true);
    }

    if (logoFace.image.isValid())
    {
        g.setColour (Theme::accent.interpolatedWith (juce::Colours::white, 0.35f + 0.4f * flash).withAlpha (l));
        Theme::drawDeviceImage (g, logoFace.image, logoFace.origin.toFloat(), k, true);
    }
}

//==============================================================================
void AmpPage::paintOverChildren (juce::Graphics& g)
{
    // A repaint of a knob or the logo need not lay out 48 segments' paths.
    const auto d = (float) getWidth() / referencePageWidth;

    if (g.clipRegionIntersects (meterArea (meterInX * d)))
        drawMeter (g, meterImages[0], meterInX * d, inMeter, "IN");

    if (g.clipRegionIntersects (meterArea (meterOutX * d)))
        drawMeter (g, meterImages[1], meterOutX * d, outMeter, "OUT");

    for (auto& knob : knobs)
        if (knob.isActive())
            drawValuePill (g, knob);
}

void AmpPage::drawMeter (juce::Graphics& g, MeterImage& meter, float x, float level, const juce::String& name)
{
    // Drawn into an image of its own when it changes: 72 rounded segments filled against the
    // page's clip, which leaves out the knobs, cost more than the rest of the overlay together.
    const auto k = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (!meter.image.isValid() || meter.level != level || meter.scale != k || meter.pageWidth != getWidth())
    {
        const auto device = (meterArea (x).toFloat() * k).getSmallestIntegerContainer();

        if (meter.image.getWidth() != device.getWidth() || meter.image.getHeight() != device.getHeight())
            meter.image = juce::Image (juce::Image::ARGB, std::max (1, device.getWidth()), std::max (1, device.getHeight()), true);
        else
            meter.image.clear (meter.image.getBounds());

        juce::Graphics mg (meter.image);
        mg.addTransform (juce::AffineTransform::scale (k).translated ((float) -device.getX(), (float) -device.getY()));
        drawMeterShapes (mg, x, level, name);
        meter.origin = device.getPosition();
        meter.level = level;
        meter.scale = k;
        meter.pageWidth = getWidth();
    }

    Theme::drawDeviceImage (g, meter.image, meter.origin.toFloat(), k);
}

void AmpPage::drawMeterShapes (juce::Graphics& g, float x, float level, const juce::String& name) const
{
    const auto d = (float) getWidth() / referencePageWidth;
    const auto pitch = (meterBottom - meterTop) * d / (float) meterSegments;

    for (int i = 0; i < meterSegments; ++i)
    {
        const auto segment = juce::Rectangle<float> (x - 3.5f * d, 1.0f + meterBottom * d - pitch * (float) (i + 1), 7.0f * d, pitch - 2.0f);
        g.setColour (Theme::line.withAlpha ((juce::uint8) 0xcc));
        g.fillRoundedRectangle (segment, 1.5f * d);

        const auto j = meterSegmentFill (level, i);

        if (j > 0.0f)
        {
            const auto colour = meterSegmentColour (i);
            g.setColour (colour.withAlpha (0.25f * j));
            g.fillRoundedRectangle (segment.expanded (2.5f * d, 1.0f), 2.5f * d);
            g.setColour (colour.withAlpha (j));
            g.fillRoundedRectangle (segment, 1.5f * d);
        }
    }

    g.setColour (Theme::textDim);
    g.setFont (Theme::font (10.0f * d, Theme::SemiBold, 0.35f));
    g.drawText (name, juce::Rectangle<float> (x - 30.0f * d, 478.0f * d, 60.0f * d, 16.0f * d), juce::Justification::centred, false);
    g.setFont (Theme::font (9.5f * d, Theme::Medium, 0.1f));
    g.drawText (meterReadout (level), juce::Rectangle<float> (x - 30.0f * d, 494.0f * d, 60.0f * d, 14.0f * d),
                juce::Justification::centred, false);
}

void AmpPage::drawValuePill (juce::Graphics& g, DialKnob& knob) const
{
    const auto m = artScale();
    const auto text = knob.getValueText();
    const auto font = Theme::font (24.0f * m, Theme::SemiBold, 0.15f);
    const auto h = 38.0f * m;
    const auto pill = juce::Rectangle<float> (font.getStringWidthFloat (text) + 30.0f * m, h)
                          .withCentre (knob.getBounds().toFloat().getCentre().translated (0.0f, 96.0f * m));
    ui::drawValuePill (g, pill, text, font); // the shared look, not this member
}

} // namespace tarn::ui
