#include "ui/pages/HelpOverlay.h"

#include "WidgetTestSupport.h"

#include <functional>
#include <iterator>

namespace
{

using namespace tarn::ui;
using namespace tarn::test;

[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new WidgetGuiEnvironment);

class HelpOverlayTest : public ::testing::Test
{
protected:
    HelpOverlayTest()
    {
        overlay.setBounds (0, 0, 1600, 800);
        overlay.onClose = [this]
        { ++closes; };
    }

    HelpOverlay overlay;
    int closes = 0;
};

//==============================================================================
TEST_F (HelpOverlayTest, HasElevenSectionsWithTheirHeadingsAndTexts)
{
    const struct
    {
        const char* heading;
        const char* bodyStart;
        const char* bodyEnd;
    } cases[] = {
        {"TARN AMP by KORVEL", "A complete guitar rig in one plug-in: two pedals,", "- REVERB - (EQ in POST) - output."},
        {"Getting around", "Use the tabs on the left: PRE-FX, AMP,", "Hover a knob to see its value."},
        {"Presets", "The bar at the top steps through presets with < and >.", "- copy those files to share them."},
        {"Bypass and help", "The power icon at the top right bypasses", "The ? opens this manual."},
        {"PRE-FX: Overdrive and Vowel", "Each pedal has a footswitch and one AMOUNT knob.", "a big, wide wah-like sweep."},
        {"AMP", "GAIN sets how hard the preamp is driven,", "The amp lights up as you play and sits dark when it is silent."},
        {"CAB", "Two cabinet slots, A and B (B has its own switch).", "pan A left and B right for a wide two-cab sound."},
        {"POST-FX: Reverb and Tape delay", "REVERB mixes a SPRING and a ROOM engine:", "(1/1, 1/2, dotted, triplets ... 1/32)."},
        {"EQ", "A 10-band graphic EQ (31 Hz to 16 kHz, +-12 dB per band)", "keep their own natural tone."},
        {"Footer: Gate, Comp, Tuner, Doubler", "GATE silences noise between notes;", "AMOUNT sets the width."},
        {"Support TARN", "TARN is made by KORVEL.", "Thank you!"},
    };

    const auto& sections = HelpOverlay::getSections();
    ASSERT_EQ (sections.size(), std::size (cases));

    for (size_t i = 0; i < sections.size(); ++i)
    {
        SCOPED_TRACE (cases[i].heading);
        EXPECT_EQ (sections[i].heading, cases[i].heading);
        EXPECT_TRUE (sections[i].body.startsWith (cases[i].bodyStart)) << sections[i].body;
        EXPECT_TRUE (sections[i].body.endsWith (cases[i].bodyEnd)) << sections[i].body;
    }

    // Line breaks are real breaks, paragraphs stay where they were written.
    EXPECT_TRUE (sections[0].body.contains (" at the bottom.\n\nSignal flow: input - GATE"));
    EXPECT_EQ (sections[9].body.indexOf ("\n"), sections[9].body.indexOf ("(the LED shows open / closed).") + 30);
    EXPECT_TRUE (sections[10].body.contains ("red DONATE button at the bottom left opens the maker's donation page, http"));
    EXPECT_EQ (&sections, &HelpOverlay::getSections()) << "one list for the process";
}

TEST_F (HelpOverlayTest, EachBlockIsTheUpperCaseHeadingOverTheBody)
{
    const struct
    {
        size_t section;
        const char* shownHeading;
    } cases[] = {{0, "TARN AMP BY KORVEL"}, {1, "GETTING AROUND"}, {7, "POST-FX: REVERB AND TAPE DELAY"}};

    for (const auto& c : cases)
    {
        const auto& section = HelpOverlay::getSections()[c.section];
        const auto text = HelpOverlay::Content::sectionText (section, 2.0f);
        SCOPED_TRACE (c.shownHeading);

        EXPECT_EQ (text.getText(), juce::String (c.shownHeading) + "\n" + section.body) << "the body keeps its case";
        ASSERT_EQ (text.getNumAttributes(), 2);
        EXPECT_FLOAT_EQ (text.getAttribute (0).font.getHeight(), 30.0f);
        EXPECT_EQ (text.getAttribute (0).colour, Theme::accent);
        EXPECT_FLOAT_EQ (text.getAttribute (1).font.getHeight(), 29.0f);
        EXPECT_EQ (text.getAttribute (1).colour, Theme::text.withAlpha ((juce::uint8) 0xeb));
        EXPECT_FLOAT_EQ (text.getLineSpacing(), 10.0f);
    }
}

TEST_F (HelpOverlayTest, PanelViewportAndColumnFollowTheEditorSize)
{
    const auto& content = overlay.getContent();
    EXPECT_EQ (overlay.getPanelBounds(), juce::Rectangle<float> (304.0f, 64.0f, 992.0f, 672.0f));
    EXPECT_EQ (overlay.getViewport().getBounds(), juce::Rectangle<int> (350, 150, 900, 556));
    EXPECT_EQ (content.getWidth(), 886);
    EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (1242, 78, 40, 40));

