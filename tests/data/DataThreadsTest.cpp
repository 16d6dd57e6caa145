#include "CenterDisplayServiceDataValues.h"
#include "Finalizer.h"
#include "LogCapture.h"
#include "LoggedPorts.h"
#include "PublishedPort.h"
#include "RuntimeEnv.h"
#include "ServiceManager.h"
#include "SharedMemoryDataManager.h"
#include "TestApplication.h"
#include "VizoroRarozeDataPublisher.h"
#include "VizoroRarozeDataValues.h"

#include <QThread>

#include <gtest/gtest.h>

// The data paths across the process's threads, as main() sets them up: listeners writing
// on the data manager's thread while the main thread reads, the publisher reading on its
// own thread while the main thread writes. Under ThreadSanitizer this shows the hand-over
// between them is sound.
TEST(DataThreads, ListenersPublisherAndMainThreadTogether)
{
    PublishedPort published;
    PublishedPort publishedLowFrequency;
    LogCapture log;
    RuntimeEnv* env = RuntimeEnv::instance();
    env->setOverride("framework/service_port", "0");
    env->setOverride("framework/data_publish_port", QString::number(published.port()));
    env->setOverride("framework/data_publish_low_frequency_port", QString::number(publishedLowFrequency.port()));
    env->setOverride("framework/data_listen_port", "0");
    env->setOverride("framework/data_listen_low_frequency_port", "0");
    env->setOverride("data_pub/NuanceSayTextUpdate_frequency", "0");
    env->setOverride("data_pub/NuanceSettings_frequency", "0");

    SharedMemoryDataManager* dataManager = SharedMemoryDataManager::instance();
    dataManager->moveToThread(dataManager);
    dataManager->start(QThread::InheritPriority);
    ServiceManager::instance();
    LoggedPorts ports;
    ASSERT_TRUE(spinUntil([&] {
        ports.read(log.lines());
        return ports.data() != 0;
    }));
    const quint16 listenPort = ports.data();

    QUdpSocket sender;
    auto runState = [](bool ready) {
        QVector<QVariant> values(37);
        values[0] = ready;
        return DataMessageCodec::encodeBody(0xEA27E4B3, 0x24973F7D, values);
    };
    // Wait until the receiver is up.
    ASSERT_TRUE(spinUntil([&] {
        sender.writeDatagram(runState(true), QHostAddress::LocalHost, listenPort);
        QThread::msleep(20);
        return GUI_audioReady.value();
    }));

    int flips = 0;
    Q_UNUSED(flips);
    for (int round = 0; round < 200; ++round) {
        sender.writeDatagram(runState(round % 2 == 0), QHostAddress::LocalHost, listenPort);
        NUANCE_audioPlaying.setValue(round % 2 == 1);
        NUANCE_ttsSpeakerName.setValue(QStringLiteral("voice%1").arg(round));
        NUANCE_supportedLanguages.setValue(QVariantList{round, QStringLiteral("enu")});
        flips += GUI_audioReady.value() ? 1 : 0; // read while the listener writes
        GUI_audioReady.toLogString();
        QCoreApplication::processEvents();
        if (round % 20 == 0)
            QThread::msleep(5);
    }
    const auto last = [&] {
        const auto messages = published.messages(0x408EB8F4);
        return messages.isEmpty() ? QVector<QVariant>() : messages.last().first.elements;
    };
    EXPECT_TRUE(spinUntil([&] { return last() == QVector<QVariant>{"voice199", QVariantList{199, "enu"}}; }));
    EXPECT_FALSE(published.messages(0x57E112E0).isEmpty());

    Finalizer::instance()->finalize();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
