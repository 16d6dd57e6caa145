// Input: the bytes of a connection, requests one after another. Each request is parsed from
// the whole input and again a few bytes at a time (the step taken from the input's first
// byte); both must agree on where it ends, what its body is, or with which status it is
// refused.
#include "HttpRequestParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Outcome
{
    HttpRequestParser::State state;
    int status = 0;
    size_t bytes = 0;
    std::string body;
};

HttpRequestParser::Limits limits()
{
    HttpRequestParser::Limits l;
    l.maxBodyBytes = 4096;
    l.maxHeaderBytes = 8192;
    return l;
}

Outcome outcomeOf(HttpRequestParser& parser, HttpRequestParser::State state)
{
    Outcome outcome{state};
    if (state == HttpRequestParser::State::Failed)
        outcome.status = parser.errorStatus();
    if (state == HttpRequestParser::State::Complete) {
        outcome.bytes = parser.requestBytes();
        outcome.body = parser.request().body;
    }
    return outcome;
}

Outcome inPieces(const char* data, size_t size, size_t step)
{
    HttpRequestParser parser(limits());
    HttpRequestParser::State state = HttpRequestParser::State::Incomplete;
    for (size_t fed = 0; state == HttpRequestParser::State::Incomplete && fed < size;) {
        fed = std::min(size, fed + step);
        state = parser.parse(data, fed);
    }
    return outcomeOf(parser, state);
}

bool isRefusal(int status)
{
    return status == 400 || status == 413 || status == 431 || status == 501 || status == 505;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + input[0] % 7;
    const char* data = reinterpret_cast<const char*>(input + 1);
    size_t left = size - 1;
    while (left > 0) {
        HttpRequestParser parser(limits());
        const Outcome whole = outcomeOf(parser, parser.parse(data, left));
        const Outcome pieces = inPieces(data, left, step);
        if (whole.state != pieces.state || whole.status != pieces.status || whole.bytes != pieces.bytes
            || whole.body != pieces.body)
            __builtin_trap();
        if (whole.state == HttpRequestParser::State::Failed && !isRefusal(whole.status))
            __builtin_trap();
        if (whole.state != HttpRequestParser::State::Complete)
            return 0;
        if (whole.bytes == 0 || whole.bytes > left || whole.body.size() > limits().maxBodyBytes)
            __builtin_trap();
        data += whole.bytes;
        left -= whole.bytes;
    }
    return 0;
}
