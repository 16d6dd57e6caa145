// VoiceEngine::TextToSpeech: one session on the speech engine (libve.so).
#include "VoiceEngine.h"

#include "Configuration.h"
#include "HealthReport.h"
#include "LogLevel.h"
#include "LogStream.h"
#include "SignalHandlers.h"
#include "VizoroRarozeDataValues.h"
#include "WriteToPcmBuffer.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint16 kInterfacesVersion = 0x0520;

// Values of the engine parameters the session sets (their numbers: speech_engine/include/ve.h).
// Settings 19 and 20 are internal settings of the engine: what they select inside it is
// the engine's to say, and speech_engine/ keeps them without effect on its output.
// The session sends the values the service has always sent.
// Setting 19, for the whole session.
constexpr quint16 kSetting19 = 1;
// Setting 20 while the open's parameters (volume, voice, encoding) are applied...
constexpr quint16 kSetting20WhileOpening = 3;
// ...and once they are, for the rest of the session.
constexpr quint16 kSetting20Open = 12;
// Input encoding: UTF-8, the only encoding the session hands the engine.
constexpr quint16 kInputEncodingUtf8 = 2;

// Installed language folders and the language number each stands for, in match order.
struct LanguageFolder
{
    const char* code;
    int language;
};
constexpr LanguageFolder kLanguageFolders[] = {
    {"cah", 1000}, {"mnc", 25}, {"enu", 1002}, {"mnt", 1003}, {"eng", 1001}, {"dun", 30}, {"frf", 37},  {"ged", 42},
    {"iti", 58},   {"dad", 29}, {"non", 85},   {"sws", 114},  {"spe", 111},  {"jpj", 59}, {"spm", 111}, {"frc", 1004},
};

void setNumber(VE_PARAM& parameter, quint32 id, quint16 value)
{
    parameter.id = id;
    parameter.value.number = value;
}

void logResult(const char* message, quint32 result)
{
    LogStream(nullptr, LogLevel::Info) << message << QString::number(result, 16);
    HealthReport::engineFailed(result);
}

