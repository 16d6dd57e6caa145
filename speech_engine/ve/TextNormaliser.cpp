#include "TextNormaliser.h"

#include <cstring>
#include <string_view>

namespace ve {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isPunctuation(std::string_view unit)
{
    if (unit.size() != 1)
        return false;
    const auto c = static_cast<unsigned char>(unit[0]);
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// U+0589 to U+058F (Armenian full stop and hyphen, two unassigned code points, the eternity
// and dram signs): eSpeak NG 1.51 reads freed memory on one of them beside ASCII punctuation
// ("\u058C<", "<\u058A"). They are read as a space, which eSpeak NG speaks past.
bool isSynthesiserHazard(std::string_view unit)
{
    return unit.size() == 2 && static_cast<unsigned char>(unit[0]) == 0xD6
        && static_cast<unsigned char>(unit[1]) >= 0x89 && static_cast<unsigned char>(unit[1]) <= 0x8F;
}

// One character: a UTF-8 lead byte with its continuation bytes, or any other single byte.
size_t unitLength(const char* text, size_t size)
{
    size_t length = 1;
    while (length < size && length < 4 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return (static_cast<unsigned char>(text[0]) & 0xC0) == 0xC0 ? length : 1;
}

} // namespace

void TextNormaliser::normalise(const char* text, size_t size, HeapString& out)
{
    out.clear();
    out.reserve(size);
    bool pendingSpace = false;
    bool inPunctuation = false;
    size_t marks = 0;
    std::string_view last;
    size_t repeats = 0;
    size_t wordBytes = 0;
    for (size_t i = 0; i < size;) {
        const std::string_view unit(text + i, unitLength(text + i, size - i));
        i += unit.size();
        if ((unit.size() == 1 && isSpace(unit[0])) || isSynthesiserHazard(unit)) {
            pendingSpace = true;
            continue;
        }
        const bool punctuation = isPunctuation(unit);
        if (punctuation) {
            marks = inPunctuation ? marks + 1 : 1;
            inPunctuation = true;
            if (marks > kPunctuationRun)
                continue;
        } else {
            inPunctuation = false;
        }
        if (pendingSpace && !out.empty()) {
            out.push_back(' ');
            wordBytes = 0;
            last = std::string_view();
        }
        pendingSpace = false;
        repeats = unit == last ? repeats + 1 : 1;
        last = unit;
        if (repeats > kRepeatRun)
            continue;
        if (wordBytes + unit.size() > kWordBytes) {
            out.push_back(' ');
            wordBytes = 0;
        }
        out.append(unit.data(), unit.size());
        wordBytes += unit.size();
    }
}

} // namespace ve
