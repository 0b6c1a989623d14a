#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarn::ui
{

/** The vertical strip of page tabs on the left of the rack: PRE-FX, AMP, CAB, POST-FX, EQ. */
class TabRail : public juce::Component
{
public:
    static constexpr int numTabs = 5;
    /** Tab labels in page order. */
    static const char* const tabNames[numTabs];

    TabRail();
    ~TabRail() override;

    /** Called with the index of a tab the user chose (never for the tab already selected). */
    std::function<void (int)> onSelect;

    /** Highlights a tab without calling onSelect; the index is clamped to the tabs. */
    void setSelected (int index);
    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }

    /** The tab whose slot holds the point (local coordinates), or -1 in the gaps above and below. */
    int tabAt (juce::Point<float> position) const noexcept;
    /** Slot i: full width, 112 rail units tall, the five slots centred vertically. */
    juce::Rectangle<float> slotBounds (int index) const noexcept;
    /** The icon square of tab i. */
    juce::Rectangle<float> iconBounds (int index) const noexcept;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    /** Rail units: the rail is designed 96 wide. */
    float unit() const noexcept { return (float) getWidth() / 96.0f; }
    void setHovered (int index);

    juce::Image icons[numTabs];
    juce::Image scaledIcons[numTabs]; // icons resampled to the current on-screen size
    int selected = 1;
    int hovered = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabRail)
};

} // namespace tarn::ui
