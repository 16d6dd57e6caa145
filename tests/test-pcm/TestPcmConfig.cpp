#include "TestPcmConfig.h"

#include <QFile>

QByteArray TestPcmConfig::text(const QString& pcmName, const QString& controlFile, const QString& output)
{
    QString text = QStringLiteral("pcm_type.vizorotest {\n    lib \"%1\"\n}\n"
                                  "pcm.%2 {\n    type vizorotest\n    control \"%3\"\n")
                       .arg(QStringLiteral(VIZORO_TEST_PCM_PLUGIN), pcmName, controlFile);
    if (!output.isEmpty())
        text += QStringLiteral("    file \"%1\"\n").arg(output);
    return (text + QStringLiteral("}\n")).toUtf8();
}

QString TestPcmConfig::write(const QString& path, const QString& pcmName, const QString& controlFile,
                             const QString& output)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text(pcmName, controlFile, output));
    return path;
}

bool TestPcmConfig::setMode(const QString& controlFile, const QByteArray& mode)
{
    QFile file(controlFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(mode + '\n') == mode.size() + 1;
}
