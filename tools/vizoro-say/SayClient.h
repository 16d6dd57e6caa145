#pragma once

#include <chrono>
#include <string>

// Asks a VizoroRaroze service to speak one text with a single HTTP/1.1 request on a plain
// socket. A shell tool is started for every prompt, so it must start as fast as the
// process itself: no event loop, no network stack of its own beyond the socket calls.
class SayClient
{
public:
    SayClient(std::string host, std::string port);

    enum class Result {
        Played,    // the service spoke the text
        NotPlayed, // it answered, but did not play the text (its reason in `reason`)
        Failed,    // it could not be reached, or answered an error
    };
    // Connects, hands over the request and waits for the answer, however long the speech
    // lasts; `reason` gets a one-line reason unless the text was played.
    Result say(const std::string& text, std::string* reason);
    // Returns as soon as the service has the whole request: it accepted the connection
    // and acknowledged every byte of the request. The service then speaks the text
    // whether or not anybody waits; an error it answers later is only in its log.
    bool handOver(const std::string& text, std::string* error);

    // How long reaching the service and handing over the request may take.
    static constexpr std::chrono::seconds kHandOverBound{10};

private:
    using Clock = std::chrono::steady_clock;

    int connectAndSend(const std::string& text, Clock::time_point deadline, std::string* error);

    std::string m_host;
    std::string m_port;
};
