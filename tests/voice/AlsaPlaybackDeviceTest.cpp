// The playback device over real libasound: every wait ends by the deadline, also when the
// block is inside an ALSA plugin where no ALSA time-out reaches, and errors after a good
// open are reported with ALSA's own text. A call left behind stays the only one until it returns.
#include "AlsaTestConfig.h"
#include "TestApplication.h"
#include "TestPcmConfig.h"

#include "AlsaPlaybackDevice.h"
#include "RuntimeEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using Clock = AlsaPlaybackDevice::Clock;
using Failure = AlsaPlaybackDevice::Failure;

constexpr unsigned kRate = 22000;

// A FIFO that the file PCM writes into: opened for reading (one page of pipe) but never
// read, or not opened by anyone, in which case the writer's open blocks.
class UnreadFifo
{
public:
    UnreadFifo(const QString& path, bool withReader)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) != 0 || !withReader)
            return;
        mFd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (mFd >= 0)
            ::fcntl(mFd, F_SETPIPE_SZ, 4096);
    }
    // Kept open for the rest of the run: the writer left behind stays blocked instead of
    // failing into a test that is long gone.
    ~UnreadFifo() = default;

private:
    int mFd = -1;
};

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

class AlsaPlaybackDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        RuntimeEnv::instance()->setOverride(QStringLiteral("framework/alsa_config"), configPath());
    }

    QString path(const char* name) const { return mDir.filePath(QLatin1String(name)); }
    QString configPath() const { return path("alsa.conf"); }

    // The whole stream of a play: open, configure, write, drain; false at the first failure.
    static bool play(AlsaPlaybackDevice& device, const char* pcm, const std::vector<short>& samples)
    {
        return device.open(pcm)
            && device.configure(SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, true, 100000)
            && device.write(samples.data(), samples.size()) && device.drain();
    }

    QTemporaryDir mDir{QDir::tempPath() + QStringLiteral("/vizoro-device-XXXXXX")};
};

} // namespace

// A call stuck past its deadline is left behind with its PCM. While it is stuck, the device
// refuses every call at once (Stuck) without another thread: stalls never pile up threads.
// Another device object opens a PCM at once; nothing waits for the stuck one.
TEST_F(AlsaPlaybackDeviceTest, AStuckDeviceIsLeftBehindAtTheDeadlineAndRefusesUntilItReturns)
{
    const struct
    {
        const char* name;
        QByteArray config;
    } cases[] = {
        {"file PCM into a FIFO never read", AlsaTestConfig::text(QStringLiteral("stuck"), path("read-never.fifo"))},
        {"file PCM into a FIFO without reader", AlsaTestConfig::text(QStringLiteral("stuck"), path("no-reader.fifo"))},
        {"test PCM stalling", TestPcmConfig::text(QStringLiteral("stuck"), path("stall.mode"))},
    };
    static UnreadFifo readNever(path("read-never.fifo"), true);
    static UnreadFifo noReader(path("no-reader.fifo"), false);
    ASSERT_TRUE(TestPcmConfig::setMode(path("stall.mode"), "stall"));
    const QString good = TestPcmConfig::text(QStringLiteral("good"), path("good.mode"), path("good.raw"));
    const std::vector<short> speech(kRate * 2, 1000); // 2 s: more than any pipe holds
    const std::vector<short> tone(kRate / 10, 2000);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile config(configPath());
            ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write(c.config + good.toUtf8());
        }
        AlsaPlaybackDevice device;
        QElapsedTimer clock;
        clock.start();
        device.setDeadline(Clock::now() + std::chrono::milliseconds(1000));
        EXPECT_FALSE(play(device, "stuck", speech));
        EXPECT_EQ(device.lastFailure(), Failure::TimedOut) << device.lastError().toStdString();
        EXPECT_FALSE(device.isOpen());
        EXPECT_LT(clock.elapsed(), 1000 + 4000);

        const int threads = threadCount();
        device.setDeadline(Clock::now() + std::chrono::seconds(10));
        for (int i = 0; i < 3; ++i) {
            clock.restart();
            EXPECT_FALSE(play(device, "good", tone));
            EXPECT_EQ(device.lastFailure(), Failure::Stuck);
            EXPECT_EQ(device.lastError(), QStringLiteral("open: the device is still stuck in an earlier call"));
            EXPECT_LT(clock.elapsed(), 1000);
        }
        EXPECT_EQ(threadCount(), threads);

        QFile::remove(path("good.raw"));
        AlsaPlaybackDevice other;
        other.setDeadline(Clock::now() + std::chrono::seconds(10));
        EXPECT_TRUE(play(other, "good", tone)) << other.lastError().toStdString();
        EXPECT_EQ(QFileInfo(path("good.raw")).size(), static_cast<qint64>(tone.size() * 2));
        EXPECT_EQ(other.lastFailure(), Failure::None);
    }
}

