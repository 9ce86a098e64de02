#include "support/TestEnvironment.h"
#include "utils/thread/ParallelFor.h"

#include <QtTest>

#include <QDir>
#include <QSet>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(std::vector<std::int64_t>)

class TstParallelFor : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs a process whose pool has started no thread yet.
    void threadsStartedAheadServeTheRuns();
    void inOrderAndIdleOnTheCallingThread_data();
    void inOrderAndIdleOnTheCallingThread();
    void anEarlyItemDoneLastStillComesFirst_data();
    void anEarlyItemDoneLastStillComesFirst();
    void threadsForTheWork_data();
    void threadsForTheWork();
    void threadsForTheCost_data();
    void threadsForTheCost();
    void rangesByCost_data();
    void rangesByCost();
    void runsShareTheirThreads();
    void runsFromTwoThreadsAtOnce();
    void threadsForTheProcessorsAllowed_data();
    void threadsForTheProcessorsAllowed();
};

// Threads started ahead of the runs are the ones the runs borrow: a run of
// four threads, each of whose items waits for all four to be in, starts no
// thread of its own after the pool was given its threads.
void TstParallelFor::threadsStartedAheadServeTheRuns()
{
    constexpr int THREADS = 4;
    const auto threadsNow = [] {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return QSet<QString>(tasks.begin(), tasks.end());
    };
    ParallelFor::startThreads(THREADS);
    const QSet<QString> ahead = threadsNow();

    std::mutex mutex;
    std::condition_variable allIn;
    QSet<QString> workers;
    bool timedOut = false;
    ParallelFor(THREADS).run(THREADS, [&](int) {
        std::unique_lock<std::mutex> lock(mutex);
        workers.insert(QString::number(gettid()));
        allIn.notify_all();
        // Bounded so that a broken pool fails the test instead of hanging it.
        if (!allIn.wait_for(lock, std::chrono::minutes(2), [&] { return workers.size() == THREADS; }))
            timedOut = true;
    });
    QVERIFY(!timedOut);
    QCOMPARE(workers.size(), THREADS);
    QVERIFY2(ahead.contains(workers), qPrintable(QStringList(workers.values()).join(QLatin1Char(' '))));
}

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

void TstParallelFor::anEarlyItemDoneLastStillComesFirst_data()
{
    QTest::addColumn<int>("late");
    QTest::addColumn<bool>("withIdle");
    QTest::newRow("first item, waiting") << 0 << false;
    QTest::newRow("first item, idle calls") << 0 << true;
    QTest::newRow("middle item, waiting") << 20 << false;
    QTest::newRow("next to last, idle calls") << 38 << true;
}

// The calling thread sleeps until items further on are done; an item that
// ends after all those behind it is still reported in its place, and the
// run does not end before it.
void TstParallelFor::anEarlyItemDoneLastStillComesFirst()
{
    QFETCH(int, late);
    QFETCH(bool, withIdle);
    constexpr int COUNT = 40;
    std::atomic<int> others{0};
    std::vector<int> order;
    const auto work = [&](int i) {
        if (i != late) {
            ++others;
            return;
        }
        // Ends once every other item is done (bounded, so a fault fails the
        // test instead of hanging it).
        for (int spins = 0; others.load() < COUNT - 1 && spins < 5000; ++spins)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto inOrder = [&](int i) { order.push_back(i); };
    if (withIdle)
        ParallelFor(4).run(COUNT, work, inOrder, [] {}, std::chrono::milliseconds(2));
    else
        ParallelFor(4).run(COUNT, work, inOrder);

    QCOMPARE(others.load(), COUNT - 1);
    std::vector<int> expected(COUNT);
    for (int i = 0; i < COUNT; ++i)
        expected[size_t(i)] = i;
    QCOMPARE(order, expected);
}

void TstParallelFor::threadsForTheWork_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("minItemsPerThread");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("more items than threads") << 4 << 1 << 100 << 4;
    QTest::newRow("fewer items than threads") << 8 << 1 << 3 << 3;
    QTest::newRow("no items") << 8 << 1 << 0 << 1;
    QTest::newRow("batches of ten, 25 items") << 8 << 10 << 25 << 2;
    QTest::newRow("batches of ten, 30 items") << 8 << 10 << 30 << 3;
    QTest::newRow("batches of ten, 1000 items") << 8 << 10 << 1000 << 8;
    QTest::newRow("batches of ten, 9 items") << 8 << 10 << 9 << 1;
}

void TstParallelFor::threadsForTheWork()
{
    QFETCH(int, threads);
    QFETCH(int, minItemsPerThread);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(ParallelFor(threads, minItemsPerThread).threadsFor(count), expected);
}

using CostList = std::vector<std::int64_t>;

void TstParallelFor::threadsForTheCost_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<CostList>("costs");
    QTest::addColumn<std::int64_t>("minCostPerThread");
    QTest::addColumn<int>("expected");
    QTest::newRow("twenty small items fill eight threads") << 8 << CostList(20, 6000) << std::int64_t(12000) << 8;
    QTest::newRow("ten small items, five threads") << 8 << CostList(10, 6000) << std::int64_t(12000) << 5;
    QTest::newRow("two cores cap it") << 2 << CostList(300, 6000) << std::int64_t(12000) << 2;
    QTest::newRow("three heavy items, three threads") << 8 << CostList(3, 1 << 20) << std::int64_t(12000) << 3;
    QTest::newRow("one heavy among light ones") << 8 << CostList{1 << 20, 10, 10, 10} << std::int64_t(12000) << 4;
    QTest::newRow("too little for a second thread") << 8 << CostList(3, 5000) << std::int64_t(12000) << 1;
    QTest::newRow("no items") << 8 << CostList() << std::int64_t(12000) << 1;
}

