#include "ui/pages/PrePage.h"

#include "BinaryData.h"

namespace tarn::ui
{

PrePage::PrePage (TarnAudioProcessor& p)
    : Page (p, ArtFrame{180.0f, 1700.0f, 512.0f, 4096.0f},
            juce::ImageCache::getFromMemory (BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize))
{
    setTitle ("PRE-FX");
}

PrePage::~PrePage() = default;

} // namespace tarn::ui
