#include "support/TestEnvironment.h"
#include "utils/thread/ParallelFor.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TstParallelFor : public QObject
{
    Q_OBJECT

private slots:
    void inOrderAndIdleOnTheCallingThread_data();
    void inOrderAndIdleOnTheCallingThread();
};

void TstParallelFor::inOrderAndIdleOnTheCallingThread_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

// Items report in index order on the calling thread, and the calling thread
// hears while it waits for a slow item, repeatedly.
void TstParallelFor::inOrderAndIdleOnTheCallingThread()
{
    QFETCH(int, threads);
    constexpr int COUNT = 12;
    constexpr int SLOW = 5;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> worked{0};
    int idleCalls = 0;
    int idleBeforeSlowReported = 0;
    bool wrongThread = false;

    ParallelFor(threads).run(
        COUNT,
        [&](int i) {
            if (i == SLOW)
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            ++worked;
        },
        [&](int i) {
            wrongThread = wrongThread || std::this_thread::get_id() != caller;
            order.push_back(i);
            if (i == SLOW)
                idleBeforeSlowReported = idleCalls;
        },
        [&] {
            wrongThread = wrongThread || std::this_thread::get_id() != caller;
            ++idleCalls;
        },
        std::chrono::milliseconds(5));

    QCOMPARE(worked.load(), COUNT);
    std::vector<int> expected(COUNT);
    for (int i = 0; i < COUNT; ++i)
        expected[size_t(i)] = i;
    QCOMPARE(order, expected);
    QVERIFY(!wrongThread);
    if (threads == 1) {
        QCOMPARE(idleCalls, COUNT);
    } else {
        // 60 ms of waiting at 5 ms intervals: well over two calls.
        QVERIFY2(idleBeforeSlowReported >= 3, qPrintable(QString::number(idleBeforeSlowReported)));
    }
}

QUILLORY_TEST_MAIN_CORE(TstParallelFor)
#include "tst_parallelfor.moc"
