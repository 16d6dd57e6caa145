#include "HttpAnswer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Where the value of "name": starts in a flat JSON object, or npos.
size_t valueOf(const std::string& json, const std::string& name)
{
    const std::string key = '"' + name + '"';
    size_t at = json.find(key);
    if (at == std::string::npos)
        return at;
    at = json.find_first_not_of(" \t\r\n", at + key.size());
    if (at == std::string::npos || json[at] != ':')
        return std::string::npos;
    return json.find_first_not_of(" \t\r\n", at + 1);
}

void appendUtf8(unsigned code, std::string* out)
{
    if (code < 0x80) {
        *out += char(code);
    } else if (code < 0x800) {
        *out += char(0xc0 | (code >> 6));
        *out += char(0x80 | (code & 0x3f));
    } else {
        *out += char(0xe0 | (code >> 12));
        *out += char(0x80 | ((code >> 6) & 0x3f));
        *out += char(0x80 | (code & 0x3f));
    }
}

} // namespace

HttpAnswer::HttpAnswer(const std::string& raw)
{
    // "HTTP/1.1 200 OK"
    const size_t space = raw.find(' ');
    if (raw.compare(0, 5, "HTTP/") == 0 && space != std::string::npos)
        m_status = std::atoi(raw.c_str() + space + 1);
    const size_t end = headerEnd(raw);
    if (end != std::string::npos) {
        m_headers = raw.substr(0, end - 2);
        m_body = raw.substr(end);
    }
}

size_t HttpAnswer::headerEnd(const std::string& raw)
{
    const size_t at = raw.find("\r\n\r\n");
    return at == std::string::npos ? at : at + 4;
}

std::string HttpAnswer::headerValue(const std::string& headers, const char* name)
{
    const size_t length = std::strlen(name);
    size_t line = headers.find("\r\n");
    while (line != std::string::npos && line + 2 < headers.size()) {
        const size_t start = line + 2;
        line = headers.find("\r\n", start);
        if (::strncasecmp(headers.c_str() + start, name, length) != 0)
            continue;
        const size_t from = headers.find_first_not_of(" \t", start + length);
        const size_t to = line == std::string::npos ? headers.size() : line;
        return from < to ? headers.substr(from, to - from) : std::string();
    }
    return std::string();
}

long HttpAnswer::contentLength(const std::string& headers)
{
    const std::string value = headerValue(headers, "content-length:");
    return value.empty() ? -1 : std::strtol(value.c_str(), nullptr, 10);
}

bool HttpAnswer::isComplete(const std::string& raw)
{
    const size_t end = headerEnd(raw);
    if (end == std::string::npos)
        return false;
    const long length = contentLength(raw.substr(0, end));
    return length >= 0 && raw.size() - end >= size_t(length);
}

std::string HttpAnswer::jsonStringField(const std::string& json, const std::string& name)
{
    size_t at = valueOf(json, name);
    if (at == std::string::npos || json[at] != '"')
        return std::string();
    std::string text;
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\') {
            text += json[at];
            continue;
        }
        if (++at == json.size())
            break;
        switch (json[at]) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'u':
            if (at + 4 < json.size()) {
                appendUtf8(unsigned(std::strtoul(json.substr(at + 1, 4).c_str(), nullptr, 16)), &text);
                at += 4;
            }
            break;
        default:
            text += json[at];
            break;
        }
    }
    return text;
}

long HttpAnswer::jsonNumberField(const std::string& json, const std::string& name)
{
    const size_t at = valueOf(json, name);
    return at == std::string::npos ? -1 : std::strtol(json.c_str() + at, nullptr, 10);
}

bool HttpAnswer::succeeded(std::string* error) const
{
    if (m_status == 200)
        return true;
    if (m_status == 0) {
        *error = "the service gave no answer";
        return false;
    }
    std::string message = jsonStringField(m_body, "message");
    // The reason stays one line, whatever the service put in it.
    for (char& c : message) {
        if (std::iscntrl(static_cast<unsigned char>(c)))
            c = ' ';
    }
    const long code = jsonNumberField(m_body, "error");
    if (message.empty())
        *error = "HTTP status " + std::to_string(m_status);
    else
        *error = message;
    if (code >= 0)
        *error += " (error " + std::to_string(code) + ")";
    return false;
}

bool HttpAnswer::played(std::string* reason) const
{
    const std::string speech = headerValue(m_headers, "x-speech:");
    if (speech.empty() || speech == "played")
        return true;
    // not-played; reason="..." with \" and \\ escaped.
    const size_t quote = speech.find("reason=\"");
    reason->clear();
    for (size_t i = quote == std::string::npos ? speech.size() : quote + 8; i < speech.size() && speech[i] != '"';
         ++i) {
        if (speech[i] == '\\' && i + 1 < speech.size())
            ++i;
        *reason += speech[i];
    }
    if (reason->empty())
        *reason = speech;
    return false;
}
