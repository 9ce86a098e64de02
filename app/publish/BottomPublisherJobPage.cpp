/*
 * Carries the life of a publisher job for the pages derived from it. startJob records the choices
 * and launches the child; the scheduler's events then arrive through the derived page at
 * handleStarted, handleOutput, handleError and handleFinished, and endJob closes the job once. All
 * of them share the job table, keyed by project path, where active and started tell which events
 * still count. Texts, the process controller and the actions after the end come from virtual
 * methods.
 */
#include "app/publish/BottomPublisherJobPage.h"

#include "app/output/PublisherChild.h"
#include "app/run/ProcessScheduler.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

BottomPublisherJobPage::BottomPublisherJobPage(QWidget *parent)
    : BottomTabbedOutputPage(parent)
    , m_scheduler(ProcessScheduler::get())
    , m_titleLabel(new QLabel(this))
{
    setPageTitle(m_titleLabel);
    m_scrollButton = addBarButton(QStringLiteral(":/icons/toolbar_scroll_to_end.svg"), 16, tr("Scroll to End"));
    m_clearButton = addBarButton(QStringLiteral(":/icons/delete.svg"), 16, tr("Clear All"));
    connect(m_scrollButton, &SvgButton::mouseReleased, this, &BottomPublisherJobPage::onScrollToEnd);
    connect(m_clearButton, &SvgButton::mouseReleased, this, &BottomPublisherJobPage::onClearLog);
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &BottomPublisherJobPage::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &BottomPublisherJobPage::applyCurrentLanguage);
    applyCurrentAppearance();
    // The title comes from the derived page, which exists only after this.
    QTimer::singleShot(0, this, &BottomPublisherJobPage::applyCurrentLanguage);
}

void BottomPublisherJobPage::applyCurrentAppearance()
{
    for (SvgButton *button : {m_scrollButton, m_clearButton})
        styleBarButton(button, true, false);
}

// Calls a pure virtual method, so it must not run inside this class's constructor; it also serves
// each language change.
void BottomPublisherJobPage::applyCurrentLanguage()
{
    m_titleLabel->setText(pageTitle());
}

void BottomPublisherJobPage::onScrollToEnd()
{
    scrollToEnd(textEditAt(currentIndex()));
}

void BottomPublisherJobPage::onClearLog()
{
    if (QPlainTextEdit *view = textEditAt(currentIndex()))
        view->clear();
}

void BottomPublisherJobPage::updateStateOfButtons()
{
    scrollToEnd(textEditOf(currentItemValue()));
}

bool BottomPublisherJobPage::refuseWhileRunning(const QString &projectPath)
{
    // Both tests are needed: a process may have stopped while its finish is still to be delivered,
    // and the job stays active until then. For a project without a job, value() gives a default,
    // inactive one and adds nothing to the table.
    if (!controllerOf(projectPath)->isRunning() && !m_jobs.value(projectPath).active)
        return false;
    QtLog::debug() << "BottomPublisherJobPage::refuseWhileRunning - projectPath=" << projectPath;
    openProjectTab(projectPath);
    appendHtmlLine(textEditOf(projectPath),
                   tr("<b style='color: #cc7832'>Busy</b>: the previous run for this project has not ended yet; "
                      "the new request was not started."));
    return true;
}

void BottomPublisherJobPage::startJob(const QString &projectPath, const QStringList &arguments,
                                      const QString &target, bool openAfter, const QByteArray &input)
{
    openProjectTab(projectPath);
    // The entry is reused from run to run, so each field is set anew. This comes before the child
    // is started because the handlers read it: a failed start, for example, is recognised by
    // active being true and started false.
    Job &job = m_jobs[projectPath];
    job.target = target;
    job.openAfter = openAfter;
    job.active = true;
    job.started = false;
    job.lines.reset();
    PublisherChild::start(controllerOf(projectPath), arguments, projectPath, input);
}

void BottomPublisherJobPage::handleStarted(const QString &projectPath)
{
    Job &job = m_jobs[projectPath];
    // Announced once per job: the child's first output or its end may be
    // delivered before the start itself.
    if (job.started || !job.active)
        return;
    job.started = true;
    appendHtmlLine(textEditOf(projectPath), startLine(projectPath, job));
    if (currentItemValue() == projectPath)
        updateStateOfButtons();
}

