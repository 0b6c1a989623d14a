#pragma once

#include "Interpolation.h"

#include <algorithm>
#include <cassert>

namespace tarn
{

/** Calls run (slot, offset, count) for the one or two stretches that n consecutive slots of a
    ring buffer occupy, from `start` (at most one length out of range) on; offset counts from
    the first of the n. Lets a block loop over plain contiguous memory. */
template <typename Run>
inline void forEachRingRun (int start, int n, int length, Run&& run) noexcept
{
    assert (n <= length);
    const int first = wrapIndex (start, length);
    const int head = std::min (n, length - first);
    run (first, 0, head);
    if (head < n)
        run (0, head, n - head);
}

} // namespace tarn
