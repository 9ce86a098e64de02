#include "PublisherCommandLine.h"

#include "core/db/DbConnection.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/markdown/MarkdownAhead.h"
#include "core/process/ProcessMessage.h"
#include "core/text/CodeBlockCache.h"
#include "SiteNetworkTasks.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/thread/ParallelFor.h"
#include "utils/QtLog.h"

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

const SiteNetworkTasks *PublisherCommandLine::s_networkTasks = nullptr;

void PublisherCommandLine::setNetworkTasks(const SiteNetworkTasks *tasks)
{
    s_networkTasks = tasks;
}

bool PublisherCommandLine::needsNetworkTasks(const InputArguments &args)
{
    return (args.hasRunTask() || args.hasPublishTask()) && !s_networkTasks;
}

PublisherCommandLine::PublisherCommandLine(QObject *parent)
    : QObject(parent)
{
}

PublisherCommandLine::~PublisherCommandLine() = default;

void PublisherCommandLine::prepare(const InputArguments &args)
{
    if (m_prepared)
        return;
    m_prepared = true;
    if (!(args.hasExportTask() || args.hasRunTask() || args.hasPublishTask()) || needsNetworkTasks(args))
        return;
    // A site's pages wait for the code highlighter when it is set up at the
    // first code block: loading its libraries and syntax index takes longer
    // than reading a small site's documents. Code blocks highlighted by
    // earlier exports are kept, and the highlighter is set up only for those
    // not kept. With none kept, the model builder sets it up meanwhile as
    // soon as it reads a document with a code block; a site without code
    // never loads it. While its libraries load, no thread can start and no
    // other library can load: the threads that make the pages start first,
    // and the database driver is loaded before.
    ParallelFor::startThreads();
    m_codeBlocks = std::make_shared<CodeBlockCache>(CodeBlockCache::defaultFilePath());
    if (m_codeBlocks->isEmpty())
        DbConnection::loadDriver();
    // Until the page model is built, the databases are opened and read on
    // one core: the documents' Markdown is parsed meanwhile on another.
    m_markdownAhead = std::make_shared<MarkdownAhead>(args.projectDir());
    m_markdownAhead->start();
}

int PublisherCommandLine::execute(const InputArguments &args)
{
    // Without a task there is nothing to do, and no project database is opened.
    if (!args.hasAnyTask())
        return 0;
    // Markdown parsed ahead serves the first page model only, and is stopped
    // whatever happens before one is built: no thread reads the project on
    // its own once the tasks are done.
    struct AheadStop
    {
        std::shared_ptr<MarkdownAhead> &ahead;
        ~AheadStop()
        {
            if (ahead)
                ahead->finish();
            ahead.reset();
        }
    } aheadStop{m_markdownAhead};
    // Nothing is done when the last task cannot be: a clean or export alone
    // would look like success.
    if (needsNetworkTasks(args)) {
        QtLog::warning() << "PublisherCommandLine::execute - this program cannot run or publish a site";
        ProcessMessage::logDone(tr("This program cannot run or publish a site."));
        return 1;
    }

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
    prepare(args);
    const std::shared_ptr<CodeBlockCache> codeBlocks = m_codeBlocks;

    m_generator = std::make_unique<ProjectSiteGenerator>(args.projectDir(), args.outputDir(), args.filesToKeep());
    ProjectSiteGenerator *const generator = m_generator.get();
    generator->setCodeBlockCache(codeBlocks);
    generator->setMarkdownAhead(m_markdownAhead);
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
        codeBlocks->save();
    }
    if (args.hasRunTask()) {
        generator->setGeneratorMode(SITE_GENERATOR_RUN);
        if (!generator->generate())
            status = 1;
        codeBlocks->save();
        printLine("Executing 'run' task...");
        ProcessMessage::logProgress(95, tr("Launching website..."));
        const int served = s_networkTasks->serve(generator);
        if (served != 0)
            status = served;
    } else if (args.hasPublishTask()) {
        printLine("Executing 'publish' task...");
        generator->setGeneratorMode(SITE_GENERATOR_PUBLISH);
        const bool generated = generator->generate();
        codeBlocks->save();
        if (!generated) {
            // A site with pages that failed is not published.
            printLine("[Operation cancelled]: The website could not be generated completely");
            status = 1;
        } else {
            const int published = s_networkTasks->publish(generator, args);
            if (published != 0)
                status = published;
        }
    }
    return status;
}