void BottomPublisherJobPage::handleOutput(const QString &projectPath, const QString &output)
{
    handleStarted(projectPath);
    // The output is collected even when the tab is closed, since handleFinished later takes the
    // failure reason from these lines.
    showMessages(projectPath, m_jobs[projectPath].lines.append(output));
}

void BottomPublisherJobPage::showMessages(const QString &projectPath, const QStringList &lines)
{
    // A closed tab's child goes on, unseen.
    QPlainTextEdit *view = textEditOf(projectPath);
    if (!view)
        return;
    for (const ProcessMessage &message : ChildOutputLines::progressMessages(lines)) {
        QtLog::debug() << "BottomPublisherJobPage::showMessages - " << message.toJson();
        emit SignalBus::get()->updateProgressNotification(message.message(), message.progressPercent(),
                                                          message.done());
        appendPlainLine(view, message.message());
    }
}

void BottomPublisherJobPage::handleError(const QString &projectPath, const QString &error)
{
    const QString trimmed = error.trimmed();
    QtLog::debug() << "BottomPublisherJobPage::handleError - projectPath=" << projectPath << ", error=" << trimmed;
    // A crash is left to handleFinished, which reports it with how the child ended; printing this
    // text too would tell it twice.
    if (trimmed != QLatin1String("Error: Crashed"))
        appendPlainLine(textEditOf(projectPath), trimmed);
    const Job job = m_jobs.value(projectPath);
    // A child that never started sends no finish: end its job here.
    if (job.active && !job.started && !controllerOf(projectPath)->isRunning())
        endJob(projectPath, false, tr("the publisher could not be started"));
}

void BottomPublisherJobPage::handleFinished(const QString &projectPath, bool normalExit, int exitCode)
{
    // Makes sure that the start line stands above the finish line even if no start or output came
    // before.
    handleStarted(projectPath);
    Job &job = m_jobs[projectPath];
    // Done before endJob, so that remaining messages appear above the closing line.
    showMessages(projectPath, job.lines.finish());
    const bool succeeded = normalExit && exitCode == 0;
    QString reason;
    // Exit code 2 after a normal exit gives the text of howItEnded, followed by the child's own
    // reason if it has one. An abnormal exit is a failure even with exit code 0, and takes the
    // other branch.
    if (normalExit && !succeeded) {
        reason = PublisherChild::howItEnded(normalExit, exitCode);
        if (!job.lines.reason().isEmpty())
            reason += QStringLiteral(": ") + job.lines.reason();
    } else if (!normalExit) {
        // Ended by a signal (a crash or a kill), whatever its last progress
        // message said: only an error of its own is worth adding.
        reason = tr("ended unexpectedly (%1)").arg(PublisherChild::howItEnded(normalExit, exitCode));
        if (!job.lines.lastError().isEmpty())
            reason += QStringLiteral(": ") + job.lines.lastError();
    }
    endJob(projectPath, succeeded, reason);
}

void BottomPublisherJobPage::endJob(const QString &projectPath, bool succeeded, const QString &reason)
{
    Job &job = m_jobs[projectPath];
    // The first end wins: if handleError has already closed the job, a later finish adds no second
    // closing line or notification.
    if (!job.active)
        return;
    job.active = false;
    // The copy protects the rest of this method. A slot or hook below may start a new job, which
    // rewrites this entry or adds to the hash, after which the reference can no longer be relied
    // on. For the same reason active is cleared first, or such a request would be refused.
    const Job ended = job;
    QPlainTextEdit *view = textEditOf(projectPath);
    if (succeeded) {
        appendHtmlLine(view, finishLine(projectPath, ended));
    } else {
        appendHtmlLine(view, failureLine(projectPath, ended));
        appendPlainLine(view, reason);
    }
    if (currentItemValue() == projectPath)
        updateStateOfButtons();
    if (succeeded) {
        emit SignalBus::get()->updateProgressNotification(finalProgressText(), 100, true);
        onJobSucceeded(projectPath, ended);
    } else {
        emit SignalBus::get()->updateProgressNotification(failureProgressText() + QLatin1Char(' ') + reason, 100,
                                                          true);
        // The hook comes last, when the log and the progress display already show the result.
        onJobFailed(projectPath, ended);
    }
}

// Does nothing by default, so a derived page overrides it only if a failure needs more than the
// line and notification from endJob.
void BottomPublisherJobPage::onJobFailed(const QString &, const Job &)
{
}
