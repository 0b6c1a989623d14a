#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tarn::ui
{

/* The editor's discrete controls. Bound widgets create their parameter attachment at once and
   take the parameter's current value, follow host and preset changes through it, and send every
   change they make as one complete gesture. A click acts on mouse-up inside the bounds (the
   channel switch alone acts on mouse-down). */

/** Knows whether the mouse is over it. Every enter and exit calls hoverChanged(), which repaints
    unless a subclass says otherwise. */
class HoverComponent : public juce::Component
{
public:
    bool isHovered() const noexcept { return hovered; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    virtual void hoverChanged() { repaint(); }

private:
    bool hovered = false;
};

/** A pedal's stomp switch, bound to a bool parameter. It paints nothing: the page draws the
    switch, its halo, its hover ring and the unit's "off" art from getLevel(), isPressed() and
    isHovered(). The ring lies within the switch's bounds, which a change of hover repaints. */
class FootSwitch : public HoverComponent
{
public:
    explicit FootSwitch (juce::RangedAudioParameter& param);

    /** Called with the new state whenever the parameter changes. */
    std::function<void (bool)> onChange;

    bool isOn() const noexcept { return on; }
    /** 0..1, glides toward on in tick(); starts settled. */
    float getLevel() const noexcept { return level; }
    bool isPressed() const noexcept { return pressed; }

    /** Moves the level toward 1 (on) or 0 (off), called from the page's tick. Returns true when
        the level changed. */
    bool tick();

    /** The switch is round: a point counts when it lies within min(width, height) / 2 of the centre. */
    bool isOverSwitch (juce::Point<float> p) const;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void hoverChanged() override;
    void parameterChanged (float value);
    void repaintParent();

    bool on = false;
    float level = 0.0f;
    bool pressed = false;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootSwitch)
};

/** A two-segment pill (SIM / IR), bound to a two-choice parameter. */
class SegmentSwitch : public juce::Component
{
public:
    SegmentSwitch (juce::RangedAudioParameter& param, juce::StringArray labels);

    /** Called with the selected segment whenever the parameter changes. */
    std::function<void (int)> onChange;

    int getSelected() const noexcept { return selected; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void parameterChanged (float value);

    juce::StringArray labels;
    int selected = 0;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSwitch)
};

/** A sliding two-way switch with a label on each side (FREE / DAW SYNC, PRE / POST), bound to a
    bool or two-choice parameter. Its knob glides to a new side in tick(), which the owning page
    calls from its own. */
class SlideSwitch : public HoverComponent
{
public:
    SlideSwitch (juce::RangedAudioParameter& param, juce::String leftText, juce::String rightText);

    /** Called with 1 (right) or 0 (left) whenever the parameter changes side. */
    std::function<void (int)> onChange;

    /** True in the right-hand position. */
    bool isOn() const noexcept { return on; }
    /** Knob position 0 (left) .. 1 (right). */
    float getPosition() const noexcept { return position; }

    /** Brightness 0..1 of the switch, following its module's on/off; starts at 1. The page
        repaints the switch when it changed by more than 0.002. */
    void setLevel (float newLevel) noexcept { level = newLevel; }
    float getLevel() const noexcept { return level; }

    /** One step of the knob's glide toward its side; repaints and returns true when the knob
        moved, does nothing once it has settled. */
    bool tick();
    /** True until the knob has reached its side. */
    bool isAnimating() const noexcept { return position != (on ? 1.0f : 0.0f); }

    /** The track: 0.62 h tall, 2.1 times as wide, centred. */
    juce::Rectangle<float> getTrackBounds() const;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void parameterChanged (float value);

    juce::String leftText, rightText;
    bool on = false;
    float position = 0.0f;
    float level = 1.0f;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideSwitch)
};

/** Steps through a choice parameter: the left half goes back, the right half forward, both
    wrapping; the wheel steps too. */
class ChoiceSelector : public juce::Component
{
public:
    explicit ChoiceSelector (juce::RangedAudioParameter& param);

    int getIndex() const noexcept { return index; }
    const juce::StringArray& getChoices() const noexcept { return choices; }
    /** -1 over the left half, +1 over the right half, 0 outside. */
    int getHoverSide() const noexcept { return hoverSide; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void parameterChanged (float value);
    void step (int direction);

    juce::StringArray choices;
    int index = 0;
    int hoverSide = 0;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceSelector)
};

/** CLEAN / RHYTHM / LEAD, bound to "channel". The owning page places the three rows, their LED
    bars and the names' left edge in the switch's own coordinates. */
class ChannelSwitch : public juce::Component
{
public:
    struct Layout
    {
        std::array<juce::Rectangle<float>, 3> rows;
        std::array<juce::Point<float>, 3> barStart, barEnd;
        float textX = 0.0f;
    };

    explicit ChannelSwitch (juce::RangedAudioParameter& param);

    /** Called whenever the parameter changes, from a click or from the host. */
    std::function<void()> onChange;

    void setLayout (const Layout& newLayout);
    const Layout& getLayout() const noexcept { return layout; }

    int getSelected() const noexcept { return selected; }
    /** The row under the mouse, -1 when none. */
    int getHovered() const noexcept { return hovered; }

    /** The first row containing the point, or -1. */
    int rowAt (juce::Point<float> p) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void parameterChanged (float value);
    const juce::Image& barGlowFor (int row, float rowHeight);

    Layout layout;
    int selected = 0;
    int hovered = -1;
    juce::Image barGlow; // blurred LED bar of the selected row, rebuilt when it or the size changes
    int barGlowRow = -1;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSwitch)
};

/** An on/off LED, bound to a bool parameter through attach(), or free-standing (the tuner). */
class ModuleToggle : public HoverComponent
{
public:
    ModuleToggle();

    /** Called with the new state: from the parameter when attached, from clicks and
        setOn (..., true) otherwise. */
    std::function<void (bool)> onChange;

    /** Binds to the parameter, replacing any previous binding, and takes its current value. */
    void attach (juce::RangedAudioParameter& param);

    /** With notify and a binding, sets the parameter as one gesture; otherwise sets the LED's own
        state, reports it when notify is true, and repaints. */
    void setOn (bool shouldBeOn, bool notify);

    bool isOn() const noexcept { return on; }
    bool isAttached() const noexcept { return attachment != nullptr; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void parameterChanged (float value);

    bool on = false;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleToggle)
};

/** What the push buttons share: onClick when a press is released inside, and the hover flag
    for their look. */
class HoverButton : public HoverComponent
{
public:
    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent&) override;
};

/** A text push button ("LOAD IR", "CLEAR", "<", ">", "SAVE"). */
class PanelButton : public HoverButton
{
public:
    explicit PanelButton (juce::String text);

    const juce::String& getText() const noexcept { return text; }
    void setText (const juce::String& newText);

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};

/** A button whose look its owner draws through drawFn (graphics, local bounds, hovered). The
    owner also sets its mouse cursor. */
class ArtButton : public HoverButton
{
public:
    ArtButton();

    std::function<void (juce::Graphics&, juce::Rectangle<float>, bool)> drawFn;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtButton)
};

} // namespace tarn::ui
