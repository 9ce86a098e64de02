#include "PublisherCommandLine.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/process/ProcessMessage.h"
#include "publisher/site/ProjectSiteGenerator.h"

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
        printLine("Executing 'run' task...");
        printLine("The 'run' task is not available in this build.");
        status = -1;
    } else if (args.hasPublishTask()) {
        printLine("Executing 'publish' task...");
        printLine("The 'publish' task is not available in this build.");
        status = -1;
    }
    return status;
}
