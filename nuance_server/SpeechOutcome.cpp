#include "SpeechOutcome.h"

namespace {

const char* reasonText(SpeechOutcome::Reason reason)
{
    switch (reason) {
    case SpeechOutcome::Reason::Played:
        return "played";
    case SpeechOutcome::Reason::AudioNotReady:
        return "audio not ready";
    case SpeechOutcome::Reason::DeviceOpenFailed:
        return "device could not be opened";
    case SpeechOutcome::Reason::DeviceFailed:
        return "device failed while playing";
    case SpeechOutcome::Reason::DeviceTimedOut:
        return "device did not answer in time";
    case SpeechOutcome::Reason::SynthesisFailed:
        return "synthesis failed";
    case SpeechOutcome::Reason::NoVoice:
        return "no voice";
    case SpeechOutcome::Reason::NothingToSay:
        return "nothing to say";
    case SpeechOutcome::Reason::Stopping:
        return "stopping";
    }
    return "unknown";
}

} // namespace

QString SpeechOutcome::text() const
{
    const QString reason = QLatin1String(reasonText(mReason));
    return mDetail.isEmpty() ? reason : reason + QStringLiteral(" (") + mDetail + QLatin1Char(')');
}

QByteArray SpeechOutcome::headerValue() const
{
    if (played())
        return QByteArrayLiteral("played");
    // A quoted string (RFC 9110): quotes and backslashes escaped; anything but printable
    // ASCII (a localised ALSA message) becomes '?', so the header stays one valid line.
    QByteArray quoted;
    for (const QChar c : text()) {
        const ushort code = c.unicode();
        if (code == '"' || code == '\\')
            quoted += '\\';
        quoted += (code >= 0x20 && code < 0x7f) ? static_cast<char>(code) : '?';
    }
    return QByteArrayLiteral("not-played; reason=\"") + quoted + '"';
}
