#include "ui/pages/CabSlot.h"

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace tarn::ui
{

namespace
{
    juce::String slotId (const char* slotAId, int index)
    {
        return slotParamId (slotAId, index);
    }

    juce::RangedAudioParameter& parameterFor (TarnAudioProcessor& p, const juce::String& id)
    {
        auto* param = p.getParameterTree().getParameter (id);
        jassert (param != nullptr);
        return *param;
    }

    const std::atomic<float>* valueFor (TarnAudioProcessor& p, const juce::String& id)
    {
        auto* value = p.getParameterTree().getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    }

    int validChoice (int value) noexcept { return value >= 0 && value <= 3 ? value : 0; }

    // Front view of each enclosure: width / height of the box, and its height as a fraction of
    // the view's.
    struct EnclosureShape
    {
        float aspect, heightFraction;
    };

    constexpr EnclosureShape enclosureShapes[4] = {{1.0f, 0.96f}, {1.62f, 0.70f}, {1.62f, 0.70f}, {1.08f, 0.78f}};

    bool isOpenBack (int enclosure) noexcept { return enclosure == 2 || enclosure == 3; }

    // The microphone sits on the cone at (0.11 + 0.78 p) of the speaker's radius: never quite on
    // the centre (the dust cap) and never past the edge of the cone.
    constexpr float micInnerFraction = 0.11f;
    constexpr float micTravelFraction = 0.78f;
    const juce::Point<float> micDirection{0.8f, -0.6f}; // up and to the right

    constexpr float rulerCentimetres = 30.0f;

    const juce::Colour micLine{0xffe9eef2u};
    const juce::Colour cabinetFill{0xff0b1016u};

    juce::String middleDotSeparator()
    {
        return "   " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "   ";
    }

    // Where everything sits, in reference units (720 x 600). resized() places the controls from
    // here and the painting puts their captions and read-outs in the same columns.
    struct SlotLayout
    {
        static constexpr float left = 20.0f, right = 700.0f;
        static constexpr float corner = 14.0f;
        // Below the title row, a switched-off slot is veiled.
        static constexpr float titleRowBottom = 56.0f;

        // The title is as wide as "CAB B"; B's LED keeps its glow clear of it.
        static juce::Rectangle<float> title() noexcept { return {left, 12.0f, 96.0f, 36.0f}; }
        static juce::Rectangle<float> onSwitch() noexcept { return {124.0f, 13.0f, 34.0f, 34.0f}; }
        static juce::Rectangle<float> modeSwitch() noexcept { return {right - 104.0f, 14.0f, 104.0f, 32.0f}; }

        static juce::Rectangle<float> frontView() noexcept { return {left, 64.0f, 420.0f, 316.0f}; }
        static juce::Rectangle<float> sideView() noexcept { return {456.0f, 64.0f, right - 456.0f, 316.0f}; }
        // The curve's own area; its frame lies 10 units around it, its caption above the frame and
        // the file's status below, so the curve never runs through text.
        static constexpr float plotMargin = 10.0f;
        static juce::Rectangle<float> plotArea() noexcept { return {40.0f, 100.0f, 640.0f, 228.0f}; }
        static juce::Rectangle<float> plotTitle() noexcept { return {30.0f, 66.0f, 660.0f, 18.0f}; }
        static juce::Rectangle<float> plotStatus() noexcept { return {30.0f, 346.0f, 660.0f, 22.0f}; }
        static juce::Rectangle<float> offNotice() noexcept { return {140.0f, 205.0f, 440.0f, 34.0f}; }

        // Each selector under its caption.
        static constexpr float selectorWidth = 214.0f;
        static float selectorX (int i) noexcept { return left + 233.0f * (float) i; }
        static juce::Rectangle<float> selectorCaption (int i) noexcept { return {selectorX (i), 398.0f, selectorWidth, 16.0f}; }
        static juce::Rectangle<float> selector (int i) noexcept { return {selectorX (i), 418.0f, selectorWidth, 40.0f}; }

        // Caption, dial and value, centred on the dial.
        static constexpr float dialSize = 66.0f, dialTextWidth = 120.0f;
        static float dialCentreX (int i) noexcept { return 73.0f + 104.0f * (float) i; }
        static juce::Rectangle<float> dialText (int i, float y, float height) noexcept
        {
            return {dialCentreX (i) - 0.5f * dialTextWidth, y, dialTextWidth, height};
        }
        static juce::Rectangle<float> dialCaption (int i) noexcept { return dialText (i, 482.0f, 16.0f); }
        static juce::Rectangle<float> dial (int i) noexcept { return {dialCentreX (i) - 0.5f * dialSize, 506.0f, dialSize, dialSize}; }
        static juce::Rectangle<float> dialValue (int i) noexcept { return dialText (i, 576.0f, 18.0f); }

        // The impulse-response column: caption, the two buttons, the file's status.
        static constexpr float irLeft = 468.0f;
        static juce::Rectangle<float> irCaption() noexcept { return {irLeft, 478.0f, right - irLeft, 16.0f}; }
        static juce::Rectangle<float> loadButton() noexcept { return {irLeft, 500.0f, 136.0f, 36.0f}; }
        static juce::Rectangle<float> clearButton() noexcept { return {right - 88.0f, 500.0f, 88.0f, 36.0f}; }
        static juce::Rectangle<float> irStatus() noexcept { return {irLeft, 546.0f, right - irLeft, 18.0f}; }
    };

    juce::Rectangle<float> scaled (juce::Rectangle<float> r, float s) noexcept
    {
        return {r.getX() * s, r.getY() * s, r.getWidth() * s, r.getHeight() * s};
    }
} // namespace

//==============================================================================
CabSlot::CabSlot (TarnAudioProcessor& p, int slotIndex)
    : processor (p),
      index (juce::jlimit (0, 1, slotIndex)),
      positionParam (parameterFor (p, slotId ("micPos", index))),
      distanceParam (parameterFor (p, slotId ("micDist", index))),
      modeValue (valueFor (p, slotId ("cabMode", index))),
      speakerValue (valueFor (p, slotId ("speaker", index))),
      enclosureValue (valueFor (p, slotId ("cabinet", index))),
      micValue (valueFor (p, slotId ("mic", index))),
      positionValue (valueFor (p, slotId ("micPos", index))),
      distanceValue (valueFor (p, slotId ("micDist", index))),
      slotOnValue (index == 1 ? valueFor (p, "cabBOn") : nullptr),
      modeSwitch (parameterFor (p, slotId ("cabMode", index)), {"SIM", "IR"})
{
    setTitle (index == 0 ? "Cab A" : "Cab B");

    modeSwitch.setTitle (index == 0 ? "Cab A mode" : "Cab B mode");
    modeSwitch.onChange = [this] (int)
    { repaint(); };
    addAndMakeVisible (modeSwitch);

    const char* const selectorIds[] = {"speaker", "cabinet", "mic"};
    const char* const selectorTitles[] = {"Speaker", "Enclosure", "Microphone"};
    for (size_t i = 0; i < selectors.size(); ++i)
    {
        selectors[i] = std::make_unique<ChoiceSelector> (parameterFor (p, slotId (selectorIds[i], index)));
        selectors[i]->setTitle (selectorTitles[i]);
        addAndMakeVisible (*selectors[i]);
    }

    auto& state = p.getParameterTree();
    setupDial (dials[positionDial], state, slotId ("micPos", index).toRawUTF8(), "MIC POSITION", *this);
    setupDial (dials[distanceDial], state, slotId ("micDist", index).toRawUTF8(), "MIC DISTANCE", *this);
    setupDial (dials[levelDial], state, slotId ("cabLevelA", index).toRawUTF8(), "LEVEL", *this);
    setupDial (dials[panDial], state, slotId ("cabPanA", index).toRawUTF8(), "PAN", *this);

    loadButton.onClick = [this]
    { chooseIR(); };
    clearButton.onClick = [this]
    {
        processor.clearIR (index);
        repaint();
    };
    addAndMakeVisible (loadButton);
    addAndMakeVisible (clearButton);

    if (index == 1)
    {
        onSwitch = std::make_unique<ModuleToggle>();
        onSwitch->setTitle ("Cab B on/off");
        onSwitch->onChange = [this] (bool)
        { repaint(); };
        onSwitch->attach (parameterFor (p, "cabBOn"));
        addAndMakeVisible (*onSwitch);
    }
}

CabSlot::~CabSlot() = default;

//==============================================================================
bool CabSlot::isSlotOn() const
{
    return slotOnValue == nullptr || slotOnValue->load() >= 0.5f;
}

bool CabSlot::isIRMode() const
{
    return modeValue->load() >= 0.5f;
}

bool CabSlot::hasImpulseFile() const
{
    return processor.getEngine().getCabinet (index).getImpulseLength() >= 1;
}

juce::String CabSlot::getStatusText() const
{
    return processor.getIRStatusText (index).toUpperCase();
}

juce::String CabSlot::getPlotStatusLine() const
{
    return getStatusText() + (hasImpulseFile() ? juce::String() : juce::String ("  -  USING SIM"));
}

juce::Colour CabSlot::getStatusColour (bool inPlot) const
{
    if (processor.getIRStatus (index).isProblem())
        return warningColour;

    if (hasImpulseFile())
        return inPlot ? Theme::text : Theme::accent;

    return Theme::textDim;
}

int CabSlot::choice (const std::atomic<float>* value) const
{
    return juce::roundToInt (value->load());
}

bool CabSlot::viewsInteractive() const
{
    return !isIRMode() && isSlotOn();
}

//==============================================================================
bool CabSlot::tick()
{
    const auto status = processor.getIRStatus (index);
    const auto hasFile = hasImpulseFile();
    const auto position = positionValue->load();
    const auto distance = distanceValue->load();
    const auto speaker = choice (speakerValue);
    const auto enclosure = choice (enclosureValue);
    const auto mic = choice (micValue);
    const auto mode = choice (modeValue);
    const auto slotOn = slotOnValue != nullptr ? slotOnValue->load() : 1.0f;

    if (status == shownStatus && hasFile == shownHasFile && position == shownPosition && distance == shownDistance && speaker == shownSpeaker && enclosure == shownEnclosure && mic == shownMic && mode == shownMode && slotOn == shownSlotOn)
        return false;

    // Only a microphone moved: just where it was and where it is now.
    const bool onlyMicrophones = status == shownStatus && hasFile == shownHasFile && speaker == shownSpeaker && enclosure == shownEnclosure && mic == shownMic && mode == shownMode && slotOn == shownSlotOn && shownPosition >= 0.0f && shownDistance >= 0.0f;

    if (onlyMicrophones && viewsInteractive())
    {
        if (position != shownPosition)
        {
            repaint (frontMicArea (shownPosition));
            repaint (frontMicArea (position));
        }

        if (distance != shownDistance)
        {
            repaint (sideMicArea (shownDistance));
            repaint (sideMicArea (distance));
        }
    }
    else
    {
        repaint();
    }

    shownStatus = status;
    shownHasFile = hasFile;
    shownPosition = position;
    shownDistance = distance;
    shownSpeaker = speaker;
    shownEnclosure = enclosure;
    shownMic = mic;
    shownMode = mode;
    shownSlotOn = slotOn;
    return true;
}

void CabSlot::chooseIR()
{
    chooser = std::make_unique<juce::FileChooser> ("Load a cabinet IR",
                                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   "*.wav;*.aif;*.aiff;*.flac");

    juce::Component::SafePointer<CabSlot> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis] (const juce::FileChooser& fc)
                          {
                              if (auto* slot = safeThis.getComponent())
                                  slot->loadChosenFile (fc.getResult());
                          });
}

