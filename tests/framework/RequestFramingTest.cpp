// What the connection gate decides from the bytes a client has sent, and the request
// statistics that ServiceStatus reports.
#include "HttpRequestFraming.h"
#include "RequestStatistics.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

using Verdict = HttpRequestFraming::Verdict;

TEST(RequestFramingTest, CompleteOnlyWithTheWholeBodyAndTooLargeFromTheHeadersAlone)
{
    const std::string get = "GET /a/b HTTP/1.1\r\nHost: t\r\n\r\n";
    const std::string post = "POST /a/b HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\n";
    const std::string chunked = "POST /a/b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        Verdict verdict;
        size_t requestBytes; // for Complete
        bool wantsContinue;
    };
    const std::vector<Case> cases = {
        {"headers not ended", "GET /a/b HTTP/1.1\r\nHost: t\r\n", Verdict::Incomplete, 0, false},
        {"no body", get, Verdict::Complete, get.size(), false},
        {"pipelined: only the first", get + get, Verdict::Complete, get.size(), false},
        {"header line ending in LF", "GET /a/b HTTP/1.1\r\nHost: t\n\r\n", Verdict::Complete, 29, false},
        {"body not all there", post + "abc", Verdict::Incomplete, 0, false},
        {"body complete", post + "abcde" + get, Verdict::Complete, post.size() + 5, false},
        {"declared body over the limit, nothing sent", "POST /a/b HTTP/1.1\r\nContent-Length: 4097\r\n\r\n",
         Verdict::BodyTooLarge, 0, false},
        {"length in any case", "POST /a/b HTTP/1.1\r\ncOnTeNt-LeNgTh:   4097  \r\n\r\n", Verdict::BodyTooLarge, 0,
         false},
        {"unparsable length: the parser answers", "POST /a/b HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", Verdict::Complete,
         42, false},
        {"two different lengths: the parser answers",
         "POST /a/b HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", Verdict::Complete, 60, false},
        {"chunks complete", chunked + "4\r\nabcd\r\n0\r\n\r\n", Verdict::Complete, chunked.size() + 14, false},
        {"chunks with a trailer", chunked + "4;x=1\r\nabcd\r\n0\r\nT: 1\r\n\r\nGET", Verdict::Complete,
         chunked.size() + 24, false},
        {"chunk not all there", chunked + "10\r\nabcd", Verdict::Incomplete, 0, false},
        {"chunk announced over the limit", chunked + "1001\r\n", Verdict::BodyTooLarge, 0, false},
        {"chunks adding up over the limit", chunked + "800\r\n" + std::string(2048, 'a') + "\r\n801\r\n",
         Verdict::BodyTooLarge, 0, false},
        {"headers over their limit", "GET /a/b HTTP/1.1\r\nX: " + std::string(9000, 'x'), Verdict::HeadersTooLarge, 0,
         false},
        {"a body in too many chunks",
         chunked +
             [] {
                 std::string many;
                 for (size_t i = 0; i <= HttpRequestFraming::kMaxChunks; ++i)
                     many += "1\r\na\r\n";
                 return many;
             }(),
         Verdict::BodyTooLarge, 0, false},
        {"asks to continue", "POST /a/b HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 9\r\n\r\n",
         Verdict::Incomplete, 0, true},
    };
    for (const Case& c : cases) {
        const HttpRequestFraming::Result result = HttpRequestFraming::examine(c.bytes.data(), c.bytes.size(), 4096,
                                                                              8192);
        EXPECT_EQ(result.verdict, c.verdict) << c.name;
        if (c.verdict == Verdict::Complete)
            EXPECT_EQ(result.requestBytes, c.requestBytes) << c.name;
        EXPECT_EQ(result.wantsContinue, c.wantsContinue) << c.name;
    }
}

// A request that arrives in pieces is examined from where the last look stopped, and the
// end of the headers is still found when it straddles two pieces.
TEST(RequestFramingTest, PiecesAreExaminedOnlyOnce)
{
    const std::string request = "POST /a/b HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    const size_t blankLine = request.find("\r\n\r\n");
    for (size_t cut = blankLine; cut <= blankLine + 4; ++cut) {
        const HttpRequestFraming::Result first = HttpRequestFraming::examine(request.data(), cut, 4096, 8192);
        const HttpRequestFraming::Result second = HttpRequestFraming::examine(request.data(), request.size(), 4096,
                                                                              8192, first.searched);
        EXPECT_EQ(second.verdict, Verdict::Complete) << cut;
        EXPECT_EQ(second.requestBytes, request.size()) << cut;
        if (first.verdict == Verdict::Incomplete && first.searched == 0)
            EXPECT_EQ(first.neededBytes, request.size()) << cut;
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
