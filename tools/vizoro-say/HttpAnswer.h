#pragma once

#include <string>

// The service's answer to one request, as read from the socket: the status line, the
// headers and the body, which on an error is JSON {"error": <code>, "message": "<text>"}.
class HttpAnswer
{
public:
    explicit HttpAnswer(const std::string& raw);

    // True once `raw` holds the headers and the whole body they announce.
    static bool isComplete(const std::string& raw);

    // True for 200; otherwise `error` gets a one-line reason from the answer.
    bool succeeded(std::string* error) const;
    // False when the header X-Speech says the text was not played; `reason` gets its
    // reason. An answer without the header (an older service) counts as played.
    bool played(std::string* reason) const;

private:
    static size_t headerEnd(const std::string& raw);
    static long contentLength(const std::string& headers);
    static std::string jsonStringField(const std::string& json, const std::string& name);
    // The value of the first header `name` (lower case, with its colon), or empty.
    static std::string headerValue(const std::string& headers, const char* name);
    static long jsonNumberField(const std::string& json, const std::string& name);

    int m_status = 0;
    std::string m_headers;
    std::string m_body;
};
