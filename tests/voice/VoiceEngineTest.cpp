// The voice engine in-process, on the real speech engine over voices/ and a real ALSA PCM
// (the file plugin over "null", raw samples into a temporary file).
#include "AlsaTestConfig.h"
#include "LogCapture.h"
#include "PlayedSamples.h"
#include "SampleLevel.h"
#include "TestApplication.h"

#include "CenterDisplayServiceDataValues.h"
#include "Finalizer.h"
#include "PcmRingBuffer.h"
#include "RuntimeEnv.h"
#include "VehicleDataValues.h"
#include "VizoroRarozeDataValues.h"
#include "VoiceEngine.h"
#include "WriteToPcmBuffer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

using Language = CenterDisplayService::Language;
using Region = Vehicle::NavigationMapRegion;
using Country = Vehicle::CountryCode;

namespace {

constexpr char kChannel[] = "vizoro_test_out";

QTemporaryDir* gTemp = nullptr;

QString rawOutput()
{
    return gTemp->filePath(QStringLiteral("out.raw"));
}

qint64 rawSize()
{
    return QFileInfo(rawOutput()).size();
}

class EngineEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        testApplication();
        gTemp = new QTemporaryDir;
        const QString alsa = gTemp->filePath(QStringLiteral("alsa.conf"));
        QFile file(alsa);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AlsaTestConfig::text(QLatin1String(kChannel), rawOutput()));
        file.close();
        RuntimeEnv* env = RuntimeEnv::instance();
        env->setOverride(QStringLiteral("nuance/voice_engine_install_path"), sourceVoices());
        env->setOverride(QStringLiteral("nuance/voice_engine_channel"), QLatin1String(kChannel));
        env->setOverride(QStringLiteral("framework/alsa_config"), alsa);
        ASSERT_NE(VoiceEngine::instance(), nullptr);
    }
    void TearDown() override
    {
        // The shutdown of the real process: the engine is deleted on its own thread and the
        // thread is joined; afterwards the holder refuses to create another engine.
        Finalizer::instance()->finalize();
        EXPECT_EQ(VoiceEngine::instance(), nullptr);
        delete gTemp;
    }
};

const auto* const gEnvironment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

VoiceEngine* engine()
{
    return VoiceEngine::instance();
}

// Runs on the engine's worker thread after everything queued there before it.
void flushWorker()
{
    QMetaObject::invokeMethod(
        engine(), [] {}, Qt::BlockingQueuedConnection);
}

void selectVoice()
{
    QMetaObject::invokeMethod(engine(), "updateNavigationVoice", Qt::BlockingQueuedConnection);
}

void setOverride(const char* key, const QString& value)
{
    RuntimeEnv::instance()->setOverride(QString::fromLatin1(key), value);
}

// Records every value a boolean data value announces.
class BoolChanges
{
public:
    explicit BoolChanges(BoolDataValue& value)
    {
        mConnection = QObject::connect(&value, &DataValue::valueChanged, [this, &value](DataValue*) {
            std::lock_guard<std::mutex> lock(mMutex);
            mValues.push_back(value.value());
        });
    }
    ~BoolChanges() { QObject::disconnect(mConnection); }
    std::vector<bool> values()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValues;
    }

private:
    QMetaObject::Connection mConnection;
    std::mutex mMutex;
    std::vector<bool> mValues;
};

// The speech engine's synthesis helpers started by this process.
std::vector<int> synthesisHelpers()
{
    std::vector<int> ids;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (std::atoi(entry->d_name) <= 0 || !std::getline(stat, line))
            continue;
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "ve-synth" && state != 'Z')
            ids.push_back(std::atoi(entry->d_name));
    }
    if (proc)
        ::closedir(proc);
    return ids;
}

void drainRing()
{
    engine()->discardUtterance();
}

} // namespace

// ---- Voice selection ---------------------------------------------------------------------

