#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <mutex>

// The preview requests waiting for the worker, at most one per document.
// The GUI thread adds requests; the worker thread takes them when their job
// comes up. A request for a document whose job is the last preview job still
// waiting replaces that job's text instead of queueing another one, so a
// preview that waits behind a long job is rendered once, from the newest text.
// A request for a document whose job waits behind another document's job
// gets a new job at the end (the last result stays the last request's); the
// earlier job of that document then finds itself superseded and renders
// nothing. Safe on any thread.
class PreviewRequestQueue
{
public:
    struct Request
    {
        bool richText = false;
        QString projectPath;
        QString filePath;
        QString text;
        double scrollRatio = 0.0;
    };

    // The ticket of a job to queue for the request, or 0 when the request was
    // merged into a job that is already waiting.
    quint64 add(const Request &request);
    // Takes the newest request of the job's document; false when a later job
    // of the same document superseded this one.
    bool take(const QString &filePath, quint64 ticket, Request *request);
    // The program is quitting: no request is taken any more, and a page
    // being rendered is not written.
    void stop();
    bool stopped() const { return m_stopped.load(); }

private:
    struct Entry
    {
        quint64 ticket = 0;
        Request request;
    };

    std::mutex m_mutex;
    QHash<QString, Entry> m_waiting;
    quint64 m_lastTicket = 0;
    std::atomic<bool> m_stopped{false};
};
