#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// Runs the items 0 .. count-1 of a job on a few threads and waits for them.
// Items are taken in index order; results that the caller keeps per index
// come out the same whatever the number of threads.
//
// The threads belong to one pool that lives as long as the process: a run
// borrows as many of them as it may use and gives them back when its items
// are done, so the stages of an export share one set of threads instead of
// starting their own. Where the pool has too few threads free (two runs at
// once, or a run started from an item's work) it starts more.
//
// With one thread every item runs on the calling thread, one after the other.
class ParallelFor
{
public:
    // threads <= 0: as many as the machine runs at once. A run uses no more
    // threads than it has items, and no more than leave each thread at least
    // `minItemsPerThread` items (for items so small that handing them out
    // costs more than it saves).
    explicit ParallelFor(int threads = 0, int minItemsPerThread = 1);

    int threadCount() const { return m_threads; }
    // The threads a run of `count` items uses, the calling thread included.
    int threadsFor(int count) const;
    // The threads for work of unequal items: no more than leave each thread
    // at least `minCostPerThread` of the items' summed cost, and no more
    // than there are items (the constructor's count still caps it).
    int threadsForCost(const std::vector<std::int64_t> &costs, std::int64_t minCostPerThread) const;
    // Cuts items 0 .. costs.size()-1 into consecutive ranges for `threads`
    // threads: each range ends where it reaches its share of the cost
    // (about `rangesPerThread` ranges a thread, so that a thread that drew
    // heavy items takes fewer) or holds `maxItems` items. Returns the end of
    // each range; the ranges depend on the costs alone, never on timing.
    static std::vector<int> splitByCost(const std::vector<std::int64_t> &costs, int threads, int rangesPerThread,
                                        int maxItems);
    // The processors this process may run on (a process pinned to two of
    // eight runs two threads at once, not eight); asked once.
    static int idealThreadCount();
    // The same, asked now.
    static int allowedProcessorCount();

    // Starts the threads that runs of `threads` threads (<= 0: as many as
    // the machine runs at once) borrow, ahead of the first run. Threads
    // otherwise start as a run first needs them, but no thread can start
    // while another thread loads a library: a program that loads one while
    // its runs begin starts their threads first.
    static void startThreads(int threads = 0);

    // work(i) for every item; the calling thread works too.
    void run(int count, const std::function<void(int)> &work) const;
    // The same, and inOrder(i) on the calling thread for each item once it
    // is done, in index order (for progress reports that must read alike
    // whatever the timing); the calling thread only waits and reports.
    void run(int count, const std::function<void(int)> &work, const std::function<void(int)> &inOrder) const;
    // The same, and idle() on the calling thread after each inOrder(i) whose
    // successor is not done yet, and every `interval` while it waits (with
    // one thread: after each item).
    void run(int count, const std::function<void(int)> &work, const std::function<void(int)> &inOrder,
             const std::function<void()> &idle, std::chrono::milliseconds interval) const;

private:
    int m_threads;
    int m_minItemsPerThread;
};
