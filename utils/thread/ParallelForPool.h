#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One run of ParallelFor as the pool's threads see it: items handed out by
// index, a done mark per item when the caller reports them in order, and the
// count of helpers working on it. It lives on the caller's stack; the caller
// takes it back from the pool before it goes.
class ParallelForJob
{
public:
    // marksDone: the calling thread reports items in order; it is woken
    // once `wakeBatch` items past the one it waits for are done (or that
    // one, near the end), not for every item.
    ParallelForJob(int count, const std::function<void(int)> &work, bool marksDone, int wakeBatch = 1);

    // Runs items until none is left. Called by the helpers and, for a job
    // without done marks, by the calling thread.
    void runItems();

    // Calling thread: blocks until item i is done. With idle set, calls it
    // every `interval` while it waits.
    void waitForItem(int i, const std::function<void()> &idle, std::chrono::milliseconds interval);
    bool isDone(int i) const { return m_done[size_t(i)].load() != 0; }

    // Guarded by the pool's lock: places left for helpers, helpers working.
    int m_helpersWanted = 0;
    int m_helpersInside = 0;

private:
    void sleepUntilDone(std::unique_lock<std::mutex> &lock, int item, const std::function<void()> &idle,
                        std::chrono::milliseconds interval);

    const int m_count;
    const int m_wakeBatch;
    const std::function<void(int)> &m_work;
    std::atomic<int> m_next{0};
    std::unique_ptr<std::atomic<char>[]> m_done;
    // The item the calling thread sleeps on, or -1: only the helper that
    // finishes that very item wakes it.
    std::atomic<int> m_waitingFor{-1};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// The threads that ParallelFor runs lend. They start when a run first needs
// them (or ahead of the runs, see start()), wait for work between runs and
// end with the process.
class ParallelForPool
{
public:
    static ParallelForPool &get();
    ~ParallelForPool();

    // Starts threads until the pool holds `count`, for runs to come.
    void start(int count);
    // Offers the job to `helpers` threads, starting threads where too few wait.
    void lend(ParallelForJob *job, int helpers);
    // No further helper joins the job; returns once those in it have left,
    // so that the job may go.
    void finish(ParallelForJob *job);

private:
    ParallelForPool() = default;
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_helperLeft;
    std::deque<ParallelForJob *> m_jobs;
    std::vector<std::thread> m_threads;
    int m_waiting = 0;   // threads asleep until work comes
    int m_available = 0; // threads not working on a job, asleep or not
    int m_unfilled = 0; // places of the jobs above no thread has taken yet
    bool m_stopping = false;
};
