#pragma once

namespace tarn
{

/** Four-point Catmull-Rom (cubic Hermite) interpolation between x0 and x1, t in [0, 1). */
template <typename T>
inline T catmullRom (T xm1, T x0, T x1, T x2, T t) noexcept
{
    return x0 + t * ((T) 0.5 * (x1 - xm1)
                     + t * (((T) 2 * x1 + xm1 - (T) 2.5 * x0 - (T) 0.5 * x2)
                            + t * ((T) 0.5 * (x2 - xm1) + (T) 1.5 * (x0 - x1))));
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
