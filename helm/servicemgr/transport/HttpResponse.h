#pragma once

#include <string>
#include <utility>
#include <vector>

// One answer as it goes on the wire. Header fields that could break out of their line (a CR,
// LF or other control character, a name that is not a token) are left out, so that nothing a
// service puts into its answer can forge another field or answer.
struct HttpResponse
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    HttpResponse() = default;
    HttpResponse(int status, std::string contentType, std::string body)
        : status(status)
        , contentType(std::move(contentType))
        , body(std::move(body))
    {
    }

    // False (and nothing added) for a field that may not be written as it is.
    bool addHeader(const std::string& name, const std::string& value);
    // Status line, fields, Content-Length, "Connection: close" when `close`, and the body.
    std::string serialize(bool close) const;

    static const char* reasonPhrase(int status);
};
