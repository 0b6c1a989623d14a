#pragma once

#include "ui/pages/Page.h"

namespace tarn::ui
{

/** The CAB tab: cabinet slots A and B, laid out on the reference page without a photo. */
class CabPage : public Page
{
public:
    explicit CabPage (TarnAudioProcessor& processor);
    ~CabPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabPage)
};

} // namespace tarn::ui
