#include "ui/widgets/Switches.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace tarn::ui
{

namespace
{
    const juce::Colour panelFill{0xd90b0f14u};
    const juce::Colour panelOutline{0xff2b3540u};
    const juce::Colour idleLabel{0xff6f7b87u};

    bool releasedInside (const juce::Component& c, const juce::MouseEvent& e)
    {
        return c.getLocalBounds().toFloat().contains (e.position);
    }

    float toParameterValue (bool b)
    {
        return b ? 1.0f : 0.0f;
    }

    int nearestIndex (float value, int count)
    {
        return std::clamp ((int) std::lround (value), 0, std::max (0, count - 1));
    }

    void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float width)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.lineTo (b);
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Share of the remaining way the slide switch's knob covers per editor tick (33 ms): it
    // settles in about a quarter of a second.
    constexpr float slideGlidePerTick = 0.55f;
} // namespace

//==============================================================================
void HoverComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    hoverChanged();
}

void HoverComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    hoverChanged();
}

//==============================================================================
FootSwitch::FootSwitch (juce::RangedAudioParameter& param)
    : attachment (param, [this] (float v)
                  { parameterChanged (v); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
    level = on ? 1.0f : 0.0f;
}

void FootSwitch::parameterChanged (float value)
{
    on = value >= 0.5f;

    if (onChange != nullptr)
        onChange (on);
}

bool FootSwitch::tick()
{
    const auto target = on ? 1.0f : 0.0f;
    const auto before = level;

    level += (target - level) * 0.28f;

    if (std::abs (level - target) < 0.002f)
        level = target;

    return level != before;
}

bool FootSwitch::isOverSwitch (juce::Point<float> p) const
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    return p.getDistanceFrom (centre) <= 0.5f * (float) std::min (getWidth(), getHeight());
}

bool FootSwitch::hitTest (int x, int y)
{
    return isOverSwitch ({(float) x, (float) y});
}

void FootSwitch::repaintParent()
{
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// Paints nothing itself, but the page draws the hover ring within its bounds: repainting them
// has the page show or clear the ring at once. Leaving cancels a press.
void FootSwitch::hoverChanged()
{
    if (!isHovered())
        pressed = false;

    repaint();
}

void FootSwitch::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaintParent();
}

void FootSwitch::mouseUp (const juce::MouseEvent& e)
{
    // Released outside the round switch (even inside its square bounds): nothing happens.
    if (pressed && isOverSwitch (e.position))
        attachment.setValueAsCompleteGesture (toParameterValue (!on));

    pressed = false;
    repaintParent();
}

//==============================================================================
SegmentSwitch::SegmentSwitch (juce::RangedAudioParameter& param, juce::StringArray labelsToUse)
    : labels (std::move (labelsToUse)),
      attachment (param, [this] (float v)
                  { parameterChanged (v); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
}

void SegmentSwitch::parameterChanged (float value)
{
    selected = nearestIndex (value, 2);

    if (onChange != nullptr)
        onChange (selected);

    repaint();
}

void SegmentSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e))
        attachment.setValueAsCompleteGesture (e.position.x >= 0.5f * (float) getWidth() ? 1.0f : 0.0f);
}

void SegmentSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto c = std::max (0.0f, h - 2.0f);
    const auto d = std::max (0.0f, w - 2.0f);
    const juce::Rectangle<float> body{1.0f, 1.0f, d, c};

    g.setColour (panelFill);
    g.fillRoundedRectangle (body, 0.5f * c);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (body, 0.5f * c, 1.0f);

    g.setFont (Theme::font (0.42f * c, Theme::Medium, 0.25f));

    for (int i = 0; i < 2; ++i)
    {
        const juce::Rectangle<float> segment{1.0f + (float) i * d * 0.5f + 0.1f * c, 1.0f + 0.1f * c,
                                             std::max (0.0f, 0.5f * d - 0.2f * c), std::max (0.0f, 0.8f * c)};
        const bool isSelected = i == selected;

        if (isSelected)
        {
            const auto corner = 0.5f * segment.getHeight();
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x2e));
            g.fillRoundedRectangle (segment, corner);
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xb2));
            g.drawRoundedRectangle (segment, corner, 1.0f);
        }

        g.setColour (isSelected ? Theme::accent : idleLabel);
        g.drawText (labels[i], segment, juce::Justification::centred, false);
    }
}

