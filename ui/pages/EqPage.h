#pragma once

#include "ui/pages/Page.h"

namespace tarn::ui
{

/** The EQ tab: the graphic equaliser. */
class EqPage : public Page
{
public:
    explicit EqPage (TarnAudioProcessor& processor);
    ~EqPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPage)
};

} // namespace tarn::ui
