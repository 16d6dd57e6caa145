#include "HttpRequestParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// A chunk-size line is a few hex digits and perhaps an extension.
constexpr size_t kMaxChunkLine = 1024;
// Hex digits of a chunk size that still fit comfortably into size_t.
constexpr size_t kMaxChunkSizeDigits = 15;
constexpr size_t kMaxLengthDigits = 18;

bool isTokenCharacter(unsigned char c)
{
    return std::isalnum(c) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c != '\0' && isTokenCharacter(static_cast<unsigned char>(c));
    });
}

// Field values and chunk extensions: visible characters, spaces, tabs and obs-text.
bool isFieldText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The comma-separated elements of a list value, trimmed and in lower case.
std::vector<std::string> elements(const std::string& list)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        result.push_back(lowered(trimmed(list.substr(start, comma - start))));
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

} // namespace

HttpRequestParser::HttpRequestParser(const Limits& limits)
    : mLimits(limits)
{
}

void HttpRequestParser::reset()
{
    *this = HttpRequestParser(mLimits);
}

HttpRequestParser::State HttpRequestParser::parse(const char* data, size_t size)
{
    while (mState == State::Incomplete && step(data, size)) {
    }
    return mState;
}

HttpRequestParser::State HttpRequestParser::fail(int status, const char* message)
{
    mState = State::Failed;
    mErrorStatus = status;
    mErrorMessage = message;
    return mState;
}

bool HttpRequestParser::nextLine(const char* data, size_t size, size_t lineStart, size_t limit, int limitStatus,
                                 std::string* line)
{
    for (size_t i = std::max(mScanned, mPosition); i < size; ++i) {
        if (data[i] == '\r') {
            if (i + 1 == size) {
                mScanned = i; // look at this CR again with the byte after it
                break;
            }
            if (data[i + 1] != '\n') {
                fail(400, "a line contains a CR without LF");
                return false;
            }
        } else if (data[i] == '\n') {
            if (i == mPosition || data[i - 1] != '\r') {
                fail(400, "a line ends in a bare LF instead of CRLF");
                return false;
            }
            if (i + 1 - lineStart > limit) {
                fail(limitStatus, limitStatus == 431 ? "request header fields too large" : "chunk line too long");
                return false;
            }
            line->assign(data + mPosition, i - 1 - mPosition);
            mPosition = i + 1;
            mScanned = mPosition;
            return true;
        } else {
            mScanned = i + 1;
        }
    }
    if (size - lineStart > limit)
        fail(limitStatus, limitStatus == 431 ? "request header fields too large" : "chunk line too long");
    return false;
}

bool HttpRequestParser::step(const char* data, size_t size)
{
    std::string line;
    switch (mPhase) {
    case Phase::RequestLine:
        if (!nextLine(data, size, 0, mLimits.maxHeaderBytes, 431, &line))
            return false;
        // Empty lines before a request (a client's stray CRLF after a body) are skipped.
        return line.empty() || takeRequestLine(line);
    case Phase::Headers:
        if (!nextLine(data, size, 0, mLimits.maxHeaderBytes, 431, &line))
            return false;
        return line.empty() ? endHeaders() : takeHeaderLine(line, false);
    case Phase::Body:
        if (size - mBodyStart < mLength)
            return false;
        mRequest.body.assign(data + mBodyStart, mLength);
        mPosition = mBodyStart + mLength;
        mPhase = Phase::Done;
        return true;
    case Phase::ChunkSize:
        if (!nextLine(data, size, mPosition, kMaxChunkLine, 400, &line))
            return false;
        return takeChunkSize(line);
    case Phase::ChunkData:
        return takeChunkData(data, size);
    case Phase::Trailers:
        if (!nextLine(data, size, mBodyStart, mLimits.maxHeaderBytes, 431, &line))
            return false;
        if (!line.empty())
            return takeHeaderLine(line, true);
        mPhase = Phase::Done;
        return true;
    case Phase::Done:
        mState = State::Complete;
        return false;
    }
    return false;
}

bool HttpRequestParser::takeRequestLine(const std::string& line)
{
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos)
        return fail(400, "malformed request line"), false;
    mRequest.method = line.substr(0, first);
    mRequest.target = line.substr(first + 1, second - first - 1);
    const std::string version = line.substr(second + 1);
    if (!isToken(mRequest.method))
        return fail(400, "malformed method"), false;
    const bool visible = std::all_of(mRequest.target.begin(), mRequest.target.end(),
                                     [](char c) { return c > 0x20 && c < 0x7f; });
    if (mRequest.target.empty() || mRequest.target.front() != '/' || !visible)
        return fail(400, "malformed request target"), false;
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
        mRequest.minorVersion = version.back() - '0';
    } else if (version.size() == 8 && version.compare(0, 5, "HTTP/") == 0 && std::isdigit(version[5])
               && version[6] == '.' && std::isdigit(version[7])) {
        return fail(505, "HTTP version not supported"), false;
    } else {
        return fail(400, "malformed HTTP version"), false;
    }
    mRequest.keepAlive = mRequest.minorVersion == 1;
    mPhase = Phase::Headers;
    return true;
}

