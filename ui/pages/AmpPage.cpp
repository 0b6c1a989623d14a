#include "ui/pages/AmpPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/pages/ValuePill.h"

#include <algorithm>
#include <cmath>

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

    void drawImageWithOpacity (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity)
    {
        if (!image.isValid() || opacity <= 0.0f)
            return;

        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (std::min (opacity, 1.0f));
        g.drawImage (image, area);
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
} // namespace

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
        repaint();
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
        placeCentred (knobs[i], knobTable[i].artX, knobArtY, knobArtSize);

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

    rebuildImages (std::max (1.0f, (float) juce::Component::getApproximateScaleFactorForComponent (this)));
}

void AmpPage::rebuildImages (float k)
{
    imagesSize = {getWidth(), getHeight()};
    imagesScale = k;

    const auto w = std::max (1, juce::roundToInt ((float) getWidth() * k));
    const auto h = std::max (1, juce::roundToInt ((float) getHeight() * k));
    const auto m = artScale() * k; // image pixels per art unit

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

    auraImage = juce::Image (juce::Image::ARGB, w, h, true);

    if (auraMask.isValid())
    {
        const auto area = coverArea (auraMask, w, h);
        juce::Graphics g (auraImage);
        g.setColour (valveGlow.interpolatedWith (valveCore, 0.15f));
        g.drawImageAt (Theme::resampleImage (auraMask, area.getWidth(), area.getHeight()), area.getX(), area.getY(), true);
    }

    labelGlowImage = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (labelGlowImage);
        const auto font = Theme::font (labelArtFont * m, Theme::Medium, 0.28f);

        for (size_t i = 0; i < knobs.size(); ++i)
            Theme::glowText (g, juce::String (knobTable[i].label).toUpperCase(),
                             artRect (knobTable[i].artX, labelArtY, labelArtW, labelArtH) * k, font,
                             juce::Justification::centred, Theme::text, Theme::accent.interpolatedWith (juce::Colours::white, 0.5f),
                             0.35f, 6.0f * m);
    }

    const auto box = logoBox() * k;
    const auto logoWidth = box.getWidth();
    logoGlowPadding = juce::roundToInt (0.35f * logoWidth);
    const auto pad = (float) logoGlowPadding;
    logoGlow = Theme::blurredMask (
        juce::Rectangle<float> (box.getWidth() + 2.0f * pad, box.getHeight() + 2.0f * pad).toNearestInt(),
        [&] (juce::Graphics& g)
        {
            if (logo.isValid())
                g.drawImage (logo, juce::Rectangle<float> (pad, pad, box.getWidth(), box.getHeight()));
        },
        std::max (2, juce::roundToInt (0.05f * logoWidth)));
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

