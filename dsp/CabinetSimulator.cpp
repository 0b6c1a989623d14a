#include "CabinetSimulator.h"

#include "dsp/primitives/OnePole.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tarn
{

namespace
{
    /** The largest magnitude of the channel's spectrum, over its whole length. */
    double peakMagnitude (const float* samples, int numSamples)
    {
        int order = 1;
        while ((1 << order) < numSamples)
            ++order;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 << order), 0.0f);
        std::copy (samples, samples + numSamples, data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        return (double) *std::max_element (data.begin(), data.begin() + (1 << (order - 1)) + 1);
    }

    constexpr double pi = 3.14159265358979323846264338327950288;

    // The response is a sum of a few smooth shapes on a log-frequency axis. x is the distance
    // from the corner in octaves; slopes are in dB per octave, gains in dB, widths in octaves.
    enum class Shape
    {
        lowCut,  // -(S/4) ln(1 + e^(-4x)): S dB/oct below fc, about -0.17 S dB at fc
        highCut, // -(S/4) ln(1 + e^(4x)):  S dB/oct above fc
        bump     // A e^(-x^2 / 2w^2): A dB at fc, w octaves wide
    };

    struct Term
    {
        Shape shape;
        double cornerHz;
        double slopeOrWidth;
        double gainDb;
    };

    constexpr Term LC (double fc, double slopeDbPerOctave) { return {Shape::lowCut, fc, slopeDbPerOctave, 0.0}; }
    constexpr Term HC (double fc, double slopeDbPerOctave) { return {Shape::highCut, fc, slopeDbPerOctave, 0.0}; }
    constexpr Term G (double fc, double widthOctaves, double gainDb) { return {Shape::bump, fc, widthOctaves, gainDb}; }

    struct TermList
    {
        const Term* terms;
        int count;
    };

    template <size_t N>
    constexpr TermList listOf (const Term (&terms)[N]) { return {terms, (int) N}; }

    // Speakers: cone break-up peaks and dips between 1 and 7 kHz over a steep top roll-off.
    constexpr Term v30[] = {LC (72, 18), HC (5200, 30), G (650, 0.25, -1), G (1100, 0.3, -1.5), G (1700, 0.12, 1.5),
                            G (2300, 0.35, 4), G (3400, 0.22, 6), G (4600, 0.15, 4), G (5400, 0.12, -3), G (7200, 0.06, 3)};
    constexpr Term greenback[] = {LC (76, 18), HC (4600, 32), G (500, 0.6, 1), G (1600, 0.45, 3.5),
                                  G (2600, 0.25, 2), G (3600, 0.2, -2.5), G (4400, 0.15, 2), G (6300, 0.07, 3)};
    constexpr Term g12t75[] = {LC (80, 18), HC (6200, 30), G (700, 0.6, -2.5), G (2400, 0.3, 3.5), G (3600, 0.15, -1), G (5000, 0.25, 5)};
    constexpr Term creamback[] = {LC (72, 20), HC (5300, 32), G (120, 0.4, 1.5), G (1300, 0.4, 1), G (2600, 0.3, 4), G (3800, 0.2, 2.5)};
    constexpr TermList speakers[] = {listOf (v30), listOf (greenback), listOf (g12t75), listOf (creamback)};

    // Enclosures: closed boxes resonate around 100 Hz; open backs cancel in the low mids.
    constexpr Term closed4x12[] = {LC (62, 24), G (105, 0.32, 3.5), G (330, 0.45, -2)};
    constexpr Term closed2x12[] = {LC (75, 24), G (125, 0.32, 3), G (400, 0.4, -1.5)};
    constexpr Term open2x12[] = {LC (70, 18), G (95, 0.4, 1.5), G (170, 0.3, -3), G (3000, 0.6, 1)};
    constexpr Term open1x12[] = {LC (85, 18), G (110, 0.3, 1), G (200, 0.35, -3.5), G (650, 0.4, 1.5)};
    constexpr TermList enclosures[] = {listOf (closed4x12), listOf (closed2x12), listOf (open2x12), listOf (open1x12)};

    // Microphones (without their proximity lift, which depends on closeness).
    constexpr Term dynamic57[] = {LC (85, 12), HC (12000, 18), G (2200, 0.5, 1), G (5600, 0.35, 5)};
    constexpr Term dynamic421[] = {LC (60, 12), HC (15000, 18), G (1200, 0.5, -1), G (4000, 0.5, 3)};
    constexpr Term ribbon121[] = {LC (35, 12), HC (14000, 12), G (2500, 0.6, -1)};
    constexpr Term condenser87[] = {LC (40, 12), HC (18000, 18), G (9000, 0.5, 3)};
    constexpr TermList microphones[] = {listOf (dynamic57), listOf (dynamic421), listOf (ribbon121), listOf (condenser87)};
    // Proximity lift well below 150 Hz at full closeness, in dB.
    constexpr double proximityDb[] = {3.5, 3.0, 5.0, 3.0};
    constexpr int ribbonIndex = 2;
    constexpr double ribbonShelfDb = -6.0;
    constexpr double ribbonShelfHz = 4500.0;

    constexpr double proximityCornerHz = 150.0;
    constexpr double proximityOctaveScale = 0.45;

    // ln(1 + e^z) without overflow for large z.
    double softplus (double z) noexcept
    {
        return z > 0.0 ? z + std::log1p (std::exp (-z)) : std::log1p (std::exp (z));
    }

    // 1 / (1 + e^(-x / scale)): a smooth step from 0 to 1 around x = 0.
    double logistic (double x, double scale) noexcept
    {
        return 1.0 / (1.0 + std::exp (-x / scale));
    }

    double octavesFrom (double f, double cornerHz) noexcept { return std::log2 (f / cornerHz); }

    double evaluate (const Term& t, double f) noexcept
    {
        const double x = octavesFrom (f, t.cornerHz);
        switch (t.shape)
        {
            case Shape::lowCut:
                return -(t.slopeOrWidth / 4.0) * softplus (-4.0 * x);
            case Shape::highCut:
                return -(t.slopeOrWidth / 4.0) * softplus (4.0 * x);
            case Shape::bump:
            {
                const double r = x / t.slopeOrWidth;
                return t.gainDb * std::exp (-0.5 * r * r);
            }
        }
        return 0.0;
    }

    double sum (const TermList& list, double f) noexcept
    {
        double total = 0.0;
        for (int i = 0; i < list.count; ++i)
            total += evaluate (list.terms[i], f);
        return total;
    }

    int validIndex (int index) noexcept { return index >= 0 && index <= 3 ? index : 0; }

    double clamp01 (double v) noexcept { return std::clamp (v, 0.0, 1.0); }

    double closenessOf (double distance) noexcept { return std::pow (1.0 - clamp01 (distance), 1.5); }

    // Every whole-cabinet term that does not belong to one choice: the overall band limits
    // and what the microphone's position and distance do.
    constexpr Term overallHighCut = HC (17000, 24);
    constexpr Term overallLowCut = LC (30, 24);
    constexpr double capBrightnessDb = 3.0; // on the cap, above about 2.2 kHz
    constexpr double edgeDarknessDb = 8.0;  // at the edge, above about 2.2 kHz
    constexpr double brightnessHz = 2200.0;
    constexpr double capPresenceDb = 2.5;    // bump at 4.5 kHz on the cap
    constexpr double edgeLowMidDb = 1.5;     // bump at 350 Hz at the edge
    constexpr double distanceTopCutDb = 3.0; // above about 9 kHz at full distance
    constexpr double distanceTopHz = 9000.0;
    constexpr double placementOctaveScale = 0.4;

    constexpr int midBandAnchorSpacing = 1024;
} // namespace

