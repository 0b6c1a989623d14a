#pragma once

namespace tarn
{

/** Four-point Catmull-Rom (cubic Hermite) interpolation between x0 and x1, t in [0, 1). */
template <typename T>
inline T catmullRom (T xm1, T x0, T x1, T x2, T t) noexcept
{
    const T c1 = (T) 0.5 * (x1 - xm1);
    const T c2 = (T) 2 * x1 + xm1 - (T) 2.5 * x0 - (T) 0.5 * x2;
    const T c3 = (T) 0.5 * (x2 - xm1) + (T) 1.5 * (x0 - x1);
    return x0 + t * (c1 + t * (c2 + t * c3));
}

/** Brings an index that is at most one length out of range back into [0, length). */
inline int wrapIndex (int i, int length) noexcept
{
    if (i < 0)
        return i + length;
    if (i >= length)
        return i - length;
    return i;
}

} // namespace tarn
