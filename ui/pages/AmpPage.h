#pragma once

#include "ui/pages/Page.h"
#include "ui/widgets/Knobs.h"
#include "ui/widgets/Switches.h"

#include <array>
#include <atomic>
#include <memory>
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

    /** One animation step, then a repaint when something moved (and once more after it settled). */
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

    bool isBypassed() const noexcept;
    void spawnEmber();
    void rebuildImages (float displayScale);
    void drawMeter (juce::Graphics& g, float x, float level, const juce::String& name) const;
    void drawValuePill (juce::Graphics& g, DialKnob& knob) const;
    juce::Rectangle<float> logoBox() const noexcept;

    std::array<DialKnob, numKnobs> knobs;
    std::unique_ptr<ChannelSwitch> channelSwitch;
    const std::atomic<float>* bypassValue = nullptr;

    juce::Image darkPhoto, logo, auraMask;

    // Size-dependent images, built for the page size and display scale in imagesSize / imagesScale.
    juce::Image darkImage, auraImage, labelGlowImage, logoGlow;
    int logoGlowPadding = 0; // in image pixels
    juce::Point<int> imagesSize;
    float imagesScale = 0.0f;

    // Animation state, advanced by tick(). A fresh page rests as it would in silence.
    float dark = 0.92f, activity = 0.0f, glow = 0.0f, body = 0.0f, flash = 0.0f;
    float emberCredit = 0.0f, inMeter = 0.0f, outMeter = 0.0f;
    int lastPick = 0;
    bool pickSeen = false;
    std::vector<Ember> embers;
    bool repaintPending = false;
    juce::Random random{114820};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace tarn::ui
