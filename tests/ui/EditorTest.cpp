/*
 * GoogleTest checks of the plugin editor, each run against a fresh processor whose user presets go
 * to a scratch folder. Editors are opened through the processor and handed back to it before
 * deletion, as a host would. No timer is relied on: each test calls timerCallback by hand, so
 * every tick's effect on the header, footer, pages and dimming is checked at a known moment.
 * Together the tests cover window size limits and layout scale, the page the processor remembers
 * across editors, bypass dimming under the manual, repaint suppression, text height and glyph
 * counts, and rendering at both extreme sizes.
 */
#include "core/PluginProcessor.h"
#include "tools/uibench/DirtyRegion.h"
#include "ui/PluginEditor.h"

#include "GuiTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace
{

// Registers the GUI environment once for the whole test program; gtest takes ownership of it, so
// the returned pointer is kept only to run the call at static initialisation.
[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new tarn::test::GuiEnvironment);

using tarn::test::mouseAt;

// As a host does: the processor forgets its editor before the editor goes.
struct EditorDeleter
{
    // Used only for non-null pointers, since unique_ptr skips its deleter on null.
    void operator() (TarnAudioProcessorEditor* editor) const
    {
        // Without this the processor would keep its pointer to the editor, and the next
        // createEditorIfNeeded would return a deleted object instead of building a new editor.
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

using EditorPtr = std::unique_ptr<TarnAudioProcessorEditor, EditorDeleter>;

/** Renders as the software renderer does, noting every glyph drawn: how many, and the smallest
    height on screen. */
class GlyphProbe : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // The on-screen height is the font height times the physical pixel scale times the square root
    // of the glyph transform's determinant, the geometric mean of its axis scales; e.g. a 16 px
    // font under a uniform 0.75 transform has determinant 0.5625, root 0.75, and records 12. The
    // glyph is still drawn so the image stays complete.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        ++glyphs;
        smallest = std::min (smallest, getFont().getHeight() * getPhysicalPixelScaleFactor() * std::sqrt (std::abs (t.getDeterminant())));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    int glyphs = 0;
    // Starts at the float maximum, so a paint with no glyphs never fails the minimum-height
    // checks.
    float smallest = std::numeric_limits<float>::max();
};

class EditorTest : public ::testing::Test
{
protected:
    // createEditorIfNeeded returns the processor's current editor if it has one. A failed cast is
    // recorded as a failure but still returned, so each caller's ASSERT_NE ends the test there.
    EditorPtr openEditor()
    {
        auto* editor = dynamic_cast<TarnAudioProcessorEditor*> (processor.createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        return EditorPtr (editor);
    }

    void setBypass (bool on)
    {
        // Parameter values are normalised, so on maps to 1 and off to 0.
        processor.getParameterTree().getParameter ("bypass")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // Collects page indices in ascending order; the tests expect exactly one visible page.
    static std::vector<int> visiblePages (const TarnAudioProcessorEditor& editor)
    {
        std::vector<int> shown;
        for (int i = 0; i < TarnAudioProcessorEditor::numPages; ++i)
            if (editor.getPage (i).isVisible())
                shown.push_back (i);
        return shown;
    }

    // User presets go to a scratch folder, never into the user's documents.
    tarn::test::TempFolder presetFolder;
    // Declared after the folder, so the processor is built once the folder exists and destroyed
    // before it is.
    TarnAudioProcessor processor{presetFolder.folder};
};

//==============================================================================
TEST_F (EditorTest, OpensAtReferenceSizeAsAResizableTwoToOneWindow)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 1600);
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1200);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2560);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1280);
    // The ratio is width over height, so 2.0 makes the limits pairwise consistent: 1200 x 600 and
    // 2560 x 1280.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.0);
}

