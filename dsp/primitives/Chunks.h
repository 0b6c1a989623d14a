#pragma once

#include <algorithm>

namespace tarn
{

/** Runs processChunk (left, right, length) over a stereo or mono block (right null) in pieces of
    at most `chunk` samples: a module whose scratch buffers hold only its prepared block size then
    still processes longer host blocks rather than leaving their end dry. */
template <typename ProcessChunk>
inline void forEachChunk (float* left, float* right, int n, int chunk, ProcessChunk&& processChunk) noexcept
{
    for (int offset = 0; offset < n; offset += chunk)
        processChunk (left + offset, right != nullptr ? right + offset : nullptr, std::min (chunk, n - offset));
}

} // namespace tarn
