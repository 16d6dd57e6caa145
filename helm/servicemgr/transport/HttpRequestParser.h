#pragma once

#include "HttpRequest.h"

#include <cstddef>
#include <string>

// The one reader of request bytes: decides where a request ends and what it says, strictly
// as RFC 9112 asks, so that no two readers can ever disagree on a request's end.
// - A request line "METHOD /target HTTP/1.x"; header lines "name: value"; CRLF ends every
//   line. A bare LF or CR, obsolete line folding, whitespace before a colon, control
//   characters: 400 as soon as the line is there.
// - Content-Length: digits only; several different values 400; over the body limit 413.
//   Transfer-Encoding: only "chunked", once; any other coding 501, "chunked" not last 400;
//   both headers 400.
// - Head (or trailers) over the header limit 431; chunked body over the limit or in more than
//   kMaxChunks pieces 413.
// Each call examines only the bytes that came since the last: a request trickled in a byte at
// a time costs no more than one sent whole. Not thread-safe; one per connection.
class HttpRequestParser
{
public:
    enum class State {
        Incomplete, // wait for more bytes
        Complete,   // request() is whole; requestBytes() long
        Failed,     // answer errorStatus() and close
    };
    struct Limits
    {
        size_t maxBodyBytes = 65536;
        size_t maxHeaderBytes = 16 * 1024;
    };

    static constexpr size_t kMaxChunks = 256;

    explicit HttpRequestParser(const Limits& limits);

    // `data` holds every byte since the request began: what the previous call saw and what
    // came since.
    State parse(const char* data, size_t size);
    // Ready for the next request, whose first byte will be at offset 0.
    void reset();

    State state() const { return mState; }
    // Whether any byte of a request has been seen.
    bool hasBegun() const { return mPosition > 0 || mScanned > 0; }
    HttpRequest& request() { return mRequest; }
    size_t requestBytes() const { return mPosition; }
    int errorStatus() const { return mErrorStatus; }
    const std::string& errorMessage() const { return mErrorMessage; }
    // The headers asked for "100-continue" and the body has not all come.
    bool wantsContinue() const { return mExpectContinue && mPhase > Phase::Headers && mState == State::Incomplete; }

private:
    enum class Phase { RequestLine, Headers, Body, ChunkSize, ChunkData, Trailers, Done };

    State fail(int status, const char* message);
    // The next whole line from mPosition (without its CRLF); false while it is not all there
    // (or the parse failed).
    // Past `limit` bytes from `lineStart` without a line end: fail with `limitStatus`.
    bool nextLine(const char* data, size_t size, size_t lineStart, size_t limit, int limitStatus, std::string* line);
    bool step(const char* data, size_t size);
    bool takeRequestLine(const std::string& line);
    bool takeHeaderLine(const std::string& line, bool trailer);
    bool endHeaders();
    bool takeLength(const std::string& value);
    bool takeCodings(const std::string& value);
    bool takeChunkSize(const std::string& line);
    bool takeChunkData(const char* data, size_t size);

    Limits mLimits;
    State mState = State::Incomplete;
    Phase mPhase = Phase::RequestLine;
    HttpRequest mRequest;
    size_t mPosition = 0;  // start of what is not yet taken
    size_t mScanned = 0;   // no line end before this offset
    size_t mBodyStart = 0; // of the body, or of the current chunk's trailers
    // Framing from the headers.
    bool mHasLength = false;
    size_t mLength = 0;
    bool mChunked = false;
    bool mSawCodings = false;
    std::string mCodings;
    bool mExpectContinue = false;
    size_t mChunk = 0;
    size_t mChunks = 0;
    int mErrorStatus = 0;
    std::string mErrorMessage;
};
