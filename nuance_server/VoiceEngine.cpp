#include "VoiceEngine.h"

#include "AlsaPlaybackDevice.h"
#include "CenterDisplayServiceDataValues.h"
#include "Configuration.h"
#include "HealthReport.h"
#include "LogLevel.h"
#include "LogStream.h"
#include "Logger.h"
#include "PcmRingBuffer.h"
#include "SignalHandlers.h"
#include "Singleton.h"
#include "SingletonCleanup.h"
#include "TThread.h"
#include "VehicleDataValues.h"
#include "VehicleUtils.h"
#include "VizoroRarozeDataValues.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>

namespace {

// Its cleanup runs first at shutdown (order 1), once the event loop has ended.
Singleton<VoiceEngine> sVoiceEngine(Singleton<VoiceEngine>::CreateOnFirstUse, 1);

std::mutex gObserverMutex;
VoiceEngine::TextObserver gObserver;

// The engine is deleted by its own worker thread (deleteLater at shutdown), which cannot
// wait for itself: it hands the thread over here and the cleanup below, on the main
// thread, waits for the thread to end and deletes it. Without this the thread object would
// be destroyed while its thread still runs, which ends the process abnormally.
struct RetiredWorker
{
    std::mutex mutex;
    std::condition_variable retired;
    bool engineAlive = false;
    std::unique_ptr<TThread> thread;
};

RetiredWorker& retiredWorker()
{
    static RetiredWorker* worker = new RetiredWorker; // used during exit: never destroyed
    return *worker;
}

void joinRetiredWorker()
{
    RetiredWorker& worker = retiredWorker();
    std::unique_lock<std::mutex> lock(worker.mutex);
    // The engine's deletion is queued to its thread by the holder's cleanup (order 1).
    if (!worker.retired.wait_for(lock, std::chrono::seconds(60), [&] { return !worker.engineAlive; })) {
        Logger::log(nullptr, QStringLiteral("The voice engine was not deleted at shutdown"), LogLevel::Warn);
        return;
    }
    std::unique_ptr<TThread> thread = std::move(worker.thread);
    lock.unlock();
    if (thread)
        thread->wait();
}

const bool sJoinRegistered = [] {
    SingletonCleanup::registerForCleanup(2, joinRetiredWorker);
    return true;
}();

constexpr char kOpenRestartLine[] =
    "play(): failed to open the ALSA device 20 times in a row, exiting with a failure to force a restart...";
constexpr char kPlayRestartLine[] =
    "play(): the ALSA device failed while playing 20 times in a row, exiting with a failure to force a restart...";

using Language = CenterDisplayService::Language;
using Region = Vehicle::NavigationMapRegion;

} // namespace

VoiceEngine::VoiceEngine()
    : QObject(nullptr)
{
    mThread = std::make_unique<TThread>(QStringLiteral("voice_engine_thread"), true);
    moveToThread(mThread.get());
    // Without its thread the engine is never deleted (that thread would do it): nothing at
    // shutdown waits for it then.
    if (TThread::startOrReport(*mThread, mThread->objectName(), QThread::InheritPriority)) {
        std::lock_guard<std::mutex> lock(retiredWorker().mutex);
        retiredWorker().engineAlive = true;
    }

    mSession.setPlaybackDevice(VENavChannel.value());
    mDevice = std::make_unique<AlsaPlaybackDevice>();
    mRing = std::make_unique<PcmRingBuffer>(kRingCapacity);
    mOutputBuffer.reset(new char[kOutputBufferBytes]);
    LogStream(this, LogLevel::Info) << "Nuance buffer size:" << static_cast<int>(kOutputBufferBytes);
    mChannels = 1;
    mSampleRate = 22000;
    mOpenFailures = 0;
    mPlayFailures = 0;
    mSession.setOutputDiscarder([this] { discardUtterance(); });

    // String-based connections, so that each passes through the Qt call audit.
    connect(&GUI_navLanguage, SIGNAL(valueChanged(DataValue*)), this, SLOT(updateNavigationVoice()),
            Qt::QueuedConnection);
    connect(&VAPI_navigationMapRegion, SIGNAL(valueChanged(DataValue*)), this, SLOT(updateNavigationVoice()),
            Qt::QueuedConnection);
    connect(&VAPI_countryCode, SIGNAL(valueChanged(DataValue*)), this, SLOT(updateNavigationVoice()),
            Qt::QueuedConnection);
    connect(&GUI_navMountStatus, SIGNAL(valueChanged(DataValue*)), this, SLOT(preloadVoiceEngine()),
            Qt::QueuedConnection);

    updateNavigationVoice();
}

