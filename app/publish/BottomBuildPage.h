#pragma once

#include "app/publish/BottomPublisherJobPage.h"

class AppConfigDatabase;

// "Export Log:": exports a project as a website into a chosen folder through
// the command-line publisher, on the export dialog's request.
class BottomBuildPage : public BottomPublisherJobPage
{
    Q_OBJECT

public:
    explicit BottomBuildPage(QWidget *parent = nullptr);

    // The publisher's arguments for one export.
    static QStringList buildArguments(const QString &projectPath, const QString &projectOutputPath, bool cleanOutput,
                                      const QString &filesToKeep);

signals:
    // A website was exported whole into folder (not sent for a failed export).
    void websiteExported(const QString &folder);

public slots:
    void onProjectBuildRequested(const QString &projectPath, const QString &projectOutputPath, bool cleanOutput,
                                 const QString &filesToKeep, bool openIndexPage);
    void onBuildStarted(const QString &projectPath);
    void onBuildOutputReceived(const QString &projectPath, const QString &output);
    void onBuildErrorReceived(const QString &projectPath, const QString &error);
    void onBuildFinished(const QString &projectPath, bool normalExit, int exitCode);

protected:
    QString pageTitle() const override;
    ProcessController *controllerOf(const QString &projectPath) const override;
    QString startLine(const QString &projectPath, const Job &job) const override;
    QString finishLine(const QString &projectPath, const Job &job) const override;
    QString finalProgressText() const override;
    QString failureLine(const QString &projectPath, const Job &job) const override;
    QString failureProgressText() const override;
    void onJobSucceeded(const QString &projectPath, const Job &job) override;
    void onJobFailed(const QString &projectPath, const Job &job) override;

private:
    void announceOutputFolder(const QString &projectPath, const Job &job);
    void buildProject(const QString &projectPath, const QString &projectOutputPath, bool cleanOutput,
                      const QString &filesToKeep, bool openIndexPage);

    AppConfigDatabase *m_appConfigDb;
};
