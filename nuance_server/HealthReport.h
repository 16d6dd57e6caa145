#pragma once

#include <QString>

// What the program tells the framework's health report (GET /health) and the service
// manager's status line. Each call is one line where the state changes; any thread.
// The data listeners report through their ListenerHealth.
namespace HealthReport {

void voiceChosen(const QString& voice);

void engineOpened();
void engineClosed();
// `code` is the engine's result, reported in hexadecimal with the time it happened.
void engineFailed(quint32 code);

// Failures in a row: opens that failed, and plays that failed after a good open.
void audioDeviceFailures(int openFailures, int playFailures);

// The supervisor's status line from the health report's problems: "Speaking with voice V",
// or "Degraded: P1; P2; speaking with voice V". Sent when it changed.
void refreshStatus();

} // namespace HealthReport