    ASSERT_EQ (content.getNumBlocks(), 11);
    EXPECT_EQ (content.getBlockTop (0), 0.0f);
    for (int i = 1; i < content.getNumBlocks(); ++i)
        EXPECT_GT (content.getBlockTop (i), content.getBlockTop (i - 1) + 26.0f) << i;

    EXPECT_GT (content.getHeight(), overlay.getViewport().getHeight()) << "the manual is longer than the panel";
    const auto heightAt1600 = content.getHeight();

    // A larger editor re-lays the text with proportionally larger fonts, so it wraps alike.
    overlay.setBounds (0, 0, 2400, 1200);
    EXPECT_EQ (content.getWidth(), 1336);
    EXPECT_NEAR ((float) content.getHeight() / (float) heightAt1600, 1336.0f / 886.0f, 0.08f);
}

TEST_F (HelpOverlayTest, ScrollsThroughTheWholeManual)
{
    auto& viewport = overlay.getViewport();
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    EXPECT_EQ (viewport.getScrollBarThickness(), 8);

    const auto end = overlay.getContent().getHeight() - viewport.getViewHeight();
    viewport.setViewPosition (0, end + 500);
    EXPECT_EQ (viewport.getViewPositionY(), end) << "the last line comes to rest at the panel's bottom";

    const auto wheel = juce::MouseWheelDetails{0.0f, 1.0f, false, false, false};
    viewport.mouseWheelMove (mouseEvent (viewport, {100.0f, 100.0f}), wheel);
    EXPECT_LT (viewport.getViewPositionY(), end) << "the wheel scrolls back up";
}

TEST_F (HelpOverlayTest, ClosesByItsButtonABackdropClickOrEscapeOnly)
{
    auto& closeButton = overlay.getCloseButton();
    EXPECT_EQ (closeButton.getTitle(), "Close manual");

    const auto panel = overlay.getPanelBounds();
    const struct
    {
        const char* name;
        std::function<void()> action;
        bool closes;
    } cases[] = {
        {"close button", [&]
         { click (closeButton, {20.0f, 20.0f}); },
         true},
        {"released beside the close button", [&]
         { click (closeButton, {20.0f, 20.0f}, {60.0f, 20.0f}); },
         false},
        {"backdrop left of the panel", [&]
         { overlay.mouseUp (mouseEvent (overlay, {100.0f, 400.0f})); },
         true},
        {"backdrop below the panel", [&]
         { overlay.mouseUp (mouseEvent (overlay, {800.0f, panel.getBottom()})); },
         true},
        {"panel edge", [&]
         { overlay.mouseUp (mouseEvent (overlay, panel.getTopLeft())); },
         false},
        {"panel text", [&]
         { overlay.mouseUp (mouseEvent (overlay, panel.getCentre())); },
         false},
        {"Escape", [&]
         { EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); },
         true},
        {"Shift+Escape", [&]
         { EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0))); },
         false},
        {"Ctrl+Escape", [&]
         { EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0))); },
         false},
        {"another key", [&]
         { EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a'))); },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closes = 0;
        c.action();
        EXPECT_EQ (closes, c.closes ? 1 : 0);
    }

    overlay.onClose = nullptr;
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no listener: still no crash";
}

TEST_F (HelpOverlayTest, PaintsADimBackdropAndADarkPanel)
{
    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    const auto backdrop = image.getPixelAt (5, 5);
    const auto panelInside = image.getPixelAt (320, 700);

    EXPECT_EQ (backdrop.getAlpha(), 0xc7);
    EXPECT_GT (panelInside.getAlpha(), 0xf0);
    EXPECT_LT (brightness (panelInside), 0.1f);
}

} // namespace
