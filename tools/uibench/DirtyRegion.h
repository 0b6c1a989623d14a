#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarn::uibench
{

/** Stands in for the window's peer: collects the areas marked with repaint(). A repaint travels
    up the parents and reaches the top-level component's cached image before its peer, so one
    attached to the editor sees every repaint of the editor and its children. */
class DirtyRegion : public juce::CachedComponentImage
{
public:
    explicit DirtyRegion (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        region.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return true;
    }
    void releaseResources() override {}

    /** The region marked since the last call, in the editor's coordinates. */
    juce::RectangleList<int> take()
    {
        auto taken = region;
        region.clear();
        return taken;
    }

private:
    juce::Component& owner;
    juce::RectangleList<int> region;
};

} // namespace tarn::uibench
