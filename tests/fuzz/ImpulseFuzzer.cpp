// Impulse-response files: any bytes are refused with a reason, or give a finite, normalised
// impulse of at most two channels and two seconds.
#include "FuzzSupport.h"

#include "core/ImpulseFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tarn::fuzz::initialiseJuce();
    const auto result = tarn::readImpulse (std::make_unique<juce::MemoryInputStream> (data, size, false));
    if (!result.ok())
    {
        tarn::fuzz::require (result.data.samples.getNumSamples() == 0, "a refusal comes without samples");
        return 0;
    }

    const auto& samples = result.data.samples;
    const double rate = result.data.sampleRate;
    tarn::fuzz::require (samples.getNumChannels() >= 1 && samples.getNumChannels() <= 2, "one or two channels");
    tarn::fuzz::require (rate >= tarn::impulseLimits::minSampleRate && rate <= tarn::impulseLimits::maxSampleRate, "a plausible rate");
    tarn::fuzz::require (samples.getNumSamples() <= (int) (tarn::impulseLimits::maxSeconds * rate), "at most two seconds");
    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            tarn::fuzz::require (std::isfinite (samples.getSample (c, i)), "finite samples");
    return 0;
}
