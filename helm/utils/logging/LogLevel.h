#pragma once

#include <QLatin1String>

// The level a log line carries. Logger takes it as a QString; the journal's priority is
// derived from it, and tests and operators match the lines by it.
namespace LogLevel {

constexpr QLatin1String Info("INFO");
constexpr QLatin1String Warn("WARN");
constexpr QLatin1String Error("ERROR");
constexpr QLatin1String Assert("ASSERT");

} // namespace LogLevel
