#include "ui/pages/AmpPage.h"

#include "BinaryData.h"

namespace tarn::ui
{

AmpPage::AmpPage (TarnAudioProcessor& p)
    : Page (p, ArtFrame{190.0f, 1320.0f, 54.0f, 3180.0f},
            juce::ImageCache::getFromMemory (BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize))
{
    setTitle ("AMP");
}

AmpPage::~AmpPage() = default;

} // namespace tarn::ui
