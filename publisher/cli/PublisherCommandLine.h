#pragma once

#include "InputArguments.h"

#include <QObject>

// Runs the tasks of one publisher command line, always in the order clean,
// export, run or publish; the result is the process exit status.
class PublisherCommandLine : public QObject
{
    Q_OBJECT
public:
    explicit PublisherCommandLine(QObject *parent = nullptr);

    int execute(const InputArguments &args) const;

private:
    static int runSite(class ProjectSiteGenerator *generator);
};