// A drain that outlives its deadline on a device that works: the device refuses while the
// drain is stuck, and opens afresh once it has returned.
TEST_F(AlsaPlaybackDeviceTest, ADeviceLeftInASlowDrainWorksAgainOnceItReturns)
{
    TestPcmConfig::write(configPath(), QStringLiteral("slow"), path("slow.mode"), path("slow.raw"));
    ASSERT_TRUE(TestPcmConfig::setMode(path("slow.mode"), "drain=1500"));
    const std::vector<short> tone(kRate / 10, 2000);
    AlsaPlaybackDevice device;
    device.setDeadline(Clock::now() + std::chrono::milliseconds(500));
    EXPECT_FALSE(play(device, "slow", tone));
    EXPECT_EQ(device.lastFailure(), Failure::TimedOut) << device.lastError().toStdString();
    device.setDeadline(Clock::now() + std::chrono::seconds(10));
    EXPECT_FALSE(play(device, "slow", tone));
    EXPECT_EQ(device.lastFailure(), Failure::Stuck);

    ASSERT_TRUE(TestPcmConfig::setMode(path("slow.mode"), "pace"));
    EXPECT_TRUE(waitUntil(
        [&] {
            device.setDeadline(Clock::now() + std::chrono::seconds(10));
            return play(device, "slow", tone) || device.lastFailure() != Failure::Stuck;
        },
        10000));
    EXPECT_EQ(device.lastFailure(), Failure::None) << device.lastError().toStdString();
}

TEST_F(AlsaPlaybackDeviceTest, ErrorsAfterAGoodOpenNameTheAlsaError)
{
    TestPcmConfig::write(configPath(), QStringLiteral("failing"), path("failing.mode"), path("failing.raw"));
    const std::vector<short> speech(kRate / 2, 1000);
    for (const int error : {ENODEV, EBADFD, EIO}) {
        const QByteArray mode = error == ENODEV ? "ENODEV" : error == EBADFD ? "EBADFD" : "EIO";
        SCOPED_TRACE(mode.constData());
        ASSERT_TRUE(TestPcmConfig::setMode(path("failing.mode"), "pace"));
        AlsaPlaybackDevice device;
        device.setDeadline(Clock::now() + std::chrono::seconds(10));
        ASSERT_TRUE(play(device, "failing", speech)) << device.lastError().toStdString();

        ASSERT_TRUE(TestPcmConfig::setMode(path("failing.mode"), mode));
        ASSERT_TRUE(device.prepare());
        EXPECT_FALSE(device.write(speech.data(), speech.size()));
        EXPECT_EQ(device.lastFailure(), Failure::Error);
        const QString alsaText = QString::fromLocal8Bit(snd_strerror(-error));
        EXPECT_EQ(device.lastError(), QStringLiteral("write: ") + alsaText);
        // Like an unplugged device, the handle stays broken.
        EXPECT_FALSE(device.prepare());
        EXPECT_EQ(device.lastError(), QStringLiteral("prepare: ") + alsaText);
        device.close();
        EXPECT_FALSE(device.isOpen());
    }
}
