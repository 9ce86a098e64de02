/*
 * Runs a publish of a project through the command-line publisher and hands the child the login it
 * needs. A request is refused while a job runs, otherwise saved with the project and started
 * through the base page's startJob, with the login as the first line of input. The scheduler's
 * publish signals go to the base page's handlers, which end the job and call the hooks here.
 * Success may open the published site, and a failure for want of a login leads to the login
 * dialog.
 */
#include "app/publish/BottomPublishPage.h"

#include "app/run/ProcessScheduler.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "core/account/AccountInfo.h"
#include "core/db/AppConfigDatabase.h"
#include "publisher/upload/ProjectSiteUploader.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

BottomPublishPage::BottomPublishPage(QWidget *parent)
    : BottomPublisherJobPage(parent)
    , m_appConfigDb(AppConfigDatabase::instance())
{
    connect(SignalBus::get(), &SignalBus::projectPublishRequested, this,
            &BottomPublishPage::onProjectPublishRequested);
    connect(m_scheduler, &ProcessScheduler::publishStarted, this, &BottomPublishPage::onPublishStarted);
    connect(m_scheduler, &ProcessScheduler::publishOutputReceived, this, &BottomPublishPage::onPublishOutputReceived);
    connect(m_scheduler, &ProcessScheduler::publishErrorReceived, this, &BottomPublishPage::onPublishErrorReceived);
    connect(m_scheduler, &ProcessScheduler::publishFinished, this, &BottomPublishPage::onPublishFinished);
}

QStringList BottomPublishPage::publishArguments(const QString &projectPath, const QString &subdomain,
                                                const QString &customDomain, const QString &siteVersion)
{
    // Here clean is unconditional, unlike in an export, and it precedes publish in the same run.
    // The output folder is the project's publish cache path, not a folder the user chose.
    QStringList arguments{QStringLiteral("--publisher-cli"),
                          QStringLiteral("clean"),
                          QStringLiteral("publish"),
                          QStringLiteral("-p"),
                          projectPath,
                          QStringLiteral("-o"),
                          PathUtils::projectPublishCachePath(projectPath),
                          QStringLiteral("-b"),
                          subdomain};
    // The optional values add their flag only when set, so no flag is left with an empty value.
    // With no custom domain and siteVersion "2", the list ends in -b subdomain -r 2.
    if (!customDomain.isEmpty())
        arguments << QStringLiteral("-c") << customDomain;
    if (!siteVersion.isEmpty())
        arguments << QStringLiteral("-r") << siteVersion;
    return arguments;
}

void BottomPublishPage::onProjectPublishRequested(const QString &projectPath, const QString &subdomain,
                                                  const QString &customDomain, const QString &siteVersion,
                                                  bool openAfterPublish)
{
    // Checked before anything is stored or the controller is touched, so a refused request changes
    // neither the saved choices nor the environment of the running child.
    if (refuseWhileRunning(projectPath))
        return;
    Project project = m_appConfigDb->projectDao.findByFullPath(projectPath);
    // Only a project found in the database has its choices saved; the publish goes ahead either
    // way.
    if (project.isValid()) {
        project.setSubdomain(subdomain);
        project.setCustomDomain(customDomain);
        project.setSiteVersion(siteVersion);
        project.setOpenAfterPublish(openAfterPublish);
        m_appConfigDb->projectDao.update(project);
    }
    publishProject(projectPath, subdomain, customDomain, siteVersion, openAfterPublish);
}

