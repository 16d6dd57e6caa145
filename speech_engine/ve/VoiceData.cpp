#include "VoiceData.h"

#include "KeyValueLine.h"

#include <charconv>

namespace ve {

namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isName(std::string_view text)
{
    if (text.empty() || text.size() > 40)
        return false;
    for (char c : text) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

bool parseNumber(std::string_view text, int low, int high, int& out)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool parseSynthesiser(std::string_view text, VoiceData::Synthesiser& out)
{
    if (text == "espeak-ng")
        out = VoiceData::Synthesiser::EspeakNg;
    else if (text == "flite")
        out = VoiceData::Synthesiser::Flite;
    else
        return false;
    return true;
}

} // namespace

VoiceData::VoiceData(Heap heap)
    : m_synthVoice(HeapAllocator<char>(heap))
{
}

bool VoiceData::parse(std::string_view text)
{
    Synthesiser synthesiser = Synthesiser::EspeakNg;
    std::string_view voice;
    std::string_view variant;
    std::string_view fliteVoice;
    int pitch = 50;
    int range = 50;
    int rate = 175;
    bool ok = true;
    forEachKeyValue(text.data(), text.size(), [&](std::string_view key, std::string_view value) {
        if (key == "synthesiser")
            ok = ok && parseSynthesiser(value, synthesiser);
        else if (key == "espeak-voice")
            voice = value, ok = ok && isName(value);
        else if (key == "variant")
            variant = value, ok = ok && isName(value);
        else if (key == "flite-voice")
            fliteVoice = value, ok = ok && isName(value);
        else if (key == "pitch")
            ok = ok && parseNumber(value, 0, 100, pitch);
        else if (key == "range")
            ok = ok && parseNumber(value, 0, 100, range);
        else if (key == "rate")
            ok = ok && parseNumber(value, 80, 450, rate);
    });
    if (synthesiser == Synthesiser::Flite)
        voice = fliteVoice, variant = {};
    if (!ok || voice.empty())
        return false;
    m_synthesiser = synthesiser;
    m_synthVoice.assign(voice.data(), voice.size());
    if (!variant.empty()) {
        m_synthVoice.push_back('+');
        m_synthVoice.append(variant.data(), variant.size());
    }
    m_pitch = pitch;
    m_range = range;
    m_rate = rate;
    return true;
}

} // namespace ve
