#include "ui/pages/AmpPage.h"

#include "WidgetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using namespace tarn::ui;
using namespace tarn::test;

[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new WidgetGuiEnvironment);

float dbToLevel (float db) { return std::pow (10.0f, db / 20.0f); }

class AmpPageTest : public WidgetTest
{
protected:
    AmpPageTest() { page.setBounds (0, 0, 1504, 624); }

    tarn::EngineReadouts& readouts() { return processor.getReadouts(); }

    /** The engine's read-outs as a steady signal would leave them. */
    void play (float outLevel, float inLevel = 0.3f)
    {
        readouts().outputLevel = outLevel;
        readouts().activityLevel = outLevel;
        readouts().inputLevel = inLevel;
    }

    void ticks (AmpPage& p, int n)
    {
        for (int i = 0; i < n; ++i)
            p.advance();
    }

    void pick() { readouts().pickCounter.fetch_add (1); }

    AmpPage page{processor};
};

//==============================================================================
TEST_F (AmpPageTest, KnobsCarryTheirCaptionsAndReturnToTheirOwnValuesOnDoubleClick)
{
    const struct
    {
        const char* id;
        const char* label;
        float doubleClickValue;
    } cases[] = {
        {"gain", "Gain", 6.0f},
        {"bass", "Bass", 5.0f},
        {"mid", "Mid", 6.5f},
        {"treble", "Treble", 6.0f},
        {"presence", "Presence", 5.5f},
        {"master", "Master", 5.0f},
    };

    for (int i = 0; i < AmpPage::numKnobs; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        auto& knob = page.getKnob (i);
        EXPECT_EQ (knob.label, c.label);
        EXPECT_EQ (knob.getParameter(), &param (c.id));
        EXPECT_FALSE (knob.getBounds().isEmpty());

        setNormalised (c.id, 0.95f);
        knob.mouseDoubleClick (mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), leftButton, 2));
        EXPECT_FLOAT_EQ (real (c.id), c.doubleClickValue);
    }

    // Left to right across the front panel, all on one line.
    for (int i = 1; i < AmpPage::numKnobs; ++i)
    {
        EXPECT_GT (page.getKnob (i).getX(), page.getKnob (i - 1).getRight());
        EXPECT_EQ (page.getKnob (i).getY(), page.getKnob (0).getY());
    }
}

TEST_F (AmpPageTest, ClickingAChannelRowSelectsThatChannel)
{
    auto& sw = page.getChannelSwitch();
    const auto& rows = sw.getLayout().rows;

    // CLEAN, RHYTHM and LEAD stack downward inside the switch.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (sw.getLocalBounds().toFloat().contains (rows[i])) << i;
        if (i > 0)
        {
            EXPECT_GE (rows[i].getY(), rows[i - 1].getBottom() - 1.0f) << i;
        }
    }

    for (int row : {2, 0, 1})
    {
        SCOPED_TRACE (row);
        sw.mouseDown (mouseEvent (sw, rows[(size_t) row].getCentre(), leftButton));
        EXPECT_EQ (real ("channel"), (float) row);
        EXPECT_EQ (sw.getSelected(), row);
    }

    sw.mouseDown (mouseEvent (sw, {1.0f, 1.0f}, leftButton));
    EXPECT_EQ (real ("channel"), 1.0f) << "a press beside the rows changes nothing";
}

//==============================================================================
TEST_F (AmpPageTest, MeterSegmentsAreGreenThenYellowThenRed)
{
    const juce::Colour red (0xffff4d4d);
    const struct
    {
        int segment; // stands for -48 + 2 (segment + 1) dB
        juce::Colour colour;
    } cases[] = {
        // 0 and -2 dB red, -4 .. -10 dB yellow, -12 dB and below green
        {23, red},
        {22, red},
        {21, Theme::yellow},
        {20, Theme::yellow},
        {19, Theme::yellow},
        {18, Theme::yellow},
        {17, Theme::green},
        {10, Theme::green},
        {0, Theme::green},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AmpPage::meterSegmentColour (c.segment), c.colour) << c.segment;
}

TEST_F (AmpPageTest, MeterLightsSegmentsUpToTheLevel)
{
    const struct
    {
        float level;
        int fullSegments;
        float partial; // fill of the first segment that is not full
    } cases[] = {
        {0.0f, 0, 0.0f},
        {dbToLevel (-3.0f), 22, 0.5f}, // the -2 dB segment at half strength
        {dbToLevel (-47.0f), 0, 0.5f},
        {dbToLevel (-24.0f), 12, 0.0f},
        {1.0f, 24, 0.0f},
        {4.0f, 24, 0.0f}, // above full scale everything is lit, nothing more
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);

        for (int i = 0; i < AmpPage::meterSegments; ++i)
        {
            const auto expected = i < c.fullSegments ? 1.0f : (i == c.fullSegments ? c.partial : 0.0f);
            EXPECT_NEAR (AmpPage::meterSegmentFill (c.level, i), expected, 1.0e-3f) << "segment " << i;
        }
    }
}