// Threads are counted by what the items cost, not by how many there are.
void TstParallelFor::threadsForTheCost()
{
    QFETCH(int, threads);
    QFETCH(CostList, costs);
    QFETCH(std::int64_t, minCostPerThread);
    QFETCH(int, expected);
    QCOMPARE(ParallelFor(threads).threadsForCost(costs, minCostPerThread), expected);
}

void TstParallelFor::rangesByCost_data()
{
    QTest::addColumn<CostList>("costs");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("maxItems");
    QTest::addColumn<QVector<int>>("expected");
    QTest::newRow("even items, two ranges a thread") << CostList(8, 10) << 2 << 8 << QVector<int>{2, 4, 6, 8};
    QTest::newRow("capped by items") << CostList(6, 10) << 1 << 2 << QVector<int>{2, 4, 6};
    QTest::newRow("a heavy item stands alone") << CostList{1, 1, 100, 1, 1, 1} << 2 << 8 << QVector<int>{3, 6};
    QTest::newRow("one item") << CostList{5} << 4 << 8 << QVector<int>{1};
    QTest::newRow("no items") << CostList() << 4 << 8 << QVector<int>();
}

// Consecutive ranges that end where their share of the cost is reached.
void TstParallelFor::rangesByCost()
{
    QFETCH(CostList, costs);
    QFETCH(int, threads);
    QFETCH(int, maxItems);
    QFETCH(QVector<int>, expected);
    const std::vector<int> ends = ParallelFor::splitByCost(costs, threads, 2, maxItems);
    QCOMPARE(QVector<int>(ends.begin(), ends.end()), expected);
}

// One run after the other borrows the same threads: a run of four threads
// works on the calling thread and three others, and the next runs find those
// three waiting. Every item runs exactly once, and its result lands at its
// own index.
void TstParallelFor::runsShareTheirThreads()
{
    constexpr int THREADS = 4;
    constexpr int RUNS = 30;
    constexpr int COUNT = 64;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    QSet<std::size_t> helpers;
    for (int run = 0; run < RUNS; ++run) {
        std::vector<int> results(COUNT, -1);
        std::vector<std::atomic<int>> calls(COUNT);
        const auto work = [&](int i) {
            ++calls[size_t(i)];
            results[size_t(i)] = i * run;
            if (std::this_thread::get_id() != caller) {
                std::lock_guard<std::mutex> lock(mutex);
                helpers.insert(std::hash<std::thread::id>()(std::this_thread::get_id()));
            }
        };
        if (run % 2 == 0)
            ParallelFor(THREADS).run(COUNT, work);
        else
            ParallelFor(THREADS).run(COUNT, work, [](int) {});
        for (int i = 0; i < COUNT; ++i) {
            QCOMPARE(calls[size_t(i)].load(), 1);
            QCOMPARE(results[size_t(i)], i * run);
        }
    }
    QVERIFY2(helpers.size() <= THREADS, qPrintable(QString::number(helpers.size())));
}

// An export writes its list files on a thread of their own while the pages
// are made: two runs at once share the pool and each gets all its items done.
void TstParallelFor::runsFromTwoThreadsAtOnce()
{
    constexpr int COUNT = 500;
    std::vector<int> first(COUNT, 0);
    std::vector<int> second(COUNT, 0);
    std::vector<int> order;
    std::thread other([&] {
        for (int run = 0; run < 10; ++run)
            ParallelFor(3).run(COUNT, [&](int i) { first[size_t(i)] += i; });
    });
    for (int run = 0; run < 10; ++run) {
        order.clear();
        ParallelFor(3).run(COUNT, [&](int i) { second[size_t(i)] += 2 * i; }, [&](int i) { order.push_back(i); });
        QCOMPARE(int(order.size()), COUNT);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }
    other.join();
    for (int i = 0; i < COUNT; ++i) {
        QCOMPARE(first[size_t(i)], 10 * i);
        QCOMPARE(second[size_t(i)], 20 * i);
    }
}

void TstParallelFor::threadsForTheProcessorsAllowed_data()
{
    QTest::addColumn<int>("pinnedTo");
    QTest::newRow("one processor") << 1;
    QTest::newRow("two processors") << 2;
}

// A process pinned to some of the machine's processors (taskset, a
// container's share) starts no more threads than it may run at once.
void TstParallelFor::threadsForTheProcessorsAllowed()
{
    QFETCH(int, pinnedTo);
    cpu_set_t before;
    CPU_ZERO(&before);
    QCOMPARE(sched_getaffinity(0, sizeof(before), &before), 0);
    if (CPU_COUNT(&before) < pinnedTo)
        QSKIP("fewer processors allowed than the row pins to");
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < pinnedTo; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof(pinned), &pinned), 0);
    const int allowed = ParallelFor::allowedProcessorCount();
    QCOMPARE(sched_setaffinity(0, sizeof(before), &before), 0);
    QCOMPARE(allowed, std::min(pinnedTo, QThread::idealThreadCount()));
}

QUILLORY_TEST_MAIN_CORE(TstParallelFor)
#include "tst_parallelfor.moc"
