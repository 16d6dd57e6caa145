#pragma once

#include <QList>

class QObject;
class QThread;

// Creates the data-message receiver for the data listeners among `objects`, moves it to
// `thread` and starts it there once that thread runs. Null when there is no listener.
// The caller deletes it (deleteLater) before the listeners.
QObject* createDataMessageReceiver(const QList<QObject*>& objects, QThread* thread);
