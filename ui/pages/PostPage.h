#pragma once

#include "ui/pages/Page.h"

namespace tarn::ui
{

/** The POST-FX tab: the reverb unit and the tape delay. */
class PostPage : public Page
{
public:
    explicit PostPage (TarnAudioProcessor& processor);
    ~PostPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostPage)
};

} // namespace tarn::ui