TEST_F (EditorTest, HostResizingKeepsTwoToOneWithinTheLimits)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // The requests are off-ratio, below both minimums (1000 x 300), square (900 x 900) and above
    // both maximums (5000 x 2000).
    const struct
    {
        int w, h;
    } requests[] = {{1333, 777}, {2000, 1001}, {1801, 700}, {1000, 300}, {900, 900}, {5000, 2000}, {3000, 1400}};

    for (const auto& r : requests)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        editor->setBoundsConstrained ({0, 0, r.w, r.h});
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        EXPECT_GE (w, 1200);
        EXPECT_LE (w, 2560);
        EXPECT_GE (h, 600);
        EXPECT_LE (h, 1280);
        // One pixel of slack allows for rounding when the constrainer derives one side from the
        // other.
        EXPECT_LE (std::abs (w - 2 * h), 1);
    }
}

TEST_F (EditorTest, ChildrenAreLaidOutFromOneScale)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    using R = juce::Rectangle<int>;
    // Each rectangle is its 1600-wide value times s = width / 1600; at 1200, s = 0.75, so the
    // header's 64 becomes 48 and the rail's 96 becomes 72. At 2560 the footer top is 688 * 1.6 =
    // 1100.8, rounded to 1101, leaving 1280 - 1101 = 179.
    const struct
    {
        int width;
        R header, rail, page, footer;
    } sizes[] = {
        {1600, R (0, 0, 1600, 64), R (0, 64, 96, 624), R (96, 64, 1504, 624), R (0, 688, 1600, 112)},
        {1200, R (0, 0, 1200, 48), R (0, 48, 72, 468), R (72, 48, 1128, 468), R (0, 516, 1200, 84)},
        // s = 1.6: every coordinate rounds on its own; the footer takes whatever height is left.
        {2560, R (0, 0, 2560, 102), R (0, 102, 154, 998), R (154, 102, 2406, 998), R (0, 1101, 2560, 179)},
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.width);
        // Halving the width keeps the 2:1 ratio, so only the scale changes.
        editor->setSize (size.width, size.width / 2);
        EXPECT_EQ (editor->getHeader().getBounds(), size.header);
        EXPECT_EQ (editor->getTabRail().getBounds(), size.rail);
        EXPECT_EQ (editor->getFooter().getBounds(), size.footer);

        for (int i = 0; i < TarnAudioProcessorEditor::numPages; ++i)
            EXPECT_EQ (editor->getPage (i).getBounds(), size.page) << "page " << i;
    }

    // 1300 is not in the table, so this shows the overlay follows the editor at any size.
    editor->showHelp (true);
    editor->setSize (1300, 650);
    ASSERT_NE (editor->getHelpOverlay(), nullptr);
    EXPECT_EQ (editor->getHelpOverlay()->getBounds(), editor->getLocalBounds());
}

//==============================================================================
TEST_F (EditorTest, FreshProcessorOpensOnTheAmpPage)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getCurrentPage(), TarnAudioProcessorEditor::ampPageIndex);
    // Passing implies ampPageIndex equals 1; opening also writes that page back to the processor.
    EXPECT_EQ (visiblePages (*editor), std::vector<int>{1});
    EXPECT_EQ (editor->getTabRail().getSelected(), 1);
    EXPECT_EQ (processor.lastPageIndex, 1);
}

TEST_F (EditorTest, PageSwitchingIsRememberedByTheProcessorForTheNextEditor)
{
    {
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);

        editor->showPage (3);
        EXPECT_EQ (editor->getCurrentPage(), 3);
        EXPECT_EQ (visiblePages (*editor), std::vector<int>{3});
        EXPECT_EQ (editor->getTabRail().getSelected(), 3);
        EXPECT_EQ (processor.lastPageIndex, 3);

        // A click on the EQ tab goes through the rail's callback to the editor.
        auto& rail = editor->getTabRail();
        // mouseAt builds an event at the tab's centre, so the rail maps the position to slot 4
        // itself.
        const auto eqTab = rail.slotBounds (4).getCentre();
        rail.mouseUp (mouseAt (rail, eqTab));
        EXPECT_EQ (editor->getCurrentPage(), 4);
        EXPECT_EQ (visiblePages (*editor), std::vector<int>{4});
        EXPECT_EQ (processor.lastPageIndex, 4);

        // An index past the end leaves the page as it was, while a negative one selects page 0 and
        // stores 0.
        editor->showPage (17);
        EXPECT_EQ (editor->getCurrentPage(), 4);
        editor->showPage (-2);
        EXPECT_EQ (editor->getCurrentPage(), 0);
        EXPECT_EQ (processor.lastPageIndex, 0);
        // Leaving the block destroys the editor, so only the processor's lastPageIndex carries
        // page 2 to the next one.
        editor->showPage (2);
    }

    auto reopened = openEditor();
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getCurrentPage(), 2);
    EXPECT_EQ (visiblePages (*reopened), std::vector<int>{2});
    EXPECT_EQ (reopened->getTabRail().getSelected(), 2);
}