bool CabSlot::loadChosenFile (const juce::File& file)
{
    // A cancelled dialog gives an empty result; a vanished file or a folder is not an IR.
    if (file == juce::File() || !file.existsAsFile())
        return false;

    const bool loaded = processor.loadIR (index, file);
    repaint();
    return loaded;
}

//==============================================================================
juce::Rectangle<float> CabSlot::frontView() const noexcept { return scaled (SlotLayout::frontView(), unit()); }

juce::Rectangle<float> CabSlot::sideView() const noexcept { return scaled (SlotLayout::sideView(), unit()); }

juce::Rectangle<float> CabSlot::plotArea() const noexcept { return scaled (SlotLayout::plotArea(), unit()); }

juce::Rectangle<float> CabSlot::plotFrame() const noexcept { return plotArea().expanded (SlotLayout::plotMargin * unit()); }

juce::Rectangle<float> CabSlot::plotTitleArea() const noexcept { return scaled (SlotLayout::plotTitle(), unit()); }

juce::Rectangle<float> CabSlot::plotStatusArea() const noexcept { return scaled (SlotLayout::plotStatus(), unit()); }

juce::Rectangle<float> CabSlot::titleArea() const noexcept { return scaled (SlotLayout::title(), unit()); }

CabSlot::FrontGeometry CabSlot::frontGeometry (int enclosure) const
{
    const auto b = validChoice (enclosure);
    const auto view = frontView();
    const auto shape = enclosureShapes[b];

    auto ch = view.getHeight() * shape.heightFraction;
    auto cw = ch * shape.aspect;
    if (cw > 0.96f * view.getWidth())
    {
        cw = 0.96f * view.getWidth();
        ch = cw / shape.aspect;
    }

    // The smaller boxes sit a little low, as if standing on the floor.
    const auto left = view.getCentreX() - 0.5f * cw;
    const auto top = view.getCentreY() + (b != 0 ? 0.08f * view.getHeight() : 0.0f) - 0.5f * ch;

    FrontGeometry geo;
    geo.cabinet = {left, top, cw, ch};
    geo.baffle = {left + 0.07f * cw, top + 0.07f * ch, 0.86f * cw, 0.86f * ch};
    geo.columns = b == 3 ? 1 : 2;
    geo.rows = b == 0 ? 2 : 1;

    const auto columnWidth = std::max (0.0f, 0.86f * cw) / (float) geo.columns;
    const auto gridTop = top + 0.07f * ch + 0.05f * ch;
    const auto rowHeight = std::max (0.0f, 0.86f * ch - 0.05f * ch) / (float) geo.rows;
    geo.speakerDiameter = 0.86f * std::min (rowHeight, columnWidth);

    for (int r = 0; r < geo.rows; ++r)
        for (int c = 0; c < geo.columns; ++c)
            geo.speakers[(size_t) (r * geo.columns + c)] = {geo.baffle.getX() + ((float) c + 0.5f) * columnWidth,
                                                            gridTop + ((float) r + 0.5f) * rowHeight};

    geo.mikedSpeaker = geo.speakers[(size_t) (geo.columns - 1)]; // top right
    return geo;
}

