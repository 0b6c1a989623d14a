#pragma once

#include "ui/pages/Page.h"

namespace tarn::ui
{

/** The AMP tab: the amplifier with its knobs, channel switch and meters. */
class AmpPage : public Page
{
public:
    explicit AmpPage (TarnAudioProcessor& processor);
    ~AmpPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace tarn::ui
