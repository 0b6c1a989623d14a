#include "dsp/amp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

namespace tarn
{

namespace
{
    // One allpass section as JUCE's stage runs it: out = a x + s, then s <- x - a out.
    forcedinline float allpass (float x, float a, float& s) noexcept
    {
        const float y = a * x + s;
        s = x - a * y;
        return y;
    }

    // JUCE splits a stage's sections by count: the first numSections - numSections / 2 make the
    // direct path, the rest the delayed one.
    constexpr int directSections (int numSections) noexcept { return numSections - numSections / 2; }

    // The kernels take the section count at compile time, so that the states stay in registers
    // through the block; `sections` 0 is the same loop for any count, its states in memory.
    template <int sections>
    void upKernel (const float* in, float* out, int n, const float* a, float* states, int numSections) noexcept
    {
        constexpr size_t kept = sections > 0 ? (size_t) sections : 1;
        const int count = sections > 0 ? sections : numSections;
        const int direct = directSections (count);

        float local[kept];
        float* s = sections > 0 ? local : states;
        if constexpr (sections > 0)
            std::copy (states, states + sections, local);

        for (int i = 0; i < n; ++i)
        {
            const float input = in[i];

            float x = input;
            for (int k = 0; k < direct; ++k)
                x = allpass (x, a[k], s[k]);
            out[2 * i] = x;

            x = input;
            for (int k = direct; k < count; ++k)
                x = allpass (x, a[k], s[k]);
            out[2 * i + 1] = x;
        }

        if constexpr (sections > 0)
            std::copy (local, local + sections, states);
    }

    template <int sections>
    float downKernel (const float* in, float* out, int n, const float* a, float* states, int numSections, float delay) noexcept
    {
        constexpr size_t kept = sections > 0 ? (size_t) sections : 1;
        const int count = sections > 0 ? sections : numSections;
        const int direct = directSections (count);

        float local[kept];
        float* s = sections > 0 ? local : states;
        if constexpr (sections > 0)
            std::copy (states, states + sections, local);

        for (int i = 0; i < n; ++i)
        {
            float x = in[2 * i];
            for (int k = 0; k < direct; ++k)
                x = allpass (x, a[k], s[k]);
            const float directOut = x;

            x = in[2 * i + 1];
            for (int k = direct; k < count; ++k)
                x = allpass (x, a[k], s[k]);

            out[i] = (delay + directOut) * 0.5f;
            delay = x;
        }

        if constexpr (sections > 0)
            std::copy (local, local + sections, states);

        return delay;
    }

    constexpr size_t maxFixedSections = 8; // the amplifier's stages have 3 to 7

    template <size_t... counts>
    constexpr auto upKernels (std::index_sequence<counts...>) noexcept
    {
        return std::array<void (*) (const float*, float*, int, const float*, float*, int) noexcept, sizeof...(counts)>{&upKernel<(int) counts>...};
    }

    template <size_t... counts>
    constexpr auto downKernels (std::index_sequence<counts...>) noexcept
    {
        return std::array<float (*) (const float*, float*, int, const float*, float*, int, float) noexcept, sizeof...(counts)>{&downKernel<(int) counts>...};
    }

    size_t kernelIndex (const std::vector<float>& coefficients) noexcept
    {
        return coefficients.size() <= maxFixedSections ? coefficients.size() : 0;
    }

    std::vector<float> allpassCoefficients (float transition, float stopbandDb)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopbandDb);

        std::vector<float> coefficients;
        for (int i = 0; i < structure.directPath.size(); ++i)
            coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
        return coefficients;
    }

    // As JUCE does after each block (only on Intel, where denormals are slow).
    void snapToZero (std::vector<float>& states) noexcept
    {
        for (auto& s : states)
            juce::dsp::util::snapToZero (s);
    }

