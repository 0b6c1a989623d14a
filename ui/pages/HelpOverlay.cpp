#include "ui/pages/HelpOverlay.h"

namespace tarn::ui
{

HelpOverlay::HelpOverlay()
{
    setWantsKeyboardFocus (true);
    setTitle ("Manual");
}

HelpOverlay::~HelpOverlay() = default;

void HelpOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xc7020305));
}

bool HelpOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }

    return false;
}

void HelpOverlay::close()
{
    if (onClose != nullptr)
        onClose();
}

} // namespace tarn::ui
