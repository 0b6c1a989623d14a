#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnAudioProcessor;

namespace tarn::ui
{

class DialKnob;

/** Where a page's background art sits on the page: the designer's art coordinates map to page
    pixels through x' = (x + leftShift) / width * W and y' = (y - top) / height * H. The default
    maps the 1504 x 624 reference page onto itself, for pages laid out without a photo. */
struct ArtFrame
{
    float top = 0.0f;
    float height = 624.0f;
    float leftShift = 0.0f;
    float width = 1504.0f;
};

/** Base of the five rack pages. Keeps the scaled photo plus everything static in one cached
    image, so a repaint is one blit plus the live overlay. Pages fill in four hooks:
    tick (animation), layout (child placement), paintArt (static, cached) and paintOverlay
    (live, every paint). */
class Page : public juce::Component
{
public:
    /** background: the page photo, or an invalid image for a page without one. */
    Page (TarnAudioProcessor& processor, ArtFrame frame, juce::Image background = {});
    ~Page() override;

    /** Called by the editor's timer: advance animations, repaint what moved. */
    virtual void tick() {}

    void paint (juce::Graphics& g) final;
    void resized() final;

    const ArtFrame& getArtFrame() const noexcept { return artFrame; }

    /** The display scale the cached image was built for; 0 before the first paint or after a
        resize. */
    float getCacheScale() const noexcept { return cache.isValid() && !cacheStale ? cacheScale : 0.0f; }

    /** Set by the editor while its window is being resized: meanwhile the page stretches the
        images of its last size instead of rebuilding them for every step, and rebuilds them at
        its first paint after the resizing ended. */
    void setResizing (bool isResizing);
    bool isResizing() const noexcept { return resizing; }

    //==============================================================================
    /** Page pixels per art unit (m = page width / art width). */
    float artScale() const noexcept;
    float artX (float x) const noexcept;
    float artY (float y) const noexcept;
    /** An art length in page pixels, for sizes in both directions. */
    float artLength (float length) const noexcept;
    juce::Point<float> artPoint (float x, float y) const noexcept;
    /** A rectangle of the given art size centred on the art point. */
    juce::Rectangle<float> artRect (float x, float y, float w, float h) const noexcept;
    /** Square bounds of the given art size centred on the art point, rounded to whole pixels. */
    void placeCentred (juce::Component& c, float x, float y, float size) const;

protected:
    /** Place children from art coordinates and rebuild size-dependent images. */
    virtual void layout() {}
    /** Static art, drawn once per size into the cache over the background photo. */
    virtual void paintArt (juce::Graphics&) {}
    /** Draws the cached image (opaque, k pixels per unit) over the page; a page that blends
        more into its background overrides this. */
    virtual void paintBackground (juce::Graphics& g, const juce::Image& pageImage, float k);
    /** Everything that changes: glows, off states, labels, values. */
    virtual void paintOverlay (juce::Graphics&) {}

    /** Drops the cached image so static art that changed is redrawn at the next paint. */
    void invalidateArt();

    /** The caption under a knob, swapped for its value text while the knob is hovered or
        dragged; withPlate draws a pill behind it. */
    void drawKnobLabel (juce::Graphics& g, DialKnob& knob, const juce::String& text,
                        float x, float y, float size, bool active, bool withPlate) const;
    /** Gives the knob the area drawKnobLabel draws in with these art coordinates and size, its
        value's glow included, so its changes repaint only that. */
    void setKnobLabelArea (DialKnob& knob, float x, float y, float size) const;
    /** drawKnobLabel's text box for these art coordinates and size. */
    juce::Rectangle<float> knobLabelBox (float x, float y, float size) const;

    /** Draws an image of the page's pixel size at display scale k over the whole page: copied
        pixel for pixel when it fits the page, stretched while a resize is under way. */
    void drawPageImage (juce::Graphics& g, const juce::Image& image, float k) const;

    TarnAudioProcessor& processor;

private:
    void rebuildCache (int pixelWidth, int pixelHeight, float scale);

    const ArtFrame artFrame;
    const juce::Image background;
    juce::Image cache;
    float cacheScale = 0.0f;
    bool cacheStale = false; // the cache is of a size the page no longer has
    bool resizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

} // namespace tarn::ui