//==============================================================================
SlideSwitch::SlideSwitch (juce::RangedAudioParameter& param, juce::String left, juce::String right)
    : leftText (std::move (left)),
      rightText (std::move (right)),
      attachment (param, [this] (float v)
                  { parameterChanged (v); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();

    // The first frame shows the knob where it belongs, without a glide.
    position = on ? 1.0f : 0.0f;
}

void SlideSwitch::parameterChanged (float value)
{
    const bool nowOn = value >= 0.5f;

    if (nowOn != on)
    {
        on = nowOn;

        if (onChange != nullptr)
            onChange (on ? 1 : 0);
    }

    repaint();
}

bool SlideSwitch::tick()
{
    const auto target = on ? 1.0f : 0.0f;

    if (position == target)
        return false;

    position += (target - position) * slideGlidePerTick;

    if (std::abs (position - target) < 0.004f)
        position = target;

    repaint();
    return true;
}

juce::Rectangle<float> SlideSwitch::getTrackBounds() const
{
    const auto t = 0.62f * (float) getHeight();
    return juce::Rectangle<float> (2.1f * t, t).withCentre (getLocalBounds().toFloat().getCentre());
}

void SlideSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (!releasedInside (*this, e))
        return;

    // A label picks its side; the track toggles.
    const auto track = getTrackBounds();
    bool target = !on;

    if (e.position.x < track.getX())
        target = false;
    else if (e.position.x > track.getRight())
        target = true;

    attachment.setValueAsCompleteGesture (toParameterValue (target));
}

void SlideSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto track = getTrackBounds();
    const auto t = track.getHeight();
    const auto e = 0.35f + 0.65f * level;
    const auto font = Theme::font (0.36f * h, Theme::SemiBold, 0.3f);

    Theme::glowText (g, leftText, {0.0f, 0.0f, std::max (0.0f, track.getX() - 0.35f * t), h}, font,
                     juce::Justification::centredRight,
                     Theme::textDim.interpolatedWith (Theme::accentBright, (1.0f - position) * e),
                     Theme::accent, (1.0f - position) * 0.45f * level, 0.18f * t);

    const auto rightX = track.getRight() + 0.35f * t;
    Theme::glowText (g, rightText, {rightX, 0.0f, std::max (0.0f, w - rightX), h}, font,
                     juce::Justification::centredLeft,
                     Theme::textDim.interpolatedWith (Theme::accentBright, position * e),
                     Theme::accent, position * 0.45f * level, 0.18f * t);

    const auto corner = 0.5f * t;
    g.setColour (juce::Colour (0xff070a0eu));
    g.fillRoundedRectangle (track, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), track.getCentreX(), track.getY(),
                                             juce::Colours::transparentBlack, track.getCentreX(), track.getCentreY(), false));
    g.fillRoundedRectangle (track, corner);
    g.setColour (Theme::accent.withAlpha ((isHovered() ? 0.75f : 0.45f) * e));
    g.drawRoundedRectangle (track, corner, std::max (1.0f, 0.06f * t));

    const auto o = 0.78f * t;
    const juce::Point<float> knob{track.getX() + 0.5f * t + position * (track.getWidth() - t), track.getCentreY()};

    for (int n = 3; n >= 1; --n)
    {
        g.setColour (Theme::accent.withAlpha ((float) (4 - n) * 0.09f * level));
        g.fillEllipse (juce::Rectangle<float> (o, o).withCentre (knob).expanded ((float) n * 0.12f * t));
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8eef3u), knob.x - 0.3f * o, knob.y - 0.4f * o,
                                             juce::Colour (0xff59646fu), knob.x + 0.35f * o, knob.y + 0.45f * o, false));
    g.fillEllipse (juce::Rectangle<float> (o, o).withCentre (knob));

    g.setColour (Theme::accent.interpolatedWith (juce::Colours::white, 0.3f).withAlpha (0.4f + 0.6f * level));
    g.fillEllipse (juce::Rectangle<float> (0.32f * o, 0.32f * o).withCentre (knob));
}

//==============================================================================
ChoiceSelector::ChoiceSelector (juce::RangedAudioParameter& param)
    : choices (dynamic_cast<juce::AudioParameterChoice*> (&param) != nullptr
                   ? static_cast<juce::AudioParameterChoice&> (param).choices
                   : juce::StringArray (param.getAllValueStrings())),
      attachment (param, [this] (float v)
                  { parameterChanged (v); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
}

void ChoiceSelector::parameterChanged (float value)
{
    index = nearestIndex (value, choices.size());
    repaint();
}

void ChoiceSelector::step (int direction)
{
    const auto n = choices.size();

    if (n == 0)
        return;

    attachment.setValueAsCompleteGesture ((float) ((n + (index + direction) % n) % n));
}

void ChoiceSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto side = e.position.x < 0.5f * (float) getWidth() ? -1 : 1;

    if (side != hoverSide)
    {
        hoverSide = side;
        repaint();
    }
}

void ChoiceSelector::mouseExit (const juce::MouseEvent&)
{
    hoverSide = 0;
    repaint();
}

