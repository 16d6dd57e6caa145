#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

// The application object the in-process tests need, created once.
QCoreApplication* testApplication();

// Runs this thread's events until `done` holds; false after `timeoutMs` (generous: the
// machine may be loaded).
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// Waits on any thread without running events.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// The source tree's voices/ folder.
QString sourceVoices();