TEST_F (EditorTest, OutOfRangeRememberedPageIsClampedAndWrittenBack)
{
    const struct
    {
        // Stored values outside the page range clamp to the nearest end on open; in-range values
        // pass through.
        int stored, expected;
    } cases[] = {{-3, 0}, {9, 4}, {0, 0}, {4, 4}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor.lastPageIndex = c.stored;
        // The previous iteration's editor is gone by now, so every case builds a new one that
        // reads the stored index.
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getCurrentPage(), c.expected);
        EXPECT_EQ (processor.lastPageIndex, c.expected);
        EXPECT_EQ (visiblePages (*editor), std::vector<int>{c.expected});
        EXPECT_EQ (editor->getTabRail().getSelected(), c.expected);
    }
}

//==============================================================================
TEST_F (EditorTest, BypassDimsEverythingBelowTheHeaderExceptUnderTheManual)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // The EQ page's art does not react to bypass itself (the amp's glow does), so any change
    // seen there is the editor's dimming alone.
    editor->showPage (TarnAudioProcessorEditor::eqPageIndex);
    // A tick is run before each snapshot so the editor has caught up with the bypass parameter.
    editor->timerCallback();
    const auto bright = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_FALSE (editor->isDimmed());

    setBypass (true);
    // Both the header's bypass state and the dimming change only on a tick, not when the parameter
    // is set.
    editor->timerCallback();
    EXPECT_TRUE (editor->getHeader().isBypassed());
    EXPECT_TRUE (editor->isDimmed());
    const auto dimmed = editor->createComponentSnapshot (editor->getLocalBounds());

    // The header stays as it was; rail, page and footer are covered by 0x80020305.
    const juce::Point<int> header (800, 30);
    EXPECT_EQ (dimmed.getPixelAt (header.x, header.y), bright.getPixelAt (header.x, header.y));

    // These points sample the rail, the page area and the footer, which starts at 688 at this
    // size.
    const juce::Point<int> below[] = {{40, 300}, {500, 300}, {1200, 500}, {800, 760}};
    for (const auto& p : below)
    {
        SCOPED_TRACE (p.toString());
        const auto before = bright.getPixelAt (p.x, p.y);
        const auto after = dimmed.getPixelAt (p.x, p.y);
        // The dimmed pixel must equal the bright one with the colour composited over it; two
        // levels of slack per channel absorb rounding.
        const auto expected = before.overlaidWith (juce::Colour (0x80020305));
        EXPECT_NEAR (after.getRed(), expected.getRed(), 2);
        EXPECT_NEAR (after.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR (after.getBlue(), expected.getBlue(), 2);
    }

    // The manual is never dimmed; closing it with Escape brings the dimming back.
    editor->showHelp (true);
    EXPECT_TRUE (editor->isHelpShown());
    EXPECT_FALSE (editor->isDimmed());
    // Escape on the overlay closes the manual without going through showHelp.
    editor->getHelpOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor->isHelpShown());
    EXPECT_TRUE (editor->isDimmed());

    // Reopening shows the same overlay again.
    auto* overlay = editor->getHelpOverlay();
    editor->showHelp (true);
    // The overlay survives being closed and the same object is shown again.
    EXPECT_EQ (editor->getHelpOverlay(), overlay);
    EXPECT_TRUE (editor->isHelpShown());

    setBypass (false);
    // Un-bypassing needs a tick before the dimming can drop.
    editor->timerCallback();
    editor->showHelp (false);
    EXPECT_FALSE (editor->isDimmed());
}

