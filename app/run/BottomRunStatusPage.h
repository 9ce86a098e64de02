#pragma once

#include "app/output/BottomTabbedOutputPage.h"
#include "app/output/ChildOutputLines.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>

class HttpClient;
class ProcessScheduler;
class QLabel;
class SvgButton;

// "Run Status:": serves a project's website on the local site server through
// the command-line publisher, one tab per project. It learns the address the
// child serves at, opens the page of the document being edited, keeps that
// page scrolled with the editor, and stops the site: first through the
// server's quit call, then by force when the child is still there after
// seven checks 200 ms apart.
//
// Every run child gets its own token, which the page's calls to its server
// carry; the address of a run is forgotten when its child ends, so no call
// goes to a port that may by then serve something else.
class BottomRunStatusPage : public BottomTabbedOutputPage
{
    Q_OBJECT

public:
    // The path of the document being edited, empty when there is none.
    using CurrentFilePath = std::function<QString()>;

    static const int STOP_CHECK_INTERVAL_MS;
    static const int STOP_CHECKS;

    explicit BottomRunStatusPage(CurrentFilePath currentFilePath, QWidget *parent = nullptr);

    static QStringList runArguments(const QString &projectPath);
    // The page of the document at the site's base address, or the index page.
    static QUrl pageUrl(const QString &baseUrl, const QString &projectPath, const QString &filePath);
    static QUrl scrollRatioUrl(const QString &baseUrl, const QString &relativeFilePath, double scrollRatio);

    // Shorter checks for tests; the default is STOP_CHECK_INTERVAL_MS.
    void setStopCheckInterval(int msec) { m_stopCheckInterval = msec; }
    SvgButton *runButton() const { return m_btnRun; }
    SvgButton *stopButton() const { return m_btnStop; }

    void runProject(const QString &projectPath);
    void stopProject(const QString &projectPath);
    void updateStateOfButtons();
    bool canCloseTab(int index) override;

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onBtnRunClicked();
    void onBtnStopClicked();
    void onBtnClearLogClicked();
    void onHttpResponseError(const QUrl &url, const QString &errorMessage);
    void onHttpResponseReceived(const QUrl &url, int statusCode, const QString &statusReason,
                                const QByteArray &response);
    void onProjectRunRequested(const QString &projectPath);
    void onProjectStopRequested(const QString &projectPath);
    void onOpenCurrentWebPage(const QString &projectPath);
    void onScrollRatioChanged(const QString &projectPath, const QString &filePath, double scrollRatio);
    void onRunStarted(const QString &projectPath);
    void onRunOutputReceived(const QString &projectPath, const QString &output);
    void onRunErrorReceived(const QString &projectPath, const QString &error);
    void onRunFinished(const QString &projectPath, bool normalExit, int exitCode);
    void waitProcessToStop(const QString &projectPath, int attempts = 0);

private:
    enum class RunState { NotRunning, Starting, Serving, Stopping };

    QHash<QString, QString> tokenHeader(const QString &projectPath) const;
    void endStarting(const QString &projectPath, const QString &reason);

    CurrentFilePath m_currentFilePath;
    ProcessScheduler *m_scheduler;
    QLabel *m_titleLabel;
    SvgButton *m_btnRun;
    SvgButton *m_btnStop;
    SvgButton *m_btnClear;
    HttpClient *m_httpClient;
    int m_stopCheckInterval;
    QHash<QString, RunState> m_states;
    QHash<QString, ChildOutputLines> m_lines;
    QHash<QString, QString> m_tokens;
    // Runs whose start is not announced yet.
    QSet<QString> m_startPending;
    // Quit calls on their way: the address called and the project it was for.
    QHash<QUrl, QString> m_quitCalls;
};