bool cabinetModelsDiffer (const CabinetModel& a, const CabinetModel& b) noexcept
{
    return a.speaker != b.speaker || a.enclosure != b.enclosure || a.microphone != b.microphone || std::abs ((double) a.micPosition - (double) b.micPosition) >= 1e-4 || std::abs ((double) a.micDistance - (double) b.micDistance) >= 1e-4;
}

double speakerResponseDb (int speaker, double f) noexcept
{
    return sum (speakers[validIndex (speaker)], f);
}

double enclosureResponseDb (int enclosure, double f) noexcept
{
    return sum (enclosures[validIndex (enclosure)], f);
}

double microphoneResponseDb (int microphone, double f, double closeness) noexcept
{
    const int m = validIndex (microphone);
    double db = sum (microphones[m], f);

    if (m == ribbonIndex)
        db += ribbonShelfDb * logistic (2.0 * octavesFrom (f, ribbonShelfHz), 1.0);

    const double proximity = proximityDb[m] * closeness / (1.0 + std::exp (octavesFrom (f, proximityCornerHz) / proximityOctaveScale));
    return db + proximity;
}

double cabinetResponseDb (const CabinetModel& model, double f) noexcept
{
    const double p = clamp01 (model.micPosition);
    const double d = clamp01 (model.micDistance);
    const double b = closenessOf (d);

    double db = evaluate (overallHighCut, f) + evaluate (overallLowCut, f);
    db += speakerResponseDb (model.speaker, f);
    db += enclosureResponseDb (model.enclosure, f);
    db += microphoneResponseDb (model.microphone, f, b);

    // Centre of the cone is bright with a presence bump; the edge is dark with more low mids.
    db += ((1.0 - p) * capBrightnessDb - p * edgeDarknessDb) * logistic (octavesFrom (f, brightnessHz), placementOctaveScale);
    db += evaluate (G (4500, 0.3, (1.0 - p) * capPresenceDb), f);
    db += evaluate (G (350, 0.5, p * edgeLowMidDb), f);

    // Backing off loses a little air.
    db -= distanceTopCutDb * d * logistic (octavesFrom (f, distanceTopHz), placementOctaveScale);
    return db;
}

