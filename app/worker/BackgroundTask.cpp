#include "app/worker/BackgroundTask.h"
#include "app/worker/OwnFileChanges.h"

#include "app/worker/BackgroundTaskWorker.h"
#include "app/worker/PreviewRenderer.h"
#include "utils/QtLog.h"
#include "utils/thread/ThreadHandOver.h"

#include <QCoreApplication>
#include <QMetaType>

BackgroundTask *BackgroundTask::m_instance = nullptr;

BackgroundTask *BackgroundTask::get()
{
    if (!m_instance) {
        m_instance = new BackgroundTask(QCoreApplication::instance());
        QtLog::debug() << "BackgroundTask::get - created new BackgroundTask instance.";
    }
    return m_instance;
}

BackgroundTask::BackgroundTask(QObject *parent)
    : QObject(parent)
    , m_worker(new BackgroundTaskWorker())
{
    // Record lists cross the thread boundary in queued calls.
    qRegisterMetaType<QList<Project>>("QList<Project>");
    qRegisterMetaType<QList<ProjectFile>>("QList<ProjectFile>");
    qRegisterMetaType<QPageLayout>("QPageLayout");
    qRegisterMetaType<quint64>("quint64");
    qRegisterMetaType<QFontDatabase::WritingSystem>("QFontDatabase::WritingSystem");
    qRegisterMetaType<QList<QFontDatabase::WritingSystem>>("QList<QFontDatabase::WritingSystem>");

    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);

    connectProjectFilesResults();
    connectOrderAndMarksResults();
    connectPreviewResults();
    connectMoveCopyResults();
    connectGitResults();
    connectPdfExportResults();
    connectInfoResults();
    // The paths the results name are the application's own changes.
    OwnFileChanges::get()->followResultsOf(this);

    m_thread.setObjectName(QStringLiteral("BackgroundTask"));
    m_thread.start(QThread::InheritPriority);
}

BackgroundTask::~BackgroundTask()
{
    stopPreviewThread();
    // Requests still waiting behind the running one are discarded unrun: the
    // worker's event loop would otherwise deliver everything it had taken up
    // in one pass before it looks at quit(), long after the window is gone.
    // Only the calls waiting for the worker go; its deletion is still to come.
    QCoreApplication::removePostedEvents(m_worker, QEvent::MetaCall);
    QtLog::debug() << "BackgroundTask::~BackgroundTask - stopping worker thread";
    // quit() ends the event loop after the running request.
    ThreadHandOver::release(BackgroundTaskWorker::handOverKey());
    m_thread.quit();
    m_thread.wait();
    ThreadHandOver::acquire(BackgroundTaskWorker::handOverKey());
    QtLog::debug() << "BackgroundTask::~BackgroundTask - worker thread stopped";
    if (m_instance == this)
        m_instance = nullptr;
}

bool BackgroundTask::event(QEvent *event)
{
    ThreadHandOver::acquire(BackgroundTaskWorker::handOverKey());
    ThreadHandOver::acquire(PreviewRenderer::handOverKey());
    return QObject::event(event);
}
