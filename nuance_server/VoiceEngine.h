#pragma once

#include "ve.h"

#include "CenterDisplayServiceEnums.h"
#include "SpeechOutcome.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
        // Synthesises `text`; after a failure discards what it delivered, reopens the session
        // and tries once more. What the retry delivered stays, whether it failed or not.
        void process(const QString& text);
        // One synthesis attempt on the open session.
        bool synthesize(const QString& text);

        // Why the last process() did not synthesise its text whole; empty when it did.
        const std::optional<SpeechOutcome>& processFailure() const { return mProcessFailure; }

        bool isInitialized() const { return mInitialized; }
        QString voice() const { return mVoice; }
        QString playbackDevice() const { return mPlaybackDevice; }
        void setPlaybackDevice(const QString& name) { mPlaybackDevice = name; }
        // Called to throw away what the output callback collected of a failed synthesis.
        void setOutputDiscarder(std::function<void()> discard) { mDiscardOutput = std::move(discard); }

        // The text as the engine receives it: the address tags become control sequences.
        static QString markup(const QString& text);
        // Language numbers of the installed language folders, in the order given.
        static QList<int> supportedLanguages(const QStringList& directories);

    private:
        static constexpr int kParameterCount = 16;
        static constexpr int kMinVolume = 0;
        static constexpr int kMaxVolume = 100;

        // "nuance/volume" clamped into the engine's range (one warning per configured value).
        int volume();
        void discardOutput();
        // `reason`, with the engine's result of the call that failed last.
        SpeechOutcome engineFailure(SpeechOutcome::Reason reason) const;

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
        int mWarnedVolume = kMinVolume; // in range: nothing warned yet
        quint32 mLastResult = 0;        // the engine's result of the last call that failed
        std::optional<SpeechOutcome> mProcessFailure;
        std::function<void()> mDiscardOutput;
    };

    static constexpr qint32 kRingCapacity = 1320000;           // samples: 60 s at 22000 Hz
    static constexpr size_t kOutputBufferBytes = 1320000;      // lent to the engine for each buffer
    static constexpr unsigned long kMaxPlayedSamples = 990000; // 45 s
    // Failures in a row before the process asks to be restarted, counted apart: failed
    // opens (reset by a good open), and failures after a good open (configure, prepare,
    // write, drain, no answer in time; reset by a play that drained).
    static constexpr int kMaxDeviceFailures = 20;

    // Created on first call (under Singleton<VoiceEngine>); any thread; null after shutdown.
    static VoiceEngine* instance();

    ~VoiceEngine() override;

    // False when "voice_engine_thread" could not be started (logged as an "ERROR"): its slots
    // never run, and the process must not go on.
    bool hasWorkerThread() const;

    // Calling thread; returns when the text has been spoken (or could not be).
    void sayText(const QString& text);
    // The request's thread: how the last sayText() ended, for the answer to its request.
    const SpeechOutcome& lastOutcome() const { return mLastOutcome; }

    // Any thread: appends samples of the current utterance to the ring, whole or not at all.
    // Once a chunk did not fit, the rest of the utterance is refused too, so that what is
    // played is always one unbroken opening stretch of it.
    bool queue(const short* samples, unsigned long count);
    // Empties the ring and lets it take chunks again: a new utterance starts.
    void discardUtterance();
    // The request's thread: plays `count` samples on the playback device and returns when
    // they have been played, or at once when audio is not ready or the device cannot open.
    // Every wait on the device ends by the utterance's duration plus "nuance/playback_margin_ms";
    // a device that failed or did not answer in time is closed (or left behind) with one
    // "ERROR" line, and the next call opens it again.
    void play(short* samples, unsigned long count);

    // The voice table of the effective map region.
    QMap<CenterDisplayService::Language, QString> getLanguageToVoiceMap();

    // For the output callback: the buffer lent to the engine and the sample ring.
    char* outputBuffer() { return mOutputBuffer.get(); }
    PcmRingBuffer& sampleRing() { return *mRing; }
    // For tests and diagnostics.
    QThread* workerThread() const;
    int consecutiveOpenFailures() const { return mOpenFailures; }
    int consecutivePlayFailures() const { return mPlayFailures; }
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

    // Opens, configures (or prepares), writes and drains; how the play ended.
    SpeechOutcome playOnDevice(const short* samples, unsigned long frames);
    // The device's last call failed, at its open (`opened` false) or after a good open: the
    // one place that tells what failed, for the answer and for the two restart counters.
    SpeechOutcome deviceFailure(bool opened);
    // One more failure in a row on `counter`; past the limit `restartLine` is logged and
    // the process asks to be restarted.
    void countFailure(qint32& counter, const char* restartLine);

    TextToSpeech mSession;
    std::unique_ptr<PcmRingBuffer> mRing;
    std::unique_ptr<char[]> mOutputBuffer;
    std::unique_ptr<AlsaPlaybackDevice> mDevice;
    qint32 mChannels = 1;
    qint32 mSampleRate = 22000;
    qint32 mOpenFailures = 0; // reset by a good open
    qint32 mPlayFailures = 0; // reset by a play that drained
    SpeechOutcome mPlayOutcome;
    SpeechOutcome mLastOutcome;
    // Set when the ring refused a chunk of the current utterance.
    std::atomic<bool> mUtteranceCut{false};
    std::unique_ptr<TThread> mThread;
    // Serialises the session between the request thread and the worker thread.
    mutable std::mutex mSessionMutex;
};