CabSlot::SideGeometry CabSlot::sideGeometry (int enclosure) const
{
    const auto s = unit();
    const auto view = sideView();
    const auto depth = (validChoice (enclosure) == 0 ? 0.40f : 0.34f) * view.getWidth();
    const auto height = 0.62f * view.getHeight();
    const auto top = view.getY() + 0.12f * view.getHeight();
    const auto baffleX = view.getRight() - depth - 6.0f * s;

    SideGeometry side;
    side.profile = {baffleX, top, depth, height};
    side.speakerY = top + 0.3f * height;
    side.rulerY = top + height + 26.0f * s;
    side.zeroX = baffleX - 4.0f * s;
    side.thirtyX = view.getX() + 12.0f * s;
    return side;
}

juce::Point<float> CabSlot::frontMicCentre() const
{
    const auto geo = frontGeometry (choice (enclosureValue));
    const auto p = juce::jlimit (0.0f, 1.0f, positionValue->load() * 0.01f);
    const auto reach = (micInnerFraction + micTravelFraction * p) * 0.5f * geo.speakerDiameter;
    return geo.mikedSpeaker + micDirection * reach;
}

float CabSlot::distanceMarkerX() const
{
    const auto side = sideGeometry (choice (enclosureValue));
    const auto cm = micDistanceCentimetres (juce::jlimit (0.0f, 100.0f, distanceValue->load()));
    return side.zeroX + (side.thirtyX - side.zeroX) * cm / rulerCentimetres;
}

float CabSlot::positionForDistance (float dist, float speakerRadius) noexcept
{
    if (speakerRadius <= 0.0f)
        return 0.0f;

    return juce::jlimit (0.0f, 100.0f, (dist / speakerRadius - micInnerFraction) / micTravelFraction * 100.0f);
}

float CabSlot::distanceForX (float x, const SideGeometry& side) noexcept
{
    const auto span = side.thirtyX - side.zeroX;
    if (span == 0.0f)
        return 0.0f;

    const auto cm = juce::jlimit (1.0f, rulerCentimetres, (x - side.zeroX) * rulerCentimetres / span);
    return micDistancePercent (cm);
}

