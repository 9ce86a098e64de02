// Testing a git repository address and cloning it as a new project: the
// requests of BackgroundTask, their do-slots on the worker thread and their
// connections. git runs as a child process with its output relayed as
// progress text; the worker waits for it without an event loop of its own.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"
#include "app/worker/GitAddress.h"

#include "core/db/ProjectConfigDatabase.h"
#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

// ---- Front (GUI thread) ----

void BackgroundTask::testGitUrl(const QString &gitUrl, const QString &checkoutDir)
{
    emit m_worker->testGitUrl(gitUrl, checkoutDir);
}

void BackgroundTask::cloneGitRepo(const QString &gitUrl, const QString &checkoutDir, const QString &projectName)
{
    emit m_worker->cloneGitRepo(gitUrl, checkoutDir, projectName);
}

void BackgroundTask::setGitTimeLimits(int testMs, int cloneMs)
{
    m_worker->setGitTimeLimits(testMs, cloneMs);
}

void BackgroundTask::connectGitResults()
{
    connect(m_worker, &BackgroundTaskWorker::testGitUrlProgress, this, &BackgroundTask::testGitUrlProgress);
    connect(m_worker, &BackgroundTaskWorker::gitUrlTested, this, &BackgroundTask::gitUrlTested);
    connect(m_worker, &BackgroundTaskWorker::cloneGitRepoProgress, this, &BackgroundTask::cloneGitRepoProgress);
    connect(m_worker, &BackgroundTaskWorker::gitRepoCloned, this, &BackgroundTask::gitRepoCloned);
}

// ---- Worker (worker thread) ----

namespace {

const QString GIT_PROGRAM = QStringLiteral("git");
const QString PROMPT = QStringLiteral("$");

// The command line as it is echoed: the address without its user information.
QString echoedCommand(const QStringList &arguments, const QString &gitUrl)
{
    QStringList shown = arguments;
    for (QString &argument : shown) {
        if (argument == gitUrl)
            argument = GitAddress::masked(gitUrl);
    }
    return QStringLiteral("%1 %2 %3").arg(PROMPT, GIT_PROGRAM, shown.join(QLatin1Char(' ')));
}

} // namespace

void BackgroundTaskWorker::connectGitRequests()
{
    connect(this, &BackgroundTaskWorker::testGitUrl, this, &BackgroundTaskWorker::doTestGitUrl);
    connect(this, &BackgroundTaskWorker::cloneGitRepo, this, &BackgroundTaskWorker::doCloneGitRepo);
}

void BackgroundTaskWorker::setGitTimeLimits(int testMs, int cloneMs)
{
    m_gitTestTimeoutMs = testMs;
    m_gitCloneTimeoutMs = cloneMs;
}

void BackgroundTaskWorker::doTestGitUrl(const QString &gitUrl, const QString &checkoutDir)
{
    QtLog::debug() << "BackgroundTaskWorker::doTestGitUrl - start";
    if (!GitAddress::isAcceptable(gitUrl)) {
        QtLog::warning() << "BackgroundTaskWorker::doTestGitUrl - refused address: " << GitAddress::masked(gitUrl);
        emit testGitUrlProgress(tr("Error: not a repository address: %1").arg(GitAddress::masked(gitUrl)));
        emit gitUrlTested(false);
        QtLog::debug() << "BackgroundTaskWorker::doTestGitUrl - finish";
        return;
    }

    // "--" ends git's options: whatever the address says, it is an address.
    const QStringList arguments{QStringLiteral("ls-remote"), QStringLiteral("-h"), QStringLiteral("--"), gitUrl};
    const bool dirExists = !checkoutDir.isEmpty() && QFileInfo(checkoutDir).isDir();
    if (dirExists)
        emit testGitUrlProgress(QStringLiteral("%1 cd %2").arg(PROMPT, checkoutDir));
    emit testGitUrlProgress(echoedCommand(arguments, gitUrl));

    runGit(arguments, dirExists ? checkoutDir : QString(), m_gitTestTimeoutMs, gitUrl,
           &BackgroundTaskWorker::testGitUrlProgress, &BackgroundTaskWorker::onCmdTestGitFinished);
    QtLog::debug() << "BackgroundTaskWorker::doTestGitUrl - finish";
}

