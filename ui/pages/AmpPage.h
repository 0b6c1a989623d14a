#pragma once

#include "ui/pages/Page.h"
#include "ui/widgets/Knobs.h"
#include "ui/widgets/Switches.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarn::ui
{

/** The AMP tab: the amplifier photo with its six knobs, the channel switch and the IN / OUT
    meters. The amp lights up with the playing level and sinks into a dark photo when silent;
    its valves glow, the logo flashes on pick attacks and embers rise from the valves. Every
    animated value comes from the engine's read-outs in tick(), which the editor calls on every
    timer tick even while another page is shown. */
class AmpPage : public Page
{
public:
    explicit AmpPage (TarnAudioProcessor& processor);
    ~AmpPage() override;

    /** One animation step, then a repaint of what it changed on screen: the page while the
        photo's crossfade or the aura change, otherwise just the valves, logo, embers or meters
        that moved. */
    void tick() override;

    /** The animation step of tick(): true when the page has to be redrawn for it. */
    bool advance();

    void paintOverChildren (juce::Graphics& g) override;

    //==============================================================================
    static constexpr int numKnobs = 6;
    static constexpr int maxEmbers = 40;
    static constexpr int meterSegments = 24;

    /** A rising spark, in art units. */
    struct Ember
    {
        float x, y, vx, vy, life, decay, size, phase;
    };

    DialKnob& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    ChannelSwitch& getChannelSwitch() noexcept { return *channelSwitch; }

    float getDark() const noexcept { return dark; }
    float getActivity() const noexcept { return activity; }
    float getGlow() const noexcept { return glow; }
    float getBody() const noexcept { return body; }
    float getFlash() const noexcept { return flash; }
    float getInMeter() const noexcept { return inMeter; }
    float getOutMeter() const noexcept { return outMeter; }
    const std::vector<Ember>& getEmbers() const noexcept { return embers; }

    /** A linear level in dB, -100 for silence and never below. */
    static float levelToDb (float level) noexcept;
    /** Colour of meter segment i (0 at the bottom, standing for -48 + 2 (i + 1) dB). */
    static juce::Colour meterSegmentColour (int segment) noexcept;
    /** How much of segment i a linear level lights, 0..1. */
    static float meterSegmentFill (float level, int segment) noexcept;
    /** The read-out under a meter: dB with one decimal, "-∞" at -60 dB and below. */
    static juce::String meterReadout (float level);

protected:
    void layout() override;
    void paintArt (juce::Graphics& g) override;
    void paintBackground (juce::Graphics& g, const juce::Image& pageImage, float k) override;
    void paintOverlay (juce::Graphics& g) override;

private:
    struct KnobInfo
    {
        const char* paramID;
        const char* label;
        float doubleClickValue;
        float artX;
    };

    static const std::array<KnobInfo, numKnobs> knobTable;

    /** A premultiplied ARGB image of part of the page's image, with its top-left corner there. */
    struct Layer
    {
        Layer() = default;
        Layer (juce::Image drawn, juce::Point<int> at) : image (std::move (drawn)), origin (at) {}

        juce::Image image;
        juce::Point<int> origin;
        // The image's colour and alpha as RGB pixels, filled on the first blend once it is drawn:
        // blending is then one loop over bytes, which the compiler vectorises.
        mutable std::vector<juce::uint8> colourBytes, alphaBytes;
        // Per row, the columns from the first to past the last pixel with any alpha: glows fade
        // to nothing well inside their boxes, and blending the empty parts changes no byte.
        mutable std::vector<std::pair<int, int>> rowSpans;

        juce::Rectangle<int> bounds() const noexcept;
        /** Blends the layer at opacity alpha (an alpha byte) onto an RGB image, within area, as
            the renderer would draw it there. */
        void blendOnto (juce::Image::BitmapData& dst, juce::Rectangle<int> area, int alpha) const;
        /** A layer covering area (page units) of an image that toImage maps the page onto, with
            draw painting into it in page units. */
        static Layer render (juce::Rectangle<float> area, const juce::AffineTransform& toImage, juce::Rectangle<int> imageBounds,
                             const std::function<void (juce::Graphics&)>& draw);
    };

    /** How strongly each layer blended into the background shows, as alpha bytes (0: not at all). */
    struct Blend
    {
        int dark = 0, labels = 0, aura = 0, body = 0, cold = 0, heat = 0, largeHeat = 0;
        bool operator== (const Blend& other) const noexcept;
    };

    struct ValveLayers
    {
        Layer cold, heat, core;
        bool large = false;
    };

    bool isBypassed() const noexcept;
    void spawnEmber();
    Blend currentBlend() const noexcept;
    Blend blendToShow() const noexcept;
    void repaintChanges();
    void rebuildImages (juce::Point<int> size, float displayScale);
    void rebuildLogo (float displayScale);
    void compose (const juce::Image& lit, juce::Rectangle<int> area, const Blend& blend);
    juce::Rectangle<int> composeArea (const Blend& from, const Blend& to) const;
    juce::Rectangle<int> toPage (juce::Rectangle<int> imageArea) const;
    juce::Rectangle<float> emberBounds() const;
    juce::Rectangle<float> logoArea() const;
    juce::Rectangle<int> meterArea (float x) const;
    struct MeterImage
    {
        juce::Image image;
        juce::Point<int> origin;
        float level = -1.0f, scale = 0.0f;
        int pageWidth = 0;
    };

    void drawMeter (juce::Graphics& g, MeterImage& meter, float x, float level, const juce::String& name);
    void drawMeterShapes (juce::Graphics& g, float x, float level, const juce::String& name) const;
    void drawValuePill (juce::Graphics& g, DialKnob& knob) const;
    juce::Rectangle<float> logoBox() const noexcept;

    std::array<DialKnob, numKnobs> knobs;
    std::unique_ptr<ChannelSwitch> channelSwitch;
    const std::atomic<float>* bypassValue = nullptr;

    juce::Image darkPhoto, logo, auraMask;

    // Built for the page's image (imagesSize pixels at display scale imagesScale): the dark
    // photo, the layers blended over it, the photo base (the photos' crossfade under the captions'
    // glow, at the opacities below) and the background composed of them all.
    juce::Image darkImage, photoBase, composed, composedFrom;
    int baseDark = -1, baseLabels = -1;
    Layer labelGlow, aura, bodyGlow;
    std::array<ValveLayers, 8> valves; // the six small valves, then the two large ones
    juce::Point<int> imagesSize;
    float imagesScale = 0.0f;
    Blend composedBlend;

    // The IN and OUT meters as last drawn, at device pixels.
    std::array<MeterImage, 2> meterImages;

    // The logo's glow and face, at device pixels for the page size and display scale below.
    Layer logoGlow, logoFace;
    juce::Point<int> logoSize;
    float logoScale = 0.0f;

    // What the page shows, so a tick repaints only what changed. The photo's crossfade follows
    // its wanted value in steps of at least darkFadeStep (of 255) until it comes to rest.
    static constexpr int darkFadeStep = 3;
    Blend shownBlend;
    juce::Rectangle<float> shownEmbers;
    float shownActivity = -1.0f, shownFlash = -1.0f, shownIn = -1.0f, shownOut = -1.0f;
    bool shownBypass = false;

    // Animation state, advanced by tick(). A fresh page rests as it would in silence.
    float dark = 0.92f, activity = 0.0f, glow = 0.0f, body = 0.0f, flash = 0.0f;
    float emberCredit = 0.0f, inMeter = 0.0f, outMeter = 0.0f;
    int lastPick = 0;
    bool pickSeen = false;
    std::vector<Ember> embers;
    bool repaintPending = false, atRest = true;
    juce::Random random{114820};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace tarn::ui