//==============================================================================
void CabSlot::setHovering (bool shouldHover)
{
    if (hovering == shouldHover)
        return;

    hovering = shouldHover;
    setMouseCursor (hovering ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaintMicrophones(); // their halos
}

void CabSlot::mouseMove (const juce::MouseEvent& e)
{
    setHovering (viewsInteractive() && (frontView().contains (e.position) || sideView().contains (e.position)));
}

void CabSlot::mouseExit (const juce::MouseEvent&)
{
    // Leaving the slot (or moving onto one of its controls) ends the hover highlight.
    setHovering (false);
}

void CabSlot::mouseDown (const juce::MouseEvent& e)
{
    if (!viewsInteractive())
        return;

    dragTarget = frontView().contains (e.position) ? 1 : sideView().contains (e.position) ? 2
                                                                                          : 0;
    if (dragTarget == 0)
        return;

    (dragTarget == 1 ? positionParam : distanceParam).beginChangeGesture();
    dragTo (e.position);
}

void CabSlot::mouseDrag (const juce::MouseEvent& e)
{
    if (dragTarget != 0 && viewsInteractive())
        dragTo (e.position);
}

void CabSlot::mouseUp (const juce::MouseEvent&)
{
    // A gesture that began always ends, even if the mode changed under the mouse.
    if (dragTarget == 0)
        return;

    (dragTarget == 1 ? positionParam : distanceParam).endChangeGesture();
    dragTarget = 0;
    repaintMicrophones();
}

void CabSlot::dragTo (juce::Point<float> p)
{
    const auto enclosure = choice (enclosureValue);
    auto& param = dragTarget == 1 ? positionParam : distanceParam;
    float value;

    if (dragTarget == 1)
    {
        const auto geo = frontGeometry (enclosure);
        value = positionForDistance (p.getDistanceFrom (geo.mikedSpeaker), 0.5f * geo.speakerDiameter);
    }
    else
    {
        value = distanceForX (p.x, sideGeometry (enclosure));
    }

    const auto area = [this]
    { return dragTarget == 1 ? frontMicArea (positionValue->load()) : sideMicArea (distanceValue->load()); };
    const auto before = area();
    param.setValueNotifyingHost (param.convertTo0to1 (value));
    repaint (before);
    repaint (area());
}

void CabSlot::repaintMicrophones()
{
    if (!viewsInteractive())
    {
        repaint();
        return;
    }

    repaint (frontMicArea (positionValue->load()));
    repaint (sideMicArea (distanceValue->load()));
}

juce::Rectangle<int> CabSlot::frontMicArea (float position) const
{
    // The microphone with its halo, body and cable (down and to the right), and the circle of
    // its distance from the cone's centre.
    const auto s = unit();
    const auto u = 19.0f * s;
    const auto geo = frontGeometry (choice (enclosureValue));
    const auto reach = (micInnerFraction + micTravelFraction * juce::jlimit (0.0f, 1.0f, position * 0.01f)) * 0.5f * geo.speakerDiameter;
    const auto centre = geo.mikedSpeaker + micDirection * reach;
    const auto mic = juce::Rectangle<float>::leftTopRightBottom (centre.x - 1.8f * u, centre.y - 1.8f * u, centre.x + 5.2f * u, centre.y + 7.0f * u);
    const auto circle = juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (geo.mikedSpeaker).expanded (2.0f * s);
    return mic.getUnion (circle).getSmallestIntegerContainer().expanded (2);
}

juce::Rectangle<int> CabSlot::sideMicArea (float distance) const
{
    // The microphone (its body and cable trail left and down) and the marker line under it.
    const auto s = unit();
    const auto u = 13.0f * s;
    const auto side = sideGeometry (choice (enclosureValue));
    const auto cm = micDistanceCentimetres (juce::jlimit (0.0f, 100.0f, distance));
    const auto xm = side.zeroX + (side.thirtyX - side.zeroX) * cm / rulerCentimetres;
    const auto cx = xm - 5.2f * s;
    const auto mic = juce::Rectangle<float>::leftTopRightBottom (cx - 6.4f * u, side.speakerY - 1.8f * u, cx + 1.8f * u, side.speakerY + 4.4f * u);
    const auto marker = juce::Rectangle<float>::leftTopRightBottom (xm - 2.0f * s, side.speakerY, xm + 2.0f * s, side.rulerY + 2.0f * s);
    return mic.getUnion (marker).getSmallestIntegerContainer().expanded (2);
}

//==============================================================================
void CabSlot::resized()
{
    const auto s = unit();
    const auto place = [s] (juce::Component& c, juce::Rectangle<float> area)
    {
        c.setBounds (scaled (area, s).toNearestInt());
    };

    place (modeSwitch, SlotLayout::modeSwitch());
    for (size_t i = 0; i < selectors.size(); ++i)
        place (*selectors[i], SlotLayout::selector ((int) i));
    for (size_t i = 0; i < dials.size(); ++i)
    {
        place (dials[i], SlotLayout::dial ((int) i));
        // The value under the dial; the microphone a value moves follows at the next tick.
        dials[i].captionArea = scaled (SlotLayout::dialValue ((int) i), s).getSmallestIntegerContainer().expanded (2);
    }
    place (loadButton, SlotLayout::loadButton());
    place (clearButton, SlotLayout::clearButton());
    if (onSwitch != nullptr)
        place (*onSwitch, SlotLayout::onSwitch());
}

void CabSlot::paint (juce::Graphics& g)
{
    // A live slot in SIM mode keeps everything but its microphones in an image per size and
    // display scale, so moving a microphone redraws only around it.
    if (!isSlotOn() || isIRMode())
    {
        paintSlot (g, stillParts | movingParts);
        return;
    }

    const auto k = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto w = std::max (1, juce::roundToInt ((float) getWidth() * k));
    const auto h = std::max (1, juce::roundToInt ((float) getHeight() * k));
    const auto enclosure = choice (enclosureValue);
    const auto speaker = choice (speakerValue);

    if (!stillImage.isValid() || stillImage.getWidth() != w || stillImage.getHeight() != h || stillScale != k || stillEnclosure != enclosure || stillSpeaker != speaker)
    {
        stillImage = juce::Image (juce::Image::ARGB, w, h, true);
        stillScale = k;
        stillEnclosure = enclosure;
        stillSpeaker = speaker;
        juce::Graphics sg (stillImage);
        sg.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
        paintSlot (sg, stillParts);
    }

    Theme::drawDeviceImage (g, stillImage, {}, k);

    const auto position = juce::jlimit (0.0f, 1.0f, positionValue->load() * 0.01f);
    paintFrontView (g, enclosure, position, movingParts);
    paintSideView (g, enclosure, movingParts);
}

void CabSlot::paintSlot (juce::Graphics& g, int parts)
{
    const auto s = unit();
    const auto bounds = getLocalBounds().toFloat();
    const bool on = isSlotOn();
    const bool still = (parts & stillParts) != 0;

    if (still)
    {

        g.setColour (juce::Colour (0xd9090c11u));
        g.fillRoundedRectangle (bounds, SlotLayout::corner * s);
        g.setColour (Theme::line);
        g.drawRoundedRectangle (bounds.reduced (0.5f), SlotLayout::corner * s, 1.0f);

        Theme::glowText (g, index == 0 ? "CAB A" : "CAB B", titleArea(),
                         Theme::font (19.0f * s, Theme::Medium, 0.4f), juce::Justification::centredLeft,
                         Theme::text, Theme::accent, on ? 0.45f : 0.0f, 6.0f * s);
    }

    if (!on)
        g.beginTransparencyLayer (0.32f);

    if (isIRMode())
    {
        if (still)
            paintPlot (g);
    }
    else
    {
        const auto enclosure = choice (enclosureValue);
        paintFrontView (g, enclosure, juce::jlimit (0.0f, 1.0f, positionValue->load() * 0.01f), parts);
        paintSideView (g, enclosure, parts);
    }

    if (!on)
        g.endTransparencyLayer();

    if (!still)
        return;

    g.setColour (Theme::textDim);
    g.setFont (Theme::font (10.5f * s, Theme::Medium, 0.35f));
    const char* const selectorCaptions[] = {"SPEAKER", "ENCLOSURE", "MICROPHONE"};
    for (int i = 0; i < 3; ++i)
        g.drawText (selectorCaptions[i], scaled (SlotLayout::selectorCaption (i), s),
                    juce::Justification::centredLeft, false);

    const char* const dialCaptions[] = {"POSITION", "DISTANCE", "LEVEL", "PAN"};
    for (int i = 0; i < 4; ++i)
        g.drawText (dialCaptions[i], scaled (SlotLayout::dialCaption (i), s),
                    juce::Justification::centred, false);

    g.drawText ("IMPULSE RESPONSE", scaled (SlotLayout::irCaption(), s), juce::Justification::centredLeft, false);
}

void CabSlot::paintFrontView (juce::Graphics& g, int enclosure, float position, int parts) const
{
    const auto s = unit();
    const auto geo = frontGeometry (enclosure);
    const auto& cab = geo.cabinet;
    const auto cw = cab.getWidth();
    const auto ch = cab.getHeight();
    const auto d = geo.speakerDiameter;
    const auto r = 0.5f * d;

    if ((parts & stillParts) != 0)
    {
        Theme::drawHalo (g, cab.getCentre(), 0.75f * cw, Theme::accent, 0.06f);

        // A soft contact shadow: a radial gradient squashed into a flat ellipse.
        {
            const auto shadow = juce::Rectangle<float> (1.1f * cw, 0.08f * ch).withCentre ({cab.getCentreX(), cab.getBottom()});
            const auto centre = shadow.getCentre();
            juce::FillType fill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x73), centre,
                                                       juce::Colours::transparentBlack, {shadow.getRight(), centre.y}, true));
            fill.transform = juce::AffineTransform::scale (1.0f, shadow.getHeight() / shadow.getWidth(), centre.x, centre.y);
            g.setFillType (fill);
            g.fillEllipse (shadow);
        }

        g.setColour (cabinetFill);
        g.fillRoundedRectangle (cab, 10.0f * s);
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x2e));
        g.drawRoundedRectangle (cab.expanded (3.0f * s), 13.0f * s, 4.0f * s);
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (cab, 10.0f * s, 1.6f * s);
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x73));
        g.drawRoundedRectangle (geo.baffle, 5.0f * s, s);

        // Carrying handle, resting on the top edge.
        {
            const auto handle = juce::Rectangle<float> (0.22f * cw, 10.0f * s).withCentre ({cab.getCentreX(), cab.getY()});
            g.setColour (Theme::background);
            g.fillRoundedRectangle (handle, 4.0f * s);
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xb2));
            g.drawRoundedRectangle (handle, 4.0f * s, 1.2f * s);
        }

        // Corner protectors.
        {
            const auto q = 0.075f * std::min (cw, ch);
            const juce::Point<float> corners[] = {cab.getTopLeft(), {cab.getRight() - q, cab.getY()}, {cab.getX(), cab.getBottom() - q}, {cab.getRight() - q, cab.getBottom() - q}};
            for (const auto& c : corners)
            {
                const juce::Rectangle<float> guard{c.x, c.y, q, q};
                g.setColour (juce::Colour (0xff141b24u));
                g.fillRoundedRectangle (guard, 0.25f * q);
                g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xa6));
                g.drawRoundedRectangle (guard, 0.25f * q, s);
            }
        }

        // Grille cloth: a fine diagonal cross-hatch inside the baffle.
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (geo.baffle, 5.0f * s);
            g.reduceClipRegion (clip);

            const auto& b = geo.baffle;
            const auto step = 7.0f * s * juce::MathConstants<float>::sqrt2; // 7 s apart, measured across the lines
            juce::Path hatch;
            for (auto t = -b.getHeight(); t < b.getWidth(); t += step)
            {
                hatch.startNewSubPath (b.getX() + t, b.getY());
                hatch.lineTo (b.getX() + t + b.getHeight(), b.getBottom());
                hatch.startNewSubPath (b.getX() + t, b.getBottom());
                hatch.lineTo (b.getX() + t + b.getHeight(), b.getY());
            }
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x0f));
            g.strokePath (hatch, juce::PathStrokeType (0.8f * s));
        }

        // Speakers: the miked one drawn at full intensity, the others at half.
        const int mikedIndex = geo.columns - 1;
        for (int i = 0; i < geo.columns * geo.rows; ++i)
        {
            const auto centre = geo.speakers[(size_t) i];
            const auto disc = juce::Rectangle<float> (d, d).withCentre (centre);
            const auto k = i == mikedIndex ? 1.0f : 0.5f;

            juce::ColourGradient cone (juce::Colour (0xff121a24u), centre, juce::Colour (0xff06090du), {centre.x + r, centre.y}, true);
            cone.addColour (0.82, juce::Colour (0xff0a0f15u));
            cone.addColour (0.90, juce::Colour (0xff17202bu));
            g.setGradientFill (cone);
            g.fillEllipse (disc);

            juce::Path highlight;
            highlight.addCentredArc (centre.x, centre.y, r, r, 0.0f, -2.2f, -0.6f, true);
            g.setColour (Theme::accent.withAlpha (0.15f + 0.55f * k));
            g.strokePath (highlight, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            g.setColour (Theme::accent.withAlpha (0.75f * k));
            g.drawEllipse (disc, 1.4f * s);

            g.setColour (Theme::accent.withAlpha (0.35f * k));
            g.drawEllipse (disc.reduced (0.06f * d), s);
            for (int n = 1; n <= 3; ++n)
                g.drawEllipse (disc.reduced ((0.06f + 0.075f * (float) n) * d), 0.6f * s);

            g.setColour (Theme::accent.withAlpha (0.8f * k));
            g.drawEllipse (disc.reduced (0.39f * d), 1.2f * s);
        }
    }

    // Where on the cone the microphone is: its radial distance as a faint circle.
    if ((parts & movingParts) != 0)
    {
        const auto reach = (micInnerFraction + micTravelFraction * position) * r;
        g.setColour (Theme::accentBright.withAlpha ((juce::uint8) 0x38));
        g.drawEllipse (juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (geo.mikedSpeaker), 2.0f * s);
    }

    if ((parts & stillParts) != 0)
    {
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xcc));
        g.setFont (Theme::font (11.0f * s, Theme::Medium, 0.6f));
        g.drawText ("TARN", juce::Rectangle<float> (cab.getX(), cab.getY() + 0.005f * ch, cw, 0.07f * ch),
                    juce::Justification::centred, false);

        auto caption = speakerNames()[validChoice (choice (speakerValue))] + middleDotSeparator() + cabinetNames()[validChoice (enclosure)];
        if (isOpenBack (validChoice (enclosure)))
            caption << middleDotSeparator() << "OPEN BACK";

        const auto view = frontView();
        g.setColour (Theme::textDim);
        g.setFont (Theme::font (11.0f * s, Theme::Medium, 0.35f));
        g.drawText (caption, juce::Rectangle<float> (view.getX(), cab.getBottom() + 2.0f * s, view.getWidth(), 18.0f * s),
                    juce::Justification::centred, true);
    }

    if ((parts & movingParts) != 0)
        paintMicrophone (g, frontMicCentre(), true);
}