int cabinetTransformSize (double sampleRate) noexcept
{
    const auto minimum = (long long) (0.2 * sampleRate);
    int n = 1;
    while ((long long) n < minimum)
        n <<= 1;
    return n;
}

int cabinetImpulseLength (double sampleRate) noexcept
{
    return (int) std::min ((long) cabinetTransformSize (sampleRate), std::lround (0.085 * sampleRate));
}

int cabinetReflectionDelay (double micDistance, double sampleRate) noexcept
{
    return (int) std::lround ((2.0 * clamp01 (micDistance) + 0.35) * 0.001 * sampleRate);
}

juce::AudioBuffer<float> synthesiseCabinetImpulse (const CabinetModel& model, double sampleRate)
{
    const int n = cabinetTransformSize (sampleRate);
    const int half = n / 2;
    ComplexFft fft (n);
    auto& bins = fft.data();

    // Real, even log-magnitude spectrum. Bin 0 is evaluated at 1 Hz and the floor keeps the
    // logarithm finite where the low cuts go very deep.
    const double nepersPerDb = std::log (10.0) / 20.0;
    for (int j = 0; j <= half; ++j)
    {
        const double f = std::max ((double) j * sampleRate / (double) n, 1.0);
        const double logMagnitude = nepersPerDb * std::max (cabinetResponseDb (model, f), -140.0);
        bins[(size_t) j] = {logMagnitude, 0.0};
        if (j > 0 && j < half)
            bins[(size_t) (n - j)] = {logMagnitude, 0.0};
    }

    // Real cepstrum, folded onto positive quefrencies: the causal cepstrum of the minimum-phase
    // filter with this magnitude. Back to the spectrum, exponentiate, and back to time.
    fft.perform (true);
    for (int j = 1; j < half; ++j)
        bins[(size_t) j] *= 2.0;
    for (int j = half + 1; j < n; ++j)
        bins[(size_t) j] = {0.0, 0.0};

    fft.perform (false);
    for (auto& bin : bins)
    {
        const double magnitude = std::exp (bin.real());
        bin = {magnitude * std::cos (bin.imag()), magnitude * std::sin (bin.imag())};
    }
    fft.perform (true);

    const int length = cabinetImpulseLength (sampleRate);
    juce::AudioBuffer<float> impulse (1, length);
    float* x = impulse.getWritePointer (0);
    for (int i = 0; i < length; ++i)
        x[i] = (float) bins[(size_t) i].real();

    // Half-cosine fade over the last quarter, so the truncation does not click.
    const int fadeLength = length / 4;
    for (int a = 0; a < fadeLength; ++a)
        x[length - fadeLength + a] *= (float) (0.5 * (1.0 + std::cos (pi * (double) a / (double) fadeLength)));

    // One early reflection (the floor or the baffle). Walking downwards reads only samples this
    // loop has not changed yet, so it is a single feed-forward echo.
    const double distance = clamp01 (model.micDistance);
    const int delay = cabinetReflectionDelay (distance, sampleRate);
    const auto reflectionGain = (float) (0.3 * distance + 0.12);
    if (delay >= 1)
        for (int i = length - 1; i >= delay; --i)
            x[i] += reflectionGain * x[i - delay];

    normaliseImpulse (impulse, sampleRate);
    return impulse;
}

