#pragma once

#include "ui/pages/CabSlot.h"
#include "ui/pages/Page.h"

namespace tarn::ui
{

/** The CAB tab: cabinet slots A and B side by side on a drawn backdrop (this page has no
    photo). Laid out on the 1504-wide reference page. */
class CabPage : public Page
{
public:
    explicit CabPage (TarnAudioProcessor& processor);
    ~CabPage() override;

    void tick() override;

    /** 0 = A, 1 = B. */
    CabSlot& getSlot (int index) noexcept { return index <= 0 ? slotA : slotB; }

protected:
    void layout() override;
    void paintArt (juce::Graphics& g) override;

private:
    CabSlot slotA, slotB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabPage)
};

} // namespace tarn::ui
