/*
 * Runs one file read at a time through a future watcher, and every way out goes through stop(),
 * which detaches that watcher.
 */
#include "app/editing/panel/BackgroundFileRead.h"

#include <QtConcurrent>

BackgroundFileRead::BackgroundFileRead(QObject *parent)
    : QObject(parent)
{
}

BackgroundFileRead::~BackgroundFileRead()
{
    // The read touches only its own copies: it may end after its owner.
    stop();
}

void BackgroundFileRead::start(const QString &path)
{
    stop();
    m_path = path;
    m_running = true;
    m_watcher = new QFutureWatcher<DocumentFileContent>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, &BackgroundFileRead::deliver);
    m_watcher->setFuture(QtConcurrent::run([path]() { return DocumentFileContent::read(path); }));
}

void BackgroundFileRead::finish()
{
    if (!m_running)
        return;
    m_watcher->waitForFinished();
    // Delivered directly, without the event loop; stop() inside cuts off the watcher's later
    // signal, so read() is emitted once.
    deliver();
}

void BackgroundFileRead::stop()
{
    m_running = false;
    if (!m_watcher)
        return;
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

void BackgroundFileRead::deliver()
{
    if (!m_running || !m_watcher)
        return;
    const DocumentFileContent content = m_watcher->result();
    const QString path = m_path;
    // Stopped before emitting, with result and path already copied, so that a receiver can start
    // another read.
    stop();
    emit read(path, content);
}
