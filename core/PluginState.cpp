#include "PluginState.h"

#include "ParameterTable.h"

#include <cmath>

namespace tarn
{

namespace
{
    constexpr juce::uint32 blobMagic = 0x21324356; // "VC2!", the framework's XML envelope

    // A state tree of ours has 60 elements; anything with far more markup is not ours, and
    // refusing it before parsing keeps the recursive parser's depth bounded.
    constexpr int maxMarkupCharacters = 512;

    bool isDigit (juce::juce_wchar c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    // Accepts exactly [+-] digits [. digits] [e [+-] digits] (or a leading '.'), nothing else,
    // so "abc", "12abc", "nan" and "inf" are not read as numbers.
    bool isPlainNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;
        while (isDigit (*p))
        {
            ++p;
            ++digits;
        }
        if (*p == '.')
        {
            ++p;
            while (isDigit (*p))
            {
                ++p;
                ++digits;
            }
        }
        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            if (! isDigit (*p))
                return false;
            while (isDigit (*p))
                ++p;
        }
        return p.isEmpty();
    }

    // A number written out in digits counts even when it overflows a double: "1e999" is simply
    // very large and ends up at the top of the range. Only non-numbers are refused.
    bool readNumber (const juce::var& stored, double& result)
    {
        if (stored.isString())
        {
            const auto text = stored.toString().trim();
            if (! isPlainNumber (text))
                return false;
            result = text.getDoubleValue();
            return ! std::isnan (result);
        }

        if (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool())
        {
            result = (double) stored;
            return std::isfinite (result);
        }
        return false;
    }

    juce::uint32 readLittleEndian (const unsigned char* p) noexcept
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }
} // namespace

float sanitisedValue (const juce::RangedAudioParameter& param, const juce::var& stored)
{
    double v = 0.0;
    if (! readNumber (stored, v))
        return param.convertFrom0to1 (param.getDefaultValue());

    const auto& range = param.getNormalisableRange();
    v = juce::jlimit ((double) range.start, (double) range.end, v);
    return juce::jlimit (range.start, range.end, range.snapToLegalValue ((float) v));
}

float storedValue (const juce::RangedAudioParameter& param, const juce::String& id, const juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (child.hasType (stateIds::param) && child.getProperty (stateIds::id).toString() == id)
            return sanitisedValue (param, child.getProperty (stateIds::value));

    return param.convertFrom0to1 (param.getDefaultValue());
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    int markup = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++markup > maxMarkupCharacters)
            return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> unwrapStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian (bytes) != blobMagic)
        return {};

    const auto declared = readLittleEndian (bytes + 4);
    if (declared == 0)
        return {};

    const auto length = (size_t) juce::jmin ((juce::uint64) declared, (juce::uint64) sizeInBytes - 8);

    // A zero-padded copy: the UTF-8 reader looks ahead past a lead byte, and a truncated blob
    // must not send it beyond the caller's buffer.
    juce::MemoryBlock text (length + 4, true);
    text.copyFrom (bytes + 8, 0, length);
    const auto* chars = static_cast<const char*> (text.getData());

    if (! juce::CharPointer_UTF8::isValidString (chars, (int) length))
        return {};

    return parseStateXml (juce::String (juce::CharPointer_UTF8 (chars)));
}

juce::ValueTree sanitiseStateTree (const juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree clean (parameters.state.getType());

    for (int i = 0; i < restored.getNumProperties(); ++i)
    {
        const auto name = restored.getPropertyName (i);
        clean.setProperty (name, restored.getProperty (name), nullptr);
    }

    for (const auto& spec : parameterTable)
    {
        const juce::String id (spec.id.data(), spec.id.size());
        auto* param = parameters.getParameter (id);
        if (param == nullptr)
            continue;

        juce::ValueTree child (stateIds::param);
        child.setProperty (stateIds::id, id, nullptr);
        child.setProperty (stateIds::value, (double) storedValue (*param, id, restored), nullptr);
        clean.appendChild (child, nullptr);
    }
    return clean;
}

juce::String impulseFileBaseName (const juce::String& path)
{
    const auto nameStart = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1;
    const auto lastDot = path.lastIndexOfChar ('.');

    if (lastDot > nameStart)
        return path.substring (nameStart, lastDot);

    return path.substring (nameStart);
}

} // namespace tarn
