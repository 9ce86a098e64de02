/*
 * Runs each project's website in a child process and shows its output in a tab keyed by project
 * path. Requests arrive over SignalBus, the process is held by ProcessScheduler, and its started,
 * output, error and finished signals drive a per-project state of Starting, Serving, Stopping or
 * NotRunning. The address that the child prints is stored in the scheduler and opens the browser.
 * Stopping asks the child first, by HTTP or through its controller, and a timer ends it by force
 * if it stays. The run token, line buffer and state are renewed at each start.
 */
#include "app/run/BottomRunStatusPage.h"

#include "app/output/OpenTabsModel.h"
#include "app/output/PublisherChild.h"
#include "app/run/ProcessScheduler.h"
#include "app/run/ProcessTerminateDialog.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "publisher/server/LocalAccess.h"
#include "publisher/site/FileNameConverter.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/http/HttpClient.h"
#include "utils/process/ProcessController.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

// With seven checks 200 ms apart, a child that ignores the request to stop is ended by force after
// about 1400 ms.
const int BottomRunStatusPage::STOP_CHECK_INTERVAL_MS = 200;
const int BottomRunStatusPage::STOP_CHECKS = 7;

namespace {
const QString RUN_ICON = QStringLiteral(":/icons/toolbar_run_14x14.svg");
const QString RUN_OPEN_ICON = QStringLiteral(":/icons/toolbar_run_open_14x14.svg");

// Builds 64 hexadecimal digits, four 64-bit numbers of 16 digits each, from the operating system's
// random source. The zero padding keeps the length fixed: 0x1f becomes 000000000000001f.
QString makeRunToken()
{
    QString token;
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < 4; ++i)
        token += QStringLiteral("%1").arg(random->generate64(), 16, 16, QLatin1Char('0'));
    return token;
}
} // namespace

BottomRunStatusPage::BottomRunStatusPage(CurrentFilePath currentFilePath, QWidget *parent)
    : BottomTabbedOutputPage(parent)
    , m_currentFilePath(std::move(currentFilePath))
    , m_scheduler(ProcessScheduler::get())
    , m_titleLabel(new QLabel(this))
    , m_httpClient(new HttpClient(this))
    , m_stopCheckInterval(STOP_CHECK_INTERVAL_MS)
{
    setPageTitle(m_titleLabel);
    m_btnRun = addBarButton(RUN_ICON, 14, tr("Run Project as a Website"));
    m_btnStop = addBarButton(QStringLiteral(":/icons/toolbar_stop_16x16.svg"), 16, tr("Stop the Project Website"));
    m_btnClear = addBarButton(QStringLiteral(":/icons/delete.svg"), 16, tr("Clear All"));
    connect(m_btnRun, &SvgButton::mouseReleased, this, &BottomRunStatusPage::onBtnRunClicked);
    connect(m_btnStop, &SvgButton::mouseReleased, this, &BottomRunStatusPage::onBtnStopClicked);
    connect(m_btnClear, &SvgButton::mouseReleased, this, &BottomRunStatusPage::onBtnClearLogClicked);

    connect(m_httpClient, &HttpClient::httpResponseError, this, &BottomRunStatusPage::onHttpResponseError);
    connect(m_httpClient, &HttpClient::httpResponseReceived, this, &BottomRunStatusPage::onHttpResponseReceived);
    SignalBus *bus = SignalBus::get();
    // The page's own buttons emit these same bus signals, so a click here and a request from
    // elsewhere take one path.
    connect(bus, &SignalBus::projectRunRequested, this, &BottomRunStatusPage::onProjectRunRequested);
    connect(bus, &SignalBus::projectStopRequested, this, &BottomRunStatusPage::onProjectStopRequested);
    connect(bus, &SignalBus::openCurrentWebPage, this, &BottomRunStatusPage::onOpenCurrentWebPage);
    connect(bus, &SignalBus::scrollRatioChanged, this, &BottomRunStatusPage::onScrollRatioChanged);
    connect(m_scheduler, &ProcessScheduler::runStarted, this, &BottomRunStatusPage::onRunStarted);
    connect(m_scheduler, &ProcessScheduler::runOutputReceived, this, &BottomRunStatusPage::onRunOutputReceived);
    connect(m_scheduler, &ProcessScheduler::runErrorReceived, this, &BottomRunStatusPage::onRunErrorReceived);
    connect(m_scheduler, &ProcessScheduler::runFinished, this, &BottomRunStatusPage::onRunFinished);
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &BottomRunStatusPage::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &BottomRunStatusPage::applyCurrentLanguage);
    applyCurrentAppearance();
    applyCurrentLanguage();
    // Sets the icons for the state with no running project, as the Run and Stop buttons otherwise
    // change only on later events.
    updateStateOfButtons();
}

