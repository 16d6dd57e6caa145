#include "HttpRequestFraming.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

using Result = HttpRequestFraming::Result;
using Verdict = HttpRequestFraming::Verdict;

constexpr size_t kNotFound = static_cast<size_t>(-1);
// A chunk-size line is a few hex digits and perhaps an extension; anything much longer is
// not a chunk line, and the parser will say so.
constexpr size_t kMaxChunkLine = 1024;

size_t find(const char* data, size_t size, size_t from, const char* needle)
{
    const size_t length = std::strlen(needle);
    if (from >= size || size - from < length)
        return kNotFound;
    const char* end = data + size;
    const char* found = std::search(data + from, end, needle, needle + length);
    return found == end ? kNotFound : static_cast<size_t>(found - data);
}

std::string lowered(const char* begin, const char* end)
{
    std::string text(begin, end);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Digits only, no sign, no overflow.
bool parseDecimal(const std::string& text, size_t* value)
{
    if (text.empty() || text.size() > 18)
        return false;
    size_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<size_t>(c - '0');
    }
    *value = result;
    return true;
}

bool parseHex(const std::string& text, size_t* value)
{
    if (text.empty() || text.size() > 15)
        return false;
    size_t result = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                                  ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                                  ? c - 'A' + 10
                                                                      : -1;
        if (digit < 0)
            return false;
        result = result * 16 + static_cast<size_t>(digit);
    }
    *value = result;
    return true;
}

struct Headers
{
    bool chunked = false;
    bool hasLength = false;
    bool lengthValid = true;
    size_t length = 0;
    bool expectsContinue = false;
};

Headers readHeaders(const char* data, size_t from, size_t end)
{
    Headers headers;
    size_t lineStart = from;
    while (lineStart < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data + lineStart, '\n', end - lineStart));
        const size_t next = lineEnd ? static_cast<size_t>(lineEnd - data) + 1 : end;
        const char* colon = static_cast<const char*>(std::memchr(data + lineStart, ':', next - lineStart));
        if (colon) {
            const std::string name = trimmed(lowered(data + lineStart, colon));
            const std::string value = trimmed(lowered(colon + 1, data + next));
            if (name == "content-length") {
                size_t length = 0;
                // A second, different length is a framing attack; the parser refuses it.
                headers.lengthValid = headers.lengthValid && parseDecimal(value, &length)
                    && (!headers.hasLength || length == headers.length);
                headers.hasLength = true;
                headers.length = length;
            } else if (name == "transfer-encoding") {
                headers.chunked = headers.chunked || value.find("chunked") != std::string::npos;
            } else if (name == "expect") {
                headers.expectsContinue = value == "100-continue";
            }
        }
        lineStart = next;
    }
    return headers;
}

} // namespace

HttpRequestFraming::Result HttpRequestFraming::examine(const char* data, size_t size, size_t maxBodyBytes,
                                                       size_t maxHeaderBytes, size_t searchFrom)
{
    Result result;
    // The blank line ends the headers; a header line may end in a bare LF.
    const size_t searchable = std::min(size, maxHeaderBytes);
    const size_t blank = find(data, searchable, searchFrom > 2 ? searchFrom - 2 : 0, "\n\r\n");
    if (blank == kNotFound) {
        result.verdict = size >= maxHeaderBytes ? Verdict::HeadersTooLarge : Verdict::Incomplete;
        result.searched = searchable;
        return result;
    }
    const size_t bodyStart = blank + 3;
    const Headers headers = readHeaders(data, 0, blank + 1);
    if (headers.chunked) {
        result = examineChunked(data, size, bodyStart, maxBodyBytes);
    } else if (headers.hasLength && headers.lengthValid) {
        if (headers.length > maxBodyBytes) {
            result.verdict = Verdict::BodyTooLarge;
        } else if (size - bodyStart >= headers.length) {
            result.verdict = Verdict::Complete;
            result.requestBytes = bodyStart + headers.length;
        } else {
            result.neededBytes = bodyStart + headers.length;
        }
    } else {
        result.verdict = Verdict::Complete;
        result.requestBytes = bodyStart;
    }
    result.wantsContinue = headers.expectsContinue && result.verdict == Verdict::Incomplete;
    return result;
}

HttpRequestFraming::Result HttpRequestFraming::examineChunked(const char* data, size_t size, size_t bodyStart,
                                                              size_t maxBodyBytes)
{
    Result result;
    size_t position = bodyStart;
    size_t total = 0;
    for (size_t chunks = 0;; ++chunks) {
        if (chunks > kMaxChunks) {
            result.verdict = Verdict::BodyTooLarge;
            return result;
        }
        const size_t lineEnd = find(data, size, position, "\r\n");
        if (lineEnd == kNotFound) {
            if (size - position > kMaxChunkLine)
                break; // not a chunk line: the parser refuses it
            return result;
        }
        std::string line(data + position, data + lineEnd);
        line = trimmed(line.substr(0, line.find(';')));
        size_t chunk = 0;
        if (!parseHex(line, &chunk))
            break;
        position = lineEnd + 2;
        if (chunk == 0) {
            // Trailer lines, then the blank line.
            for (;;) {
                const size_t trailerEnd = find(data, size, position, "\r\n");
                if (trailerEnd == kNotFound)
                    return result;
                const bool blankLine = trailerEnd == position;
                position = trailerEnd + 2;
                if (blankLine) {
                    result.verdict = Verdict::Complete;
                    result.requestBytes = position;
                    return result;
                }
            }
        }
        total += chunk;
        if (total > maxBodyBytes) {
            result.verdict = Verdict::BodyTooLarge;
            return result;
        }
        if (size < position + chunk + 2)
            return result;
        position += chunk + 2;
    }
    result.verdict = Verdict::Complete;
    result.requestBytes = size;
    return result;
}