void AmpPage::paintOverlay (juce::Graphics& g)
{
    // Glow art is built at the display's pixel density, so the dark photo is as sharp as the lit one.
    const auto k = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (imagesScale != k || imagesSize != juce::Point<int> (getWidth(), getHeight()))
        rebuildImages (k);

    const auto m = artScale();
    const bool bypassed = isBypassed();
    const auto page = getLocalBounds().toFloat();

    // The glows below are ellipses given by their two radii.
    const auto fillRadialEllipse = [&g] (juce::Point<float> centre, float rx, float ry, std::initializer_list<Theme::GradientStop> stops)
    { Theme::fillRadialGlow (g, centre, rx, rx > 0.0f ? ry / rx : 0.0f, stops); };

    // The amplifier sinks into its dark photo; the captions light up against it.
    if (dark > 0.002f)
        drawImageWithOpacity (g, darkImage, page, clamp01 (dark));

    if (dark > 0.01f)
        drawImageWithOpacity (g, labelGlowImage, page, clamp01 (0.8f * dark));

    drawImageWithOpacity (g, auraImage, page, clamp01 (0.5f * glow + (bypassed ? 0.04f : 0.09f) + 0.12f * flash));

    if (body > 0.004f)
    {
        const auto c = Theme::accent.interpolatedWith (juce::Colours::white, 0.25f);
        const auto r = bodyGlowArtRadius * m;
        fillRadialEllipse (artPoint (bodyGlowArtX, bodyGlowArtY), r, r * bodyGlowArtHeight / bodyGlowArtRadius,
                           {{0.0f, c.withAlpha (0.11f * body)}, {0.45f, c.withAlpha (0.05f * body)}, {1.0f, c.withAlpha (0.0f)}});
    }

    // Valves: a cold shade that lifts as they heat, then the amber heat and a bright core.
    const auto cold = 0.25f * (1.0f - activity);
    const auto drawValve = [&] (float x, float y, float halfW, float halfH, float heat)
    {
        const auto centre = artPoint (x, y);
        const auto cw = halfW * m, ch = halfH * m;

        if (cold > 0.002f)
            fillRadialEllipse (centre, 1.05f * cw, 1.05f * ch,
                               {{0.0f, valveCold.withAlpha (cold)}, {0.6f, valveCold.withAlpha (0.8f * cold)}, {1.0f, valveCold.withAlpha (0.0f)}});

        if (heat > 0.002f)
        {
            heat = std::min (heat, 1.0f);
            fillRadialEllipse (centre, cw, ch,
                               {{0.0f, valveGlow.withAlpha (0.85f * heat)}, {0.35f, valveGlow.withAlpha (0.45f * heat)}, {1.0f, valveGlow.withAlpha (0.0f)}});
            fillRadialEllipse (centre.translated (0.0f, 18.0f * m), 0.35f * cw, 0.35f * ch,
                               {{0.0f, valveCore.withAlpha (0.95f * heat)}, {1.0f, valveCore.withAlpha (0.0f)}});
        }
    };

    for (auto x : smallValveX)
        drawValve (x, smallValveY, smallValveHalfW, smallValveHalfH, activity);

    for (auto x : largeValveX)
        drawValve (x, largeValveY, largeValveHalfW, largeValveHalfH, 0.8f * activity);

    for (const auto& e : embers)
    {
        const auto k2 = (0.75f + 0.25f * std::sin (2.3f * e.phase)) * e.life * std::min (1.0f, 7.0f * (1.0f - e.life)) * clamp01 ((e.y - emberCeiling) / emberFadeSpan);

        if (k2 <= 0.003f)
            continue;

        const auto centre = artPoint (e.x, e.y);
        const auto halo = 3.0f * e.size * m;
        fillRadialEllipse (centre, halo, halo, {{0.0f, emberHalo.withAlpha (0.35f * k2)}, {1.0f, emberHalo.withAlpha (0.0f)}});
        g.setColour (emberCore.withAlpha (std::min (1.0f, 0.85f * k2)));
        g.fillEllipse (juce::Rectangle<float> (e.size * m, e.size * m).withCentre (centre));
    }

    // The logo: a halo that breathes with the playing, its blurred glow, and the logo itself.
    const auto l = bypassed ? 0.35f : 1.0f;
    const auto box = logoBox();
    Theme::drawHalo (g, box.getCentre(), (0.75f + 0.25f * flash) * box.getWidth(), Theme::accent,
                     (0.1f + 0.22f * activity + 0.25f * flash) * l);

    if (logoGlow.isValid())
    {
        const auto pad = (float) logoGlowPadding / imagesScale;
        const auto area = box.expanded (pad);
        g.setColour (Theme::accent.withAlpha (std::min (1.0f, (0.85f + 0.5f * flash) * l)));
        g.drawImage (logoGlow, area, juce::RectanglePlacement::stretchToFit, true);
        g.setColour (Theme::accent.withAlpha (0.5f * l));
        g.drawImage (logoGlow, area, juce::RectanglePlacement::stretchToFit, true);
    }

    Theme::drawTinted (g, logo, box, Theme::accent.interpolatedWith (juce::Colours::white, 0.35f + 0.4f * flash).withAlpha (l));
}

//==============================================================================
void AmpPage::paintOverChildren (juce::Graphics& g)
{
    const auto d = (float) getWidth() / referencePageWidth;
    drawMeter (g, meterInX * d, inMeter, "IN");
    drawMeter (g, meterOutX * d, outMeter, "OUT");

    for (auto& knob : knobs)
        if (knob.isActive())
            drawValuePill (g, knob);
}

void AmpPage::drawMeter (juce::Graphics& g, float x, float level, const juce::String& name) const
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
