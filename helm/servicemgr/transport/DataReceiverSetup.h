#pragma once

#include <QList>

class QObject;
class QThread;

// Creates the data-message receiver for the data listeners among `objects`, moves it to
// `thread` and starts it there: at once, waiting for the ports to be bound, when the thread
// runs (`started` false when a port could not be bound), else once it runs. Null when there
// is no listener. The caller deletes it (deleteLater) before the listeners.
QObject* createDataMessageReceiver(const QList<QObject*>& objects, QThread* thread, bool* started = nullptr);
