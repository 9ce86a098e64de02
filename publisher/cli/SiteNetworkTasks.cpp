#include "SiteNetworkTasks.h"

#include "publisher/server/HttpService.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/upload/ProjectSiteUploader.h"
#include "utils/QtLog.h"
#include "utils/process/UnixSignalWatcher.h"

#include <QCoreApplication>

namespace {

// Serves the generated site until the "quit" call, SIGINT, SIGTERM or SIGHUP;
// the event being handled (a page being written) always ends first.
int siteNetworkServe(ProjectSiteGenerator *generator)
{
    UnixSignalWatcher stopSignals;
    QObject::connect(&stopSignals, &UnixSignalWatcher::signalReceived, [](int signalNumber) {
        QtLog::info() << "PublisherCommandLine - stopping the site server on signal " << signalNumber;
        QCoreApplication::quit();
    });
    auto *runner = new ProjectSiteRunner(generator, QCoreApplication::instance());
    // Tests move the port searches away from the ports other programs use.
    const quint16 httpPort = qEnvironmentVariableIntValue("QUILLORY_RUN_HTTP_PORT");
    const quint16 webSocketPort = qEnvironmentVariableIntValue("QUILLORY_RUN_WS_PORT");
    runner->setStartPorts(httpPort ? httpPort : 3000, webSocketPort ? webSocketPort : 3200);
    // Checks of the in-page designer make the server slow to store a change.
    runner->httpService()->setCallDelay(qEnvironmentVariableIntValue("QUILLORY_RUN_CALL_DELAY_MS"));
    int status = -1;
    if (runner->startWebSocketServer() && runner->startHttpServer())
        status = QCoreApplication::exec();
    runner->stop();
    delete runner;
    return status;
}

int siteNetworkPublish(ProjectSiteGenerator *generator, const InputArguments &args)
{
    ProjectSiteUploader uploader(generator, args.subdomain(), args.customDomain(), args.siteVersion());
    // Queued, so an upload that ends before the event loop runs (a declined
    // login) still ends the loop.
    QObject::connect(&uploader, &ProjectSiteUploader::quit, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    uploader.uploadSite();
    QCoreApplication::exec();
    return uploader.exitStatus();
}

} // namespace

const SiteNetworkTasks &siteNetworkTasks()
{
    static const SiteNetworkTasks tasks{&siteNetworkServe, &siteNetworkPublish};
    return tasks;
}
