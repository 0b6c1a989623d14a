#include "ui/pages/EqPage.h"

#include "BinaryData.h"

namespace tarn::ui
{

EqPage::EqPage (TarnAudioProcessor& p)
    : Page (p, ArtFrame{0.0f, 2126.0f, 787.0f, 5124.0f},
            juce::ImageCache::getFromMemory (BinaryData::page_eq_jpg, BinaryData::page_eq_jpgSize))
{
    setTitle ("EQ");
}

EqPage::~EqPage() = default;

} // namespace tarn::ui
