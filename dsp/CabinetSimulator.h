#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <vector>

namespace tarn
{

/** The choices that define one simulated cabinet. Indices follow the parameter choice lists
    (speaker V30, GREENBACK, G12T-75, CREAMBACK; enclosure 4x12 CLOSED, 2x12 CLOSED, 2x12 OPEN,
    1x12 OPEN; microphone DYNAMIC 57, DYNAMIC 421, RIBBON 121, CONDENSER 87). An index outside
    0..3 counts as 0; position and distance are clamped to 0..1 wherever they are used. */
struct CabinetModel
{
    int speaker = 0;
    int enclosure = 0;
    int microphone = 0;
    float micPosition = 0.5f; // 0 = centre of the cone ("CAP"), 1 = its edge
    float micDistance = 0.1f; // 0 = 1 cm, 1 = 30 cm
};

/** True when two models would synthesise different impulses: an index differs, or the
    position or distance moved by 1e-4 or more. */
bool cabinetModelsDiffer (const CabinetModel& a, const CabinetModel& b) noexcept;

/** Target magnitude of the whole cabinet (speaker, enclosure, microphone and placement) in dB. */
double cabinetResponseDb (const CabinetModel& model, double frequencyHz) noexcept;

double speakerResponseDb (int speaker, double frequencyHz) noexcept;
double enclosureResponseDb (int enclosure, double frequencyHz) noexcept;
/** closeness: (1 - distance)^1.5, 1 right at the grille, 0 at full distance. */
double microphoneResponseDb (int microphone, double frequencyHz, double closeness) noexcept;

/** Transform size for the synthesis: the smallest power of two not below trunc(0.2 * rate). */
int cabinetTransformSize (double sampleRate) noexcept;
/** Length of a synthesised impulse: 85 ms, rounded, at most the transform size. */
int cabinetImpulseLength (double sampleRate) noexcept;
/** Delay of the early reflection in samples: 0.35 ms close up to 2.35 ms at full distance. */
int cabinetReflectionDelay (double micDistance, double sampleRate) noexcept;

/** Minimum-phase impulse of the model at sampleRate: one channel, tail faded, one early
    reflection added, mid-band gain normalised to 1. Heavy; never call it on the audio thread. */
juce::AudioBuffer<float> synthesiseCabinetImpulse (const CabinetModel& model, double sampleRate);

/** RMS magnitude of a channel's spectrum over the 27 reference frequencies 200 Hz .. 3.8 kHz. */
double midBandGain (const float* samples, int numSamples, double sampleRate) noexcept;

/** Scales every channel by the reciprocal of the channels' average mid-band gain, so impulses
    of any choice or file sit at the same loudness between 200 Hz and 4 kHz. A (near) silent
    buffer, average gain 1e-9 or less, is left untouched. */
void normaliseImpulse (juce::AudioBuffer<float>& impulse, double sampleRate) noexcept;

/** The loudest any frequency may come out of a file impulse, relative to the 200 Hz - 4 kHz
    band it is normalised to: +24 dB. */
inline constexpr double maxFilePeakGain = 15.848931924611133;

/** Scales a file's impulse as normaliseImpulse does, but never so far that any frequency would
    come out louder than maxFilePeakGain (a file with little energy between 200 Hz and 4 kHz would
    otherwise lift some other band far above the rest of the rig). True when the gain had to be
    held back. */
bool normaliseFileImpulse (juce::AudioBuffer<float>& impulse, double sampleRate);

/** In-place iterative radix-2 transform. Forward is unscaled, inverse divides by the size. */
class ComplexFft
{
public:
    /** size: a power of two, at least 1. */
    explicit ComplexFft (int size);

    int getSize() const noexcept { return (int) bins.size(); }
    std::vector<std::complex<double>>& data() noexcept { return bins; }
    const std::vector<std::complex<double>>& data() const noexcept { return bins; }

    void perform (bool inverse) noexcept;

private:
    std::vector<std::complex<double>> bins;
};

} // namespace tarn