#if JUCE_USE_SIMD && defined(__SSE2__)
    // A stage's filter with its two paths side by side, the direct one in lane 0 and the delayed
    // one in lane 1: lane by lane the arithmetic of allpass(). The delayed path has as many
    // sections as the direct one or one fewer; then its lane runs through the last one too,
    // with a zero coefficient, and what comes out of it is not used.
    template <int sections>
    struct PairedFilter
    {
        static constexpr int direct = directSections (sections), delayed = sections - direct;

        __m128 a[(size_t) direct], s[(size_t) direct];

        void load (const float* coefficients, const float* states) noexcept
        {
            for (int k = 0; k < direct; ++k)
            {
                a[k] = _mm_setr_ps (coefficients[k], k < delayed ? coefficients[direct + k] : 0.0f, 0.0f, 0.0f);
                s[k] = _mm_setr_ps (states[k], k < delayed ? states[direct + k] : 0.0f, 0.0f, 0.0f);
            }
        }

        void store (float* states) const noexcept
        {
            for (int k = 0; k < direct; ++k)
            {
                states[k] = _mm_cvtss_f32 (s[k]);
                if (k < delayed)
                    states[direct + k] = _mm_cvtss_f32 (_mm_shuffle_ps (s[k], s[k], _MM_SHUFFLE (1, 1, 1, 1)));
            }
        }

        /** Lane 0 through the direct path and lane 1 through the delayed path. */
        forcedinline __m128 run (__m128 x) noexcept
        {
            __m128 delayedOut = x;
            for (int k = 0; k < direct; ++k)
            {
                const __m128 y = _mm_add_ps (_mm_mul_ps (a[k], x), s[k]);
                s[k] = _mm_sub_ps (x, _mm_mul_ps (a[k], y));
                x = y;
                if (k == delayed - 1)
                    delayedOut = x;
            }
            return _mm_move_ss (delayedOut, x);
        }
    };

    forcedinline float secondLane (__m128 x) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1))); }

    // Calls function (filter, index) for each of a cascade's filters.
    template <typename Filters, typename Function, size_t... s>
    void forEachFilter (Filters& filters, Function&& function, std::index_sequence<s...>) noexcept
    {
        (function (std::get<s> (filters), s), ...);
    }

    /** All upward stages in one loop over the host samples, each stage's states in registers:
        every host sample goes down through the stages depth first, so that each stage still
        takes its samples in order, while the stages' dependency chains, each a few operations
        long per sample, overlap. */
    template <int... sections>
    struct UpCascade
    {
        static constexpr size_t count = sizeof...(sections);
        std::tuple<PairedFilter<sections>...> filters;

        // x is a sample at stage s's input rate; out is where its 2^(count - s) samples at the
        // top rate go.
        template <size_t s>
        forcedinline void push (float x, float* out) noexcept
        {
            const __m128 y = std::get<s> (filters).run (_mm_set1_ps (x));
            if constexpr (s + 1 == count)
            {
                // Both lanes at once, as one double's worth of bytes.
                const double both = _mm_cvtsd_f64 (_mm_castps_pd (y));
                std::memcpy (out, &both, sizeof (both));
            }
            else
            {
                push<s + 1> (_mm_cvtss_f32 (y), out);
                push<s + 1> (secondLane (y), out + (size_t{1} << (count - s - 1)));
            }
        }

        static void run (const float* in, float* out, int n, const float* const* coefficients, float* const* states) noexcept
        {
            constexpr auto all = std::make_index_sequence<count>();
            UpCascade cascade;
            forEachFilter (
                cascade.filters, [&] (auto& f, size_t s)
                { f.load (coefficients[s], states[s]); },
                all);
            for (int i = 0; i < n; ++i)
                cascade.template push<0> (in[i], out + ((size_t) i << count));
            forEachFilter (
                cascade.filters, [&] (auto& f, size_t s)
                { f.store (states[s]); },
                all);
        }
    };

    /** All downward stages in one loop over the host samples, the mirror of UpCascade: each
        host sample pulls its two inputs from the stage above, depth first. */
    template <int... sections>
    struct DownCascade
    {
        static constexpr size_t count = sizeof...(sections);
        std::tuple<PairedFilter<sections>...> filters;
        float delays[count];

        // in holds the 2^(count - s) samples at the top rate that stage s's next output comes from.
        template <size_t s>
        forcedinline float pull (const float* in) noexcept
        {
            __m128 pair;
            if constexpr (s + 1 == count)
            {
                double both;
                std::memcpy (&both, in, sizeof (both));
                pair = _mm_castpd_ps (_mm_set_sd (both));
            }
            else
            {
                const float first = pull<s + 1> (in);
                const float second = pull<s + 1> (in + (size_t{1} << (count - s - 1)));
                pair = _mm_unpacklo_ps (_mm_set_ss (first), _mm_set_ss (second));
            }

            const __m128 y = std::get<s> (filters).run (pair);
            const float out = (delays[s] + _mm_cvtss_f32 (y)) * 0.5f;
            delays[s] = secondLane (y);
            return out;
        }

        static void run (const float* in, float* out, int n, const float* const* coefficients, float* const* states, float* downDelays) noexcept
        {
            constexpr auto all = std::make_index_sequence<count>();
            DownCascade cascade;
            std::copy (downDelays, downDelays + count, cascade.delays);
            forEachFilter (
                cascade.filters, [&] (auto& f, size_t s)
                { f.load (coefficients[s], states[s]); },
                all);
            for (int i = 0; i < n; ++i)
                out[i] = cascade.template pull<0> (in + ((size_t) i << count));
            forEachFilter (
                cascade.filters, [&] (auto& f, size_t s)
                { f.store (states[s]); },
                all);
            std::copy (cascade.delays, cascade.delays + count, downDelays);
        }
    };

    // The cascades compiled in: the shapes (sections per stage, from the host rate up) that the
    // amplifier's designs come to at each host rate. Other designs take the stage-by-stage
    // kernels, with the same results.
    template <int... sections>
    bool hasShape (const std::vector<float>* const* filters, int numStages) noexcept
    {
        constexpr int counts[] = {sections...};
        if (numStages != (int) sizeof...(sections))
            return false;
        for (size_t s = 0; s < sizeof...(sections); ++s)
            if (filters[s]->size() != (size_t) counts[s])
                return false;
        return true;
    }

    struct UpShape
    {
        bool (*matches) (const std::vector<float>* const*, int) noexcept;
        HalfBandOversampler::UpCascadeFunction run;
    };

    struct DownShape
    {
        bool (*matches) (const std::vector<float>* const*, int) noexcept;
        HalfBandOversampler::DownCascadeFunction run;
    };

    constexpr UpShape upShapes[] = {{&hasShape<7, 6, 6, 6>, &UpCascade<7, 6, 6, 6>::run},
                                    {&hasShape<7, 6, 6>, &UpCascade<7, 6, 6>::run},
                                    {&hasShape<7, 6>, &UpCascade<7, 6>::run}};

    constexpr DownShape downShapes[] = {{&hasShape<6, 4, 3, 3>, &DownCascade<6, 4, 3, 3>::run},
                                        {&hasShape<6, 4, 3>, &DownCascade<6, 4, 3>::run},
                                        {&hasShape<6, 4>, &DownCascade<6, 4>::run}};