void BottomPublishPage::publishProject(const QString &projectPath, const QString &subdomain,
                                       const QString &customDomain, const QString &siteVersion,
                                       bool openAfterPublish)
{
    const QStringList arguments = publishArguments(projectPath, subdomain, customDomain, siteVersion);
    QtLog::debug() << "BottomPublishPage::publishProject - arguments=" << arguments.join(QLatin1Char(' '));
    // The child reads this window's login as the first line of its input:
    // where no credential store answers, the window holds the login only in
    // memory, and the child could not find it anywhere else.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is added to a copy of this process's environment, so the child gets the usual
    // settings too. It has to be set on the controller before startJob, which launches the child
    // from that same controller.
    environment.insert(QString::fromLatin1(AccountInfo::LOGIN_ON_INPUT_VARIABLE), QStringLiteral("1"));
    controllerOf(projectPath)->setEnvironment(environment);
    const AccountInfo *account = AccountInfo::get();
    // The login travels by input only and stays out of the arguments, which are written to the
    // debug log above. Without a valid token the input is a single line break, so the child still
    // gets its first line, an empty one.
    const QByteArray login = account->isIdTokenValid() ? account->idTokenStr().toUtf8() : QByteArray();
    startJob(projectPath, arguments, subdomain, openAfterPublish, login + '\n');
}

void BottomPublishPage::onPublishStarted(const QString &projectPath)
{
    handleStarted(projectPath);
}

void BottomPublishPage::onPublishOutputReceived(const QString &projectPath, const QString &output)
{
    handleOutput(projectPath, output);
}

void BottomPublishPage::onPublishErrorReceived(const QString &projectPath, const QString &error)
{
    handleError(projectPath, error);
}

void BottomPublishPage::onPublishFinished(const QString &projectPath, bool normalExit, int exitCode)
{
    handleFinished(projectPath, normalExit, exitCode);
}

QString BottomPublishPage::pageTitle() const
{
    // The base page asks for this again whenever the language changes, so the text is translated
    // on each call and not kept.
    return tr("Publish Log:");
}

ProcessController *BottomPublishPage::controllerOf(const QString &projectPath) const
{
    return m_scheduler->getPublishProcess(projectPath);
}

QString BottomPublishPage::startLine(const QString &projectPath, const Job &) const
{
    // The project path is escaped because the line is HTML. The job is not needed, as the text
    // names no target.
    return QStringLiteral("<b style='color: green'>Publishing</b> project (") + projectPath.toHtmlEscaped()
        + QStringLiteral(") as a website to Quillory hosting...");
}

QString BottomPublishPage::finishLine(const QString &projectPath, const Job &) const
{
    return QStringLiteral("<b style='color: green'>Published</b> project (") + projectPath.toHtmlEscaped()
        + QStringLiteral(") as a website to Quillory hosting.");
}

QString BottomPublishPage::finalProgressText() const
{
    return tr("Published the project website to Quillory hosting.");
}

QString BottomPublishPage::failureLine(const QString &projectPath, const Job &) const
{
    return QStringLiteral("<b style='color: red'>Failed</b> to publish project (") + projectPath.toHtmlEscaped()
        + QStringLiteral(") to Quillory hosting.");
}

QString BottomPublishPage::failureProgressText() const
{
    return tr("Publishing failed:");
}

void BottomPublishPage::onJobSucceeded(const QString &, const Job &job)
{
    // The target is the subdomain passed to startJob, and it is joined directly to the scheme, so
    // it must be a whole host name. A custom domain is not used for opening.
    if (job.openAfter)
        QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + job.target));
}

void BottomPublishPage::onJobFailed(const QString &projectPath, const Job &job)
{
    // Other failures need nothing more here, since endJob has already written the failure line and
    // reason and updated the progress display.
    if (!ProjectSiteUploader::endedForLogin(job.lines.reason()))
        return;
    QtLog::info() << "BottomPublishPage::onJobFailed - no login, offering it: projectPath=" << projectPath;
    // After the finish has been delivered: the login dialog runs modally.
    QPointer<BottomPublishPage> page(this);
    // Passing this as the context drops the call if the page is destroyed before the timer fires.
    QTimer::singleShot(0, this, [page]() {
        if (page)
            ToolbarDialogs::get()->execLoginPrompt(page);
    });
}