TEST_F (EditorTest, UnderTheOpenManualTicksRepaintNothingAndCatchUpOnceItCloses)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true); // an invisible editor's repaints go nowhere
    // Records each area the editor repaints; take is used both to clear and to read what gathered
    // since its last call.
    auto* dirty = new tarn::uibench::DirtyRegion (*editor);
    editor->setCachedComponentImage (dirty); // the editor owns it

    // A note being played: levels, a pick, the gate and the compressor all move every tick.
    auto& readouts = processor.getReadouts();
    const auto play = [&] (int tick)
    {
        // Alternating 0.6 and 0.3 makes every readout differ from the previous tick, so each tick
        // has something to repaint.
        const auto level = tick % 2 == 0 ? 0.6f : 0.3f;
        readouts.inputLevel = level;
        readouts.outputLevel = level;
        readouts.activityLevel = level;
        readouts.gateOpen = true;
        readouts.compGainReductionDb = 6.0f * level;
        readouts.pickCounter.fetch_add (1);
        editor->timerCallback();
    };

    editor->showPage (TarnAudioProcessorEditor::ampPageIndex);
    editor->showHelp (true);
    // Drops the repaints caused by switching page and opening the manual, so only the ticks' own
    // repaints are checked.
    dirty->take();

    for (int tick = 0; tick < 20; ++tick)
    {
        play (tick);
        EXPECT_TRUE (dirty->take().isEmpty()) << "tick " << tick;
    }

    editor->showHelp (false);
    // Closing the manual repaints by itself; that is discarded so the check below sees the tick
    // alone.
    dirty->take();
    play (20);
    EXPECT_FALSE (dirty->take().isEmpty()) << "the pages catch up once the manual is closed";
}

TEST_F (EditorTest, TickCarriesPresetStateAndReadoutsToHeaderAndFooter)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& presets = processor.getPresetManager();

    editor->timerCallback();
    EXPECT_EQ (editor->getHeader().getShownChangeCounter(), presets.getChangeCounter());
    EXPECT_FALSE (editor->getHeader().getShownModified());

    auto* gain = processor.getParameterTree().getParameter ("gain");
    // Moving the gain to the opposite half guarantees a change whatever its current value.
    gain->setValueNotifyingHost (gain->getValue() > 0.5f ? 0.1f : 0.9f);
    editor->timerCallback();
    EXPECT_TRUE (editor->getHeader().getShownModified());

    // Loading a preset changes the counter and clears the modified flag on the next tick.
    presets.nextPreset();
    editor->timerCallback();
    EXPECT_EQ (editor->getHeader().getShownChangeCounter(), presets.getChangeCounter());
    EXPECT_FALSE (editor->getHeader().getShownModified());

    auto& readouts = processor.getReadouts();
    readouts.gateOpen = true;
    readouts.compGainReductionDb = 10.0f;
    editor->timerCallback();
    // These are the footer's values after a single tick, not the raw readouts: a 10 dB reduction
    // shows as 6.0, and returning to 0 dB shows 4.5.
    EXPECT_FLOAT_EQ (editor->getFooter().getGateLed(), 0.5f);
    EXPECT_FLOAT_EQ (editor->getFooter().getCompBar(), 6.0f);

    readouts.gateOpen = false;
    readouts.compGainReductionDb = 0.0f;
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getFooter().getGateLed(), 0.25f);
    EXPECT_FLOAT_EQ (editor->getFooter().getCompBar(), 4.5f); // falls slower than it rose
}

