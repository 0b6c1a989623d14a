#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <atomic>
#include <cmath>

namespace tarn
{

/** The one way parameter values enter the engine. Hosts may send anything (JUCE passes NaN and
    infinities through unchanged), so each value is read once per block, a finite one is clamped
    to its range and a non-finite one is replaced by the last good value, or the default before
    there was one. No module ever sees anything else. */
class ParameterGate
{
public:
    using Handles = std::array<const std::atomic<float>*, numParameters>;

    explicit ParameterGate (const Handles& h) noexcept : handles (h)
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = parameterTable[i].defaultValue;
    }

    /** Audio thread, once per block (and in prepare): takes in the current values. */
    void update() noexcept
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = sanitise ((int) i, handles[i]->load (std::memory_order_relaxed), values[i]);
    }

    /** This block's value of parameter index. */
    float operator[] (int index) const noexcept { return values[(size_t) index]; }

    /** Any thread: the parameter's value right now; fallback stands in for a non-finite one. */
    float readNow (int index, float fallback) const noexcept
    {
        return sanitise (index, handles[(size_t) index]->load (std::memory_order_relaxed), fallback);
    }

    static float sanitise (int index, float raw, float fallback) noexcept
    {
        const auto& spec = parameterTable[(size_t) index];
        if (!std::isfinite (raw))
            return fallback;
        return raw < spec.start ? spec.start : (raw > spec.end ? spec.end : raw);
    }

private:
    Handles handles;
    std::array<float, numParameters> values{};
};

} // namespace tarn