void ChoiceSelector::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e))
        step (e.position.x < 0.5f * (float) getWidth() ? -1 : 1);
}

void ChoiceSelector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    step (wheel.deltaY > 0.0f ? -1 : 1);
}

void ChoiceSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> body{1.0f, 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f)};

    g.setColour (panelFill);
    g.fillRoundedRectangle (body, 0.18f * h);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (body, 0.18f * h, 1.0f);

    const auto cy = 0.5f * h;
    const auto halfHeight = 0.16f * h;
    const auto halfWidth = 0.08f * h;
    const juce::PathStrokeType stroke (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (int side : {-1, 1})
    {
        const auto x = side < 0 ? 0.45f * h : w - 0.45f * h;
        juce::Path chevron;
        chevron.startNewSubPath (x - (float) side * halfWidth, cy - halfHeight);
        chevron.lineTo (x + (float) side * halfWidth, cy);
        chevron.lineTo (x - (float) side * halfWidth, cy + halfHeight);

        g.setColour (hoverSide == side ? Theme::accent : idleLabel);
        g.strokePath (chevron, stroke);
    }

    g.setColour (juce::Colour (0xffe3e9efu));
    g.setFont (Theme::font (0.36f * h, Theme::Medium, 0.18f));
    g.drawText (choices[index], juce::Rectangle<float> (0.9f * h, 0.0f, std::max (0.0f, w - 1.8f * h), h),
                juce::Justification::centred, true);
}

//==============================================================================
ChannelSwitch::ChannelSwitch (juce::RangedAudioParameter& param)
    : attachment (param, [this] (float v)
                  { parameterChanged (v); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
}

void ChannelSwitch::setLayout (const Layout& newLayout)
{
    layout = newLayout;
    barGlow = {};
    barGlowRow = -1;
    repaint();
}

void ChannelSwitch::resized()
{
    barGlow = {};
    barGlowRow = -1;
}

void ChannelSwitch::parameterChanged (float value)
{
    selected = nearestIndex (value, 3);
    repaint();

    if (onChange != nullptr)
        onChange();
}

int ChannelSwitch::rowAt (juce::Point<float> p) const
{
    for (int i = 0; i < 3; ++i)
        if (layout.rows[(size_t) i].contains (p))
            return i;

    return -1;
}

void ChannelSwitch::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position);

    if (row >= 0)
        attachment.setValueAsCompleteGesture ((float) row);
}

void ChannelSwitch::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position);

    if (row != hovered)
    {
        hovered = row;
        repaint();
    }
}

void ChannelSwitch::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

const juce::Image& ChannelSwitch::barGlowFor (int row, float rowHeight)
{
    if (barGlowRow != row || !barGlow.isValid() || barGlow.getWidth() != std::max (1, getWidth()) || barGlow.getHeight() != std::max (1, getHeight()))
    {
        const auto a = layout.barStart[(size_t) row];
        const auto b = layout.barEnd[(size_t) row];
        const auto bw = std::max (1.5f, 0.085f * rowHeight);

        auto drawBar = [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            strokeLine (g, a, b, 2.2f * bw);
        };

        barGlow = Theme::blurredMask (getLocalBounds(), drawBar, std::max (2, juce::roundToInt (0.22f * rowHeight)));
        barGlowRow = row;
    }

    return barGlow;
}

void ChannelSwitch::paint (juce::Graphics& g)
{
    static const char* const names[3] = {"CLEAN", "RHYTHM", "LEAD"};
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    for (int i = 0; i < 3; ++i)
    {
        const auto idx = (size_t) i;
        const auto& row = layout.rows[idx];
        const auto a = row.getHeight();
        const auto tw = row.getRight() - layout.textX;
        const auto colour = Theme::channelColours[i];
        const auto bw = std::max (1.5f, 0.085f * a);
        const juce::Rectangle<float> textBox{layout.textX, row.getY(), std::max (0.0f, tw), a};
        const bool isSelected = i == selected;

        if (a <= 0.0f)
            continue;

        if (isSelected)
        {
            const juce::Point<float> centre{layout.textX + 0.5f * tw - 0.3f * a, row.getCentreY()};
            const auto rx = std::min (0.62f * tw, std::min (centre.x, w - centre.x) - 2.0f);
            const auto ry = std::min (0.85f * a, std::min (centre.y, h - centre.y) - 2.0f);

            if (rx > 2.0f && ry > 2.0f)
                Theme::fillRadialGlow (g, centre, rx, ry / rx,
                                       {{0.0f, colour.withAlpha ((juce::uint8) 0x29)},
                                        {0.5f, colour.withAlpha ((juce::uint8) 0x12)},
                                        {1.0f, colour.withAlpha (0.0f)}});

            g.setColour (colour.withAlpha ((juce::uint8) 0xf2));
            g.drawImageAt (barGlowFor (i, a), 0, 0, true);

            g.setColour (colour.interpolatedWith (juce::Colours::white, 0.3f));
            strokeLine (g, layout.barStart[idx], layout.barEnd[idx], bw);

            Theme::glowText (g, names[i], textBox, Theme::font (0.6f * a, Theme::SemiBold, 0.1f),
                             juce::Justification::centredLeft, colour.interpolatedWith (juce::Colours::white, 0.35f),
                             colour, 0.85f, 0.18f * a);
        }
        else
        {
            g.setColour (colour.withAlpha (i == hovered ? 0.45f : 0.22f));
            strokeLine (g, layout.barStart[idx], layout.barEnd[idx], 0.8f * bw);

            g.setColour ((i == hovered ? Theme::text : Theme::textDim).withAlpha ((juce::uint8) 0xe6));
            g.setFont (Theme::font (0.6f * a, Theme::Medium, 0.1f));
            g.drawText (names[i], textBox, juce::Justification::centredLeft, false);
        }
    }
}

