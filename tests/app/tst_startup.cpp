/*
 * Checks two parts of start-up: the list types made known to Qt by name, and the poll interval
 * left by the network set-up. The first test calls registerMetaTypes(), then sends lists from a
 * ListSender living in a worker thread to a ListReceiver in the test's own thread, over queued
 * connections. The second calls configNetwork() first, because its result travels through an
 * environment variable that Qt's network configuration manager works from, and captures the log
 * meanwhile to see whether a timer complained.
 */
#include "app/startup/Startup.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QNetworkConfigurationManager>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// Sends the lists through a queued connection, as the worker does with the
// projects and documents it loads.
class ListSender : public QObject
{
    Q_OBJECT
signals:
    void projectsLoaded(const QList<Project> &projects);
    void filesLoaded(const QList<ProjectFile> &files);
};

class ListReceiver : public QObject
{
    Q_OBJECT
public:
    QList<Project> projects;
    QList<ProjectFile> files;
    // The thread the projects slot ran in, kept so the test can tell that the call was queued and
    // not made directly in the worker.
    QThread *thread = nullptr;
public slots:
    void onProjectsLoaded(const QList<Project> &list)
    {
        projects = list;
        thread = QThread::currentThread();
    }
    void onFilesLoaded(const QList<ProjectFile> &list) { files = list; }
};

class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void listsAreRegisteredByName();
    void networkSetUpStartsNoNegativeTimer();
};

void TstStartup::listsAreRegisteredByName()
{
    registerMetaTypes();
    for (const char *name : {"QList<Project>", "QList<ProjectFile>"}) {
        const int type = QMetaType::type(name);
        QVERIFY2(type != QMetaType::UnknownType, name);
        // For an alias typeName() would give the original type's name, so the round trip shows
        // that the name is the type's own.
        QCOMPARE(QByteArray(QMetaType::typeName(type)), QByteArray(name));
    }

    // Old-style connections name the types as text: they need the names.
    QThread worker;
    ListSender sender;
    sender.moveToThread(&worker);
    ListReceiver receiver;
    QVERIFY(QObject::connect(&sender, SIGNAL(projectsLoaded(QList<Project>)), &receiver,
                             SLOT(onProjectsLoaded(QList<Project>)), Qt::QueuedConnection));
    QVERIFY(QObject::connect(&sender, SIGNAL(filesLoaded(QList<ProjectFile>)), &receiver,
                             SLOT(onFilesLoaded(QList<ProjectFile>)), Qt::QueuedConnection));
    worker.start();
    Project project;
    project.setName(QStringLiteral("Garden"));
    ProjectFile file;
    file.setName(QStringLiteral("Notes.md"));
    // The sender belongs to the worker's thread, so the lambda runs there once its event loop is
    // up. It captures by reference: the project and the file must outlive the call.
    QMetaObject::invokeMethod(&sender, [&] {
        emit sender.projectsLoaded({project});
        emit sender.filesLoaded({file});
    });
    // The files are sent last and queued calls to one receiver arrive in order, so the projects
    // are there too once this holds.
    QTRY_COMPARE(receiver.files.size(), 1);
    QCOMPARE(receiver.projects.size(), 1);
    QCOMPARE(receiver.projects.front().name(), QStringLiteral("Garden"));
    QCOMPARE(receiver.files.front().name(), QStringLiteral("Notes.md"));
    QCOMPARE(receiver.thread, QThread::currentThread());
    worker.quit();
    worker.wait();
}

void TstStartup::networkSetUpStartsNoNegativeTimer()
{
    // The network set-up keeps the bearer poll off in practice; the value it
    // gives must still be one a timer takes: the first look at the network
    // configurations starts the poll timer.
    LogCapture log;
    configNetwork();
    const int interval = qEnvironmentVariableIntValue("QT_BEARER_POLL_TIMEOUT");
    // An unset variable or one that is no number reads as 0, and fails here as well.
    QVERIFY(interval > 0);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QNetworkConfigurationManager manager;
    // Set up before the update is asked for, so that its completion is not missed.
    QSignalSpy updated(&manager, &QNetworkConfigurationManager::updateCompleted);
    manager.updateConfigurations();
    QT_WARNING_POP
    QVERIFY(updated.wait(10000));
    for (QtMsgType type : {QtWarningMsg, QtCriticalMsg})
        QVERIFY2(log.texts(type).filter(QStringLiteral("negative")).isEmpty(),
                 qPrintable(log.texts(type).join(QLatin1Char('\n'))));
}

QUILLORY_TEST_MAIN_CORE(TstStartup)
#include "tst_startup.moc"
