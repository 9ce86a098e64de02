#pragma once

#include "InputArguments.h"

#include <QObject>

#include <memory>

class CodeBlockCache;
class MarkdownAhead;
class ProjectSiteGenerator;
struct SiteNetworkTasks;

// Runs the tasks of one publisher command line, always in the order clean,
// export, run or publish; the result is the process exit status. Running and
// publishing need the network tasks, handed over by the program that links
// them (see SiteNetworkTasks).
class PublisherCommandLine : public QObject
{
    Q_OBJECT
public:
    explicit PublisherCommandLine(QObject *parent = nullptr);
    ~PublisherCommandLine() override;

    // Starts what the tasks of a site wait for, so that it is under way
    // while the program still logs and checks: the threads that make the
    // pages and, when no code block is kept from earlier exports, the code
    // highlighter. execute() does it when it was not done before.
    void prepare(const InputArguments &args);
    int execute(const InputArguments &args);

    static void setNetworkTasks(const SiteNetworkTasks *tasks);
    // Whether the arguments ask for a task this program was not given.
    static bool needsNetworkTasks(const InputArguments &args);

private:
    static const SiteNetworkTasks *s_networkTasks;

    bool m_prepared = false;
    std::shared_ptr<CodeBlockCache> m_codeBlocks;
    std::shared_ptr<MarkdownAhead> m_markdownAhead;
    // The generator of the last tasks, with its page model: kept until the
    // command line goes.
    std::unique_ptr<ProjectSiteGenerator> m_generator;
};