TEST_F (AmpPageTest, ReadoutShowsOneDecimalAndInfinityAtSilence)
{
    const juce::String infinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    const struct
    {
        float level;
        juce::String text;
    } cases[] = {
        {0.0f, infinity},
        {-0.5f, infinity},
        {std::numeric_limits<float>::quiet_NaN(), infinity},
        {0.001f, infinity}, // -60 dB
        {0.0005f, infinity},
        {dbToLevel (-58.4f), "-58.4"},
        {0.5f, "-6.0"},
        {1.0f, "0.0"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AmpPage::meterReadout (c.level), c.text) << c.level;
}

TEST_F (AmpPageTest, MetersAreDrawnInTheirSegmentColours)
{
    const auto pixelOfInSegment = [this] (int segment)
    {
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        const auto pitch = 320.0f / 24.0f;
        const auto y = 1.0f + 470.0f - pitch * (float) (segment + 1) + 0.5f * (pitch - 2.0f);
        return image.getPixelAt (44, juce::roundToInt (y));
    };

    EXPECT_LT (brightness (pixelOfInSegment (0)), 0.25f) << "silent: every segment dark";

    play (0.0f, dbToLevel (-0.5f));
    page.advance();

    const auto green = pixelOfInSegment (3);
    const auto yellow = pixelOfInSegment (20);
    const auto red = pixelOfInSegment (23);
    EXPECT_GT (green.getGreen(), green.getRed() + 60);
    EXPECT_GT (yellow.getRed(), 180);
    EXPECT_GT (yellow.getGreen(), 160);
    EXPECT_LT (yellow.getBlue(), 140);
    EXPECT_GT (red.getRed(), red.getGreen() + 80);
}

//==============================================================================
TEST_F (AmpPageTest, PlayingLightsTheAmpAndSilenceLetsItSettle)
{
    EXPECT_FALSE (page.advance()) << "a silent page at rest asks for nothing";
    EXPECT_NEAR (page.getDark(), 0.92f, 1.0e-6f);

    play (0.5f);
    for (int i = 0; i < 40; ++i)
    {
        if (i % 4 == 0)
            pick();
        EXPECT_TRUE (page.advance()) << i;
    }

    EXPECT_GT (page.getActivity(), 0.9f);
    EXPECT_LT (page.getDark(), 0.02f);
    EXPECT_GT (page.getGlow(), 0.5f);
    EXPECT_GT (page.getBody(), 0.5f);
    EXPECT_FALSE (page.getEmbers().empty());
    // A steady level holds the meters still instead of flickering a tick down and back up.
    for (int i = 0; i < 2; ++i)
    {
        page.advance();
        EXPECT_FLOAT_EQ (page.getInMeter(), 0.3f);
        EXPECT_FLOAT_EQ (page.getOutMeter(), 0.5f);
    }

    play (0.0f, 0.0f);
    int lastRepaint = -1;
    for (int i = 0; i < 400; ++i)
        if (page.advance())
            lastRepaint = i;

    EXPECT_GT (lastRepaint, 30) << "the glow fades over many frames";
    EXPECT_LT (lastRepaint, 300);

    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (page.advance()) << "settled pages stay quiet, tick " << i;

    EXPECT_NEAR (page.getDark(), 0.92f, 0.01f);
    EXPECT_LT (page.getActivity(), 0.02f);
    EXPECT_EQ (page.getGlow(), 0.0f);
    EXPECT_EQ (page.getBody(), 0.0f);
    EXPECT_EQ (page.getFlash(), 0.0f);
    EXPECT_TRUE (page.getEmbers().empty());
    EXPECT_EQ (page.getInMeter(), 0.0f);
    EXPECT_EQ (page.getOutMeter(), 0.0f);
    EXPECT_EQ (AmpPage::meterReadout (page.getInMeter()), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));
}

TEST_F (AmpPageTest, RepaintsWhileTheFlashShowsThenOnceMoreThenStops)
{
    page.advance(); // learns the pick counter
    pick();

    int flashTicks = 0, repaints = 0;

    for (int i = 0; i < 200; ++i)
    {
        const bool wanted = page.advance();

        if (page.getFlash() > 0.0f)
        {
            ++flashTicks;
            EXPECT_TRUE (wanted) << i;
        }

        repaints += wanted ? 1 : 0;
    }

    EXPECT_GT (flashTicks, 10);
    EXPECT_EQ (repaints, flashTicks + 1) << "one final frame shows the flash gone";
}

