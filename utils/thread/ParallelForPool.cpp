#include "utils/thread/ParallelForPool.h"

#include <algorithm>

ParallelForJob::ParallelForJob(int count, const std::function<void(int)> &work, bool marksDone, int wakeBatch)
    : m_count(count)
    , m_wakeBatch(std::max(1, wakeBatch))
    , m_work(work)
{
    if (marksDone) {
        m_done.reset(new std::atomic<char>[size_t(count)]);
        for (int i = 0; i < count; ++i)
            m_done[size_t(i)].store(0, std::memory_order_relaxed);
    }
}

void ParallelForJob::runItems()
{
    for (int i = m_next++; i < m_count; i = m_next++) {
        m_work(i);
        if (!m_done)
            continue;
        // The mark and the caller's note of what it waits for are both
        // sequentially consistent: either the caller sees the mark before
        // it sleeps, or this thread sees that it sleeps on this item.
        m_done[size_t(i)].store(1);
        if (m_waitingFor.load() == i) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wake.notify_one();
        }
    }
}

void ParallelForJob::waitForItem(int i, const std::function<void()> &idle, std::chrono::milliseconds interval)
{
    if (isDone(i))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A wake-up costs the waking and the woken thread a system call each.
    // Items are handed out in index order, so once an item a batch further
    // on is done, most of those before it are too: the caller sleeps until
    // then and reports them together. A slow item is waited for on its own.
    const int later = std::min(i + m_wakeBatch, m_count - 1);
    if (later > i)
        sleepUntilDone(lock, later, idle, interval);
    sleepUntilDone(lock, i, idle, interval);
}

void ParallelForJob::sleepUntilDone(std::unique_lock<std::mutex> &lock, int item, const std::function<void()> &idle,
                                    std::chrono::milliseconds interval)
{
    m_waitingFor.store(item);
    const auto done = [this, item] { return isDone(item); };
    while (idle && !done()) {
        lock.unlock();
        idle();
        lock.lock();
        if (m_wake.wait_for(lock, interval, done))
            break;
    }
    m_wake.wait(lock, done);
    m_waitingFor.store(-1);
}

ParallelForPool &ParallelForPool::get()
{
    static ParallelForPool pool;
    return pool;
}

ParallelForPool::~ParallelForPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ParallelForPool::start(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int t = int(m_threads.size()); t < count; ++t) {
        m_threads.emplace_back([this] { serve(); });
        ++m_available;
    }
}

void ParallelForPool::lend(ParallelForJob *job, int helpers)
{
    if (helpers <= 0)
        return;
    int woken = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job->m_helpersWanted = helpers;
        m_jobs.push_back(job);
        m_unfilled += helpers;
        // Threads free of work take places first; the rest are started.
        const int toStart = std::max(0, m_unfilled - m_available);
        for (int t = 0; t < toStart; ++t)
            m_threads.emplace_back([this] { serve(); });
        m_available += toStart;
        woken = std::min(helpers, m_waiting);
    }
    for (int t = 0; t < woken; ++t)
        m_wake.notify_one();
}

void ParallelForPool::finish(ParallelForJob *job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
    if (it != m_jobs.end()) {
        m_unfilled -= job->m_helpersWanted;
        job->m_helpersWanted = 0;
        m_jobs.erase(it);
    }
    m_helperLeft.wait(lock, [job] { return job->m_helpersInside == 0; });
}

void ParallelForPool::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (m_jobs.empty() && !m_stopping) {
            ++m_waiting;
            m_wake.wait(lock);
            --m_waiting;
        }
        if (m_jobs.empty())
            return;
        ParallelForJob *job = m_jobs.front();
        if (--job->m_helpersWanted == 0)
            m_jobs.pop_front();
        --m_unfilled;
        --m_available;
        ++job->m_helpersInside;
        lock.unlock();
        job->runItems();
        lock.lock();
        ++m_available;
        // The job is not touched after this: its caller may end it at once.
        if (--job->m_helpersInside == 0)
            m_helperLeft.notify_all();
    }
}
