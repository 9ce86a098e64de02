#pragma once

#include "app/output/BottomTabbedOutputPage.h"
#include "app/output/ChildOutputLines.h"

#include <QHash>
#include <QString>

class ProcessController;
class ProcessScheduler;
class QLabel;

// What the export log and the publish log share: one tab per project, one
// publisher child per project at a time, its progress lines in the tab and in
// the progress display, and an honest end. Each job keeps its own choices (the
// folder or host it works on, whether to open the result), so a request made
// while the project's child still runs is refused instead of changing the
// running job. Only a child that ends normally with exit code 0 has
// succeeded; a crash, a non-zero exit or a failed start is reported as a
// failure with the child's last message, and nothing is opened.
class BottomPublisherJobPage : public BottomTabbedOutputPage
{
    Q_OBJECT

public:
    // The choices of one job.
    struct Job
    {
        QString target;      // the output folder, or the subdomain host
        bool openAfter = false;
        bool active = false; // from the start request to the end
        bool started = false;
        ChildOutputLines lines;
    };

    explicit BottomPublisherJobPage(QWidget *parent = nullptr);

    // The job of a project: its last request's choices.
    Job job(const QString &projectPath) const { return m_jobs.value(projectPath); }

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onScrollToEnd();
    void onClearLog();
    void updateStateOfButtons();

protected:
    virtual QString pageTitle() const = 0;
    virtual ProcessController *controllerOf(const QString &projectPath) const = 0;
    virtual QString startLine(const QString &projectPath, const Job &job) const = 0;
    virtual QString finishLine(const QString &projectPath, const Job &job) const = 0;
    virtual QString finalProgressText() const = 0;
    // The HTML line and progress text of a failure.
    virtual QString failureLine(const QString &projectPath, const Job &job) const = 0;
    virtual QString failureProgressText() const = 0;
    // After the finish line and the final progress of a successful job.
    virtual void onJobSucceeded(const QString &projectPath, const Job &job) = 0;
    virtual void onJobFailed(const QString &projectPath, const Job &job);

    // True (and the tab shows why) when the project's child still runs.
    bool refuseWhileRunning(const QString &projectPath);
    // Opens the project's tab, keeps the job's choices and starts the child,
    // which reads the input, if any, on its standard input.
    void startJob(const QString &projectPath, const QStringList &arguments, const QString &target, bool openAfter,
                  const QByteArray &input = QByteArray());

    // The child's events, as the derived pages receive them.
    void handleStarted(const QString &projectPath);
    void handleOutput(const QString &projectPath, const QString &output);
    void handleError(const QString &projectPath, const QString &error);
    void handleFinished(const QString &projectPath, bool normalExit, int exitCode);

    ProcessScheduler *m_scheduler;

private:
    void showMessages(const QString &projectPath, const QStringList &lines);
    void endJob(const QString &projectPath, bool succeeded, const QString &reason);

    QLabel *m_titleLabel;
    SvgButton *m_scrollButton;
    SvgButton *m_clearButton;
    QHash<QString, Job> m_jobs;
};
