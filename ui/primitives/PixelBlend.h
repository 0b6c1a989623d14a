#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tarn::ui::pixels
{

/** The byte-wise blends the AMP page composes its background with. Each byte is one colour
    component, whatever their order. They repeat the software renderer's arithmetic for an
    image drawn at an opacity, so what they compose has the bytes that drawing the images one
    after the other gives (but for the first pixel of each row, which the renderer blends on
    its own with a factor one higher).

    They run with AVX2 where the processor has it; every path gives the same bytes. */
enum class Path
{
    portable,
    avx2
};

bool isAvailable (Path) noexcept;

/** The factor the renderer scales an image by when drawing it at opacity alpha (of 255): the
    image's full-coverage edge level, 255, times alpha + 1, shifted down by 8; and 256, no
    scaling at all, from 254 up. */
juce::uint32 factorForOpacity (int alpha) noexcept;

/** The fastest path this processor runs. */
Path fastest() noexcept;

/** With a factor of at most 256 (a larger one counts as 256):
    dst = min(255, (factor * colour >> 8) + ((256 - (factor * coverage >> 8)) * dst >> 8)):
    premultiplied colour with its coverage beside each byte, over dst. */
void overlay (Path, juce::uint8* dst, const juce::uint8* colour, const juce::uint8* coverage, size_t n, juce::uint32 factor) noexcept;

/** dst = min(255, (factor * over >> 8) + ((256 - (factor * 255 >> 8)) * under >> 8)): an
    opaque image over another. */
void crossfade (Path, juce::uint8* dst, const juce::uint8* over, const juce::uint8* under, size_t n, juce::uint32 factor) noexcept;

} // namespace tarn::ui::pixels
