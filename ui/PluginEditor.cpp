#include "ui/PluginEditor.h"

#include "core/PluginProcessor.h"

#include <algorithm>

namespace
{
constexpr int minWidth = 1200, minHeight = 600, maxWidth = 2560, maxHeight = 1280;
constexpr int timerIntervalMs = 33;
const juce::Colour dimColour{0x80020305};
} // namespace

TarnAudioProcessorEditor::TarnAudioProcessorEditor (TarnAudioProcessor& p)
    : AudioProcessorEditor (p),
      tarnProcessor (p),
      header (p),
      tabRail(),
      footer (p),
      ampPage (std::make_unique<tarn::ui::AmpPage> (p)),
      prePage (std::make_unique<tarn::ui::PrePage> (p)),
      cabPage (std::make_unique<tarn::ui::CabPage> (p)),
      postPage (std::make_unique<tarn::ui::PostPage> (p)),
      eqPage (std::make_unique<tarn::ui::EqPage> (p)),
      pages{prePage.get(), ampPage.get(), cabPage.get(), postPage.get(), eqPage.get()}
{
    addAndMakeVisible (header);
    addAndMakeVisible (tabRail);
    addAndMakeVisible (footer);

    for (auto* page : pages)
        addChildComponent (*page);

    tabRail.onSelect = [this] (int index)
    { showPage (index); };
    header.onShowManual = [this]
    { showHelp (true); };

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio (2.0);
    setSize (referenceWidth, referenceHeight);

    // The processor may hold any value; what it holds afterwards is the page really shown.
    currentPage = std::clamp (tarnProcessor.lastPageIndex, 0, numPages - 1);
    tarnProcessor.lastPageIndex = currentPage;

    for (int i = 0; i < numPages; ++i)
        pages[(size_t) i]->setVisible (i == currentPage);

    tabRail.setSelected (currentPage);
    tabRail.repaint();

    startTimer (timerIntervalMs);
}

TarnAudioProcessorEditor::~TarnAudioProcessorEditor()
{
    // Nothing may tick into children that are being torn down.
    stopTimer();
}

tarn::ui::Page& TarnAudioProcessorEditor::getPage (int index) const
{
    return *pages[(size_t) std::clamp (index, 0, numPages - 1)];
}

//==============================================================================
void TarnAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (tarn::ui::Theme::background);
}

bool TarnAudioProcessorEditor::isDimmed() const noexcept
{
    return header.isBypassed() && !isHelpShown();
}

void TarnAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (!isDimmed())
        return;

    const auto top = std::min (getHeight(), header.getBottom());
    g.setColour (dimColour);
    g.fillRect (0, top, getWidth(), getHeight() - top);
}

void TarnAudioProcessorEditor::resized()
{
    const auto s = (float) getWidth() / (float) referenceWidth;
    const auto scaled = [s] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> (juce::roundToInt (x * s), juce::roundToInt (y * s),
                                     juce::roundToInt (w * s), juce::roundToInt (h * s));
    };

    header.setBounds (scaled (0.0f, 0.0f, 1600.0f, 64.0f));
    tabRail.setBounds (scaled (0.0f, 64.0f, 96.0f, 624.0f));

    for (auto* page : pages)
        page->setBounds (scaled (96.0f, 64.0f, 1504.0f, 624.0f));

    const auto footerTop = juce::roundToInt (688.0f * s);
    footer.setBounds (0, footerTop, getWidth(), std::max (0, getHeight() - footerTop));

    if (helpOverlay != nullptr)
        helpOverlay->setBounds (getLocalBounds());

    // Every step of a window drag lands here; the pages' big images wait until it stops. The
    // first layout, before the editor was ever shown, has nothing to wait for.
    if (isTimerRunning())
    {
        resizing = true;
        lastResizeMs = juce::Time::getMillisecondCounterHiRes();

        for (auto* page : pages)
            page->setResizing (true);
    }
}

//==============================================================================
void TarnAudioProcessorEditor::showPage (int index)
{
    index = std::clamp (index, 0, numPages - 1);
    tarnProcessor.lastPageIndex = index;
    currentPage = index;

    for (int i = 0; i < numPages; ++i)
        pages[(size_t) i]->setVisible (i == index);

    tabRail.setSelected (index);
    tabRail.repaint();
}

void TarnAudioProcessorEditor::showHelp (bool show)
{
    if (!show)
    {
        if (helpOverlay != nullptr)
            helpOverlay->setVisible (false);

        return;
    }

    if (helpOverlay == nullptr)
    {
        helpOverlay = std::make_unique<tarn::ui::HelpOverlay>();
        helpOverlay->onClose = [this]
        { showHelp (false); };
        addChildComponent (*helpOverlay);
    }

    helpOverlay->setBounds (getLocalBounds());
    helpOverlay->setVisible (true);
    helpOverlay->toFront (false);

    if (helpOverlay->isShowing())
        helpOverlay->grabKeyboardFocus();
}

//==============================================================================
void TarnAudioProcessorEditor::timerCallback()
{
    if (resizing && juce::Time::getMillisecondCounterHiRes() - lastResizeMs >= resizeSettleMs)
    {
        resizing = false;

        for (auto* page : pages)
            page->setResizing (false);
    }

    // Under the manual nothing is redrawn: its backdrop would have to be drawn again over every
    // change. The amp keeps its ballistics; the rest catches up when the manual closes, which
    // repaints everything.
    if (isHelpShown())
    {
        ampPage->advance();
        return;
    }

    const auto& presets = tarnProcessor.getPresetManager();
    header.refreshPresetState (presets.getChangeCounter(), presets.isModified());

    auto& readouts = tarnProcessor.getReadouts();
    footer.updateMeters (readouts.gateOpen.load (std::memory_order_relaxed),
                         readouts.compGainReductionDb.load (std::memory_order_relaxed));
    footer.updateTuner();

    // The amp keeps its glow and meter ballistics current even while hidden, so coming back
    // to it never shows a stale glow; other hidden pages rest.
    ampPage->tick();

    if (pages[(size_t) currentPage] != ampPage.get())
        pages[(size_t) currentPage]->tick();

    if (header.isBypassed() != lastBypassShown)
    {
        lastBypassShown = header.isBypassed();
        repaint();
    }
}
