#pragma once

#include <QStringList>
#include <QtGlobal>

// The ports a process under test says in its log that it listens on: the HTTP transport's
// and the data receiver's two. With port 0 in the configuration the kernel picks them, and
// this is how a test learns them; 0 until the line has been seen.
class LoggedPorts
{
public:
    // Takes the ports that `lines` name (log lines, with or without their time stamps).
    void read(const QStringList& lines);
    bool complete() const { return mHttp && mData && mDataLowFrequency; }

    quint16 http() const { return mHttp; }
    quint16 data() const { return mData; }
    quint16 dataLowFrequency() const { return mDataLowFrequency; }

private:
    quint16 mHttp = 0;
    quint16 mData = 0;
    quint16 mDataLowFrequency = 0;
};