void CabSlot::paintSideView (juce::Graphics& g, int enclosure, int parts) const
{
    const auto s = unit();
    const auto view = sideView();
    const auto side = sideGeometry (enclosure);
    const auto& profile = side.profile;
    const auto bx = profile.getX();
    const auto depth = profile.getWidth();
    const auto ph = profile.getHeight();
    const auto top = profile.getY();
    const auto bottom = profile.getBottom();
    const auto sy = side.speakerY;
    const auto x0 = side.zeroX;
    const auto x30 = side.thirtyX;
    const auto ry = side.rulerY;

    if ((parts & stillParts) != 0)
    {

        g.setColour (cabinetFill);
        g.fillRoundedRectangle (profile, 6.0f * s);

        const auto edges = Theme::accent.withAlpha ((juce::uint8) 0xcc);
        g.setColour (edges);
        g.drawLine (bx, top, bx, bottom, 2.0f * s);
        g.drawLine (bx, top, bx + depth, top, 1.2f * s);
        g.drawLine (bx, bottom, bx + depth, bottom, 1.2f * s);

        if (isOpenBack (validChoice (enclosure)))
        {
            const float dashes[] = {4.0f * s, 4.0f * s};
            g.drawDashedLine ({bx + depth, top, bx + depth, bottom}, dashes, 2, 1.2f * s);
        }
        else
        {
            g.drawLine (bx + depth, top, bx + depth, bottom, 1.2f * s);
        }

        // The speaker in profile: the cone opening toward the baffle, the magnet behind it.
        {
            juce::Path cone;
            cone.startNewSubPath (bx + 3.0f * s, sy - 0.22f * ph);
            cone.lineTo (bx + 0.42f * depth, sy - 0.06f * ph);
            cone.lineTo (bx + 0.42f * depth, sy + 0.06f * ph);
            cone.lineTo (bx + 3.0f * s, sy + 0.22f * ph);
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x73));
            g.strokePath (cone, juce::PathStrokeType (s));
            g.drawRect (juce::Rectangle<float> (bx + 0.42f * depth, sy - 0.06f * ph, 0.14f * depth, 0.12f * ph), s);
        }

        // The ruler: 0 cm at the baffle, 30 cm to the left.
        const auto xAt = [x0, x30] (float cm)
        { return x0 + (x30 - x0) * cm / rulerCentimetres; };

        g.setColour (Theme::textDim.withAlpha ((juce::uint8) 0x99));
        g.drawLine (x30, ry, x0, ry, s);
        g.setFont (Theme::font (9.5f * s, Theme::Medium, 0.2f));
        for (int cm = 0; cm <= 30; cm += 5)
        {
            const auto x = xAt ((float) cm);
            const bool major = cm % 10 == 0;
            g.drawLine (x, ry - (major ? 5.0f : 3.0f) * s, x, ry, s);
            if (major)
                g.drawText (juce::String (cm), juce::Rectangle<float> (30.0f * s, 14.0f * s).withCentre ({x, ry + 11.0f * s}),
                            juce::Justification::centred, false);
        }
        g.drawText ("CM", juce::Rectangle<float> (x30 - 19.0f * s, ry - 12.0f * s - 7.0f * s, 30.0f * s, 14.0f * s),
                    juce::Justification::centredLeft, false);
    }

    const auto xm = distanceMarkerX();

    if ((parts & movingParts) != 0)
    {
        g.setColour (Theme::accentBright.withAlpha ((juce::uint8) 0xcc));
        g.drawLine (xm, sy + 13.0f * s, xm, ry, 0.8f * s);
    }

    if ((parts & stillParts) != 0)
    {
        g.setColour (Theme::textDim);
        g.setFont (Theme::font (10.0f * s, Theme::Medium, 0.35f));
        g.drawText ("SIDE VIEW", view.withHeight (16.0f * s), juce::Justification::centredRight, false);
    }

    // The head's half width is 5.2 s, so it just touches the marker.
    if ((parts & movingParts) != 0)
        paintMicrophone (g, {xm - 5.2f * s, sy}, false);
}