TEST(VoiceSelection, VoiceForRegionCountryLanguageAndOverrides)
{
    struct Case
    {
        const char* name;
        Region region;
        Country country;
        QString forceRegion;
        QString forceCountry;
        QString overrideVoice;
        Language language;
        QString voice;
        QString unsupportedRegion; // the assertion's message, when one is expected
        bool unsupportedLanguage;
    };
    const QString none;
    const Case cases[] = {
        {"US Spanish", Region::USCanada, Country::US, none, none, none, Language::Spanish, "paulina", none, false},
        {"EU Spanish", Region::EU, Country::DE, none, none, none, Language::Spanish, "marisol", none, false},
        {"EU American English", Region::EU, Country::GB, none, none, none, Language::AmericanEnglish, "serena", none,
         true},
        {"AU has no English", Region::AU, Country::AU, none, none, none, Language::English, "none", none, true},
        {"AU British English", Region::AU, Country::AU, none, none, none, Language::BritishEnglish, "serena", none,
         false},
        {"None in China", Region::None, Country::CN, none, none, none, Language::ChineseMandarin, "li-li", none, false},
        {"CN forced HK", Region::CN, Country::CN, none, "HK", none, Language::HongKongCantonese, "sin-ji", none, false},
        {"CN forced MO, Mandarin", Region::CN, Country::CN, none, " MO ", none, Language::ChineseMandarin, "ava", none,
         true},
        {"CN unknown forced code", Region::CN, Country::HK, none, "XX", none, Language::ChineseMandarin, "li-li", none,
         false},
        {"None in the US", Region::None, Country::US, none, none, none, Language::English, "none",
         "Unsupported region 2", true},
        {"forced JP", Region::EU, Country::DE, "JP", none, none, Language::Japanese, "mizuki", none, false},
        {"forced blank in China", Region::EU, Country::CN, " ", none, none, Language::ChineseMandarin, "li-li", none,
         false},
        {"forced unknown region", Region::EU, Country::DE, "Mars", none, none, Language::German, "none",
         "Unsupported region 2", true},
        {"region above 8", static_cast<Region>(9), Country::US, none, none, none, Language::English, "none",
         "Unsupported region 9", true},
        {"KR", Region::KR, Country::KR, none, none, none, Language::Korean, "yuna", none, false},
        {"TW", Region::TW, Country::TW, none, none, none, Language::TaiwaneseMandarin, "mei-jia", none, false},
        {"ME Portuguese", Region::ME, Country::AE, none, none, none, Language::Portuguese, "ava", none, true},
        {"override", Region::None, Country::US, none, none, "alva", Language::German, "alva", "Unsupported region 2",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOverride("nav/forceMapRegion", c.forceRegion);
        setOverride("nav/forceCountryCode", c.forceCountry);
        setOverride("nuance/override_voice", c.overrideVoice);
        VAPI_navigationMapRegion.setValue(c.region);
        VAPI_countryCode.setValue(c.country);
        GUI_navLanguage.setValue(c.language);
        selectVoice(); // also after the updates the three changes queued

        // Chosen again with nothing changed: the same voice, announced and applied once only.
        int announced = 0;
        const auto connection = QObject::connect(&NUANCE_ttsSpeakerName, &DataValue::valueChanged,
                                                 [&announced](DataValue*) { ++announced; });
        LogCapture log;
        selectVoice();
        QObject::disconnect(connection);

        const QString languageName = NameForEnum(LanguageNameMap, static_cast<int>(c.language));
        EXPECT_EQ(NUANCE_ttsSpeakerName.value(), c.voice);
        EXPECT_EQ(engine()->voice(), c.voice);
        EXPECT_EQ(announced, 0);
        EXPECT_FALSE(log.contains(QStringLiteral("INFO Nuance initializing ")));
        EXPECT_TRUE(log.contains(
            QStringLiteral("INFO VoiceEngine: Using voice: %1 for language: %2 ").arg(c.voice, languageName)))
            << log.lines().join(QLatin1Char('\n')).toStdString();
        const QString unsupported = QStringLiteral("ERROR VoiceEngine: Unsupported language: %1 %2 ")
                                        .arg(static_cast<int>(c.language))
                                        .arg(languageName);
        EXPECT_EQ(log.contains(unsupported), c.unsupportedLanguage);
        const bool asserted = log.lines().filter(QStringLiteral("(false) ") + c.unsupportedRegion).size() == 1;
        EXPECT_EQ(asserted, !c.unsupportedRegion.isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    setOverride("nav/forceMapRegion", none);
    setOverride("nav/forceCountryCode", none);
    setOverride("nuance/override_voice", none);
    VAPI_navigationMapRegion.setValue(Region::USCanada);
    VAPI_countryCode.setValue(Country::US);
    GUI_navLanguage.setValue(Language::AmericanEnglish);
    selectVoice();
    EXPECT_EQ(engine()->voice(), QStringLiteral("ava"));
    EXPECT_TRUE(engine()->isSessionInitialized());
}

// ---- Session -----------------------------------------------------------------------------

TEST(TextToSpeech, AddressMarkup)
{
    const QString address = QStringLiteral("\x1b\\tn=address\\");
    const QString normal = QStringLiteral("\x1b\\tn=normal\\");
    ASSERT_EQ(address.size(), 13);
    ASSERT_EQ(normal.size(), 12);
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {"Turn left", "Turn left"},
        {"Go to <ADDRESS>12345 Main St</ADDRESS> now", "Go to " + address + "12345 Main St" + normal + " now"},
        {"<address>1</address>", "<address>1</address>"},
        {"<ADDRESS>a</ADDRESS> and <ADDRESS>b</ADDRESS>", address + "a" + normal + " and " + address + "b" + normal},
        {"Straße </ADDRESS>", QStringLiteral("Straße ") + normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceEngine::TextToSpeech::markup(c.text), c.expected) << c.text.toStdString();
}

TEST(TextToSpeech, InstalledLanguagesAreListedAndPublished)
{
    EXPECT_EQ(VoiceEngine::TextToSpeech::supportedLanguages({"enu", "ged", "spm", "spe", "tmp", "ENU"}),
              (QList<int>{1002, 42, 111, 111}));

    QTemporaryDir install;
    for (const char* name : {"enu", "ged", "spm", "spe", "tmp", "ENU"})
        ASSERT_TRUE(QDir(install.path()).mkdir(QLatin1String(name)));
    QFile(install.filePath(QStringLiteral("frf"))).open(QIODevice::WriteOnly); // a file, not a folder
    // The folders as the directory itself gives them, read without Qt.
    QStringList listed;
    if (DIR* dir = ::opendir(QFile::encodeName(install.path()).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name != QLatin1String(".") && name != QLatin1String("..") && name != QLatin1String("frf"))
                listed.append(name);
        }
        ::closedir(dir);
    }
    QStringList sorted = listed;
    sorted.sort();
    ASSERT_NE(listed, sorted) << "the fixture must list its folders out of name order";
    QStringList numbers;
    QVariantList expected;
    for (int language : VoiceEngine::TextToSpeech::supportedLanguages(listed)) {
        numbers.append(QString::number(language));
        expected.append(language);
    }

    setOverride("nuance/voice_engine_install_path", install.path());
    LogCapture log;
    {
        VoiceEngine::TextToSpeech session;
        EXPECT_TRUE(session.setVoice(QStringLiteral("ava")) == false); // no voice data there
        EXPECT_FALSE(session.isInitialized());
    }
    setOverride("nuance/voice_engine_install_path", sourceVoices());
    const QString line = QStringLiteral("INFO Available languages: [%1] [%2] ")
                             .arg(listed.join(QStringLiteral(", ")), numbers.join(QStringLiteral(", ")));
    EXPECT_TRUE(log.contains(line)) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(NUANCE_supportedLanguages.value(), expected);

    // A folder without languages leaves the published list as it was.
    QTemporaryDir empty;
    setOverride("nuance/voice_engine_install_path", empty.path());
    {
        VoiceEngine::TextToSpeech session;
        session.setVoice(QStringLiteral("ava"));
    }
    setOverride("nuance/voice_engine_install_path", sourceVoices());
    EXPECT_TRUE(log.contains(QStringLiteral("INFO Available languages: [] [] ")));
    EXPECT_EQ(NUANCE_supportedLanguages.value(), expected);
}

TEST(TextToSpeech, VoiceChangesReopenTheEngine)
{
    LogCapture log;
    VoiceEngine::TextToSpeech session;
    EXPECT_TRUE(session.setVoice(QStringLiteral("ava")));
    EXPECT_TRUE(session.isInitialized());
    EXPECT_EQ(log.count(QStringLiteral("INFO Nuance initialized ")), 1);

    log.clear();
    EXPECT_TRUE(session.setVoice(QStringLiteral("ava")));
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_TRUE(session.setVoice(QStringLiteral("petra")));
    EXPECT_EQ(log.lines().first(), QStringLiteral("INFO Nuance initializing "));
    EXPECT_EQ(log.lines().last(), QStringLiteral("INFO Nuance initialized "));

    // A voice that is not installed: the open fails with the engine's code, the session
    // stays closed, and the next request starts the open again.
    log.clear();
    EXPECT_FALSE(session.setVoice(QStringLiteral("none")));
    EXPECT_FALSE(session.isInitialized());
    EXPECT_TRUE(log.contains(QStringLiteral("INFO ve_ttsSetParamList failed: 80000805 ")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    log.clear();
    session.process(QStringLiteral("Turn left"));
    EXPECT_EQ(log.lines().first(), QStringLiteral("INFO Nuance initializing "));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO ve_ttsSetParamList failed: 80000805 ")));
    EXPECT_FALSE(log.contains(QStringLiteral("INFO Retrying... ")));
}

// ---- Output callback ---------------------------------------------------------------------

TEST(WriteToPcmBuffer, MessageProtocol)
{
    drainRing();
    PcmRingBuffer& ring = engine()->sampleRing();
    std::vector<qint16> chunk(400000, 7);
    VE_OUTDATA out{};
    VE_CALLBACKMSG message{};
    message.param = &out;

    LogCapture log;
    message.code = VE_MSG_OUTBUF_REQ;
    EXPECT_EQ(writeToPCMBuffer({}, nullptr, &message), 0u);
    EXPECT_EQ(out.size, 1320000u);
    EXPECT_EQ(out.buffer, engine()->outputBuffer());
    EXPECT_TRUE(log.lines().isEmpty());

    const struct
    {
        quint32 value;
        quint64 bytes;
        unsigned long appended;
        QString line;
    } buffers[] = {
        {0, 44000, 22000, "INFO [TTS] .. 44000 "},
        {0, 4001, 2000, "INFO [TTS] .. 4001 "},
        {0xFFFF, 44000, 0, QString()},
        {0, 0, 0, "INFO [TTS] .. 0 "},
        {0, 1320002, 0, "INFO [TTS] .. 1320002 "}, // more than was lent: not read
    };
    for (const auto& b : buffers) {
        SCOPED_TRACE(b.bytes);
        log.clear();
        const unsigned long before = ring.count();
        out.size = b.bytes;
        out.buffer = chunk.data();
        message.code = VE_MSG_OUTBUF_DONE;
        message.value = b.value;
        EXPECT_EQ(writeToPCMBuffer({}, nullptr, &message), 0u);
        EXPECT_EQ(ring.count() - before, b.appended);
        EXPECT_EQ(log.lines(), b.line.isEmpty() ? QStringList() : QStringList{b.line});
    }

    // A full ring drops the whole chunk but still logs it.
    drainRing();
    std::vector<qint16> million(1000000, 1);
    ASSERT_TRUE(engine()->queue(million.data(), million.size()));
    log.clear();
    out.size = 800000;
    out.buffer = chunk.data();
    message.value = 0;
    EXPECT_EQ(writeToPCMBuffer({}, nullptr, &message), 0u);
    EXPECT_EQ(ring.count(), 1000000u);
    EXPECT_EQ(log.lines(), QStringList{"INFO [TTS] .. 800000 "});
    drainRing();

    const struct
    {
        quint32 code;
        QString line;
    } notes[] = {{1, "INFO [TTS] -> "}, {2, "INFO [TTS] <- "}, {4, "INFO [TTS] 4 "}, {32, "INFO [TTS] 20 "}};
    for (const auto& n : notes) {
        log.clear();
        message.code = n.code;
        message.param = nullptr;
        EXPECT_EQ(writeToPCMBuffer({}, nullptr, &message), 0u);
        EXPECT_EQ(log.lines(), QStringList{n.line});
    }
}

// ---- Speaking and playback ---------------------------------------------------------------

TEST(SayText, RefusedWhileAudioIsNotReady)
{
    GUI_audioReady.setValue(false);
    GUI_logLocationData.setValue(false);
    const qint64 before = rawSize();
    BoolChanges playing(NUANCE_audioPlaying);
    LogCapture log;
    engine()->sayText(QStringLiteral("Turn left"));

    const QStringList lines = log.lines();
    EXPECT_EQ(lines.first(), QStringLiteral("INFO VoiceEngine: vocalizing: '??\?'"));
    EXPECT_GT(playedSamples(lines), 5000);
    EXPECT_TRUE(log.contains(QStringLiteral("INFO VoiceEngine: Not playing - GUI_audioReady is false ")));
    EXPECT_FALSE(log.contains(QStringLiteral("INFO VoiceEngine: write finished ")));
    EXPECT_EQ(playing.values(), (std::vector<bool>{true, false}));
    EXPECT_EQ(engine()->sampleRing().count(), 0u);
    EXPECT_EQ(rawSize(), before);
}

TEST(SayText, SpeechIsPlayedOnTheDevice)
{
    GUI_audioReady.setValue(true);
    GUI_logLocationData.setValue(true);
    for (const QString& text :
         {QStringLiteral("Turn left"), QStringLiteral("Then <ADDRESS>10115</ADDRESS> on the right")}) {
        SCOPED_TRACE(text.toStdString());
        const qint64 before = rawSize();
        LogCapture log;
        engine()->sayText(text);
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.first(), QStringLiteral("INFO VoiceEngine: vocalizing: '%1'").arg(text));
        const long samples = playedSamples(lines);
        // Speech at 22000 samples per second: well under a second to a few seconds.
        EXPECT_GT(samples, 22000 * 3 / 10);
        EXPECT_LT(samples, 22000 * 8);
        EXPECT_TRUE(log.contains(QStringLiteral("INFO VoiceEngine: write finished ")));
        EXPECT_TRUE(log.contains(QStringLiteral("INFO VoiceEngine: drained ")));

        QFile raw(rawOutput());
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        ASSERT_EQ(raw.size() - before, samples * 2);
        raw.seek(before);
        const QByteArray bytes = raw.readAll();
        EXPECT_GT(rms(reinterpret_cast<const int16_t*>(bytes.constData()), static_cast<size_t>(samples)), 300.0);
    }
    GUI_logLocationData.setValue(false);
}

TEST(SayText, DurationsAndTheLongestUtterance)
{
    GUI_audioReady.setValue(false);
    const struct
    {
        unsigned long samples;
        QString seconds;
    } cases[] = {{33000, "1.5"}, {22050, "1.00227"}, {22000, "1"}};
    for (const auto& c : cases) {
        drainRing();
        std::vector<short> silence(c.samples, 0);
        ASSERT_TRUE(engine()->queue(silence.data(), silence.size()));
        LogCapture log;
        // Text that the engine turns into no speech: only the queued samples are played.
        engine()->sayText(QString());
        EXPECT_TRUE(log.contains(
            QStringLiteral("INFO VoiceEngine: playing back for %1 seconds, %2 samples ").arg(c.seconds).arg(c.samples)))
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }

    // 1,000,000 samples: 990,000 reach the device, the ring ends empty.
    GUI_audioReady.setValue(true);
    drainRing();
    std::vector<short> tone(1000000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<short>((i % 50) * 400 - 10000);
    ASSERT_TRUE(engine()->queue(tone.data(), tone.size()));
    const qint64 before = rawSize();
    engine()->sayText(QString());
    EXPECT_EQ(rawSize() - before, 990000 * 2);
    EXPECT_EQ(engine()->sampleRing().count(), 0u);
}

// Once the ring refuses a chunk, the rest of the utterance is refused too: what is played is
// one unbroken opening stretch. The next utterance starts afresh.
TEST(SayText, AnUtteranceEndsAtTheFirstChunkTheRingRefuses)
{
    GUI_audioReady.setValue(false);
    drainRing();
    const std::vector<short> first(1000000, 1), second(400000, 2), third(1000, 3);
    EXPECT_TRUE(engine()->queue(first.data(), first.size()));
    EXPECT_FALSE(engine()->queue(second.data(), second.size()));
    EXPECT_FALSE(engine()->queue(third.data(), third.size())); // it would fit, but would not follow on
    LogCapture log;
    engine()->sayText(QString());
    EXPECT_EQ(playedSamples(log.lines()), 1000000);

    EXPECT_TRUE(engine()->queue(third.data(), third.size()));
    log.clear();
    engine()->sayText(QString());
    EXPECT_EQ(playedSamples(log.lines()), 1000);
}

TEST(SayText, EmptySynthesisLeavesAudioPlayingUntouched)
{
    drainRing();
    BoolChanges playing(NUANCE_audioPlaying);
    LogCapture log;
    engine()->sayText(QString());
    EXPECT_EQ(playedSamples(log.lines()), -1);
    EXPECT_TRUE(playing.values().empty());
}

// ---- Mount status ------------------------------------------------------------------------

TEST(PreloadVoiceEngine, MountStatusReopensOrReleasesTheEngine)
{
    using Mount = CenterDisplayService::MountStatus;
    GUI_audioReady.setValue(false);
    ASSERT_TRUE(engine()->isSessionInitialized());
    LogCapture log;
    for (Mount status : {Mount::NotAvailable, Mount::Failed, Mount::StatusUnknown}) {
        GUI_navMountStatus.setValue(status);
        flushWorker();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("INFO Nuance initializing ")));
    EXPECT_TRUE(engine()->isSessionInitialized());

    GUI_navMountStatus.setValue(Mount::Succeeded);
    flushWorker();
    EXPECT_EQ(log.count(QStringLiteral("INFO Nuance initialized ")), 1);
    EXPECT_TRUE(engine()->isSessionInitialized());

    GUI_navMountStatus.setValue(Mount::Unmounted);
    flushWorker();
    EXPECT_FALSE(engine()->isSessionInitialized());

    log.clear();
    engine()->sayText(QStringLiteral("Turn left"));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO Nuance initialized ")));
    EXPECT_GT(playedSamples(log.lines()), 0);
    EXPECT_TRUE(engine()->isSessionInitialized());
}

// A voice change on the worker thread while requests are synthesised on this one: the
// session is never reopened under a running synthesis, and every request is spoken.
TEST(SayText, VoiceChangesDuringRequests)
{
    GUI_audioReady.setValue(false);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        const Language languages[] = {Language::German, Language::French, Language::AmericanEnglish};
        for (int i = 0; !stop; ++i) {
            GUI_navLanguage.setValue(languages[i % 3]);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    int spoken = 0;
    for (int i = 0; i < 8; ++i) {
        LogCapture log;
        engine()->sayText(QStringLiteral("Turn left"));
        spoken += playedSamples(log.lines()) > 0 ? 1 : 0;
    }
    stop = true;
    changer.join();
    GUI_navLanguage.setValue(Language::AmericanEnglish);
    flushWorker();
    EXPECT_EQ(spoken, 8);
    EXPECT_EQ(engine()->voice(), QStringLiteral("ava"));
}

// "nuance/volume" is read at each open and scales the speech.
TEST(SayText, VolumeIsAppliedAtTheNextOpen)
{
    using Mount = CenterDisplayService::MountStatus;
    GUI_audioReady.setValue(true);
    const auto speak = [](const char* volume) {
        setOverride("nuance/volume", QLatin1String(volume));
        GUI_navMountStatus.setValue(Mount::Unmounted); // closes; the request reopens
        flushWorker();
        GUI_navMountStatus.setValue(Mount::StatusUnknown);
        flushWorker();
        const qint64 before = rawSize();
        engine()->sayText(QStringLiteral("Turn left"));
        QFile raw(rawOutput());
        raw.open(QIODevice::ReadOnly);
        raw.seek(before);
        return raw.readAll();
    };
    const QByteArray loud = speak("80");
    const QByteArray quiet = speak("40");
    setOverride("nuance/volume", QStringLiteral("80"));
    ASSERT_FALSE(loud.isEmpty());
    EXPECT_EQ(quiet.size(), loud.size());
    const double ratio = rms(quiet) / rms(loud);
    EXPECT_NEAR(ratio, 0.5, 0.05);
}

// A volume out of the engine's range is clamped with one warning, and the engine opens.
TEST(TextToSpeech, VolumeOutOfRangeIsClamped)
{
    const struct
    {
        const char* configured;
        QString warning;
    } cases[] = {
        {"120", "WARN nuance/volume 120 is out of range 0..100, using 100 "},
        {"-1", "WARN nuance/volume -1 is out of range 0..100, using 0 "},
        {"100", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        setOverride("nuance/volume", QLatin1String(c.configured));
        LogCapture log;
        VoiceEngine::TextToSpeech session;
        EXPECT_TRUE(session.setVoice(QStringLiteral("ava")));
        session.close();
        EXPECT_TRUE(session.initialize());
        EXPECT_EQ(log.startingWith(QStringLiteral("WARN ")),
                  c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
    setOverride("nuance/volume", QStringLiteral("80"));
}

// A failed synthesis is retried once on a reopened session, and never a third time. The
// engine's helper is killed and replaced by one that cannot start, so both attempts fail;
// once the helper can start again, the next request reopens the session and is spoken.
TEST(SayText, AFailedSynthesisIsRetriedOnceOnAReopenedSession)
{
    GUI_audioReady.setValue(false);
    engine()->sayText(QStringLiteral("Turn left")); // a helper is running
    const QString script = gTemp->filePath(QStringLiteral("ve-synth-broken"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 1\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("VE_SYNTH_HELPER", QFile::encodeName(script));
    for (int pid : synthesisHelpers())
        ::kill(pid, SIGKILL); // reaped by the engine

    // Samples already collected for the utterance are dropped with the failed synthesis.
    const std::vector<short> collected(22000, 500);
    ASSERT_TRUE(engine()->queue(collected.data(), collected.size()));
    LogCapture log;
    engine()->sayText(QStringLiteral("Turn left"));
    qunsetenv("VE_SYNTH_HELPER");
    QStringList lines = log.lines();
    const int failed = lines.indexOf(
        QRegularExpression(QStringLiteral("^INFO ve_ttsProcessText2Speech failed: 8000080[0-9a-f] $")));
    ASSERT_GE(failed, 0) << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList expected{QStringLiteral("INFO Retrying... "), QStringLiteral("INFO Nuance initializing ")};
    EXPECT_EQ(lines.mid(failed + 1, 2), expected);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^INFO ve_tts(Open|SetParamList|Initialize) failed: ")))
                  .size(),
              1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("INFO Retrying... ")), 1);
    EXPECT_EQ(playedSamples(lines), -1);
    EXPECT_EQ(engine()->sampleRing().count(), 0u);
    EXPECT_FALSE(engine()->isSessionInitialized());

    log.clear();
    engine()->sayText(QStringLiteral("Turn left"));
    lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO Nuance initialized ")));
    EXPECT_GT(playedSamples(lines), 5000) << lines.join(QLatin1Char('\n')).toStdString();
}

namespace {

// Some `steps` times 5 seconds of speech, no two sentences alike.
QString directions(int steps)
{
    QString text;
    for (int i = 1; i <= steps; ++i)
        text += QStringLiteral("Step %1: after %2 metres, turn %3 onto road %4. ")
                    .arg(i)
                    .arg(100 + i * 37)
                    .arg(i % 2 ? QStringLiteral("left") : QStringLiteral("right"))
                    .arg(i * 7);
    return text;
}

// Kills the synthesis helper as soon as the ring holds audio of an attempt, `times` times
// (each time after the ring was emptied again), and notes how much each attempt had delivered.
class SynthesisKiller
{
public:
    explicit SynthesisKiller(int times)
        : mThread([this, times] { run(times); })
    {
    }
    ~SynthesisKiller() { stop(); }
    // The samples the ring held at each kill.
    std::vector<unsigned long> stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        return mDelivered;
    }

private:
    void run(int times)
    {
        bool emptied = true;
        while (!mStop && static_cast<int>(mDelivered.size()) < times) {
            const unsigned long held = engine()->sampleRing().count();
            if (held == 0) {
                emptied = true;
            } else if (emptied) {
                for (int pid : synthesisHelpers())
                    ::kill(pid, SIGKILL);
                mDelivered.push_back(held);
                emptied = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::atomic<bool> mStop{false};
    std::vector<unsigned long> mDelivered;
    std::thread mThread;
};

} // namespace

// An attempt that fails after delivering audio (its helper killed once 30 s of speech were
// out) is discarded and retried. What the retry delivers is played once: the whole text when
// it succeeds, its opening stretch when it fails too.
TEST(SayText, AnAttemptFailingAfterItsFirstAudioIsRetriedAndTheRetryPlayed)
{
    const QString text = directions(8); // some 42 s: the first 30 s come out before the end
    GUI_audioReady.setValue(false);
    drainRing();
    LogCapture log;
    engine()->sayText(text);
    const long whole = playedSamples(log.lines());
    ASSERT_GT(whole, 35 * 22000);
    ASSERT_LT(whole, 55 * 22000);

    GUI_audioReady.setValue(true);
    for (const int kills : {1, 2}) {
        SCOPED_TRACE(kills == 1 ? "the retry succeeds" : "the retry fails too");
        const qint64 before = rawSize();
        log.clear();
        SynthesisKiller killer(kills);
        engine()->sayText(text);
        const std::vector<unsigned long> delivered = killer.stop();
        const QStringList lines = log.lines();
        ASSERT_EQ(delivered.size(), static_cast<size_t>(kills)) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_LT(delivered.front(), static_cast<unsigned long>(whole));
        EXPECT_EQ(log.count(QStringLiteral("INFO Retrying... ")), 1);
        const long held = playedSamples(lines);
        if (kills == 1) {
            EXPECT_EQ(held, whole);
            EXPECT_TRUE(engine()->lastOutcome().played());
        } else {
            // The retry's opening stretch (with what followed it before the engine saw the
            // helper die), once: not the first attempt's too.
            EXPECT_GE(held, static_cast<long>(delivered.back()));
            EXPECT_LT(held, whole);
            EXPECT_LT(held, static_cast<long>(delivered.front() + delivered.back()));
            EXPECT_EQ(engine()->lastOutcome().reason(), SpeechOutcome::Reason::SynthesisFailed);
        }
        EXPECT_EQ(rawSize() - before, held * 2);
    }
}

// Up to 45 s of a text are played; a text whose speech the ring cannot hold whole plays its
// opening stretch.
TEST(SayText, PlayedLengthAcrossTheCap)
{
    GUI_audioReady.setValue(true);
    const struct
    {
        int steps;
        long minHeld, maxHeld, played;
    } cases[] = {
        {10, 46 * 22000, 59 * 22000, 990000}, // some 50 s: held whole, cut at 45 s
        {13, 25 * 22000, 35 * 22000, -1},     // some 66 s: the opening stretch, played whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        drainRing();
        const qint64 before = rawSize();
        LogCapture log;
        engine()->sayText(directions(c.steps));
        const long held = playedSamples(log.lines());
        EXPECT_GE(held, c.minHeld);
        EXPECT_LE(held, c.maxHeld);
        EXPECT_EQ(rawSize() - before, (c.played < 0 ? held : c.played) * 2);
        EXPECT_TRUE(engine()->lastOutcome().played());
    }
}
