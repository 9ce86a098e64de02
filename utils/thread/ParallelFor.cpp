#include "utils/thread/ParallelFor.h"

#include "utils/thread/ParallelForPool.h"

#include <QThread>

#include <algorithm>

ParallelFor::ParallelFor(int threads, int minItemsPerThread)
    : m_threads(threads > 0 ? threads : idealThreadCount())
    , m_minItemsPerThread(std::max(1, minItemsPerThread))
{
}

int ParallelFor::idealThreadCount()
{
    // Asked once: the C library reads it from a file each time.
    static const int count = std::max(1, QThread::idealThreadCount());
    return count;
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