//==============================================================================
ModuleToggle::ModuleToggle()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ModuleToggle::attach (juce::RangedAudioParameter& param)
{
    attachment.reset();
    attachment = std::make_unique<juce::ParameterAttachment> (param, [this] (float v)
                                                              { parameterChanged (v); });
    attachment->sendInitialUpdate();
}

void ModuleToggle::parameterChanged (float value)
{
    on = value >= 0.5f;

    if (onChange != nullptr)
        onChange (on);

    repaint();
}

void ModuleToggle::setOn (bool shouldBeOn, bool notify)
{
    if (notify && attachment != nullptr)
    {
        attachment->setValueAsCompleteGesture (toParameterValue (shouldBeOn));
        return;
    }

    on = shouldBeOn;

    if (notify && onChange != nullptr)
        onChange (on);

    repaint();
}

void ModuleToggle::mouseUp (const juce::MouseEvent& e)
{
    if (!releasedInside (*this, e))
        return;

    if (attachment != nullptr)
    {
        // The LED follows once the parameter has changed.
        attachment->setValueAsCompleteGesture (toParameterValue (!on));
        return;
    }

    on = !on;

    if (onChange != nullptr)
        onChange (on);

    repaint();
}

void ModuleToggle::paint (juce::Graphics& g)
{
    const auto s = (float) std::min (getWidth(), getHeight());
    const auto d = 0.42f * s;
    const auto led = juce::Rectangle<float> (d, d).withCentre (getLocalBounds().toFloat().getCentre());

    if (on)
    {
        for (int n = 3; n >= 1; --n)
        {
            g.setColour (Theme::accent.withAlpha ((float) (4 - n) * 0.1f));
            g.fillEllipse (led.expanded ((float) n * 0.09f * s));
        }

        g.setColour (Theme::accent);
        g.fillEllipse (led);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xa6));
        g.fillEllipse (led.reduced (0.32f * d).translated (-0.08f * d, -0.08f * d));
    }
    else
    {
        g.setColour (juce::Colour (0xff11161cu));
        g.fillEllipse (led);
        g.setColour (juce::Colour (isHovered() ? 0xff4a5560u : 0xb24a5560u));
        g.drawEllipse (led, std::max (1.0f, 0.05f * s));
    }
}

//==============================================================================
void HoverButton::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e) && onClick != nullptr)
        onClick();
}

//==============================================================================
PanelButton::PanelButton (juce::String textToShow)
    : text (std::move (textToShow))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PanelButton::setText (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void PanelButton::paint (juce::Graphics& g)
{
    const auto inner = std::max (0.0f, (float) getHeight() - 2.0f);
    const juce::Rectangle<float> body{1.0f, 1.0f, std::max (0.0f, (float) getWidth() - 2.0f), inner};
    const auto corner = 0.2f * inner;

    g.setColour (isHovered() ? Theme::accent.withAlpha ((juce::uint8) 0x24) : panelFill);
    g.fillRoundedRectangle (body, corner);
    g.setColour (isHovered() ? Theme::accent.withAlpha ((juce::uint8) 0xcc) : juce::Colour (0xff3a4652u));
    g.drawRoundedRectangle (body, corner, 1.0f);

    g.setColour (isHovered() ? Theme::accent : juce::Colour (0xffc9d3dcu));
    g.setFont (Theme::font (0.4f * inner, Theme::Medium, 0.3f));
    g.drawText (text, body, juce::Justification::centred, false);
}

//==============================================================================
ArtButton::ArtButton() = default;

void ArtButton::paint (juce::Graphics& g)
{
    if (drawFn != nullptr)
        drawFn (g, getLocalBounds().toFloat(), isHovered());
}

} // namespace tarn::ui
