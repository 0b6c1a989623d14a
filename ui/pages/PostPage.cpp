#include "ui/pages/PostPage.h"

#include "BinaryData.h"

namespace tarn::ui
{

PostPage::PostPage (TarnAudioProcessor& p)
    : Page (p, ArtFrame{60.0f, 1800.0f, 633.0f, 4338.0f},
            juce::ImageCache::getFromMemory (BinaryData::page_post_jpg, BinaryData::page_post_jpgSize))
{
    setTitle ("POST-FX");
}

PostPage::~PostPage() = default;

} // namespace tarn::ui
