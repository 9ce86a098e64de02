#pragma once

#include <chrono>
#include <functional>

// Runs the items 0 .. count-1 of a job on a few threads of their own and
// waits for them. Items are taken in index order; results that the caller
// keeps per index come out the same whatever the number of threads.
//
// With one thread every item runs on the calling thread, one after the other.
class ParallelFor
{
public:
    // threads <= 0: as many as the machine runs at once.
    explicit ParallelFor(int threads = 0);

    int threadCount() const { return m_threads; }
    static int idealThreadCount();

    // work(i) for every item, on the worker threads.
    void run(int count, const std::function<void(int)> &work) const;
    // The same, and inOrder(i) on the calling thread for each item once it
    // is done, in index order (for progress reports that must read alike
    // whatever the timing).
    void run(int count, const std::function<void(int)> &work, const std::function<void(int)> &inOrder) const;
    // The same, and idle() on the calling thread after each inOrder(i) whose
    // successor is not done yet, and every `interval` while it waits (with
    // one thread: after each item).
    void run(int count, const std::function<void(int)> &work, const std::function<void(int)> &inOrder,
             const std::function<void()> &idle, std::chrono::milliseconds interval) const;

private:
    int m_threads;
};
