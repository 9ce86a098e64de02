#pragma once

#include "InputArguments.h"

#include <QObject>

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

    int execute(const InputArguments &args) const;

    static void setNetworkTasks(const SiteNetworkTasks *tasks);
    // Whether the arguments ask for a task this program was not given.
    static bool needsNetworkTasks(const InputArguments &args);

private:
    static const SiteNetworkTasks *s_networkTasks;
};