void CabSlot::paintMicrophone (juce::Graphics& g, juce::Point<float> centre, bool frontForm) const
{
    const auto s = unit();
    const auto u = (frontForm ? 19.0f : 13.0f) * s;
    const auto w = 1.4f * s;
    const auto type = validChoice (choice (micValue));
    const auto cx = centre.x;
    const auto cy = centre.y;

    Theme::drawHalo (g, centre, 1.6f * u, Theme::accent, hovering || dragTarget != 0 ? 0.35f : 0.18f);

    if (frontForm)
    {
        // Seen from the front: the head faces the cone, the body and cable trail down and right.
        const auto hr = (type == 3 ? 0.62f : type == 2 ? 0.5f
                                                       : 0.42f) *
                        u;
        const auto bw = (type == 3 ? 1.5f : 1.25f) * hr;
        const auto length = (type == 1 ? 4.2f : 3.6f) * u;
        constexpr float tilt = 0.62f; // radians from straight down toward the right

        juce::Path body;
        body.addRoundedRectangle (-0.5f * bw, 0.0f, bw, length, 0.35f * bw);
        body.applyTransform (juce::AffineTransform::rotation (-tilt).translated (cx, cy));
        g.setColour (juce::Colour (0xff0d1219u));
        g.fillPath (body);
        g.setColour (micLine.withAlpha ((juce::uint8) 0xcc));
        g.strokePath (body, juce::PathStrokeType (w));

        const juce::Point<float> e{cx + length * std::sin (tilt), cy + length * std::cos (tilt)};
        juce::Path cable;
        cable.startNewSubPath (e);
        cable.cubicTo (e + juce::Point<float> (1.2f * u, 0.4f * u), e + juce::Point<float> (0.6f * u, 2.2f * u),
                       e + juce::Point<float> (2.2f * u, 3.0f * u));
        g.setColour (micLine.withAlpha ((juce::uint8) 0x59));
        g.strokePath (cable, juce::PathStrokeType (1.2f * s));

        juce::Path head;
        if (type == 2)
            head.addRoundedRectangle (juce::Rectangle<float> (1.3f * hr, 2.2f * hr).withCentre (centre), 0.25f * hr);
        else
            head.addEllipse (juce::Rectangle<float> (2.0f * hr, 2.0f * hr).withCentre (centre));

        g.setColour (Theme::background.withAlpha ((juce::uint8) 0xeb));
        g.fillPath (head);

        // Grille lines stay inside the head.
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (head);
            g.setColour (micLine.withAlpha ((juce::uint8) 0x59));

            if (type == 2)
            {
                for (int i = -2; i <= 2; ++i)
                {
                    const auto y = cy + 0.35f * hr * (float) i;
                    g.drawLine (cx - 0.45f * hr, y, cx + 0.45f * hr, y, 0.8f * s);
                }
            }
            else
            {
                for (int i = -2; i <= 2; ++i)
                {
                    const auto o = 0.33f * hr * (float) i;
                    g.drawLine (cx + o, cy - 0.8f * hr, cx + o, cy + 0.8f * hr, 0.6f * s);
                    g.drawLine (cx - 0.8f * hr, cy + o, cx + 0.8f * hr, cy + o, 0.6f * s);
                }
            }
        }

        g.setColour (micLine);
        g.strokePath (head, juce::PathStrokeType (w));

        g.setColour (Theme::accentBright);
        g.fillEllipse (juce::Rectangle<float> (3.0f * s, 3.0f * s).withCentre (centre));
        return;
    }

    // Seen from the side: the body trails left, away from the baffle.
    const auto bodyLength = (type == 1 ? 3.6f : 3.0f) * u;
    const auto thickness = (type == 3 ? 0.9f : 0.55f) * u;
    const auto hw = (type == 3 ? 1.0f : 0.8f) * u;
    const auto hh = (type == 3 ? 1.1f : 0.8f) * u;

    const juce::Rectangle<float> body{cx - bodyLength, cy - 0.5f * thickness, bodyLength, thickness};
    g.setColour (Theme::background.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (body, 0.3f * thickness);
    g.setColour (micLine.withAlpha ((juce::uint8) 0xe6));
    g.drawRoundedRectangle (body, 0.3f * thickness, w);

    juce::Path head;
    const auto headBox = juce::Rectangle<float> (hw, hh).withCentre (centre);
    if (type == 2)
        head.addRoundedRectangle (headBox, 0.15f * u);
    else
        head.addEllipse (headBox);

    g.setColour (Theme::background);
    g.fillPath (head);
    g.setColour (micLine);
    g.strokePath (head, juce::PathStrokeType (w));

    const auto rear = cx - bodyLength;
    juce::Path cable;
    cable.startNewSubPath (rear, cy);
    cable.cubicTo (rear - 1.5f * u, cy, rear - 0.5f * u, cy + 3.0f * u, rear - 2.4f * u, cy + 4.0f * u);
    g.setColour (micLine.withAlpha ((juce::uint8) 0x66));
    g.strokePath (cable, juce::PathStrokeType (s));
}

