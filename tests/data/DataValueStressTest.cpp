#include "DataValue"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>
#include <vector>

// Several threads write and read one value, and a group of two, at once. Run under
// ThreadSanitizer this shows that the lockers cover the four slots and the flags.
TEST(DataValueStress, ConcurrentWritersAndReaders)
{
    VariantListDataValue list("T_stress_list", false, force_int(1));
    IntDataValue left("T_stress_left", false, force_int(1), 0);
    IntDataValue right("T_stress_right", false, force_int(1), 0);
    DataValue::AtomicGroup group({&left, &right}, "T_stress_group");
    std::atomic<int> announced{0};
    QObject::connect(&list, &DataValue::valueChanged, [&](DataValue* value) {
        value->toString();
        announced.fetch_add(1, std::memory_order_relaxed);
    });

    constexpr int kRounds = 2000;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                list.setValue(QVariantList{w, i, QStringLiteral("x")});
                if (i % 7 == 0)
                    list.listenerTimedOut();
                if (i % 11 == 0)
                    list.resetValue();
                group.lock();
                left.setValue(QVariant(i), true);
                right.setValue(QVariant(-i), true);
                group.unlock();
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const QVariantList seen = list.value();
                if (!seen.isEmpty() && seen.size() != 3)
                    torn = true;
                list.variant();
                list.pendingVariant();
                list.toLogString();
                group.lock();
                if (left.value() != -right.value())
                    torn = true;
                group.unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(torn.load());
    EXPECT_GT(announced.load(), 0);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
