#pragma once

#include <QLatin1String>

// The level a log line carries. Logger takes it as a QString; the journal's priority is
// derived from it, and tests and operators match the lines by it.
namespace LogLevel {

// Sized from the literal: QLatin1String's length-counting constructor is not a constant
// expression on every compiler (it calls strlen).
template <int N>
constexpr QLatin1String level(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}

constexpr QLatin1String Info = level("INFO");
constexpr QLatin1String Warn = level("WARN");
constexpr QLatin1String Error = level("ERROR");
constexpr QLatin1String Assert = level("ASSERT");

} // namespace LogLevel