double midBandGain (const float* samples, int numSamples, double sampleRate) noexcept
{
    double sumOfSquares = 0.0;
    int count = 0;

    for (double f = 200.0; f <= 4000.0; f *= 1.12)
    {
        // Direct DTFT at f. The phasor is advanced by multiplication and re-anchored every
        // block so rounding cannot drift over a two-second file.
        const double w = twoPi * f / sampleRate;
        const double stepRe = std::cos (w), stepIm = -std::sin (w);
        double re = 0.0, im = 0.0;

        for (int start = 0; start < numSamples; start += midBandAnchorSpacing)
        {
            double phRe = std::cos (w * (double) start), phIm = -std::sin (w * (double) start);
            const int end = std::min (numSamples, start + midBandAnchorSpacing);
            for (int i = start; i < end; ++i)
            {
                const double x = (double) samples[i];
                re += x * phRe;
                im += x * phIm;
                const double nextRe = phRe * stepRe - phIm * stepIm;
                phIm = phRe * stepIm + phIm * stepRe;
                phRe = nextRe;
            }
        }

        sumOfSquares += re * re + im * im;
        ++count;
    }

    return std::sqrt (sumOfSquares / (double) count);
}

void normaliseImpulse (juce::AudioBuffer<float>& impulse, double sampleRate) noexcept
{
    const int channels = impulse.getNumChannels();
    if (channels < 1)
        return;

    double total = 0.0;
    for (int c = 0; c < channels; ++c)
        total += midBandGain (impulse.getReadPointer (c), impulse.getNumSamples(), sampleRate);

    const double average = total / (double) channels;
    if (average > 1e-9)
        impulse.applyGain ((float) (1.0 / average));
}

bool normaliseFileImpulse (juce::AudioBuffer<float>& impulse, double sampleRate)
{
    const int channels = impulse.getNumChannels();
    const int length = impulse.getNumSamples();
    if (channels < 1 || length < 1)
        return false;

    double total = 0.0, peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        total += midBandGain (impulse.getReadPointer (c), length, sampleRate);
        peak = std::max (peak, peakMagnitude (impulse.getReadPointer (c), length));
    }

    const double average = total / (double) channels;
    double gain = average > 1e-9 ? 1.0 / average : 1.0;
    const bool limited = peak * gain > maxFilePeakGain;
    if (limited)
        gain = maxFilePeakGain / peak;

    impulse.applyGain ((float) gain);
    return limited;
}

ComplexFft::ComplexFft (int size) : bins ((size_t) std::max (1, size))
{
    jassert (juce::isPowerOfTwo (size));
}

void ComplexFft::perform (bool inverse) noexcept
{
    const size_t n = bins.size();
    auto* d = bins.data();

    // Bit-reversal permutation: each pair swapped once, from its smaller index.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (d[i], d[j]);
    }

    for (size_t span = 2; span <= n; span <<= 1)
    {
        const size_t halfSpan = span / 2;
        const double angle = (inverse ? twoPi : -twoPi) / (double) span;
        const double rotRe = std::cos (angle), rotIm = std::sin (angle);

        for (size_t start = 0; start < n; start += span)
        {
            double wRe = 1.0, wIm = 0.0;
            for (size_t k = 0; k < halfSpan; ++k)
            {
                auto& a = d[start + k];
                auto& b = d[start + k + halfSpan];
                const double tRe = wRe * b.real() - wIm * b.imag();
                const double tIm = wRe * b.imag() + wIm * b.real();
                b = {a.real() - tRe, a.imag() - tIm};
                a = {a.real() + tRe, a.imag() + tIm};

                const double nextRe = wRe * rotRe - wIm * rotIm;
                wIm = wRe * rotIm + wIm * rotRe;
                wRe = nextRe;
            }
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / (double) n;
        for (size_t i = 0; i < n; ++i)
            d[i] *= scale;
    }
}

} // namespace tarn
