#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class TarnAudioProcessor;

namespace tarn::ui
{

/** The bar across the top: logo, preset bar, manual button and the power (bypass) button. */
class Header : public juce::Component
{
public:
    explicit Header (TarnAudioProcessor& processor);
    ~Header() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** True while "bypass" is on; the editor dims the rack below the header then. */
    bool isBypassed() const noexcept { return bypassed; }

    /** Asks the editor to open the manual. */
    std::function<void()> onShowManual;

    /** The editor's timer hands in the preset manager's change counter and modified flag; when
        either differs from what the bar shows, the bar takes them and repaints. Returns whether
        it did. */
    bool refreshPresetState (int changeCounter, bool modified);
    int getShownChangeCounter() const noexcept { return shownChangeCounter; }
    bool getShownModified() const noexcept { return shownModified; }

private:
    TarnAudioProcessor& processor;
    bool bypassed = false;
    int shownChangeCounter = -1;
    bool shownModified = false;
    juce::ParameterAttachment bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};

} // namespace tarn::ui
