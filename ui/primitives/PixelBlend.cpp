#include "ui/primitives/PixelBlend.h"

#include <algorithm>

// GCC and Clang compile a function for AVX2 on request and ask the processor at run time, with
// no effect on the rest of the binary; elsewhere only the portable loops are built. Not for
// Windows: MinGW's GCC keeps the stack aligned to 16 bytes there and may spill 32-byte AVX
// registers to it with aligned moves (GCC bug 54412).
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define TARN_PIXELS_AVX2 1
#else
#define TARN_PIXELS_AVX2 0
#endif

namespace tarn::ui::pixels
{
namespace
{
    // Written once; each path below is these loops compiled for its instruction set.
    forcedinline void overlayBytes (juce::uint8* dst, const juce::uint8* colour, const juce::uint8* coverage, size_t n, juce::uint32 factor) noexcept
    {
        // A factor known to be at most 256 keeps every product in 16 bits, twice as many per
        // instruction as in 32.
        factor = std::min (factor, 0x100u);

        // Premultiplied, so where no coverage is left the colour term is 0 too and the byte stays.
        for (size_t i = 0; i < n; ++i)
        {
            const auto keep = 0x100u - ((factor * coverage[i]) >> 8);
            dst[i] = (juce::uint8) std::min (255u, ((factor * colour[i]) >> 8) + ((keep * dst[i]) >> 8));
        }
    }

    forcedinline void crossfadeBytes (juce::uint8* dst, const juce::uint8* over, const juce::uint8* under, size_t n, juce::uint32 factor) noexcept
    {
        factor = std::min (factor, 0x100u);
        const auto keep = 0x100u - ((factor * 255u) >> 8);

        for (size_t i = 0; i < n; ++i)
            dst[i] = (juce::uint8) std::min (255u, ((factor * over[i]) >> 8) + ((keep * under[i]) >> 8));
    }

#if TARN_PIXELS_AVX2
    __attribute__ ((target ("avx2"))) void overlayAvx2 (juce::uint8* dst, const juce::uint8* colour, const juce::uint8* coverage, size_t n, juce::uint32 factor) noexcept
    {
        overlayBytes (dst, colour, coverage, n, factor);
    }

    __attribute__ ((target ("avx2"))) void crossfadeAvx2 (juce::uint8* dst, const juce::uint8* over, const juce::uint8* under, size_t n, juce::uint32 factor) noexcept
    {
        crossfadeBytes (dst, over, under, n, factor);
    }
#endif
} // namespace

bool isAvailable (Path path) noexcept
{
    if (path == Path::portable)
        return true;

#if TARN_PIXELS_AVX2
    static const bool avx2 = __builtin_cpu_supports ("avx2") != 0;
    return avx2;
#else
    return false;
#endif
}

juce::uint32 factorForOpacity (int alpha) noexcept
{
    const auto level = (255u * ((juce::uint32) juce::jlimit (0, 255, alpha) + 1u)) >> 8;
    return level >= 0xfeu ? 0x100u : level;
}

Path fastest() noexcept
{
    return isAvailable (Path::avx2) ? Path::avx2 : Path::portable;
}

void overlay (Path path, juce::uint8* dst, const juce::uint8* colour, const juce::uint8* coverage, size_t n, juce::uint32 factor) noexcept
{
#if TARN_PIXELS_AVX2
    if (path == Path::avx2 && isAvailable (Path::avx2))
        return overlayAvx2 (dst, colour, coverage, n, factor);
#endif
    juce::ignoreUnused (path);
    overlayBytes (dst, colour, coverage, n, factor);
}

void crossfade (Path path, juce::uint8* dst, const juce::uint8* over, const juce::uint8* under, size_t n, juce::uint32 factor) noexcept
{
#if TARN_PIXELS_AVX2
    if (path == Path::avx2 && isAvailable (Path::avx2))
        return crossfadeAvx2 (dst, over, under, n, factor);
#endif
    juce::ignoreUnused (path);
    crossfadeBytes (dst, over, under, n, factor);
}

} // namespace tarn::ui::pixels
