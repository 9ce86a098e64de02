/*
 * Turns an export request into a run of the command-line publisher and supplies the texts and end
 * actions special to exports. A request is first checked against a running job, then its choices
 * are saved with the project, and then startJob of the base page launches the child. The
 * scheduler's build signals are passed straight to the base page's handlers, which track the job
 * and call back into the overrides here. Export and publish use separate controllers and signals,
 * so the two pages follow their children independently.
 */
#include "app/publish/BottomBuildPage.h"

#include "app/run/ProcessScheduler.h"
#include "app/shell/SignalBus.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QDesktopServices>
#include <QDir>

BottomBuildPage::BottomBuildPage(QWidget *parent)
    : BottomPublisherJobPage(parent)
    , m_appConfigDb(AppConfigDatabase::instance())
{
    connect(SignalBus::get(), &SignalBus::projectBuildRequested, this, &BottomBuildPage::onProjectBuildRequested);
    connect(m_scheduler, &ProcessScheduler::buildStarted, this, &BottomBuildPage::onBuildStarted);
    connect(m_scheduler, &ProcessScheduler::buildOutputReceived, this, &BottomBuildPage::onBuildOutputReceived);
    connect(m_scheduler, &ProcessScheduler::buildErrorReceived, this, &BottomBuildPage::onBuildErrorReceived);
    connect(m_scheduler, &ProcessScheduler::buildFinished, this, &BottomBuildPage::onBuildFinished);
}

QStringList BottomBuildPage::buildArguments(const QString &projectPath, const QString &projectOutputPath,
                                            bool cleanOutput, const QString &filesToKeep)
{
    // The commands form a chain in which clean, if wanted, stands before export. With cleanOutput
    // true and filesToKeep "notes" the list is --publisher-cli clean -k notes export -p project -o
    // output -f site. With cleanOutput false, filesToKeep has no effect, because -k belongs to
    // clean.
    QStringList arguments{QStringLiteral("--publisher-cli")};
    if (cleanOutput) {
        arguments << QStringLiteral("clean");
        if (!filesToKeep.isEmpty())
            arguments << QStringLiteral("-k") << filesToKeep;
    }
    arguments << QStringLiteral("export") << QStringLiteral("-p") << projectPath << QStringLiteral("-o")
              << projectOutputPath << QStringLiteral("-f") << QStringLiteral("site");
    return arguments;
}

void BottomBuildPage::onProjectBuildRequested(const QString &projectPath, const QString &projectOutputPath,
                                              bool cleanOutput, const QString &filesToKeep, bool openIndexPage)
{
    // Refusing comes before the save, so a request that is not started leaves the stored choices
    // of the project as they were.
    if (refuseWhileRunning(projectPath))
        return;
    Project project = m_appConfigDb->projectDao.findByFullPath(projectPath);
    // A project that the database does not know is still exported; only the saving of its choices
    // is skipped.
    if (project.isValid()) {
        project.setSiteOutputPath(projectOutputPath);
        project.setCleanOutputOnExportSite(cleanOutput);
        project.setFilesToKeepOnExportSite(filesToKeep);
        project.setOpenAfterExportSite(openIndexPage);
        m_appConfigDb->projectDao.update(project);
    }
    buildProject(projectPath, projectOutputPath, cleanOutput, filesToKeep, openIndexPage);
}

void BottomBuildPage::buildProject(const QString &projectPath, const QString &projectOutputPath, bool cleanOutput,
                                   const QString &filesToKeep, bool openIndexPage)
{
    const QStringList arguments = buildArguments(projectPath, projectOutputPath, cleanOutput, filesToKeep);
    QtLog::debug() << "BottomBuildPage::buildProject - arguments=" << arguments;
    startJob(projectPath, arguments, projectOutputPath, openIndexPage);
}

void BottomBuildPage::onBuildStarted(const QString &projectPath)
{
    handleStarted(projectPath);
}

void BottomBuildPage::onBuildOutputReceived(const QString &projectPath, const QString &output)
{
    handleOutput(projectPath, output);
}

void BottomBuildPage::onBuildErrorReceived(const QString &projectPath, const QString &error)
{
    handleError(projectPath, error);
}

void BottomBuildPage::onBuildFinished(const QString &projectPath, bool normalExit, int exitCode)
{
    handleFinished(projectPath, normalExit, exitCode);
}

QString BottomBuildPage::pageTitle() const
{
    return tr("Export Log:");
}

ProcessController *BottomBuildPage::controllerOf(const QString &projectPath) const
{
    return m_scheduler->getBuildProcess(projectPath);
}

QString BottomBuildPage::startLine(const QString &projectPath, const Job &job) const
{
    // The line is shown as HTML, so both paths are escaped; otherwise a folder name containing <
    // or & would be read as markup.
    return QStringLiteral("<b style='color: green'>Exporting</b> project (") + projectPath.toHtmlEscaped()
        + QStringLiteral(") as a website: ") + job.target.toHtmlEscaped();
}

QString BottomBuildPage::finishLine(const QString &projectPath, const Job &job) const
{
    return QStringLiteral("<b style='color: green'>Exported</b> project (") + projectPath.toHtmlEscaped()
        + QStringLiteral(") as a website: ") + job.target.toHtmlEscaped();
}

QString BottomBuildPage::finalProgressText() const
{
    return tr("Exported as a website.");
}

QString BottomBuildPage::failureLine(const QString &projectPath, const Job &job) const
{
    return QStringLiteral("<b style='color: red'>Failed</b> to export project (") + projectPath.toHtmlEscaped()
        + QStringLiteral(") as a website: ") + job.target.toHtmlEscaped();
}

QString BottomBuildPage::failureProgressText() const
{
    return tr("The website export failed:");
}

// endJob calls this with its own copy of the job, already marked as ended. A slot of
// websiteExported that asks for another export therefore cannot change the target or the open
// choice used after the signal.
void BottomBuildPage::onJobSucceeded(const QString &projectPath, const Job &job)
{
    announceOutputFolder(projectPath, job);
    emit websiteExported(job.target);
    if (job.openAfter)
        QDesktopServices::openUrl(FileUtils::toFileUrl(QDir(job.target).filePath(QStringLiteral("index.html"))));
}

void BottomBuildPage::onJobFailed(const QString &projectPath, const Job &job)
{
    // A failed export may have written some files before it ended, so the folder is announced here
    // as well, but websiteExported is not sent and no page is opened.
    announceOutputFolder(projectPath, job);
}

void BottomBuildPage::announceOutputFolder(const QString &projectPath, const Job &job)
{
    // Whatever was written inside the project shows in the projects tree.
    if (FileUtils::isParent(projectPath, job.target))
        emit SignalBus::get()->fileAddedInternally(job.target);
}
