#include "ui/pages/CabPage.h"

namespace tarn::ui
{

CabPage::CabPage (TarnAudioProcessor& p)
    : Page (p, ArtFrame{})
{
    setTitle ("CAB");
}

CabPage::~CabPage() = default;

} // namespace tarn::ui
