#pragma once

#include "ui/pages/Page.h"

namespace tarn::ui
{

/** The PRE-FX tab: the overdrive and vowel pedals. */
class PrePage : public Page
{
public:
    explicit PrePage (TarnAudioProcessor& processor);
    ~PrePage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrePage)
};

} // namespace tarn::ui
