#include "ui/pages/EqPage.h"

#include "WidgetTestSupport.h"
#include "dsp/GraphicEq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using namespace tarn::ui;
using namespace tarn::test;

[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new WidgetGuiEnvironment);

const char* const gainIds[EqFaders::numGains] = {"eq31", "eq62", "eq125", "eq250", "eq500", "eq1k",
                                                 "eq2k", "eq4k", "eq8k", "eq16k", "eqLow", "eqHigh"};

/** Faders 100 px apart from x 50, the track from y 100 (+12 dB) to y 340 (-12 dB): 10 px per dB,
    0 dB at y 220; the cap is 75 px tall. */
class EqFadersTest : public WidgetTest
{
protected:
    EqFadersTest()
    {
        for (auto* id : gainIds)
            setRealValue (id, 0.0f);

        faders = std::make_unique<EqFaders> (state);
        faders->setBounds (0, 0, 1000, 400);
        std::array<float, EqFaders::numFaders> x{};
        for (int i = 0; i < EqFaders::numFaders; ++i)
            x[(size_t) i] = 50.0f + 100.0f * (float) i;
        faders->setGeometry (x, 100.0f, 340.0f);
    }

    static constexpr float zeroY = 220.0f;
    static float xOf (int band) { return 50.0f + 100.0f * (float) band; }
    static float yOf (float dB) { return zeroY - 10.0f * dB; }

    void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        downAt = p;
        faders->mouseDown (mouseEvent (*faders, p, mods));
    }
    void dragTo (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        faders->mouseDrag (mouseEvent (*faders, p, mods, 1, downAt));
    }
    void release (juce::Point<float> p) { faders->mouseUp (mouseEvent (*faders, p, {}, 1, downAt)); }

    static bool onTenthOfADb (float dB) { return std::abs (dB * 10.0f - std::round (dB * 10.0f)) < 1e-3f; }

    const juce::ModifierKeys shift{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier};
    std::unique_ptr<EqFaders> faders;
    juce::Point<float> downAt;
};

