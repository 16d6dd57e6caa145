#pragma once

#include <string>
#include <utility>
#include <vector>

// One whole request as HttpRequestParser read it: nothing of it is read again elsewhere.
struct HttpRequest
{
    std::string method;
    std::string target; // origin-form: the path and, after '?', the query
    int minorVersion = 1;
    // In the order received; names in lower case, values without surrounding whitespace.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // chunks already joined
    bool keepAlive = true;

    // The first value of header `lowerName`, or empty.
    const std::string& header(const std::string& lowerName) const
    {
        static const std::string none;
        for (const auto& field : headers) {
            if (field.first == lowerName)
                return field.second;
        }
        return none;
    }
    std::string path() const { return target.substr(0, target.find('?')); }
    std::string query() const
    {
        const size_t question = target.find('?');
        return question == std::string::npos ? std::string() : target.substr(question + 1);
    }
};
