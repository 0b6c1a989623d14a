#include "TunerSampleQueue.h"

#include <algorithm>

namespace tarn
{

void TunerSampleQueue::prepare()
{
    if (storage.empty())
    {
        storage.assign ((size_t) totalSize, 0.0f);
        fifo.reset();
    }
}

int TunerSampleQueue::write (const float* x, int n) noexcept
{
    if (storage.empty() || n <= 0)
        return 0;

    const auto scope = fifo.write (n); // clamps to the free space: the rest is dropped
    float* dest = storage.data();
    if (scope.blockSize1 > 0)
        std::copy (x, x + scope.blockSize1, dest + scope.startIndex1);
    if (scope.blockSize2 > 0)
        std::copy (x + scope.blockSize1, x + scope.blockSize1 + scope.blockSize2, dest + scope.startIndex2);
    return scope.blockSize1 + scope.blockSize2;
}

int TunerSampleQueue::read (float* dest, int n) noexcept
{
    if (storage.empty() || n <= 0)
        return 0;

    const auto scope = fifo.read (n);
    const float* src = storage.data();
    if (scope.blockSize1 > 0)
        std::copy (src + scope.startIndex1, src + scope.startIndex1 + scope.blockSize1, dest);
    if (scope.blockSize2 > 0)
        std::copy (src + scope.startIndex2, src + scope.startIndex2 + scope.blockSize2, dest + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}

void TunerSampleQueue::discard (int n) noexcept
{
    if (n <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (n, start1, size1, start2, size2);
    fifo.finishedRead (size1 + size2);
}

} // namespace tarn
