#include "PublisherCommandLine.h"

#include "publisher/site/ProjectSiteGenerator.h"

#include <QCoreApplication>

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
