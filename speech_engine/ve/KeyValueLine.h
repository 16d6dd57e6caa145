#pragma once

#include <cstddef>
#include <string_view>

namespace ve {

// Calls visit(key, value) for each "key=value" line of text, both trimmed of blanks.
// Lines end in LF (a CR before it is a blank); empty lines, lines starting with "#"
// and lines without "=" are skipped.
template <typename Visit>
void forEachKeyValue(const char* text, size_t size, Visit&& visit)
{
    const auto trim = [](std::string_view part) {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!part.empty() && blank(part.front()))
            part.remove_prefix(1);
        while (!part.empty() && blank(part.back()))
            part.remove_suffix(1);
        return part;
    };
    std::string_view rest(text, size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        visit(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
}

} // namespace ve
