#pragma once

#include "app/publish/BottomPublisherJobPage.h"

class AppConfigDatabase;

// "Publish Log:": builds a project's website into its publish cache and
// uploads it to the hosting service through the command-line publisher, on
// the publish dialog's request. A child that finds nobody logged in ends at
// once (its input is closed); the page then offers the login dialog.
class BottomPublishPage : public BottomPublisherJobPage
{
    Q_OBJECT

public:
    explicit BottomPublishPage(QWidget *parent = nullptr);

    static QStringList publishArguments(const QString &projectPath, const QString &subdomain,
                                        const QString &customDomain, const QString &siteVersion);

public slots:
    void onProjectPublishRequested(const QString &projectPath, const QString &subdomain,
                                   const QString &customDomain, const QString &siteVersion, bool openAfterPublish);
    void onPublishStarted(const QString &projectPath);
    void onPublishOutputReceived(const QString &projectPath, const QString &output);
    void onPublishErrorReceived(const QString &projectPath, const QString &error);
    void onPublishFinished(const QString &projectPath, bool normalExit, int exitCode);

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
    void publishProject(const QString &projectPath, const QString &subdomain, const QString &customDomain,
                        const QString &siteVersion, bool openAfterPublish);

    AppConfigDatabase *m_appConfigDb;
};
