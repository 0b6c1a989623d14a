// tarn-render's command line: any arguments parse or are refused with a message, and every value
// a --set accepts lies inside its parameter's range.
#include "FuzzSupport.h"

#include "tools/render/RenderOptions.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tarn::fuzz::initialiseJuce();

    // Arguments are separated by zero bytes, as the operating system hands them over.
    std::vector<std::string> raw;
    const auto* text = reinterpret_cast<const char*> (data);
    for (size_t start = 0; start <= size;)
    {
        const auto* end = static_cast<const char*> (std::memchr (text + start, 0, size - start));
        const auto length = end != nullptr ? (size_t) (end - (text + start)) : size - start;
        raw.emplace_back (text + start, length);
        start += length + 1;
    }

    juce::String error;
    const auto args = tarn::render::argumentsFromUtf8 (raw, error);
    const auto options = args ? tarn::render::parseOptions (*args, error) : std::nullopt;
    tarn::fuzz::require (options.has_value() || error.isNotEmpty(), "a refusal says why");
    if (!options)
        return 0;

    for (const auto& setting : options->settings)
        for (const auto& spec : tarn::parameterTable)
        {
            juce::String why;
            if (const auto value = tarn::render::parseSettingValue (spec, setting.value, why))
                tarn::fuzz::require (std::isfinite (*value) && *value >= spec.start && *value <= spec.end, "a setting inside the range");
            else
                tarn::fuzz::require (why.isNotEmpty(), "a refused setting says why");
        }
    return 0;
}
