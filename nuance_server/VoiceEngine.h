#pragma once

#include "ve.h"

#include "CenterDisplayServiceEnums.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

template <typename T>
class Singleton;
class AlsaPlaybackDevice;
class PcmRingBuffer;
class TThread;

// The process's single speech engine, reached through instance().
//
// It owns the text-to-speech session on libve.so, the sample ring and the output buffer
// the engine's output callback fills, the playback device, and the worker thread
// "voice_engine_thread" on which it lives: the voice selection and the reaction to the
// navigation data's mount status run there, driven by queued connections from data values.
// sayText() runs on the thread that delivers the request, through synthesis and playback.
//
// The session has no lock of its own; the engine serialises it: a synthesis and the
// worker's close/reopen of the session never overlap (mSessionMutex), and no data-value
// lock is held while speech is synthesised or played.
class VoiceEngine : public QObject
{
    Q_OBJECT

public:
    // One session on the speech engine: install and interfaces records, parameters, the
    // voice, the output callback. Not thread-safe: the owning VoiceEngine serialises it.
    class TextToSpeech
    {
    public:
        TextToSpeech();
        ~TextToSpeech();

        TextToSpeech(const TextToSpeech&) = delete;
        TextToSpeech& operator=(const TextToSpeech&) = delete;

        // Opens the session if it is not open; true when it is open afterwards.
        bool initialize();
        // Closes the session if it is open.
        void close();
        // Makes `name` the voice; reopens the session when the name changed.
        bool setVoice(const QString& name);
        // Synthesises `text`; after a failure reopens the session and tries once more.
        void process(const QString& text);
        // One synthesis attempt on the open session.
        bool synthesize(const QString& text);

        bool isInitialized() const { return mInitialized; }
        QString voice() const { return mVoice; }
        QString playbackDevice() const { return mPlaybackDevice; }
        void setPlaybackDevice(const QString& name) { mPlaybackDevice = name; }

        // The text as the engine receives it: the address tags become control sequences.
        static QString markup(const QString& text);
        // Language numbers of the installed language folders, in the order given.
        static QList<int> supportedLanguages(const QStringList& directories);

    private:
        static constexpr int kParameterCount = 16;

        VplatformInterfaces mInterfaces{};
        VplatformInstall mInstall{};
        VE_HSPEECH mSpeech{};
        VE_HINSTANCE mInstance{};
        VE_OUTDEVINFO mOutDevice{};
        VE_INTEXT mInText{};
        VE_PARAM mParameters[kParameterCount]{};
        QString mVoice;
        QString mPlaybackDevice;
        bool mInitialized = false;
    };

    static constexpr qint32 kRingCapacity = 1320000;      // samples: 60 s at 22000 Hz
    static constexpr size_t kOutputBufferBytes = 1320000; // lent to the engine for each buffer
    static constexpr unsigned long kMaxPlayedSamples = 990000; // 45 s
    static constexpr int kMaxOpenFailures = 20;

    // Created on first call (under Singleton<VoiceEngine>); any thread; null after shutdown.
    static VoiceEngine* instance();

    ~VoiceEngine() override;

    // Calling thread; returns when the text has been spoken (or could not be).
    void sayText(const QString& text);

    // Any thread: appends samples to the ring, whole or not at all.
    bool queue(short* samples, unsigned long count);
    // The request's thread: plays `count` samples on the playback device and returns when
    // they have been played, or at once when audio is not ready or the device cannot open.
    void play(short* samples, unsigned long count);

    // The voice table of the effective map region.
    QMap<CenterDisplayService::Language, QString> getLanguageToVoiceMap();

    // For the output callback: the buffer lent to the engine and the sample ring.
    char* outputBuffer() { return mOutputBuffer.get(); }
    PcmRingBuffer& sampleRing() { return *mRing; }
    // For tests and diagnostics.
    QThread* workerThread() const;
    int consecutiveOpenFailures() const { return mOpenFailures; }
    QString voice() const;
    bool isSessionInitialized() const;

    // For tests and diagnostics: called with each text exactly as sayText() received it,
    // on the calling thread. An empty function removes the observer.
    using TextObserver = std::function<void(const QString& text)>;
    static void setTextObserver(TextObserver observer);

protected slots:
    // Worker thread (and once, directly, on the constructing thread).
    void updateNavigationVoice();
    // Worker thread: reopens the engine when the navigation data is mounted, closes it
    // when it is unmounted.
    void preloadVoiceEngine();

private:
    VoiceEngine();
    friend class Singleton<VoiceEngine>;

    TextToSpeech mSession;
    std::unique_ptr<PcmRingBuffer> mRing;
    std::unique_ptr<char[]> mOutputBuffer;
    std::unique_ptr<AlsaPlaybackDevice> mDevice;
    qint32 mChannels = 1;
    qint32 mSampleRate = 22000;
    qint32 mOpenFailures = 0;
    std::unique_ptr<TThread> mThread;
    // Serialises the session between the request thread and the worker thread.
    mutable std::mutex mSessionMutex;
};
