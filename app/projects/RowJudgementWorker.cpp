/*
 * Answers each request to judge a project's rows away from the caller's thread. A judgeRows signal
 * is queued to the worker's thread, where doJudgeRows checks the database file, lets the
 * reconciler settle the rows and sends the result back through rowsJudged. The two early exits
 * emit an answer as well, so a refused or missing database is reported and not passed over in
 * silence.
 */
#include "app/projects/RowJudgementWorker.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/FileRowReconciler.h"
#include "core/db/ProjectConfigDatabase.h"
#include "utils/QtLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <sys/stat.h>

namespace {
// The observer is set on the window's thread and read on the judging one.
QMutex &observerMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

RowJudgementWorker::RowJudgementWorker(QThread *thread)
{
    // A queued connection copies its arguments into an event, which needs both types known to the
    // meta-object system by the time signals are sent.
    qRegisterMetaType<RowJudgementRequest>();
    qRegisterMetaType<RowJudgement>();
    moveToThread(thread);
    // Sender and receiver are the same object, so the queued type is what moves the work over: the
    // slot runs from the event loop of the given thread, one request after another.
    connect(this, &RowJudgementWorker::judgeRows, this, &RowJudgementWorker::doJudgeRows, Qt::QueuedConnection);
}

void RowJudgementWorker::setObserver(Observer observer)
{
    const QMutexLocker locker(&observerMutex());
    m_observer = std::move(observer);
}

bool RowJudgementWorker::fileIdentityOf(const QString &path, quint64 *device, quint64 *inode)
{
    struct stat status;
    // stat follows symbolic links, so a link to a regular file yields its target's identity. On
    // failure the outputs stay untouched, which leaves a fresh judgement's device and inode at 0.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *device = quint64(status.st_dev);
    *inode = quint64(status.st_ino);
    return true;
}

void RowJudgementWorker::doJudgeRows(const RowJudgementRequest &request)
{
    RowJudgement judgement;
    judgement.projectPath = request.projectPath;
    Observer observer;
    {
        const QMutexLocker locker(&observerMutex());
        // Copied under the lock but called after its release, so an observer that holds the
        // judgement does not block setObserver.
        observer = m_observer;
    }
    if (observer)
        observer(request.projectPath);

    // Whatever file stands at the database's path now: another program (a
    // sync tool) may have put another there since the last judgement.
    judgement.problem = ProjectConfigDatabase::checkDatabaseFile(request.projectPath);
    if (!judgement.problem.isEmpty()) {
        QtLog::warning() << "RowJudgementWorker::doJudgeRows - database not used, projectPath="
                         << request.projectPath << ", problem=" << judgement.problem;
        emit rowsJudged(judgement);
        return;
    }
    const QString databaseFile = ProjectConfigDatabase::getDatabaseFile(request.projectPath);
    if (!QFileInfo::exists(databaseFile)) {
        // Opening it would make a new one where the one taken away is to
        // come back.
        QtLog::info() << "RowJudgementWorker::doJudgeRows - no database at the path, projectPath="
                      << request.projectPath;
        judgement.databaseMissing = true;
        emit rowsJudged(judgement);
        return;
    }
    {
        // The enclosing block drops this reference to the database before rowsJudged is emitted.
        const std::shared_ptr<ProjectConfigDatabase> database = ProjectConfigDatabase::create(request.projectPath);
        fileIdentityOf(databaseFile, &judgement.databaseDevice, &judgement.databaseInode);
        FileRowReconciler reconciler(database->fileMetadataDao);
        reconciler.setLeftOutFolders(request.leftOutFolders);
        const FileRowReconciler::Result result = reconciler.reconcile();
        judgement.ok = result.ok;
        judgement.settled = result.settled;
        judgement.folders = result.folders;
        const ProjectFileDao &openFiles = AppConfigDatabase::instance()->projectFileDao;
        for (const FileRowReconciler::Move &move : result.moves) {
            judgement.moves.insert(move.from, move.to);
            // The tab of a moved document opens at its new path next time.
            openFiles.carryToPath(move.from, move.to);
        }
        // The reconciler's own rows are used when it returned them; only a null list costs another
        // read of the table.
        judgement.rows = result.rows ? result.rows : database->fileMetadataDao.findAll();
        QtLog::debug() << "RowJudgementWorker::doJudgeRows - projectPath=" << request.projectPath
                       << ", ok=" << result.ok << ", moved=" << result.moves.size() << ", met=" << result.met
                       << ", gone=" << result.gone << ", settled=" << result.settled;
    }
    emit rowsJudged(judgement);
}