#endif
} // namespace

void HalfBandOversampler::prepare (const StageDesign* designs, int count, int maxBlock)
{
    numStages = std::clamp (count, 1, maxStages);
    const size_t blockSize = (size_t) std::max (1, maxBlock);

    for (int i = 0; i < numStages; ++i)
    {
        const auto& d = designs[i];
        auto& stage = stages[(size_t) i];
        stage.up.coefficients = allpassCoefficients (d.transitionUp, d.stopbandDbUp);
        stage.down.coefficients = allpassCoefficients (d.transitionDown, d.stopbandDbDown);
        stage.up.states.resize (stage.up.coefficients.size());
        stage.down.states.resize (stage.down.coefficients.size());
        stage.buffer.resize (blockSize << (i + 1));
    }

    upCascade = nullptr;
    downCascade = nullptr;
#if JUCE_USE_SIMD && defined(__SSE2__)
    const std::vector<float>* ups[maxStages] = {};
    const std::vector<float>* downs[maxStages] = {};
    for (int i = 0; i < numStages; ++i)
    {
        ups[i] = &stages[(size_t) i].up.coefficients;
        downs[i] = &stages[(size_t) i].down.coefficients;
    }
    for (const auto& shape : upShapes)
        if (upCascade == nullptr && shape.matches (ups, numStages))
            upCascade = shape.run;
    for (const auto& shape : downShapes)
        if (downCascade == nullptr && shape.matches (downs, numStages))
            downCascade = shape.run;
#endif

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.up.states.begin(), stage.up.states.end(), 0.0f);
        std::fill (stage.down.states.begin(), stage.down.states.end(), 0.0f);
        std::fill (stage.buffer.begin(), stage.buffer.end(), 0.0f);
        stage.downDelay = 0.0f;
    }
}

