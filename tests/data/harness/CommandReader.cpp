#include "CommandReader.h"

#include "DataValueManager.h"
#include "ServiceDataListener.h"
#include "VizoroRarozeDataValues.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

void reply(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

CommandReader::CommandReader(QObject* parent)
    : QObject(parent)
    , mNotifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&mNotifier, &QSocketNotifier::activated, this, &CommandReader::readLine);
}

void CommandReader::readLine()
{
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
        mNotifier.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    mPending.append(chunk, int(got));
    int end;
    while ((end = mPending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(mPending.left(end)).trimmed();
        mPending.remove(0, end + 1);
        if (!line.isEmpty())
            run(line);
    }
}

void CommandReader::run(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString& command = words.first();
    if (command == QLatin1String("hold") && words.size() == 2) {
        NUANCE_audioPlaying.setValue(true);
        reply(QStringLiteral("held %1").arg(ServiceDataListener::monotonicNow()));
        QThread::msleep(words[1].toULong());
        reply(QStringLiteral("released %1").arg(ServiceDataListener::monotonicNow()));
        NUANCE_audioPlaying.setValue(false);
    } else if (command == QLatin1String("get") && words.size() == 2) {
        DataValue* value = DataValueManager::instance()->find(words[1]);
        if (!value) {
            reply(QStringLiteral("unknown %1").arg(words[1]));
            return;
        }
        reply(QStringLiteral("value %1 %2 %3 %4")
                  .arg(words[1], value->isValid() ? QStringLiteral("valid") : QStringLiteral("invalid"),
                       value->toString(), value->pendingVariant().toString()));
    } else if (command == QLatin1String("set") && words.size() >= 2) {
        DataValue* value = DataValueManager::instance()->find(words[1]);
        if (!value) {
            reply(QStringLiteral("unknown %1").arg(words[1]));
            return;
        }
        value->setValue(QVariant(words.mid(2).join(QLatin1Char(' '))));
        reply(QStringLiteral("ok"));
    } else if (command == QLatin1String("quit")) {
        QCoreApplication::quit();
    } else {
        reply(QStringLiteral("bad command %1").arg(line));
    }
}
