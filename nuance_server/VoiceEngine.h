#pragma once

#include <QObject>
#include <QString>

#include <functional>

template <typename T>
class Singleton;

// The process's single speech engine, reached through instance().
//
// sayText() speaks a text synchronously on the calling thread (the thread that delivers the
// service request) and returns when it is done. Synthesis and playback are not wired in
// yet: a request is logged as the finished engine logs it and returns at once.
class VoiceEngine : public QObject
{
    Q_OBJECT

public:
    // Created on first call (under Singleton<VoiceEngine>); any thread; null after shutdown.
    static VoiceEngine* instance();

    ~VoiceEngine() override;

    // Calling thread; returns when the text has been spoken.
    void sayText(const QString& text);

    // For tests and diagnostics: called with each text exactly as sayText() received it,
    // on the calling thread. An empty function removes the observer.
    using TextObserver = std::function<void(const QString& text)>;
    static void setTextObserver(TextObserver observer);

private:
    VoiceEngine();
    friend class Singleton<VoiceEngine>;
};
