#include "utils/thread/ParallelFor.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

ParallelFor::ParallelFor(int threads)
    : m_threads(threads > 0 ? threads : idealThreadCount())
{
}

int ParallelFor::idealThreadCount()
{
    // Asked once: the C library reads it from a file each time.
    static const int count = std::max(1, QThread::idealThreadCount());
    return count;
}

void ParallelFor::run(int count, const std::function<void(int)> &work) const
{
    run(count, work, nullptr);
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
    const int threads = std::min(m_threads, count);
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

    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<char> done(size_t(count), 0);
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                work(i);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    done[size_t(i)] = 1;
                }
                finished.notify_one();
            }
        });
    }
    if (inOrder) {
        for (int i = 0; i < count; ++i) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                const auto isDone = [&] { return done[size_t(i)] != 0; };
                while (idle && !isDone()) {
                    lock.unlock();
                    idle();
                    lock.lock();
                    if (finished.wait_for(lock, interval, isDone))
                        break;
                }
                finished.wait(lock, isDone);
            }
            inOrder(i);
        }
    }
    for (std::thread &worker : workers)
        worker.join();
}
