#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarn::ui
{

/** The built-in manual: a layer over the whole editor, closed by Escape. */
class HelpOverlay : public juce::Component
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    /** Called by every way of closing; the editor hides the overlay. */
    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};

} // namespace tarn::ui
