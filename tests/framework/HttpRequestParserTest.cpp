// Where a request ends and what it says, as the one parser of request bytes decides it; and
// the request statistics that ServiceStatus reports.
#include "HttpRequestParser.h"
#include "RequestStatistics.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <string>
#include <vector>

namespace {

using State = HttpRequestParser::State;

constexpr int kIncomplete = -1;
constexpr int kComplete = 0;

HttpRequestParser::Limits testLimits()
{
    HttpRequestParser::Limits limits;
    limits.maxBodyBytes = 4096;
    limits.maxHeaderBytes = 8192;
    return limits;
}

// kComplete, kIncomplete or the status of the refusal; `body` and `bytes` of a whole request.
int outcome(HttpRequestParser& parser, State state)
{
    return state == State::Complete ? kComplete : state == State::Incomplete ? kIncomplete : parser.errorStatus();
}

// Every framing a client can send, with the answer it gets. Each case is given whole and a
// byte at a time: the answer must not depend on how the bytes arrive, and a refusal must come
// as soon as its line is there, not when more bytes (or a deadline) have come.
TEST(HttpRequestParserTest, EachFramingGetsItsAnswerHoweverTheBytesArrive)
{
    const std::string get = "GET /a/b HTTP/1.1\r\nHost: t\r\n\r\n";
    const std::string post = "POST /a/b HTTP/1.1\r\nHost: t\r\n";
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    std::string manyChunks;
    for (size_t i = 0; i <= HttpRequestParser::kMaxChunks; ++i)
        manyChunks += "1\r\na\r\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        int answer;
        std::string body; // of a complete request
        size_t bytesUsed; // of a complete request; 0: all
    };
    const std::vector<Case> cases = {
        {"no body", get, kComplete, "", 0},
        {"pipelined: only the first", get + get, kComplete, "", get.size()},
        {"a stray CRLF before the request", "\r\n" + get, kComplete, "", 0},
        {"a body of its length", post + "Content-Length: 5\r\n\r\nabcde" + get, kComplete, "abcde", post.size() + 26},
        {"length with spaces around it", post + "Content-Length:  5 \r\n\r\nabcde", kComplete, "abcde", 0},
        {"the same length twice", post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", kComplete, "ab", 0},
        {"chunks", chunked + "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n", kComplete, "abcdef", 0},
        {"chunk extension and trailer", chunked + "4;x=1\r\nabcd\r\n0\r\nT: 1\r\n\r\n", kComplete, "abcd", 0},
        {"headers not ended", "GET /a/b HTTP/1.1\r\nHost: t\r\n", kIncomplete, "", 0},
        {"body not all there", post + "Content-Length: 5\r\n\r\nabc", kIncomplete, "", 0},
        {"chunk not all there", chunked + "10\r\nabcd", kIncomplete, "", 0},
        {"Content-Length with a sign", post + "Content-Length: +60000\r\n\r\n", 400, "", 0},
        {"Content-Length negative", post + "Content-Length: -1\r\n\r\n", 400, "", 0},
        {"Content-Length not a number", post + "Content-Length: 5x\r\n\r\n", 400, "", 0},
        {"Content-Length as a list", post + "Content-Length: 1, 1\r\n\r\na", 400, "", 0},
        {"two different lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400, "", 0},
        {"length over the limit, no body sent", post + "Content-Length: 4097\r\n\r\n", 413, "", 0},
        {"length beyond any number", post + "Content-Length: 99999999999999999999999\r\n\r\n", 413, "", 0},
        {"Transfer-Encoding xchunked", post + "Transfer-Encoding: xchunked\r\n\r\n", 501, "", 0},
        {"Transfer-Encoding gzip", post + "Transfer-Encoding: gzip\r\n\r\n", 501, "", 0},
        {"gzip then chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501, "", 0},
        {"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400, "", 0},
        {"chunked twice", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "", 0},
        {"both framings", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, "", 0},
        {"chunked in HTTP/1.0", "POST /a/b HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "", 0},
        {"bare LF line ends", "GET /a/b HTTP/1.1\nHost: t\n\n", 400, "", 0},
        {"bare LF after a header, more to come", "GET /a/b HTTP/1.1\r\nHost: t\nX", 400, "", 0},
        {"bare CR", "GET /a/b HTTP/1.1\r\nHost: t\rX: y\r\n\r\n", 400, "", 0},
        {"obsolete line folding", "GET /a/b HTTP/1.1\r\nX: a\r\n b\r\n\r\n", 400, "", 0},
        {"space before the colon", "GET /a/b HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 400, "", 0},
        {"NUL in a value", "GET /a/b HTTP/1.1\r\nX: a" + std::string(1, '\0') + "b\r\n\r\n", 400, "", 0},
        {"two spaces in the request line", "GET  /a/b HTTP/1.1\r\n\r\n", 400, "", 0},
        {"no version", "GET /a/b\r\n\r\n", 400, "", 0},
        {"absolute target", "GET http://x/a/b HTTP/1.1\r\n\r\n", 400, "", 0},
        {"HTTP/2.0", "GET /a/b HTTP/2.0\r\n\r\n", 505, "", 0},
        {"headers over their limit", "GET /a/b HTTP/1.1\r\nX: " + std::string(9000, 'x'), 431, "", 0},
        {"chunk size not hex", chunked + "zz\r\n", 400, "", 0},
        {"chunk size with 0x", chunked + "0x4\r\nabcd\r\n0\r\n\r\n", 400, "", 0},
        {"chunk data longer than its size", chunked + "2\r\nabcd\r\n0\r\n\r\n", 400, "", 0},
        {"chunk line far too long", chunked + "4;" + std::string(2000, 'x'), 400, "", 0},
        {"chunk announced over the limit", chunked + "1001\r\n", 413, "", 0},
        {"chunks adding up over the limit", chunked + "800\r\n" + std::string(2048, 'a') + "\r\n801\r\n", 413, "", 0},
        {"a body in too many chunks", chunked + manyChunks, 413, "", 0},
        {"trailer with line folding", chunked + "0\r\nT: 1\r\n 2\r\n\r\n", 400, "", 0},
    };
    for (const Case& c : cases) {
        HttpRequestParser whole(testLimits());
        EXPECT_EQ(outcome(whole, whole.parse(c.bytes.data(), c.bytes.size())), c.answer) << c.name;
        if (c.answer == kComplete) {
            EXPECT_EQ(whole.request().body, c.body) << c.name;
            EXPECT_EQ(whole.requestBytes(), c.bytesUsed ? c.bytesUsed : c.bytes.size()) << c.name;
        }
        HttpRequestParser pieces(testLimits());
        State state = State::Incomplete;
        size_t fed = 0;
        while (state == State::Incomplete && fed < c.bytes.size())
            state = pieces.parse(c.bytes.data(), ++fed);
        EXPECT_EQ(outcome(pieces, state), c.answer) << c.name << " (a byte at a time)";
        if (c.answer == kComplete)
            EXPECT_EQ(pieces.request().body, c.body) << c.name << " (a byte at a time)";
    }
}

TEST(HttpRequestParserTest, TheRequestSaysWhatItAsksAndWhetherItKeepsTheConnection)
{
    const std::string bytes = "POST /Probe/echo?x=1 HTTP/1.1\r\nHost: t\r\nCONTENT-TYPE: application/json\r\n"
                              "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    HttpRequestParser parser(testLimits());
    EXPECT_EQ(parser.parse(bytes.data(), bytes.size()), State::Incomplete);
    EXPECT_TRUE(parser.wantsContinue());
    const std::string all = bytes + "{}";
    ASSERT_EQ(parser.parse(all.data(), all.size()), State::Complete);
    EXPECT_FALSE(parser.wantsContinue());
    const HttpRequest& request = parser.request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/Probe/echo");
    EXPECT_EQ(request.query(), "x=1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_TRUE(request.keepAlive);

    for (const char* closing : {"GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", "GET / HTTP/1.0\r\n\r\n"}) {
        parser.reset();
        ASSERT_EQ(parser.parse(closing, std::strlen(closing)), State::Complete) << closing;
        EXPECT_FALSE(parser.request().keepAlive) << closing;
    }
}

// ServiceStatus prints avgtime with one decimal and maxtime as a whole number; the printed
// average must never exceed the printed maximum.
TEST(RequestStatisticsTest, TheAverageNeverComesOutAboveTheMaximum)
{
    struct Case
    {
        std::vector<double> timesMs;
        float avgtime;
        qint32 maxtime;
    };
    const std::vector<Case> cases = {
        {{2.8}, 3.0f, 3},      {{2.4}, 2.0f, 2},
        {{0.4, 2.6}, 1.5f, 3}, {{1.49, 1.49, 1.51}, 1.333f, 2},
        {{0.2, 0.3}, 0.0f, 0}, {{999.5, 0.0}, 500.0f, 1000},
    };
    for (const Case& c : cases) {
        RequestStatistics statistics;
        for (const double ms : c.timesMs)
            statistics.record(ms);
        const RequestStatisticsSnapshot s = statistics.snapshot(0);
        EXPECT_NEAR(s.avgtime, c.avgtime, 0.001) << c.timesMs.front();
        EXPECT_EQ(s.maxtime, c.maxtime) << c.timesMs.front();
        EXPECT_LE(QString::number(static_cast<double>(s.avgtime), 'f', 1).toDouble(), s.maxtime) << c.timesMs.front();
        EXPECT_EQ(s.requests, static_cast<qint32>(c.timesMs.size()));
    }
}

} // namespace