VoiceEngine::~VoiceEngine()
{
    mDevice.reset();
    mRing.reset();
    mOutputBuffer.reset();
    if (QThread::currentThread() == mThread.get()) {
        mThread->quit();
        RetiredWorker& worker = retiredWorker();
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.thread = std::move(mThread);
        worker.engineAlive = false;
        worker.retired.notify_all();
    } else {
        mThread->quit();
        mThread->wait();
        mThread.reset();
        RetiredWorker& worker = retiredWorker();
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.engineAlive = false;
        worker.retired.notify_all();
    }
    // The session member closes itself when it is destroyed, after this body.
}

VoiceEngine* VoiceEngine::instance()
{
    return sVoiceEngine.instance();
}

QThread* VoiceEngine::workerThread() const
{
    return mThread.get();
}

QString VoiceEngine::voice() const
{
    std::lock_guard<std::mutex> lock(mSessionMutex);
    return mSession.voice();
}

bool VoiceEngine::isSessionInitialized() const
{
    std::lock_guard<std::mutex> lock(mSessionMutex);
    return mSession.isInitialized();
}

void VoiceEngine::setTextObserver(TextObserver observer)
{
    std::lock_guard<std::mutex> lock(gObserverMutex);
    gObserver = std::move(observer);
}

void VoiceEngine::sayText(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(gObserverMutex);
        if (gObserver)
            gObserver(text);
    }
    // The text may reveal where the car is: it is logged only when the user allows it.
    const QString shown = GUI_logLocationData.value() ? text : QStringLiteral("???");
    LogStream(this, LogLevel::Info).nospace() << "vocalizing: '" << shown << "'";

    std::optional<SpeechOutcome> synthesisFailure;
    {
        std::lock_guard<std::mutex> lock(mSessionMutex);
        mSession.process(text);
        synthesisFailure = mSession.processFailure();
    }

    const unsigned long held = mRing->count();
    // Not zeroed: every sample is overwritten by the take.
    std::unique_ptr<short[]> samples(held > 0 ? new short[held] : nullptr);
    const bool taken = held > 0 && mRing->take(samples.get(), held);
    mUtteranceCut = false;
    if (terminationRequested()) {
        mLastOutcome = SpeechOutcome(SpeechOutcome::Reason::Stopping);
        return;
    }
    if (!taken) {
        mLastOutcome = synthesisFailure.value_or(SpeechOutcome(SpeechOutcome::Reason::NothingToSay));
        return;
    }
    LogStream(this, LogLevel::Info) << "playing back for" << static_cast<double>(held) / mSampleRate << "seconds,"
                                    << static_cast<quint32>(held) << "samples";
    NUANCE_audioPlaying.setValue(true);
    play(samples.get(), std::min(held, kMaxPlayedSamples));
    NUANCE_audioPlaying.setValue(false);
    // What a failed synthesis left is played, but the text was not spoken whole.
    mLastOutcome = mPlayOutcome.played() && synthesisFailure ? *synthesisFailure : mPlayOutcome;
}

bool VoiceEngine::queue(const short* samples, unsigned long count)
{
    if (mUtteranceCut)
        return false;
    if (mRing->append(samples, count))
        return true;
    mUtteranceCut = true;
    return false;
}

void VoiceEngine::discardUtterance()
{
    mRing->clear();
    mUtteranceCut = false;
}

bool VoiceEngine::hasWorkerThread() const
{
    return mThread->isRunning();
}