// Builds the command line for a child that cleans and runs the project, with the project's run
// cache as output directory.
QStringList BottomRunStatusPage::runArguments(const QString &projectPath)
{
    return {QStringLiteral("--publisher-cli"), QStringLiteral("clean"),   QStringLiteral("run"),
            QStringLiteral("-p"),              projectPath,               QStringLiteral("-o"),
            PathUtils::projectRunCachePath(projectPath)};
}

QUrl BottomRunStatusPage::pageUrl(const QString &baseUrl, const QString &projectPath, const QString &filePath)
{
    // The index page serves when no file is given or when the file lies outside the project, where
    // a relative path would climb out of the site.
    QString page = QStringLiteral("index.html");
    if (!filePath.isEmpty() && FileUtils::isParent(projectPath, filePath))
        page = FileNameConverter::toHtmlFileName(QDir(projectPath).relativeFilePath(filePath));
    QUrl url(baseUrl);
    // The page name is a file name, not URL text: '#', '?' and '%' in it
    // are encoded, never read as a fragment or a query.
    url.setPath(QLatin1Char('/') + page, QUrl::DecodedMode);
    return url;
}

// The value is encoded before it enters the query, because QUrlQuery would take a raw '&' as the
// end of the item. A file docs/a&b.md is passed as docs%2Fa%26b.md. The ratio is written with up
// to six significant digits and a dot in any locale, so a third becomes 0.333333.
QUrl BottomRunStatusPage::scrollRatioUrl(const QString &baseUrl, const QString &relativeFilePath, double scrollRatio)
{
    QUrl url(baseUrl + QStringLiteral("/__api__/set-scroll-ratio"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("filePath"), QString::fromLatin1(QUrl::toPercentEncoding(relativeFilePath)));
    query.addQueryItem(QStringLiteral("scrollRatio"), QString::number(scrollRatio, 'g', 6));
    url.setQuery(query);
    return url;
}

// Carries the token that runProject gave to the project's child. For a project that was not run
// from this page the value is empty.
QHash<QString, QString> BottomRunStatusPage::tokenHeader(const QString &projectPath) const
{
    return {{QString::fromLatin1(LocalAccess::TOKEN_HEADER), m_tokens.value(projectPath)}};
}

void BottomRunStatusPage::applyCurrentAppearance()
{
    styleBarButton(m_btnRun, false, true);
    styleBarButton(m_btnStop, false, true);
    styleBarButton(m_btnClear, true, true);
}

void BottomRunStatusPage::applyCurrentLanguage()
{
    m_titleLabel->setText(tr("Run Status:"));
}

// Only emits the request; the work is done in onProjectRunRequested, which this page connects to
// the same signal. Without a current project nothing is emitted.
void BottomRunStatusPage::onBtnRunClicked()
{
    const QString projectPath = currentItemValue();
    if (!projectPath.isEmpty())
        emit SignalBus::get()->projectRunRequested(projectPath);
}

void BottomRunStatusPage::onBtnStopClicked()
{
    const QString projectPath = currentItemValue();
    if (!projectPath.isEmpty())
        emit SignalBus::get()->projectStopRequested(projectPath);
}

// Empties only the visible text of the current tab. The process, its state and its buffered output
// are left as they are.
void BottomRunStatusPage::onBtnClearLogClicked()
{
    if (QPlainTextEdit *view = textEditAt(currentIndex()))
        view->clear();
}

// While the current project runs, the Run button shows the open icon, because
// onProjectRunRequested then opens the page instead of starting a second child. Call this after a
// change of the process state, and only the current tab's project matters.
void BottomRunStatusPage::updateStateOfButtons()
{
    const QString projectPath = currentItemValue();
    if (!projectPath.isEmpty() && m_scheduler->getRunProcess(projectPath)->isRunning()) {
        m_btnRun->setSvgFilename(RUN_OPEN_ICON);
        m_btnRun->setIconSize(18, 18);
        m_btnStop->setIconEnabled(true);
        return;
    }
    m_btnRun->setSvgFilename(RUN_ICON);
    m_btnRun->setIconSize(14, 14);
    m_btnStop->setIconEnabled(false);
}

void BottomRunStatusPage::onProjectRunRequested(const QString &projectPath)
{
    if (m_scheduler->getRunProcess(projectPath)->isRunning()) {
        emit SignalBus::get()->openCurrentWebPage(projectPath);
        return;
    }
    // The tab has to exist before the child starts, since onRunOutputReceived returns early when
    // the project has no text view.
    openProjectTab(projectPath);
    runProject(projectPath);
    emit SignalBus::get()->showProgressNotification(true, tr("Preparing website..."));
}

// Everything the signal handlers read is set before the start, as a failure may be reported at
// once: onRunErrorReceived recognizes a failed start only by the state Starting. The environment
// must be set before the start too, or the child would not know the token that tokenHeader sends.
void BottomRunStatusPage::runProject(const QString &projectPath)
{
    ProcessController *controller = m_scheduler->getRunProcess(projectPath);
    // The child's server takes state-changing calls only with this token.
    const QString token = makeRunToken();
    m_tokens.insert(projectPath, token);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLORY_RUN_TOKEN"), token);
    controller->setEnvironment(environment);
    // Resets the buffer so that the reason or last error read in onRunFinished belongs to this run
    // and not to the previous one.
    m_lines[projectPath].reset();
    m_states.insert(projectPath, RunState::Starting);
    m_startPending.insert(projectPath);
    PublisherChild::start(controller, runArguments(projectPath), projectPath);
}

// Also called by onRunOutputReceived and onRunFinished, so the "Starting" line stands first in the
// log whichever signal arrives first.
void BottomRunStatusPage::onRunStarted(const QString &projectPath)
{
    // Announced once per run: the child's first output or its end may be
    // delivered before the start itself.
    if (!m_startPending.remove(projectPath))
        return;
    // The path is escaped because the line is HTML: a folder named a<b would otherwise be read as
    // the start of a tag.
    appendHtmlLine(textEditOf(projectPath), QStringLiteral("<b style='color: #6a8759'>Starting</b> website for: "
                                                           "<span style='color: #cc7832'>")
                                                + projectPath.toHtmlEscaped() + QStringLiteral("</span>"));
    if (currentItemValue() == projectPath)
        updateStateOfButtons();
}

void BottomRunStatusPage::onRunOutputReceived(const QString &projectPath, const QString &output)
{
    onRunStarted(projectPath);
    // Output arrives in chunks that need not end at a line break, so it passes through the
    // project's own buffer before messages are read from it.
    const QStringList lines = m_lines[projectPath].append(output);
    QPlainTextEdit *view = textEditOf(projectPath);
    if (!view)
        return;
    for (const ProcessMessage &message : ChildOutputLines::progressMessages(lines)) {
        QtLog::debug() << "BottomRunStatusPage::onRunOutputReceived - " << message.toJson();
        emit SignalBus::get()->updateProgressNotification(message.message(), message.progressPercent(),
                                                          message.done());
        const QString text = message.message();
        if (text.startsWith(QLatin1String("http://"))) {
            m_scheduler->setBaseUrl(projectPath, text);
            m_states.insert(projectPath, RunState::Serving);
            const QString address = text.toHtmlEscaped();
            appendHtmlLine(view, QStringLiteral("<b style='color: #6a8759'>Started</b> website at: "
                                                "<a style='color: #cc7832' href='%1'>%1</a>")
                                     .arg(address));
            emit SignalBus::get()->openCurrentWebPage(projectPath);
        } else {
            appendPlainLine(view, text);
        }
    }
}

// Logs the error text and, if the child never came up, closes the run here. The plain "Error:
// Crashed" text is left out of the log, as onRunFinished words the end of a process itself.
void BottomRunStatusPage::onRunErrorReceived(const QString &projectPath, const QString &error)
{
    const QString trimmed = error.trimmed();
    QtLog::debug() << "BottomRunStatusPage::onRunErrorReceived - projectPath=" << projectPath << ", error=" << trimmed;
    if (trimmed != QLatin1String("Error: Crashed"))
        appendPlainLine(textEditOf(projectPath), trimmed);
    // A child that never started sends no finish.
    if (m_states.value(projectPath) == RunState::Starting && !m_scheduler->getRunProcess(projectPath)->isRunning()) {
        // With the pending mark removed, no "Starting" line can follow the failure message. Once
        // the state is NotRunning, a finish that still arrived would skip both failure texts and
        // not report the start a second time.
        m_startPending.remove(projectPath);
        endStarting(projectPath, trimmed);
        m_states.insert(projectPath, RunState::NotRunning);
    }
}

// Besides the log line, this ends the progress notification that onProjectRunRequested opened; 100
// and true mark it as done.
void BottomRunStatusPage::endStarting(const QString &projectPath, const QString &reason)
{
    const QString text = tr("The website could not be started: %1").arg(reason);
    appendPlainLine(textEditOf(projectPath), text);
    emit SignalBus::get()->updateProgressNotification(text, 100, true);
}

// The end is judged by the state before it: Starting means a failed start, Serving an unexpected
// end if the exit was not clean, and Stopping a wanted one, which gets only the "Stopped" line.
void BottomRunStatusPage::onRunFinished(const QString &projectPath, bool normalExit, int exitCode)
{
    onRunStarted(projectPath);
    ChildOutputLines &lines = m_lines[projectPath];
    // The buffer is closed before reason() and lastError() are read below.
    lines.finish();
    // Read before the next line overwrites it, since the texts below depend on how far the run had
    // come.
    const RunState state = m_states.value(projectPath);
    m_states.insert(projectPath, RunState::NotRunning);
    // The port is free now and may be taken by anything else.
    m_scheduler->clearBaseUrl(projectPath);
    // Drops quit calls of the ended run, so that a late answer cannot start waiting for, and in
    // the end killing, a newer run of the same project. erase() returns the next iterator, hence
    // the increment only in the other branch.
    for (auto it = m_quitCalls.begin(); it != m_quitCalls.end();) {
        if (it.value() == projectPath)
            it = m_quitCalls.erase(it);
        else
            ++it;
    }
    const bool failed = !normalExit || exitCode != 0;
    // A child that ends before it gave an address has failed even with a clean exit, so the reason
    // can read "exit code 0".
    if (state == RunState::Starting) {
        QString reason = normalExit ? tr("exit code %1").arg(exitCode) : tr("the process crashed");
        if (!lines.reason().isEmpty())
            reason += QStringLiteral(": ") + lines.reason();
        endStarting(projectPath, reason);
    } else if (failed && state == RunState::Serving) {
        // A crash, a kill or an exit of its own: the process ended, whatever
        // its last progress message said; only an error of its own is shown.
        QString text = tr("The website's process ended unexpectedly (%1)")
                           .arg(PublisherChild::howItEnded(normalExit, exitCode));
        if (!lines.lastError().isEmpty())
            text += QStringLiteral(": ") + lines.lastError();
        appendPlainLine(textEditOf(projectPath), text);
    }
    appendHtmlLine(textEditOf(projectPath), QStringLiteral("<b style='color: #6a8759'>Stopped </b> website for: "
                                                           "<span style='color: #cc7832;'>")
                                                + projectPath.toHtmlEscaped() + QStringLiteral("</span>"));
    if (currentItemValue() == projectPath)
        updateStateOfButtons();
}

void BottomRunStatusPage::onOpenCurrentWebPage(const QString &projectPath)
{
    const QString baseUrl = m_scheduler->getBaseUrl(projectPath);
    if (baseUrl.isEmpty()) {
        // Not serving yet: the page opens once the address is known.
        QtLog::debug() << "BottomRunStatusPage::onOpenCurrentWebPage - no address yet: projectPath=" << projectPath;
        return;
    }
    // The current file is asked for at this moment, so after a slow start the page shown is that
    // of the file current by then. An unset callback counts as no file and leads to the index
    // page.
    const QUrl url = pageUrl(baseUrl, projectPath, m_currentFilePath ? m_currentFilePath() : QString());
    QtLog::debug() << "BottomRunStatusPage::onOpenCurrentWebPage - url=" << url.toString();
    QDesktopServices::openUrl(url);
}

// Tells the running site how far the file is scrolled. Without a known address or a live process
// the change is dropped and not sent later.
void BottomRunStatusPage::onScrollRatioChanged(const QString &projectPath, const QString &filePath,
                                               double scrollRatio)
{
    const QString baseUrl = m_scheduler->getBaseUrl(projectPath);
    if (baseUrl.isEmpty() || !m_scheduler->getRunProcess(projectPath)->isRunning())
        return;
    QtLog::debug() << "BottomRunStatusPage::onScrollRatioChanged - baseUrl=" << baseUrl;
    m_httpClient->sendGetRequest(scrollRatioUrl(baseUrl, QDir(projectPath).relativeFilePath(filePath), scrollRatio),
                                 tokenHeader(projectPath));
}

void BottomRunStatusPage::onProjectStopRequested(const QString &projectPath)
{
    const int index = indexOf(projectPath);
    if (index >= 0)
        setCurrentIndex(index);
    // Also without a tab: a running site is never left without a way to stop it.
    stopProject(projectPath);
}

void BottomRunStatusPage::stopProject(const QString &projectPath)
{
    ProcessController *controller = m_scheduler->getRunProcess(projectPath);
    if (!controller->isRunning())
        return;
    // Set before the child is asked, so that onRunFinished takes the coming end as wanted and
    // shows no error, whatever the exit code.
    m_states.insert(projectPath, RunState::Stopping);
    const QString baseUrl = m_scheduler->getBaseUrl(projectPath);
    if (baseUrl.isEmpty()) {
        // Still starting, no server to ask yet: ask the child itself, and end
        // the preparation it will never finish.
        controller->stop(false);
        emit SignalBus::get()->updateProgressNotification(tr("The website was stopped."), 100, true);
    } else {
        const QUrl quit(baseUrl + QStringLiteral("/__api__/quit"));
        // Recorded before sending, because the answer is matched by its URL in
        // onHttpResponseReceived. The base URL identifies the run, and the stored project path
        // tells which process to wait for.
        m_quitCalls.insert(quit, projectPath);
        m_httpClient->sendGetRequest(quit, tokenHeader(projectPath));
    }
    // Starts in both cases without waiting for an HTTP answer, so a server that never replies is
    // still stopped in the end.
    waitProcessToStop(projectPath, 0);
}

// Checks again and again by single-shot timers, which keeps the interface responsive. Called with
// attempts 0, it looks at 200, 400 and so on up to 1400 ms; the seventh check, attempts 6, forces
// the stop. The chain ends at the first check that finds the process gone. As the timer's context
// is this page, no check runs after the page is destroyed.
void BottomRunStatusPage::waitProcessToStop(const QString &projectPath, int attempts)
{
    QtLog::debug() << "BottomRunStatusPage::waitProcessToStop - projectPath=" << projectPath
                   << ", attempts=" << attempts;
    QTimer::singleShot(m_stopCheckInterval, this, [this, projectPath, attempts]() {
        ProcessController *controller = m_scheduler->getRunProcess(projectPath);
        if (!controller->isRunning())
            return;
        if (attempts < STOP_CHECKS - 1) {
            waitProcessToStop(projectPath, attempts + 1);
            return;
        }
        controller->stop(true);
        QtLog::debug() << "BottomRunStatusPage::waitProcessToStop - forcibly stopped: projectPath=" << projectPath;
    });
}

void BottomRunStatusPage::onHttpResponseReceived(const QUrl &url, int statusCode, const QString &statusReason,
                                                 const QByteArray &response)
{
    QtLog::debug() << "BottomRunStatusPage::onHttpResponseReceived - url=" << url.toString(QUrl::RemoveQuery)
                   << ", statusCode=" << statusCode << ", statusReason=" << statusReason
                   << ", size=" << response.size();
    // Only an answer to a quit call this page made for a run that still goes.
    const QString projectPath = m_quitCalls.take(url);
    if (!projectPath.isEmpty())
        waitProcessToStop(projectPath, 0);
}

void BottomRunStatusPage::onHttpResponseError(const QUrl &url, const QString &errorMessage)
{
    QtLog::debug() << "BottomRunStatusPage::onHttpResponseError - url=" << url.toString(QUrl::RemoveQuery)
                   << ", error=" << errorMessage;
    // Only the bookkeeping is undone. The checks begun in stopProject go on and end the child by
    // force if the quit request did not reach it.
    m_quitCalls.remove(url);
}

// Allows closing only when no process is left running. Declining the dialog therefore keeps the
// tab, unless the child ended by itself in the meantime.
bool BottomRunStatusPage::canCloseTab(int index)
{
    const QString projectPath = openTabsModel()->itemValueOfIndex(index);
    if (projectPath.isEmpty())
        return true;
    ProcessController *controller = m_scheduler->getRunProcess(projectPath);
    if (controller->isRunning()) {
        ProcessTerminateDialog dialog(projectPath, this);
        // Terminate kills the child; let it be gone before the answer.
        if (ModalCallProvider::get()->execDialog(dialog) == QDialog::Accepted)
            controller->waitForStopped(5000);
    }
    // Asks the process again instead of trusting the dialog's result: if the child is still alive
    // after the wait of up to 5000 ms, the tab stays open.
    return !controller->isRunning();
}
