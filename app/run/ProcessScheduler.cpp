/*
 * Turns a project path into a child process controller. The three getters pass their own hash and
 * their own table of signal pointers to controllerOf, which returns the stored controller or
 * builds, connects and stores a new one. After that a controller's signals run through lambdas
 * that put the captured path in front and emit the matching signal of the scheduler. The base
 * addresses sit beside this as a plain store that callers fill and clear; no controller signal
 * changes them.
 */
#include "app/run/ProcessScheduler.h"

#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QCoreApplication>
#include <QPointer>

ProcessScheduler *ProcessScheduler::get()
{
    // The application object deletes its child at shutdown and the QPointer then turns null, so a
    // later call builds a new instance instead of returning a dangling pointer.
    static QPointer<ProcessScheduler> instance;
    if (!instance) {
        instance = new ProcessScheduler(QCoreApplication::instance());
        QtLog::debug() << "ProcessScheduler::get - created new ProcessScheduler instance.";
    }
    return instance;
}

ProcessScheduler::ProcessScheduler(QObject *parent)
    : QObject(parent)
{
}

ProcessController *ProcessScheduler::getRunProcess(const QString &projectPath)
{
    // Built on the first call and shared by later ones; the lambdas in controllerOf copy the
    // table, so they hold no reference to it.
    static const Announcements run{&ProcessScheduler::runStarted, &ProcessScheduler::runOutputReceived,
                                   &ProcessScheduler::runErrorReceived, &ProcessScheduler::runFinished};
    return controllerOf(m_runControllers, projectPath, run);
}

ProcessController *ProcessScheduler::getBuildProcess(const QString &projectPath)
{
    static const Announcements build{&ProcessScheduler::buildStarted, &ProcessScheduler::buildOutputReceived,
                                     &ProcessScheduler::buildErrorReceived, &ProcessScheduler::buildFinished};
    return controllerOf(m_buildControllers, projectPath, build);
}

ProcessController *ProcessScheduler::getPublishProcess(const QString &projectPath)
{
    static const Announcements publish{&ProcessScheduler::publishStarted, &ProcessScheduler::publishOutputReceived,
                                       &ProcessScheduler::publishErrorReceived,
                                       &ProcessScheduler::publishFinished};
    return controllerOf(m_publishControllers, projectPath, publish);
}

ProcessController *ProcessScheduler::controllerOf(QHash<QString, ProcessController *> &controllers,
                                                  const QString &projectPath, const Announcements &announcements)
{
    // A hit returns before the connections below, so asking again for a project does not announce
    // its signals twice.
    if (ProcessController *existing = controllers.value(projectPath))
        return existing;
    auto *controller = new ProcessController(this);
    // The controller is the context of each connection, so they end with it.
    connect(controller, &ProcessController::started, controller,
            [this, projectPath, announcements]() { emit(this->*announcements.started)(projectPath); });
    connect(controller, &ProcessController::outputReceived, controller,
            [this, projectPath, announcements](const QString &output) {
                // The signal is picked at run time: for a controller from getBuildProcess this
                // emits buildOutputReceived.
                emit(this->*announcements.outputReceived)(projectPath, output);
            });
    connect(controller, &ProcessController::errorReceived, controller,
            [this, projectPath, announcements](const QString &error) {
                emit(this->*announcements.errorReceived)(projectPath, error);
            });
    connect(controller, &ProcessController::finished, controller,
            [this, projectPath, announcements](bool normalExit, int exitCode) {
                emit(this->*announcements.finished)(projectPath, normalExit, exitCode);
            });
    controllers.insert(projectPath, controller);
    return controller;
}

QHash<QString, QString> ProcessScheduler::getBaseUrls() const
{
    return m_baseUrls;
}

QString ProcessScheduler::getBaseUrl(const QString &projectPath) const
{
    // An unknown or cleared project gives a null string, so callers can test isEmpty().
    return m_baseUrls.value(projectPath);
}

void ProcessScheduler::setBaseUrl(const QString &projectPath, const QString &baseUrl)
{
    m_baseUrls.insert(projectPath, baseUrl);
}

void ProcessScheduler::clearBaseUrl(const QString &projectPath)
{
    m_baseUrls.remove(projectPath);
}
