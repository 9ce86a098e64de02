#include "PublisherCommandLine.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/process/ProcessMessage.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/upload/ProjectSiteUploader.h"
#include "utils/QtLog.h"
#include "utils/process/UnixSignalWatcher.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {
void printLine(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

// Serves the generated site until the "quit" call, SIGINT or SIGTERM; the
// event being handled (a page being written) always ends first.
int PublisherCommandLine::runSite(ProjectSiteGenerator *generator)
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
    int status = -1;
    if (runner->startWebSocketServer() && runner->startHttpServer())
        status = QCoreApplication::exec();
    runner->stop();
    delete runner;
    return status;
}

PublisherCommandLine::PublisherCommandLine(QObject *parent)
    : QObject(parent)
{
}

int PublisherCommandLine::execute(const InputArguments &args) const
{
    // Without a task there is nothing to do, and no project database is opened.
    if (!args.hasAnyTask())
        return 0;

    // A clean that must not run stops everything before the project is
    // touched; an export would write into the folder it should have emptied.
    if (args.hasCleanTask()) {
        const QString refusal =
            ProjectSiteGenerator::cleanRefusal(args.projectDir(), args.outputDir(), args.filesToKeep());
        if (!refusal.isEmpty()) {
            printLine("Executing 'clean' task...");
            ProcessMessage::logDone(refusal);
            return 1;
        }
    }

    // A damaged project database is never opened: opening it for writing
    // could make it worse, and without its metadata drafts would be published.
    const QString databaseProblem = ProjectConfigDatabase::checkDatabaseFile(args.projectDir());
    if (!databaseProblem.isEmpty()) {
        ProcessMessage::logDone(tr("The project database %1 cannot be used: %2")
                                    .arg(QDir(args.projectDir()).absoluteFilePath(ProjectConfigDatabase::DB_FILE_NAME),
                                         databaseProblem));
        return 1;
    }

    auto generator = std::make_unique<ProjectSiteGenerator>(args.projectDir(), args.outputDir(), args.filesToKeep(),
                                                            QCoreApplication::instance());
    int status = 0;
    if (args.hasCleanTask()) {
        printLine("Executing 'clean' task...");
        if (!generator->clean())
            status = 1;
    }
    if (args.hasExportTask()) {
        printLine("Executing 'export' task...");
        generator->setGeneratorMode(SITE_GENERATOR_EXPORT);
        if (!generator->generate())
            status = 1;
    }
    if (args.hasRunTask()) {
        generator->setGeneratorMode(SITE_GENERATOR_RUN);
        if (!generator->generate())
            status = 1;
        printLine("Executing 'run' task...");
        ProcessMessage::logProgress(95, tr("Launching website..."));
        const int served = runSite(generator.get());
        if (served != 0)
            status = served;
    } else if (args.hasPublishTask()) {
        printLine("Executing 'publish' task...");
        generator->setGeneratorMode(SITE_GENERATOR_PUBLISH);
        if (!generator->generate()) {
            // A site with pages that failed is not published.
            printLine("[Operation cancelled]: The website could not be generated completely");
            status = 1;
        } else {
            ProjectSiteUploader uploader(generator.get(), args.subdomain(), args.customDomain(), args.siteVersion());
            // Queued, so an upload that ends before the event loop runs (a
            // declined login) still ends the loop.
            QObject::connect(&uploader, &ProjectSiteUploader::quit, QCoreApplication::instance(),
                             &QCoreApplication::quit, Qt::QueuedConnection);
            uploader.uploadSite();
            QCoreApplication::exec();
            if (uploader.exitStatus() != 0)
                status = uploader.exitStatus();
        }
    }
    return status;
}