TEST_F (AmpPageTest, APickFlashesAndSendsUpTwoEmbersOnlyOnceTheCounterIsKnown)
{
    const struct
    {
        const char* name;
        int counterBeforeFirstTick;
        bool pickOnSecondTick;
        size_t embers;
        bool flash;
    } cases[] = {
        {"pick", 0, true, 2, true},
        {"no pick", 0, false, 0, false},
        {"a counter already running is no pick", 7, false, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        readouts().pickCounter = c.counterBeforeFirstTick;
        play (1.0f);
        AmpPage p (processor);

        p.advance();
        EXPECT_EQ (p.getFlash(), 0.0f);
        EXPECT_TRUE (p.getEmbers().empty());

        if (c.pickOnSecondTick)
            pick();

        p.advance();
        EXPECT_GT (p.getActivity(), 0.5f);
        EXPECT_EQ (p.getEmbers().size(), c.embers);

        if (c.flash)
        {
            EXPECT_GE (p.getFlash(), 0.55f);
        }
        else
        {
            EXPECT_EQ (p.getFlash(), 0.0f);
        }
    }
}

TEST_F (AmpPageTest, NeverMoreThanFortyEmbersAndAllBelowTheCeiling)
{
    play (1.0f);
    size_t most = 0;

    for (int i = 0; i < 400; ++i)
    {
        pick();
        page.advance();
        most = std::max (most, page.getEmbers().size());

        for (const auto& e : page.getEmbers())
        {
            ASSERT_GT (e.life, 0.0f);
            ASSERT_GE (e.y, 425.0f);
        }
    }

    EXPECT_EQ (most, (size_t) AmpPage::maxEmbers) << "the cap was reached and held";
}

TEST_F (AmpPageTest, BypassOrTunerDarkensTheAmpAndEmptiesOut)
{
    const struct
    {
        const char* name;
        bool bypass, tuner;
    } cases[] = {{"bypass", true, false}, {"tuner", false, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AmpPage p (processor);
        play (0.6f);
        ticks (p, 30);
        ASSERT_GT (p.getActivity(), 0.9f);

        setRealValue ("bypass", c.bypass ? 1.0f : 0.0f);
        readouts().tunerOn = c.tuner;

        // The engine still meters the signal (dry while bypassed), and picks keep coming.
        for (int i = 0; i < 200; ++i)
        {
            const auto before = p.getEmbers().size();
            pick();
            p.advance();
            ASSERT_LE (p.getEmbers().size(), before) << "no ember spawns, tick " << i;
        }

        EXPECT_LT (p.getActivity(), 0.01f);
        EXPECT_EQ (p.getFlash(), 0.0f);
        EXPECT_EQ (p.getGlow(), 0.0f);
        EXPECT_EQ (p.getOutMeter(), 0.0f);
        EXPECT_FLOAT_EQ (p.getInMeter(), 0.3f) << "the input is still shown";
        EXPECT_GT (p.getDark(), 0.9f);
        EXPECT_TRUE (p.getEmbers().empty());

        setRealValue ("bypass", 0.0f);
        readouts().tunerOn = false;
    }
}

TEST_F (AmpPageTest, WhatATickRecomposesLeavesThePageAsComposingItWholeWould)
{
    // A tick recomposes only what moved (the aura, a valve, the captions with the photos) over
    // the background it left. Pages ticked alongside but painted only when compared compose
    // theirs whole.
    AmpPage afterPick{processor}, atRest{processor};
    afterPick.setBounds (page.getBounds());
    atRest.setBounds (page.getBounds());

    const auto snapshot = [] (AmpPage& p)
    { return p.createComponentSnapshot (p.getLocalBounds(), true, 1.5f); };
    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    };
    const auto tick = [&] (bool paint)
    {
        page.tick();
        afterPick.tick();
        atRest.tick();

        if (paint)
            snapshot (page);
    };

    tick (true);

    // In silence a pick flashes the aura and the logo, and nothing else moves.
    pick();
    tick (true);
    EXPECT_EQ (differing (snapshot (page), snapshot (afterPick)), 0) << "a pick in silence";

    for (const float level : {0.5f, 0.05f, 0.0f})
    {
        play (level, level);

        for (int i = 0; i < 30; ++i)
        {
            if (level > 0.0f && i % 4 == 0)
                pick();
            tick (i % 3 == 0);
        }
    }

    for (int i = 0; i < 400; ++i)
        tick (i % 3 == 0);

    ASSERT_FALSE (page.advance()) << "at rest";
    EXPECT_EQ (differing (snapshot (page), snapshot (atRest)), 0) << "at rest";
}

TEST_F (AmpPageTest, HiddenPagesKeepTheirBallisticsAndPaintAtAnySize)
{
    // The editor ticks the amp while another page is shown.
    page.setVisible (false);
    play (0.5f);
    ticks (page, 10);
    play (0.0f, 0.0f);
    ticks (page, 400);
    EXPECT_GT (page.getDark(), 0.9f);
    EXPECT_EQ (page.getOutMeter(), 0.0f);

    for (const auto& size : {juce::Point<int> (1128, 468), juce::Point<int> (2406, 998)})
    {
        page.setSize (size.x, size.y);
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), size.x);

        // The meters scale with the page: the OUT meter's bottom segment, unlit, in the line colour.
        const auto d = (float) size.x / 1504.0f;
        const auto pitch = 320.0f * d / 24.0f;
        const auto segment = image.getPixelAt (juce::roundToInt (1460.0f * d), juce::roundToInt (470.0f * d - 0.5f * pitch));
        EXPECT_GT (segment.getBlue(), segment.getRed() + 10) << size.x;
        EXPECT_NEAR (brightness (segment), brightness (Theme::line), 0.06f) << size.x;
    }
}

} // namespace
