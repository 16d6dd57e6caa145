#pragma once

// Makes SIGTERM and SIGINT end the application's event loop with status 0, so that the
// code after exec() (the finaliser) runs. Call on the main thread after the
// QCoreApplication exists; calling it again changes nothing.
void registerSignalHandlers();