QString bracketed(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

VoiceEngine::TextToSpeech::TextToSpeech() = default;

VoiceEngine::TextToSpeech::~TextToSpeech()
{
    close();
}

QList<int> VoiceEngine::TextToSpeech::supportedLanguages(const QStringList& directories)
{
    QList<int> languages;
    for (const QString& directory : directories) {
        for (const LanguageFolder& folder : kLanguageFolders) {
            if (directory == QLatin1String(folder.code)) {
                languages.append(folder.language);
                break;
            }
        }
    }
    return languages;
}

QString VoiceEngine::TextToSpeech::markup(const QString& text)
{
    QString marked = text;
    marked.replace(QStringLiteral("<ADDRESS>"), QStringLiteral("\x1b\\tn=address\\"));
    marked.replace(QStringLiteral("</ADDRESS>"), QStringLiteral("\x1b\\tn=normal\\"));
    return marked;
}

bool VoiceEngine::TextToSpeech::initialize()
{
    if (mInitialized)
        return true;
    LogStream(nullptr, LogLevel::Info) << "Nuance initializing";

    const QStringList directories =
        QDir(VEInstallPath.value()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QList<int> languages = supportedLanguages(directories);
    QStringList numbers;
    for (int language : languages)
        numbers.append(QString::number(language));
    LogStream(nullptr, LogLevel::Info).nospace()
        << "Available languages: " << bracketed(directories) << ' ' << bracketed(numbers) << ' ';
    if (!languages.isEmpty()) {
        QVariantList published;
        for (int language : languages)
            published.append(language);
        NUANCE_supportedLanguages.setValue(published);
    }

    std::memset(mParameters, 0, sizeof mParameters);
    setNumber(mParameters[0], VE_PARAM_VOLUME, static_cast<quint16>(volume()));
    setNumber(mParameters[1], VE_PARAM_SETTING_19, kSetting19);
    setNumber(mParameters[2], VE_PARAM_SETTING_20, kSetting20WhileOpening);
    mParameters[3].id = VE_PARAM_VOICE;
    // A name that does not fit is cut; the engine then refuses it as not installed.
    const QByteArray voice = mVoice.toLocal8Bit().left(VE_PARAM_VALUE_BYTES - 1);
    std::memcpy(mParameters[3].value.text, voice.constData(), static_cast<size_t>(voice.size()));
    setNumber(mParameters[4], VE_PARAM_INPUT_ENCODING, kInputEncodingUtf8);

    std::memset(&mInterfaces, 0, sizeof mInterfaces);
    mInterfaces.version = kInterfacesVersion;
    std::memset(&mInstall, 0, sizeof mInstall);
    const QByteArray installPath = QFile::encodeName(VEInstallPath.value());
    const char* directoriesList[1] = {installPath.constData()};
    mInstall.version = VPLATFORM_INSTALL_VERSION;
    mInstall.dataDirectoryCount = 1;
    mInstall.dataDirectories = directoriesList;
    // The platform layer never logs; a header file it had to cut is named here.
    if (vplatform_GetInterfaces(&mInterfaces, &mInstall) == VPLATFORM_HEADER_CUT) {
        LogStream(nullptr, LogLevel::Warn).nospace()
            << "Voice data under " << VEInstallPath.value()
            << ": a header file holds a NUL byte; only its text before it is read";
    }
    // The array and the path live only for the call above.
    mInstall.dataDirectories = nullptr;

    quint32 result = ve_ttsInitialize(&mInterfaces, &mSpeech);
    if (result != VE_OK) {
        mLastResult = result;
        logResult("ve_ttsInitialize failed:", result);
        // What the platform layer set up is given back, so that a retry starts afresh.
        vplatform_ReleaseInterfaces(&mInterfaces);
        return false;
    }
    result = ve_ttsOpen(mSpeech, mInterfaces.heapHandle, mInterfaces.logHandle, &mInstance);
    if (result != VE_OK) {
        mLastResult = result;
        logResult("ve_ttsOpen failed:", result);
        ve_ttsUnInitialize(mSpeech);
        vplatform_ReleaseInterfaces(&mInterfaces);
        return false;
    }
    result = ve_ttsSetParamList(mInstance, mParameters, 5);
    if (result != VE_OK) {
        mLastResult = result;
        logResult("ve_ttsSetParamList failed:", result);
        ve_ttsClose(mInstance);
        ve_ttsUnInitialize(mSpeech);
        vplatform_ReleaseInterfaces(&mInterfaces);
        return false;
    }
    std::memset(&mParameters[0], 0, sizeof mParameters[0]);
    setNumber(mParameters[0], VE_PARAM_SETTING_20, kSetting20Open);
    ve_ttsSetParamList(mInstance, mParameters, 1);
    // SIGTERM or SIGINT ends a synthesis at once, however long the text or stuck the
    // synthesiser: the process ends within a second, not at the synthesis time limit.
    if (terminationNotifier() > 0) {
        std::memset(&mParameters[0], 0, sizeof mParameters[0]);
        setNumber(mParameters[0], VE_PARAM_STOP_DESCRIPTOR, static_cast<quint16>(terminationNotifier()));
        ve_ttsSetParamList(mInstance, mParameters, 1);
    }
    mOutDevice.userData = nullptr;
    mOutDevice.callback = &writeToPCMBuffer;
    ve_ttsSetOutDevice(mInstance, &mOutDevice);
    mInText.format = VE_TEXT_PLAIN;

    LogStream(nullptr, LogLevel::Info) << "Nuance initialized";
    mInitialized = true;
    HealthReport::engineOpened();
    return true;
}

void VoiceEngine::TextToSpeech::close()
{
    if (!mInitialized)
        return;
    ve_ttsClose(mInstance);
    ve_ttsUnInitialize(mSpeech);
    vplatform_ReleaseInterfaces(&mInterfaces);
    mInitialized = false;
    HealthReport::engineClosed();
}

int VoiceEngine::TextToSpeech::volume()
{
    const int configured = VEVolume.value();
    const int used = std::clamp(configured, kMinVolume, kMaxVolume);
    // The engine refuses a volume out of range, which would keep every open failing.
    if (used != configured && configured != mWarnedVolume) {
        mWarnedVolume = configured;
        LogStream(nullptr, LogLevel::Warn) << QStringLiteral("nuance/volume %1 is out of range %2..%3, using %4")
                                                  .arg(configured)
                                                  .arg(kMinVolume)
                                                  .arg(kMaxVolume)
                                                  .arg(used);
    }
    return used;
}

bool VoiceEngine::TextToSpeech::setVoice(const QString& name)
{
    if (name == mVoice)
        return true;
    mVoice = name;
    close();
    return initialize();
}

bool VoiceEngine::TextToSpeech::synthesize(const QString& text)
{
    const QByteArray utf8 = markup(text).toUtf8();
    mInText.size = static_cast<quint64>(utf8.size());
    mInText.text = utf8.constData();
    const quint32 result = ve_ttsProcessText2Speech(mInstance, &mInText);
    mInText.text = nullptr;
    mInText.size = 0;
    if (result != VE_OK) {
        mLastResult = result;
        logResult("ve_ttsProcessText2Speech failed:", result);
        return false;
    }
    return true;
}

void VoiceEngine::TextToSpeech::process(const QString& text)
{
    mProcessFailure.reset();
    if (!initialize()) {
        mProcessFailure = engineFailure(SpeechOutcome::Reason::NoVoice);
        return;
    }
    // A synthesis ended by SIGTERM is not retried: the caller is told the service is stopping.
    if (synthesize(text) || terminationRequested())
        return;
    const SpeechOutcome failed = engineFailure(SpeechOutcome::Reason::SynthesisFailed);
    // What a failed attempt delivered (up to a time-out, that may be most of the text) is not
    // played, and the retry starts from an empty ring.
    discardOutput();
    LogStream(nullptr, LogLevel::Info) << "Retrying...";
    close();
    // Whatever the retry delivered is played, even when it failed before the end.
    if (!initialize())
        mProcessFailure = failed;
    else if (!synthesize(text))
        mProcessFailure = engineFailure(SpeechOutcome::Reason::SynthesisFailed);
}

SpeechOutcome VoiceEngine::TextToSpeech::engineFailure(SpeechOutcome::Reason reason) const
{
    return SpeechOutcome(reason, QStringLiteral("engine code ") + QString::number(mLastResult, 16));
}

void VoiceEngine::TextToSpeech::discardOutput()
{
    if (mDiscardOutput)
        mDiscardOutput();
}