void CabSlot::paintPlot (juce::Graphics& g) const
{
    const auto s = unit();
    const auto area = plotArea();

    g.setColour (Theme::line);
    g.drawRoundedRectangle (plotFrame(), 8.0f * s, 1.0f);

    const auto& cabinet = processor.getEngine().getCabinet (index);
    const auto impulse = cabinet.getDisplayImpulse();
    const auto rate = cabinet.getDisplaySampleRate();

    if (impulse.getNumChannels() > 0 && impulse.getNumSamples() > 0)
    {
        const auto n = std::min (impulse.getNumSamples(), (int) (rate * 0.05));
        const auto* x = impulse.getReadPointer (0);

        if (n > 0)
        {
            float peak = 1.0e-9f;
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (x[i]));

            // One point per pixel column: the loudest sample under it, in dB below the peak.
            const auto columns = std::max (2, (int) area.getWidth());
            juce::Path curve;
            for (int i = 0; i < columns; ++i)
            {
                const auto from = (int) ((juce::int64) n * i / columns);
                const auto to = std::max (from + 1, (int) ((juce::int64) n * (i + 1) / columns));
                float value = 0.0f;
                for (int k = from; k < std::min (to, n); ++k)
                    value = std::max (value, std::abs (x[k]));

                const auto db = value > 0.0f ? juce::jlimit (-60.0f, 0.0f, 20.0f * std::log10 (value / peak)) : -60.0f;
                const juce::Point<float> point{area.getX() + (float) i, area.getBottom() - (db + 60.0f) * area.getHeight() / 60.0f};

                if (i == 0)
                    curve.startNewSubPath (point);
                else
                    curve.lineTo (point);
            }

            g.setColour (Theme::accent.withAlpha (0.25f));
            g.strokePath (curve, juce::PathStrokeType (4.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (Theme::accent);
            g.strokePath (curve, juce::PathStrokeType (1.3f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    g.setColour (Theme::textDim);
    g.setFont (Theme::font (10.0f * s, Theme::Medium, 0.35f));
    g.drawText ("IMPULSE RESPONSE  -  FIRST 50 MS", plotTitleArea(), juce::Justification::centredLeft, false);

    g.setColour (getStatusColour (true));
    g.setFont (Theme::font (13.0f * s, Theme::Medium, 0.2f));
    g.drawText (getPlotStatusLine(), plotStatusArea(), juce::Justification::centred, true);
}

void CabSlot::paintOverChildren (juce::Graphics& g)
{
    const auto s = unit();
    const bool on = isSlotOn();

    g.setFont (Theme::font (11.5f * s, Theme::SemiBold, 0.15f));
    for (size_t i = 0; i < dials.size(); ++i)
    {
        const auto& dial = dials[i];
        g.setColour (dial.isActive() ? Theme::accentBright : on ? Theme::text
                                                                : Theme::textDim);
        g.drawText (dial.getValueText(), scaled (SlotLayout::dialValue ((int) i), s),
                    juce::Justification::centred, false);
    }

    g.setColour (getStatusColour (false));
    g.setFont (Theme::font (11.0f * s, Theme::Medium, 0.15f));
    g.drawText (getStatusText(), scaled (SlotLayout::irStatus(), s), juce::Justification::centredLeft, true);

    if (on)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (0x8c05070au));
    g.fillRoundedRectangle ({0.0f, SlotLayout::titleRowBottom * s, w, h - SlotLayout::titleRowBottom * s}, SlotLayout::corner * s);

    const auto pill = scaled (SlotLayout::offNotice(), s);
    const auto corner = 0.5f * pill.getHeight();
    g.setColour (juce::Colour (0xf0080b0fu));
    g.fillRoundedRectangle (pill, corner);
    g.setColour (Theme::line.brighter (0.3f));
    g.drawRoundedRectangle (pill, corner, 1.0f);
    g.setColour (Theme::text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (Theme::font (11.5f * s, Theme::Medium, 0.35f));
    g.drawText ("SWITCH ON TO BLEND A SECOND CAB", pill, juce::Justification::centred, false);
}

} // namespace tarn::ui