//==============================================================================
TEST_F (EditorTest, TextStaysLegibleAndWholeInTheSmallestWindow)
{
    // Cab A plots its impulse and B is off, so both slots draw their text live, not from an image.
    auto& state = processor.getParameterTree();
    state.getParameter ("cabMode")->setValueNotifyingHost (1.0f);
    state.getParameter ("cabBOn")->setValueNotifyingHost (0.0f);

    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    // Resizes, ticks, then paints the whole editor into a cleared image through the probe,
    // returning the glyph count and the smallest height.
    const auto probe = [&editor] (int width)
    {
        editor->setSize (width, width / 2);
        editor->timerCallback();
        GlyphProbe context (juce::Image (juce::Image::ARGB, width, width / 2, true));
        juce::Graphics g (context);
        editor->paintEntireComponent (g, true);
        return std::pair{context.glyphs, context.smallest};
    };

    for (int i = 0; i < TarnAudioProcessorEditor::numPages; ++i)
    {
        SCOPED_TRACE ("page " + juce::String (i));
        editor->showPage (i);

        const auto [reference, referenceSmallest] = probe (1600);
        const auto [smallWindow, smallest] = probe (1200);
        // Over 100 glyphs at reference size shows the page really draws text, so the equality
        // below is meaningful.
        ASSERT_GT (reference, 100);
        // The small tolerance absorbs float rounding of heights that sit exactly at the minimum.
        EXPECT_GE (smallest + 1.0e-3f, tarn::ui::Theme::minTextHeight);
        EXPECT_GE (referenceSmallest + 1.0e-3f, tarn::ui::Theme::minTextHeight);
        // A caption raised to the smallest height that no longer fits its box loses letters.
        EXPECT_EQ (smallWindow, reference) << "text cut short in the smallest window";
    }

    editor->showHelp (true);
    // In the manual only the height is checked, not the glyph count.
    EXPECT_GE (probe (1200).second + 1.0e-3f, tarn::ui::Theme::minTextHeight) << "the manual";
}

//==============================================================================
TEST_F (EditorTest, EveryPageRendersAtTheSmallestAndLargestSize)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    for (const int width : {1200, 2560})
    {
        editor->setSize (width, width / 2);
        // Reference coordinates scale by s; at 1200, (40, 300) becomes (30, 225), still inside the
        // 72-wide rail.
        const auto s = (float) width / 1600.0f;

        for (int i = 0; i < TarnAudioProcessorEditor::numPages; ++i)
        {
            SCOPED_TRACE (juce::String (width) + ", page " + juce::String (i));
            editor->showPage (i);
            editor->timerCallback();
            const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
            ASSERT_EQ (shot.getWidth(), width);
            ASSERT_EQ (shot.getHeight(), width / 2);

            // The page area is opaque and painted: no pixel of it shows through.
            const auto centre = editor->getPage (i).getBounds().getCentre();
            EXPECT_EQ (shot.getPixelAt (centre.x, centre.y).getAlpha(), 255);
            EXPECT_EQ (shot.getPixelAt (juce::roundToInt (40 * s), juce::roundToInt (300 * s)).getAlpha(), 255);

            // Photo pages show their photo, not the plain background under it.
            if (i != TarnAudioProcessorEditor::cabPageIndex)
            {
                const auto area = editor->getPage (i).getBounds();
                int differing = 0;
                // Samples every 41st column and 37th row, starting 5 px in; at width 1200 the 1128
                // x 468 page gives 28 x 13 = 364 samples. A sample differs when its summed channel
                // distance from the background exceeds 24, and more than 50 must.
                for (int y = area.getY() + 5; y < area.getBottom(); y += 37)
                    for (int x = area.getX() + 5; x < area.getRight(); x += 41)
                    {
                        const auto c = shot.getPixelAt (x, y);
                        const auto bg = tarn::ui::Theme::background;
                        if (std::abs (c.getRed() - bg.getRed()) + std::abs (c.getGreen() - bg.getGreen()) + std::abs (c.getBlue() - bg.getBlue()) > 24)
                            ++differing;
                    }
                EXPECT_GT (differing, 50);
            }
        }
    }
}

} // namespace