float* HalfBandOversampler::processUp (const float* in, int n) noexcept
{
    float* top = stages[(size_t) numStages - 1].buffer.data();
    jassert (((size_t) n << numStages) <= stages[(size_t) numStages - 1].buffer.size());

    if (upCascade != nullptr)
    {
        const float* coefficients[maxStages] = {};
        float* states[maxStages] = {};
        for (int i = 0; i < numStages; ++i)
        {
            coefficients[i] = stages[(size_t) i].up.coefficients.data();
            states[i] = stages[(size_t) i].up.states.data();
        }

        upCascade (in, top, n, coefficients, states);

        for (int i = 0; i < numStages; ++i)
            snapToZero (stages[(size_t) i].up.states);
        return top;
    }

    static constexpr auto kernels = upKernels (std::make_index_sequence<maxFixedSections + 1>());

    const float* source = in;
    for (int i = 0; i < numStages; ++i)
    {
        auto& stage = stages[(size_t) i];
        auto& f = stage.up;
        jassert (((size_t) n << (i + 1)) <= stage.buffer.size());

        kernels[kernelIndex (f.coefficients)](source, stage.buffer.data(), n << i, f.coefficients.data(), f.states.data(), (int) f.coefficients.size());
        snapToZero (f.states);
        source = stage.buffer.data();
    }

    return top;
}

void HalfBandOversampler::processDown (float* out, int n) noexcept
{
    if (downCascade != nullptr)
    {
        const float* coefficients[maxStages] = {};
        float* states[maxStages] = {};
        float delays[maxStages] = {};
        for (int i = 0; i < numStages; ++i)
        {
            coefficients[i] = stages[(size_t) i].down.coefficients.data();
            states[i] = stages[(size_t) i].down.states.data();
            delays[i] = stages[(size_t) i].downDelay;
        }

        downCascade (stages[(size_t) numStages - 1].buffer.data(), out, n, coefficients, states, delays);

        for (int i = 0; i < numStages; ++i)
        {
            snapToZero (stages[(size_t) i].down.states);
            stages[(size_t) i].downDelay = delays[i];
        }
        return;
    }

    static constexpr auto kernels = downKernels (std::make_index_sequence<maxFixedSections + 1>());

    for (int i = numStages - 1; i >= 0; --i)
    {
        auto& stage = stages[(size_t) i];
        auto& f = stage.down;
        float* target = i > 0 ? stages[(size_t) i - 1].buffer.data() : out;

        stage.downDelay = kernels[kernelIndex (f.coefficients)](stage.buffer.data(), target, n << i, f.coefficients.data(), f.states.data(),
                                                                (int) f.coefficients.size(), stage.downDelay);
        snapToZero (f.states);
    }
}

} // namespace tarn