bool HttpRequestParser::takeHeaderLine(const std::string& line, bool trailer)
{
    if (line.front() == ' ' || line.front() == '\t')
        return fail(400, "obsolete line folding"), false;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !isToken(line.substr(0, colon)))
        return fail(400, "malformed header field"), false;
    std::string value = trimmed(line.substr(colon + 1));
    if (!isFieldText(value))
        return fail(400, "control character in a header field"), false;
    if (trailer)
        return true;
    std::string name = lowered(line.substr(0, colon));
    if (name == "content-length" && !takeLength(value))
        return false;
    if (name == "transfer-encoding") {
        mCodings += (mSawCodings ? "," : "") + value;
        mSawCodings = true;
    } else if (name == "expect") {
        mExpectContinue = lowered(value) == "100-continue";
    } else if (name == "connection") {
        for (const std::string& option : elements(value)) {
            if (option == "close")
                mRequest.keepAlive = false;
        }
    }
    mRequest.headers.emplace_back(std::move(name), std::move(value));
    return true;
}

bool HttpRequestParser::takeLength(const std::string& value)
{
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(400, "Content-Length is not a number"), false;
    const std::string digits = value.substr(std::min(value.find_first_not_of('0'), value.size() - 1));
    size_t length = 0;
    for (const char c : digits.substr(0, kMaxLengthDigits))
        length = length * 10 + static_cast<size_t>(c - '0');
    if (digits.size() > kMaxLengthDigits)
        length = static_cast<size_t>(-1);
    if (mHasLength && length != mLength)
        return fail(400, "different Content-Length values"), false;
    mHasLength = true;
    mLength = length;
    return true;
}

bool HttpRequestParser::takeCodings(const std::string& value)
{
    const std::vector<std::string> codings = elements(value);
    const auto chunked = std::count(codings.begin(), codings.end(), "chunked");
    if (std::find(codings.begin(), codings.end(), std::string()) != codings.end())
        return fail(400, "empty transfer coding"), false;
    if (codings.back() != "chunked" || chunked > 1)
        return chunked > 0 ? (fail(400, "chunked must be the final transfer coding"), false)
                           : (fail(501, "transfer coding not implemented"), false);
    if (codings.size() > 1)
        return fail(501, "transfer coding not implemented"), false;
    mChunked = true;
    return true;
}

bool HttpRequestParser::endHeaders()
{
    mBodyStart = mPosition;
    if (mSawCodings) {
        if (mHasLength)
            return fail(400, "both Content-Length and Transfer-Encoding"), false;
        if (mRequest.minorVersion == 0)
            return fail(400, "Transfer-Encoding in an HTTP/1.0 request"), false;
        if (!takeCodings(mCodings))
            return false;
        mPhase = Phase::ChunkSize;
        return true;
    }
    if (mHasLength && mLength > mLimits.maxBodyBytes)
        return fail(413, "request body too large"), false;
    mPhase = mLength > 0 ? Phase::Body : Phase::Done;
    return true;
}

bool HttpRequestParser::takeChunkSize(const std::string& line)
{
    size_t digits = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    const std::string extension = trimmed(line.substr(digits));
    if (digits == 0 || (!extension.empty() && (extension.front() != ';' || !isFieldText(extension))))
        return fail(400, "malformed chunk size"), false;
    if (digits > kMaxChunkSizeDigits || ++mChunks > kMaxChunks)
        return fail(413, "request body too large"), false;
    mChunk = std::stoul(line.substr(0, digits), nullptr, 16);
    if (mChunk > mLimits.maxBodyBytes - mRequest.body.size())
        return fail(413, "request body too large"), false;
    mBodyStart = mPosition; // trailers are measured from here
    mPhase = mChunk == 0 ? Phase::Trailers : Phase::ChunkData;
    return true;
}

bool HttpRequestParser::takeChunkData(const char* data, size_t size)
{
    const size_t end = mPosition + mChunk;
    // The CRLF after the data, as far as it is there.
    for (size_t i = end; i < std::min(size, end + 2); ++i) {
        if (data[i] != "\r\n"[i - end])
            return fail(400, "chunk data not followed by CRLF"), false;
    }
    if (size < end + 2)
        return false;
    mRequest.body.append(data + mPosition, mChunk);
    mPosition = end + 2;
    mScanned = mPosition;
    mPhase = Phase::ChunkSize;
    return true;
}