void VoiceEngine::play(short* samples, unsigned long count)
{
    if (!GUI_audioReady.value()) {
        LogStream(this, LogLevel::Info) << "Not playing - GUI_audioReady is false";
        mPlayOutcome = SpeechOutcome(SpeechOutcome::Reason::AudioNotReady);
        return;
    }
    const unsigned long frames = count / static_cast<unsigned long>(mChannels);
    const auto duration = std::chrono::microseconds(static_cast<qint64>(frames) * 1000000 / mSampleRate);
    const auto margin = std::chrono::milliseconds(std::max(0, VEPlaybackMargin.value()));
    mDevice->setDeadline(AlsaPlaybackDevice::Clock::now() + duration + margin);
    mPlayOutcome = playOnDevice(samples, frames);
}

SpeechOutcome VoiceEngine::playOnDevice(const short* samples, unsigned long frames)
{
    if (mDevice->isConfigured()) {
        if (!mDevice->prepare())
            return deviceFailure(true);
    } else {
        if (mDevice->isOpen())
            mDevice->close();
        if (!mDevice->open(mSession.playbackDevice().toLatin1().constData()))
            return deviceFailure(false);
        mOpenFailures = 0;
        if (!mDevice->configure(SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(mChannels),
                                static_cast<unsigned>(mSampleRate), true, 100000))
            return deviceFailure(true);
    }
    if (!mDevice->write(samples, frames))
        return deviceFailure(true);
    LogStream(this, LogLevel::Info) << "write finished";
    if (!mDevice->drain())
        return deviceFailure(true);
    LogStream(this, LogLevel::Info) << "drained";
    mPlayFailures = 0;
    HealthReport::audioDeviceFailures(mOpenFailures, mPlayFailures);
    return SpeechOutcome(SpeechOutcome::Reason::Played);
}

SpeechOutcome VoiceEngine::deviceFailure(bool opened)
{
    using Failure = AlsaPlaybackDevice::Failure;
    using Reason = SpeechOutcome::Reason;
    const Failure failure = mDevice->lastFailure();
    if (failure == Failure::Terminating) {
        // The process is going down: the speech simply ends, nothing failed.
        LogStream(this, LogLevel::Info) << "playback stopped: the process is terminating";
        return SpeechOutcome(Reason::Stopping);
    }
    const QString error = mDevice->lastError();
    const bool late = failure == Failure::TimedOut || failure == Failure::Stuck;
    // A device still stuck in an earlier play has not failed to open: it failed while playing.
    if (!opened && failure != Failure::Stuck) {
        countFailure(mOpenFailures, kOpenRestartLine);
        LogStream(this, LogLevel::Error) << "Failed to open the ALSA device";
    } else {
        // Closed, so that the next play opens it afresh; a device that did not answer has
        // been left behind already and is never touched again.
        mDevice->close();
        countFailure(mPlayFailures, kPlayRestartLine);
        LogStream(this, LogLevel::Error).nospace() << "Playback failed, ALSA device closed: " << error;
    }
    HealthReport::audioDeviceFailures(mOpenFailures, mPlayFailures);
    const Reason reason = late ? Reason::DeviceTimedOut : (opened ? Reason::DeviceFailed : Reason::DeviceOpenFailed);
    // A call that timed out says no more than the reason; one still stuck says so.
    return SpeechOutcome(reason, failure == Failure::TimedOut ? QString() : error);
}

void VoiceEngine::countFailure(qint32& counter, const char* restartLine)
{
    ++counter;
    if (counter > kMaxDeviceFailures) {
        LogStream(this, LogLevel::Error) << restartLine;
        QCoreApplication::exit(1);
    }
}

void VoiceEngine::preloadVoiceEngine()
{
    const auto mounted = [] {
        DataValue::ConditionalLocker locker(GUI_navMountStatus);
        return std::make_pair(GUI_navMountStatus.isValidNoLock(), GUI_navMountStatus.valueNoLock());
    };
    auto [valid, status] = mounted();
    if (valid && status == CenterDisplayService::MountStatus::Succeeded) {
        std::lock_guard<std::mutex> lock(mSessionMutex);
        mSession.close();
        mSession.initialize();
    }
    std::tie(valid, status) = mounted();
    if (valid && status == CenterDisplayService::MountStatus::Unmounted) {
        std::lock_guard<std::mutex> lock(mSessionMutex);
        mSession.close();
    }
}

