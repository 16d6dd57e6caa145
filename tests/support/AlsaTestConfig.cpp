#include "AlsaTestConfig.h"

#include <QFile>

QByteArray AlsaTestConfig::text(const QString& pcmName, const QString& output)
{
    return QStringLiteral("pcm.%1 {\n    type file\n    slave.pcm \"null\"\n    file \"%2\"\n    format \"raw\"\n}\n")
        .arg(pcmName, output)
        .toUtf8();
}

QString AlsaTestConfig::write(const QString& path, const QString& pcmName, const QString& output)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text(pcmName, output));
    return path;
}
