#include "TextPreparer.h"

#include "TextNormaliser.h"

#include <cstring>

namespace ve {

namespace {

constexpr char kEscape = 0x1B;
constexpr size_t kDigitByDigitRun = 5;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 && !isSpace(c);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True for bytes that belong to a word (letters, digits, any non-ASCII UTF-8 byte).
bool isWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

void appendDigits(const char* digits, size_t count, bool digitByDigit, HeapString& out)
{
    if (!digitByDigit || count < kDigitByDigitRun) {
        out.append(digits, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out.push_back(' ');
        out.push_back(digits[i]);
    }
}

} // namespace

void TextPreparer::prepare(const char* text, size_t size, HeapString& out)
{
    HeapString prepared(out.get_allocator());
    read(text, size, prepared);
    TextNormaliser::normalise(prepared.data(), prepared.size(), out);
}

void TextPreparer::read(const char* text, size_t size, HeapString& out)
{
    out.clear();
    out.reserve(size + size / 4);
    bool address = false;
    bool dropped = false; // a sequence was just taken out: the next word may need a space
    size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == kEscape) {
            dropped = true;
            if (i + 1 >= size || text[i + 1] != '\\') {
                ++i;
                continue;
            }
            const char* body = text + i + 2;
            const auto* close = static_cast<const char*>(std::memchr(body, '\\', size - (i + 2)));
            if (!close) {
                i += 2;
                while (i < size && !isSpace(text[i]))
                    ++i;
                continue;
            }
            const size_t length = size_t(close - body);
            if (length == 10 && std::memcmp(body, "tn=address", 10) == 0)
                address = true;
            else if (length == 9 && std::memcmp(body, "tn=normal", 9) == 0)
                address = false;
            i = size_t(close - text) + 1;
            continue;
        }
        if (dropped && !out.empty() && isWordByte(out.back()) && isWordByte(c))
            out.push_back(' ');
        dropped = false;
        if (isDigit(c)) {
            size_t end = i;
            while (end < size && isDigit(text[end]))
                ++end;
            appendDigits(text + i, end - i, address, out);
            i = end;
            continue;
        }
        out.push_back(isControl(c) ? ' ' : c);
        ++i;
    }
}

} // namespace ve
