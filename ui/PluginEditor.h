#pragma once

#include "ui/Theme.h"
#include "ui/pages/AmpPage.h"
#include "ui/pages/CabPage.h"
#include "ui/pages/EqPage.h"
#include "ui/pages/Footer.h"
#include "ui/pages/Header.h"
#include "ui/pages/HelpOverlay.h"
#include "ui/pages/PostPage.h"
#include "ui/pages/PrePage.h"
#include "ui/pages/TabRail.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class TarnAudioProcessor;

/** The plug-in's window content: header, tab rail, the five rack pages (one shown at a time),
    footer and, on demand, the manual. Lays everything out from one scale (width / 1600), keeps
    2 : 1, and drives all animation from one 33 ms timer. Keeps no lasting state of its own:
    the page shown last lives in the processor. */
class TarnAudioProcessorEditor : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    static constexpr int referenceWidth = 1600;
    static constexpr int referenceHeight = 800;
    static constexpr int numPages = 5;
    /** Page indices, in tab order. */
    enum PageIndex
    {
        prePageIndex = 0,
        ampPageIndex = 1,
        cabPageIndex = 2,
        postPageIndex = 3,
        eqPageIndex = 4
    };

    explicit TarnAudioProcessorEditor (TarnAudioProcessor& processor);
    ~TarnAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** One animation tick: preset bar, footer meters, tuner, pages, bypass dimming. */
    void timerCallback() override;

    /** Shows page index (clamped to 0..4) and remembers it in the processor. */
    void showPage (int index);
    /** Opens (creating it on first use) or hides the manual overlay. */
    void showHelp (bool show);

    int getCurrentPage() const noexcept { return currentPage; }
    tarn::ui::Page& getPage (int index) const;
    tarn::ui::Header& getHeader() noexcept { return header; }
    tarn::ui::TabRail& getTabRail() noexcept { return tabRail; }
    tarn::ui::Footer& getFooter() noexcept { return footer; }
    /** Null until the manual was first opened. */
    tarn::ui::HelpOverlay* getHelpOverlay() const noexcept { return helpOverlay.get(); }
    bool isHelpShown() const noexcept { return helpOverlay != nullptr && helpOverlay->isVisible(); }
    /** True while the rack below the header is drawn dimmed. */
    bool isDimmed() const noexcept;

    /** True from a change of the editor's size until it has kept its size for resizeSettleMs:
        meanwhile the pages stretch their last size's images instead of rebuilding them. */
    bool isResizing() const noexcept { return resizing; }
    static constexpr int resizeSettleMs = 200;

private:
    TarnAudioProcessor& tarnProcessor;
    // Declared first so the typefaces exist before any child paints, and go last.
    juce::SharedResourcePointer<tarn::ui::Theme::FontCache> fonts;
    juce::SharedResourcePointer<tarn::ui::Theme::GlowMaskCache> glowMasks;

    tarn::ui::Header header;
    tarn::ui::TabRail tabRail;
    tarn::ui::Footer footer;

    std::unique_ptr<tarn::ui::AmpPage> ampPage;
    std::unique_ptr<tarn::ui::PrePage> prePage;
    std::unique_ptr<tarn::ui::CabPage> cabPage;
    std::unique_ptr<tarn::ui::PostPage> postPage;
    std::unique_ptr<tarn::ui::EqPage> eqPage;
    std::unique_ptr<tarn::ui::HelpOverlay> helpOverlay;

    std::array<tarn::ui::Page*, numPages> pages{};
    int currentPage = ampPageIndex;
    bool lastBypassShown = false;
    bool resizing = false;
    double lastResizeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnAudioProcessorEditor)
};