//==============================================================================
TEST_F (EqFadersTest, DragSetsTheBandFromWhereTheCapIsHeld)
{
    const struct
    {
        const char* what;
        float start, pressY, dragY, expected;
    } cases[] = {
        {"grab the cap's middle and move up 60 px", 0.0f, 220.0f, 160.0f, 6.0f},
        {"grab below the middle: the grab point stays", 0.0f, 230.0f, 180.0f, 5.0f},
        {"grab a lowered cap", -4.0f, 260.0f, 300.0f, -8.0f},
        {"rounded to 0.1 dB", 0.0f, 220.0f, 163.7f, 5.6f},
        {"beyond the top clamps", 0.0f, 220.0f, -80.0f, 12.0f},
        {"beyond the bottom clamps", 3.0f, 190.0f, 700.0f, -12.0f},
        {"a click beside the cap jumps it there", 0.0f, 130.0f, 130.0f, 9.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRealValue ("eq250", c.start);
        faders->refresh();

        const auto x = xOf (3);
        press ({x + 12.0f, c.pressY});
        EXPECT_EQ (faders->getDragIndex(), 3);
        dragTo ({x + 20.0f, c.dragY});
        EXPECT_NEAR (real ("eq250"), c.expected, 1e-4f);
        EXPECT_TRUE (onTenthOfADb (real ("eq250")));
        EXPECT_NEAR (faders->getGain (3), c.expected, 1e-4f) << "the faders follow at once";
        release ({x, c.dragY});
        EXPECT_EQ (faders->getDragIndex(), -1);

        for (auto* other : {"eq125", "eq500", "eqLow"})
            EXPECT_EQ (real (other), 0.0f) << other;
    }
}

TEST_F (EqFadersTest, ShiftDragMovesAQuarterAndLettingGoOfShiftDoesNotJump)
{
    const auto x = xOf (5);
    press ({x, zeroY});
    dragTo ({x, zeroY - 40.0f}, shift);
    EXPECT_NEAR (real ("eq1k"), 1.0f, 1e-4f) << "40 px of mouse move the cap 10 px";

    dragTo ({x, zeroY - 41.0f});
    EXPECT_NEAR (real ("eq1k"), 1.1f, 1e-4f) << "without Shift it carries on from the cap";
    dragTo ({x, zeroY - 51.0f});
    EXPECT_NEAR (real ("eq1k"), 2.1f, 1e-4f);

    dragTo ({x, zeroY - 91.0f}, shift);
    EXPECT_NEAR (real ("eq1k"), 3.1f, 1e-4f) << "and Shift again from there";
    release ({x, zeroY - 91.0f});

    // A slow fine drag moves the cap less than a 0.1 dB step per event; the steps still add up.
    press ({x, yOf (3.1f)});
    for (int i = 1; i <= 40; ++i)
        dragTo ({x, yOf (3.1f) - (float) i}, shift);
    EXPECT_NEAR (real ("eq1k"), 4.1f, 1e-4f);
    for (int i = 39; i >= 0; --i)
        dragTo ({x, yOf (3.1f) - (float) i}, shift);
    EXPECT_NEAR (real ("eq1k"), 3.1f, 1e-4f) << "and back to where it started";
    release ({x, yOf (3.1f)});

    // Fine drags stop at the end of the track, so turning back moves at once.
    press ({x, yOf (3.1f)});
    dragTo ({x, yOf (3.1f) - 2000.0f}, shift);
    EXPECT_EQ (real ("eq1k"), 12.0f);
    dragTo ({x, yOf (3.1f) - 1996.0f}, shift);
    EXPECT_NEAR (real ("eq1k"), 11.9f, 1e-4f);
    release ({x, 0.0f});
}

TEST_F (EqFadersTest, DoubleClickGivesZeroAndTheWheelStepsHalfADecibel)
{
    using Action = std::function<void (EqFaders&, juce::Point<float>)>;
    const Action doubleClick = [] (EqFaders& f, juce::Point<float> p)
    { f.mouseDoubleClick (mouseEvent (f, p, {}, 2)); };
    const auto wheel = [] (float deltaY, bool reversed) -> Action
    {
        return [=] (EqFaders& f, juce::Point<float> p)
        { f.mouseWheelMove (mouseEvent (f, p), juce::MouseWheelDetails{0.0f, deltaY, reversed, false, false}); };
    };

    const struct
    {
        const char* what;
        Action action;
        float start, x, y, expected;
    } cases[] = {
        {"double-click on the cap", doubleClick, 7.3f, xOf (7), 147.0f, 0.0f},
        {"double-click anywhere on the fader", doubleClick, -11.9f, xOf (7) + 30.0f, 110.0f, 0.0f},
        {"double-click between faders", doubleClick, 7.3f, xOf (7) + 50.0f, 147.0f, 7.3f},
        {"wheel up", wheel (0.1f, false), 0.0f, xOf (7), 220.0f, 0.5f},
        {"wheel down", wheel (-0.7f, false), 0.0f, xOf (7), 220.0f, -0.5f},
        {"reversed wheel up", wheel (0.1f, true), 2.0f, xOf (7), 220.0f, 1.5f},
        {"wheel up at the top", wheel (0.1f, false), 11.8f, xOf (7), 220.0f, 12.0f},
        {"sideways wheel", wheel (0.0f, false), 2.0f, xOf (7), 220.0f, 2.0f},
        {"wheel above the faders", wheel (0.1f, false), 2.0f, xOf (7), 30.0f, 2.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRealValue ("eq4k", c.start);
        faders->refresh();
        c.action (*faders, {c.x, c.y});
        EXPECT_NEAR (real ("eq4k"), c.expected, 1e-4f);
    }
}

TEST_F (EqFadersTest, OnlyAPointNearAFaderHitsIt)
{
    const struct
    {
        float x, y;
        int expected;
    } cases[] = {
        {50.0f, 220.0f, 0},
        {94.0f, 220.0f, 0},
        {106.0f, 220.0f, 1},
        {100.0f, 220.0f, -1}, // half a spacing from both
        {950.0f, 220.0f, 9},
        {1000.0f, 220.0f, -1},
        {350.0f, 41.0f, 3}, // 0.6 spacing above +12 dB still counts
        {350.0f, 39.0f, -1},
        {350.0f, 399.0f, 3},
        {350.0f, 401.0f, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::Point<float> (c.x, c.y).toString());
        EXPECT_EQ (faders->faderAt ({c.x, c.y}), c.expected);

        press ({c.x, c.y});
        EXPECT_EQ (faders->getDragIndex(), c.expected);
        dragTo ({c.x, c.y - 50.0f});
        release ({c.x, c.y - 50.0f});

        if (c.expected < 0)
        {
            for (auto* id : gainIds)
                EXPECT_EQ (real (id), 0.0f) << "a miss changes nothing: " << id;
        }

        for (auto* id : gainIds)
            setRealValue (id, 0.0f);
        faders->refresh();
    }
}

TEST_F (EqFadersTest, CurveIsTheResponseOfTheWholeEq)
{
    using Gains = std::array<float, EqFaders::numGains>;
    const Gains cases[] = {
        {},                                                         // flat on the 0 dB line
        {0, 0, 0, 0, 0, 12.0f, 0, 0, 0, 0, 0, 0},                   // one band
        {0, -12.0f, 0, 3.5f, 0, 0, -6.2f, 0, 0, 9.0f, -5.0f, 4.5f}, // bands and shelves
        {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12},           // beyond +15 dB: held at the limit
    };

    for (const auto& gains : cases)
    {
        for (size_t i = 0; i < gains.size(); ++i)
            setRealValue (gainIds[i], gains[i]);
        faders->refresh();

        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (faders->getCurve()); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
            {
                EXPECT_TRUE (points.empty()) << "one path from the first point";
            }
            points.push_back ({it.x1, it.y1});
        }

        ASSERT_EQ (points.size(), (size_t) EqFaders::curvePoints);
        EXPECT_NEAR (points.front().x, 50.0f - 55.0f, 1e-3f);
        EXPECT_NEAR (points.back().x, 950.0f + 35.0f, 1e-3f);

        for (const auto& p : points)
        {
            const auto f = 31.25 * std::pow (2.0, (p.x - 50.0) / 100.0);
            const auto dB = std::clamp (tarn::GraphicEq::magnitudeDb (gains.data(), f, 48000.0), -15.0, 15.0);
            EXPECT_NEAR (p.y, zeroY - 10.0 * dB, 1e-3) << "at " << f << " Hz";
        }
    }
}

//==============================================================================
class EqPageTest : public WidgetTest
{
protected:
    std::unique_ptr<EqPage> makePage()
    {
        auto page = std::make_unique<EqPage> (processor);
        page->setBounds (0, 0, 1504, 624);
        return page;
    }

    static void settle (EqPage& page)
    {
        for (int i = 0; i < 40; ++i)
            page.tick();
    }
};

TEST_F (EqPageTest, EqButtonAndPositionSwitchBindEqOnAndEqPos)
{
    setRealValue ("eqOn", 0.0f);
    setRealValue ("eqPos", 1.0f);
    auto page = makePage();
    auto& button = page->getEqButton();
    auto& position = page->getPositionSwitch();
    EXPECT_EQ (button.getTitle(), "EQ on/off");
    EXPECT_EQ (position.getTitle(), "EQ position: pre / post effects");

    const auto centreOf = [] (juce::Component& c)
    { return c.getLocalBounds().toFloat().getCentre(); };
    const auto leftLabel = [&]
    { return juce::Point<float> (4.0f, 0.5f * (float) position.getHeight()); };
    const auto rightLabel = [&]
    { return juce::Point<float> ((float) position.getWidth() - 4.0f, 0.5f * (float) position.getHeight()); };

    const struct
    {
        const char* what;
        std::function<void()> act;
        float eqOn, eqPos;
    } steps[] = {
        {"press the EQ button", [&]
         { click (button, centreOf (button)); },
         1.0f, 1.0f},
        {"click PRE", [&]
         { click (position, leftLabel()); },
         1.0f, 0.0f},
        {"click PRE again", [&]
         { click (position, leftLabel()); },
         1.0f, 0.0f},
        {"click POST", [&]
         { click (position, rightLabel()); },
         1.0f, 1.0f},
        {"click the track", [&]
         { click (position, centreOf (position)); },
         1.0f, 0.0f},
        {"press the EQ button again", [&]
         { click (button, centreOf (button)); },
         0.0f, 0.0f},
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.act();
        EXPECT_EQ (real ("eqOn"), s.eqOn);
        EXPECT_EQ (real ("eqPos"), s.eqPos);
        EXPECT_EQ (button.isOn(), s.eqOn >= 0.5f);
        EXPECT_EQ (position.isOn(), s.eqPos >= 0.5f);
    }

    setRealValue ("eqOn", 1.0f);
    setRealValue ("eqPos", 1.0f);
    EXPECT_TRUE (button.isOn()) << "follows the host";
    EXPECT_TRUE (position.isOn());

    // The page's tick carries the switch's knob over to the side the host chose.
    setRealValue ("eqPos", 0.0f);
    EXPECT_TRUE (position.isAnimating());
    settle (*page);
    EXPECT_EQ (position.getPosition(), 0.0f);
    EXPECT_FALSE (position.isAnimating());
}

TEST_F (EqPageTest, BottomCaptionsKeepAMarginAboveThePageEdge)
{
    setRealValue ("eqOn", 1.0f); // lit captions: bright text against the dark rack
    auto page = makePage();

    // The reference page and the page in the smallest window.
    for (const auto size : {juce::Point<int> (1504, 624), juce::Point<int> (1128, 468)})
    {
        SCOPED_TRACE (size.toString());
        page->setSize (size.x, size.y);
        // Twice as dense, so the captions' strokes cover whole pixels.
        const auto shot = page->createComponentSnapshot (page->getLocalBounds(), true, 2.0f);

        const auto brightestIn = [&shot] (int top, int bottom)
        {
            float most = 0.0f;
            for (int y = 2 * top; y < 2 * bottom; ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    most = std::max (most, brightness (shot.getPixelAt (x, y)));
            return most;
        };

        const auto captionY = page->getLowShelfDial().captionArea.getCentreY();
        EXPECT_GT (brightestIn (captionY - 3, captionY + 3), 0.6f) << "the captions are where the test looks";
        EXPECT_LT (brightestIn (size.y - 16, size.y), 0.4f) << "nothing of them in the bottom 16 px";
    }
}

TEST_F (EqPageTest, SwitchedOffTheRackDimsButStaysAdjustable)
{
    setRealValue ("eqOn", 1.0f);
    for (auto* id : gainIds)
        setRealValue (id, 0.0f);
    auto page = makePage();
    auto& faders = page->getFaders();
    const auto lit = page->createComponentSnapshot (page->getLocalBounds());

    EXPECT_EQ (faders.getLevel(), 1.0f);
    EXPECT_EQ (page->getLowShelfDial().getAlpha(), 1.0f);
    EXPECT_EQ (page->getPositionSwitch().getLevel(), 1.0f);

    setRealValue ("eqOn", 0.0f);
    page->tick();
    EXPECT_NEAR (faders.getLevel(), 0.72f, 1e-5f) << "the children follow the button's glide";
    settle (*page);

    EXPECT_EQ (faders.getLevel(), 0.0f);
    EXPECT_EQ (page->getPositionSwitch().getLevel(), 0.0f);
    for (auto* dial : {&page->getLowShelfDial(), &page->getHighShelfDial()})
        EXPECT_NEAR (dial->getAlpha(), 0.5f, 1.0f / 255.0f); // stored in 8 bits

    // The dark photo is in: the page got darker overall.
    const auto dark = page->createComponentSnapshot (page->getLocalBounds());
    double litSum = 0.0, darkSum = 0.0;
    for (int y = 0; y < lit.getHeight(); y += 3)
        for (int x = 0; x < lit.getWidth(); x += 3)
        {
            litSum += brightness (lit.getPixelAt (x, y));
            darkSum += brightness (dark.getPixelAt (x, y));
        }
    EXPECT_LT (darkSum, 0.95 * litSum);

    // Still adjustable: a drag on the 2 kHz fader and the shelf dial.
    const auto x = faders.getFaderX (6);
    const auto zero = faders.yForGain (0.0f);
    const auto span = faders.yForGain (-12.0f) - faders.yForGain (12.0f);
    faders.mouseDown (mouseEvent (faders, {x, zero}, leftButton));
    faders.mouseDrag (mouseEvent (faders, {x, zero - span / 4.0f}, leftButton, 1, juce::Point<float> (x, zero)));
    faders.mouseUp (mouseEvent (faders, {x, zero - span / 4.0f}, {}, 1, juce::Point<float> (x, zero)));
    EXPECT_NEAR (real ("eq2k"), 6.0f, 0.11f);

    page->getHighShelfDial().setValue (-3.0, juce::sendNotificationSync);
    EXPECT_NEAR (real ("eqHigh"), -3.0f, 1e-4f);

    // Gains set by the host or a preset reach the faders on the next tick.
    setRealValue ("eq8k", 4.5f);
    setRealValue ("eqLow", -2.0f);
    page->tick();
    EXPECT_NEAR (faders.getGain (8), 4.5f, 1e-4f);
    EXPECT_NEAR (faders.getGain (EqFaders::numFaders), -2.0f, 1e-4f);
}

} // namespace
