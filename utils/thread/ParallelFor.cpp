#include "utils/thread/ParallelFor.h"

#include "utils/thread/ParallelForPool.h"

#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

ParallelFor::ParallelFor(int threads, int minItemsPerThread)
    : m_threads(threads > 0 ? threads : idealThreadCount())
    , m_minItemsPerThread(std::max(1, minItemsPerThread))
{
}

int ParallelFor::idealThreadCount()
{
    // Asked once: the C library reads it from a file each time.
    static const int count = allowedProcessorCount();
    return count;
}

int ParallelFor::allowedProcessorCount()
{
    int count = QThread::idealThreadCount();
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        count = std::min(count, CPU_COUNT(&allowed));
#endif
    return std::max(1, count);
}

int ParallelFor::threadsFor(int count) const
{
    if (count <= 0)
        return 1;
    // Every thread gets at least its share: 25 items at 10 a thread make two
    // threads of 12 and 13, not three of 8 or 9.
    const int byItems = count / m_minItemsPerThread;
    return std::max(1, std::min(m_threads, byItems));
}

namespace {
std::int64_t parallelForTotalCost(const std::vector<std::int64_t> &costs)
{
    std::int64_t total = 0;
    for (std::int64_t cost : costs)
        total += std::max<std::int64_t>(0, cost);
    return total;
}
} // namespace

int ParallelFor::threadsForCost(const std::vector<std::int64_t> &costs, std::int64_t minCostPerThread) const
{
    if (costs.empty())
        return 1;
    const std::int64_t total = parallelForTotalCost(costs);
    const std::int64_t byCost = minCostPerThread > 0 ? total / minCostPerThread : std::int64_t(m_threads);
    const std::int64_t threads = std::min<std::int64_t>({std::int64_t(m_threads), byCost, std::int64_t(costs.size())});
    return int(std::max<std::int64_t>(1, threads));
}

std::vector<int> ParallelFor::splitByCost(const std::vector<std::int64_t> &costs, int threads, int rangesPerThread,
                                          int maxItems)
{
    std::vector<int> ends;
    const int count = int(costs.size());
    if (count == 0)
        return ends;
    const std::int64_t total = parallelForTotalCost(costs);
    const std::int64_t ranges = std::max<std::int64_t>(1, std::int64_t(std::max(1, threads)) * std::max(1, rangesPerThread));
    // Rounded up, so that the ranges never outnumber what was asked for
    // by more than the items heavier than a share.
    const std::int64_t share = std::max<std::int64_t>(1, (total + ranges - 1) / ranges);
    const int most = std::max(1, maxItems);
    std::int64_t filled = 0;
    int inRange = 0;
    for (int i = 0; i < count; ++i) {
        filled += std::max<std::int64_t>(0, costs[size_t(i)]);
        ++inRange;
        if (filled >= share || inRange >= most || i == count - 1) {
            ends.push_back(i + 1);
            filled = 0;
            inRange = 0;
        }
    }
    return ends;
}

void ParallelFor::startThreads(int threads)
{
    // The calling thread of a run works too.
    ParallelForPool::get().start((threads > 0 ? threads : idealThreadCount()) - 1);
}

void ParallelFor::run(int count, const std::function<void(int)> &work) const
{
    if (count <= 0)
        return;
    const int threads = threadsFor(count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    // The calling thread is one of the threads: it works beside its helpers.
    ParallelForJob job(count, work, false);
    ParallelForPool &pool = ParallelForPool::get();
    pool.lend(&job, threads - 1);
    job.runItems();
    pool.finish(&job);
}

void ParallelFor::run(int count, const std::function<void(int)> &work,
                      const std::function<void(int)> &inOrder) const
{
    run(count, work, inOrder, nullptr, std::chrono::milliseconds(0));
}

void ParallelFor::run(int count, const std::function<void(int)> &work, const std::function<void(int)> &inOrder,
                      const std::function<void()> &idle, std::chrono::milliseconds interval) const
{
    if (count <= 0)
        return;
    const int threads = threadsFor(count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) {
            work(i);
            if (inOrder)
                inOrder(i);
            if (idle)
                idle();
        }
        return;
    }
    if (!inOrder) {
        run(count, work);
        return;
    }
    // The calling thread reports while the helpers work, woken once per
    // couple of items each helper has done.
    ParallelForJob job(count, work, true, 2 * threads);
    ParallelForPool &pool = ParallelForPool::get();
    pool.lend(&job, threads);
    for (int i = 0; i < count; ++i) {
        job.waitForItem(i, idle, interval);
        inOrder(i);
    }
    pool.finish(&job);
}
