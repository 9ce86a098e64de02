/*
 * Pairs the newest request of each file path with the ticket of the one job that may take it, all
 * under one mutex.
 */
#include "app/worker/PreviewRequestQueue.h"


quint64 PreviewRequestQueue::add(const Request &request)
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    auto it = m_waiting.find(request.filePath);
    if (it != m_waiting.end() && it->ticket == m_lastTicket) {
        it->request = request;
        return 0;
    }
    // Counting starts at 1, which leaves 0 free to mean merged.
    const quint64 ticket = ++m_lastTicket;
    m_waiting.insert(request.filePath, Entry{ticket, request});
    return ticket;
}

bool PreviewRequestQueue::take(const QString &filePath, quint64 ticket, Request *request)
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    if (m_stopped.load())
        return false;
    const auto it = m_waiting.constFind(filePath);
    // Adding A, B, A gives tickets 1, 2, 3: job 1 finds 3 under A and leaves the entry for job 3.
    if (it == m_waiting.constEnd() || it->ticket != ticket)
        return false;
    *request = it->request;
    m_waiting.erase(it);
    return true;
}

void PreviewRequestQueue::stop()
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    // Atomic, since stopped() reads it without the mutex.
    m_stopped.store(true);
    m_waiting.clear();
}
