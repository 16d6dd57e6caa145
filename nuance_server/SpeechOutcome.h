#pragma once

#include <QByteArray>
#include <QString>

// How one sayText ended: its text was played, or why it was not. The service's answer
// carries it as the header "X-Speech: played" or "X-Speech: not-played; reason="..."".
class SpeechOutcome
{
public:
    enum class Reason {
        Played,
        AudioNotReady,    // GUI_audioReady is false
        DeviceOpenFailed, // the ALSA device could not be opened
        DeviceFailed,     // it failed after a good open (configure, prepare, write, drain)
        DeviceTimedOut,   // it did not answer in time, or is still stuck in an earlier call
        SynthesisFailed,  // the speech engine failed the text (detail: its code)
        NoVoice,          // the engine could not be opened with the chosen voice
        NothingToSay,     // the text gave no speech (an empty text)
        Stopping,         // the process is terminating
    };

    static constexpr const char* kHeader = "X-Speech";

    SpeechOutcome() = default;
    explicit SpeechOutcome(Reason reason, const QString& detail = QString())
        : mReason(reason)
        , mDetail(detail)
    {
    }

    Reason reason() const { return mReason; }
    // ALSA's account of a device failure, the engine's code of a synthesis failure.
    const QString& detail() const { return mDetail; }
    bool played() const { return mReason == Reason::Played; }
    // "played", or the reason in words: "device failed while playing (write: Input/output error)".
    QString text() const;
    // The value of the X-Speech header: printable ASCII, the reason as a quoted string.
    QByteArray headerValue() const;

private:
    Reason mReason = Reason::NothingToSay;
    QString mDetail;
};
