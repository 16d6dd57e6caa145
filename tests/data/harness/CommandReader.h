#pragma once

#include <QObject>
#include <QSocketNotifier>

// Reads commands from stdin, one per line, on the main thread:
//   hold MS         NUANCE_audioPlaying true, the main thread blocked for MS ms, then false
//                   (as a "sayText" request holds it for the whole playback); prints
//                   "held T" before and "released T" after, T in ms of the monotonic clock
//   get NAME        prints "value NAME <valid> <text> <pending>"
//   set NAME TEXT   writes TEXT into the data value (setValue(QVariant(TEXT))); prints "ok"
//   quit            leaves the event loop
class CommandReader : public QObject
{
    Q_OBJECT

public:
    explicit CommandReader(QObject* parent = nullptr);

private:
    void readLine();
    void run(const QString& line);

    QSocketNotifier mNotifier;
    QByteArray mPending;
};
