#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class ProcessController;

// Owns the publisher child processes of the graphical application: for every
// project and every kind of job (running the website locally, building it,
// publishing it) one ProcessController, made on the first request and kept for
// the rest of the run. The controllers' signals are announced again with the
// project path in front, so that pages and toolbars can follow any project's
// child without holding its controller. Projects are keyed by their path as
// given (case-sensitive, no normalisation). It starts, stops and parses
// nothing itself.
class ProcessScheduler : public QObject
{
    Q_OBJECT

public:
    // The single instance, a child of the application object.
    static ProcessScheduler *get();

    // Never null.
    ProcessController *getRunProcess(const QString &projectPath);
    ProcessController *getBuildProcess(const QString &projectPath);
    ProcessController *getPublishProcess(const QString &projectPath);

    // The "http://" address each project's run child reported last.
    QHash<QString, QString> getBaseUrls() const;
    QString getBaseUrl(const QString &projectPath) const;
    void setBaseUrl(const QString &projectPath, const QString &baseUrl);
    // Forgets the address (the run child has ended; the port may soon serve
    // something else).
    void clearBaseUrl(const QString &projectPath);

signals:
    void runStarted(QString projectPath);
    void runOutputReceived(QString projectPath, QString output);
    void runErrorReceived(QString projectPath, QString error);
    void runFinished(QString projectPath, bool normalExit, int exitCode);
    void buildStarted(QString projectPath);
    void buildOutputReceived(QString projectPath, QString output);
    void buildErrorReceived(QString projectPath, QString error);
    void buildFinished(QString projectPath, bool normalExit, int exitCode);
    void publishStarted(QString projectPath);
    void publishOutputReceived(QString projectPath, QString output);
    void publishErrorReceived(QString projectPath, QString error);
    void publishFinished(QString projectPath, bool normalExit, int exitCode);

private:
    explicit ProcessScheduler(QObject *parent);

    // The signals one kind of job announces.
    struct Announcements
    {
        void (ProcessScheduler::*started)(QString);
        void (ProcessScheduler::*outputReceived)(QString, QString);
        void (ProcessScheduler::*errorReceived)(QString, QString);
        void (ProcessScheduler::*finished)(QString, bool, int);
    };
    ProcessController *controllerOf(QHash<QString, ProcessController *> &controllers, const QString &projectPath,
                                    const Announcements &announcements);

    QHash<QString, ProcessController *> m_runControllers;
    QHash<QString, ProcessController *> m_buildControllers;
    QHash<QString, ProcessController *> m_publishControllers;
    QHash<QString, QString> m_baseUrls;
};