QMap<Language, QString> VoiceEngine::getLanguageToVoiceMap()
{
    QMap<Language, QString> voices;
    const Region region = VehicleUtils::navigationMapRegion();
    switch (region) {
    case Region::USCanada:
        voices = {{Language::English, QStringLiteral("ava")},
                  {Language::AmericanEnglish, QStringLiteral("ava")},
                  {Language::Spanish, QStringLiteral("paulina")},
                  {Language::CanadianFrench, QStringLiteral("amelie")},
                  {Language::HongKongCantonese, QStringLiteral("sin-ji")},
                  {Language::ChineseMandarin, QStringLiteral("li-li")},
                  {Language::TaiwaneseMandarin, QStringLiteral("mei-jia")},
                  {Language::Japanese, QStringLiteral("mizuki")},
                  {Language::Korean, QStringLiteral("yuna")},
                  {Language::Dutch, QStringLiteral("claire")},
                  {Language::French, QStringLiteral("audrey")},
                  {Language::German, QStringLiteral("petra")},
                  {Language::Italian, QStringLiteral("alice")},
                  {Language::Danish, QStringLiteral("sara")},
                  {Language::Norwegian, QStringLiteral("nora")},
                  {Language::Swedish, QStringLiteral("alva")}};
        break;
    case Region::EU:
        voices = {{Language::English, QStringLiteral("serena")}, {Language::BritishEnglish, QStringLiteral("serena")},
                  {Language::Dutch, QStringLiteral("claire")},   {Language::French, QStringLiteral("audrey")},
                  {Language::German, QStringLiteral("petra")},   {Language::Italian, QStringLiteral("alice")},
                  {Language::Danish, QStringLiteral("sara")},    {Language::Norwegian, QStringLiteral("nora")},
                  {Language::Swedish, QStringLiteral("alva")},   {Language::Spanish, QStringLiteral("marisol")}};
        break;
    case Region::CN: {
        const Vehicle::CountryCode country = VehicleUtils::vehicleCountryCode();
        if (country == Vehicle::CountryCode::HK || country == Vehicle::CountryCode::MO)
            voices.insert(Language::HongKongCantonese, QStringLiteral("sin-ji"));
        else
            voices.insert(Language::ChineseMandarin, QStringLiteral("li-li"));
        voices.insert(Language::English, QStringLiteral("ava"));
        break;
    }
    case Region::AU:
        voices = {{Language::BritishEnglish, QStringLiteral("serena")}};
        break;
    case Region::JP:
        voices = {{Language::Japanese, QStringLiteral("mizuki")}, {Language::English, QStringLiteral("ava")}};
        break;
    case Region::TW:
        voices = {{Language::TaiwaneseMandarin, QStringLiteral("mei-jia")}, {Language::English, QStringLiteral("ava")}};
        break;
    case Region::KR:
        voices = {{Language::Korean, QStringLiteral("yuna")}, {Language::English, QStringLiteral("ava")}};
        break;
    case Region::ME:
        voices = {{Language::English, QStringLiteral("ava")}};
        break;
    default:
        Logger::logAssert("false",
                          QStringLiteral("Unsupported region %1")
                              .arg(static_cast<int>(VehicleUtils::navigationMapRegion())),
                          "nuance_server/VoiceEngine.cpp", __LINE__);
        break;
    }
    return voices;
}

void VoiceEngine::updateNavigationVoice()
{
    const QMap<Language, QString> voices = getLanguageToVoiceMap();
    const QString override = VEOverrideVoice.value();
    const Language language = GUI_navLanguage.value();
    const QString languageName = NameForEnum(LanguageNameMap, static_cast<int>(language));
    QString voice;
    if (!override.isEmpty()) {
        voice = override;
    } else if (voices.contains(language)) {
        voice = voices.value(language);
    } else {
        LogStream(this, LogLevel::Error) << "Unsupported language:" << static_cast<int>(language) << languageName;
        voice = voices.value(Language::English, QStringLiteral("none"));
    }
    LogStream(this, LogLevel::Info) << "Using voice:" << voice << "for language:" << languageName;
    NUANCE_ttsSpeakerName.setValue(voice);
    HealthReport::voiceChosen(voice);

    std::lock_guard<std::mutex> lock(mSessionMutex);
    mSession.setVoice(voice);
}
