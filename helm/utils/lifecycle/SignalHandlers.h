#pragma once

#include "HelmUtilsExport.h"

// Makes SIGTERM and SIGINT end the application's event loop with status 0, so that the
// code after exec() (the finaliser) runs, SIGPIPE a plain write error, and SIGHUP, SIGUSR1,
// SIGUSR2 and SIGALRM one "INFO" line each. Call on the main
// thread after the QCoreApplication exists; calling it again changes nothing.
HELM_UTILS_EXPORT void registerSignalHandlers();

// True from the moment SIGTERM or SIGINT arrived; any thread.
HELM_UTILS_EXPORT bool terminationRequested();
// A descriptor that turns readable when SIGTERM or SIGINT arrives, or -1 before
// registerSignalHandlers(). For poll() only, so that a long wait on the main thread (which
// the event loop cannot serve meanwhile) ends at once: never read from it.
HELM_UTILS_EXPORT int terminationNotifier();