void BackgroundTaskWorker::doCloneGitRepo(const QString &gitUrl, const QString &checkoutDir,
                                          const QString &projectName)
{
    QtLog::debug() << "BackgroundTaskWorker::doCloneGitRepo - start";
    auto refuse = [this](const QString &message) {
        QtLog::warning() << "BackgroundTaskWorker::doCloneGitRepo - " << message;
        emit cloneGitRepoProgress(message);
        emit gitRepoCloned(false);
        QtLog::debug() << "BackgroundTaskWorker::doCloneGitRepo - finish";
    };
    if (!GitAddress::isAcceptable(gitUrl))
        return refuse(tr("Error: not a repository address: %1").arg(GitAddress::masked(gitUrl)));
    // A relative folder would be taken in whatever the working folder happens to be.
    if (checkoutDir.isEmpty() || QDir::isRelativePath(checkoutDir))
        return refuse(tr("Error: not a folder path: %1").arg(checkoutDir));

    QStringList arguments{QStringLiteral("clone"), QStringLiteral("-v"), QStringLiteral("--"), gitUrl};
    // git clones into "." only when the folder is truly empty: hidden entries count.
    bool cloneHere = true;
    if (QFileInfo(checkoutDir).isDir()) {
        cloneHere = QDir(checkoutDir)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty();
    } else {
        emit cloneGitRepoProgress(tr("Making dir: %1").arg(checkoutDir));
        QDir::root().mkpath(checkoutDir);
    }
    emit cloneGitRepoProgress(QStringLiteral("%1 cd %2").arg(PROMPT, checkoutDir));

    QString projectPath = QDir(checkoutDir).path();
    if (cloneHere) {
        arguments << QStringLiteral(".");
    } else {
        // Named on the command line, the folder git makes is the one opened.
        const QString folderName = GitAddress::cloneFolderName(gitUrl);
        if (folderName.isEmpty())
            return refuse(tr("Error: no folder name in the address: %1").arg(GitAddress::masked(gitUrl)));
        arguments << folderName;
        projectPath = QDir(projectPath).filePath(folderName);
    }
    emit cloneGitRepoProgress(echoedCommand(arguments, gitUrl));

    m_gitSucceeded = false;
    runGit(arguments, checkoutDir, m_gitCloneTimeoutMs, gitUrl, &BackgroundTaskWorker::cloneGitRepoProgress,
           &BackgroundTaskWorker::onCmdCloneGitFinished);
    if (m_gitSucceeded) {
        // The repository's own ".qyconfig" may be a link or no database:
        // then no database is opened, and the window says why.
        const QString databaseProblem = ProjectConfigDatabase::checkDatabaseFile(projectPath);
        if (!databaseProblem.isEmpty()) {
            emit cloneGitRepoProgress(tr("Error: the project cannot be opened: its database file \"%1\" %2.")
                                          .arg(ProjectConfigDatabase::DB_FILE_NAME, databaseProblem));
            emit emptyProjectCreated(projectName.isEmpty() ? QFileInfo(projectPath).fileName() : projectName,
                                     projectPath, false);
            QtLog::debug() << "BackgroundTaskWorker::doCloneGitRepo - finish";
            return;
        }
        const auto database = openProjectDatabase(projectPath);
        const bool dbMade = database != nullptr;
        // The tree shows a project under the display name of its database:
        // a name the user typed is kept there, as for a new empty project.
        if (database && !projectName.isEmpty())
            database->projectMetadataDao.setProjectDisplayName(projectName);
        QtLog::debug() << "BackgroundTaskWorker::doCloneGitRepo - initialised project db: "
                       << (dbMade ? "true" : "false");
        const QString name = projectName.isEmpty() ? QFileInfo(projectPath).fileName() : projectName;
        QtLog::debug() << "BackgroundTaskWorker::doCloneGitRepo - ready to open project: createdProjectName="
                       << name << ", projectPath=" << projectPath;
        emit emptyProjectCreated(name, projectPath, dbMade);
    }
    QtLog::debug() << "BackgroundTaskWorker::doCloneGitRepo - finish";
}

void BackgroundTaskWorker::onCmdTestGitFinished(bool normalExit, int exitCode)
{
    m_gitSucceeded = normalExit && exitCode == 0;
    emit gitUrlTested(m_gitSucceeded);
}

void BackgroundTaskWorker::onCmdCloneGitFinished(bool normalExit, int exitCode)
{
    m_gitSucceeded = normalExit && exitCode == 0;
    emit gitRepoCloned(m_gitSucceeded);
}

int BackgroundTaskWorker::runGit(const QStringList &arguments, const QString &workingDir, int timeoutMs,
                                 const QString &gitUrl, void (BackgroundTaskWorker::*progress)(const QString &),
                                 void (BackgroundTaskWorker::*finish)(bool, int))
{
    // Deleted before the request ends, so that a process killed after its
    // time-out reports nothing later.
    const std::unique_ptr<ProcessController> controller = std::make_unique<ProcessController>(this);
    auto relay = [this, progress, gitUrl](const QString &text) {
        emit(this->*progress)(GitAddress::maskIn(text, gitUrl));
    };
    connect(controller.get(), &ProcessController::outputReceived, this, relay);
    connect(controller.get(), &ProcessController::errorReceived, this, relay);
    connect(controller.get(), &ProcessController::finished, this, finish);
    return controller->execAndWait(GIT_PROGRAM, arguments, workingDir, timeoutMs);
}
