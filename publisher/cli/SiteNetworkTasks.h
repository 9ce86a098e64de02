#pragma once

#include "InputArguments.h"

class ProjectSiteGenerator;

// The publisher's tasks that go online: serving the generated site locally
// ("run") and uploading it ("publish"). They live apart from the command line
// so that a program that only exports links neither them nor the network
// libraries they need: a program that does link them hands them to
// PublisherCommandLine::setNetworkTasks() before it runs the command line.
struct SiteNetworkTasks
{
    // Serves the site until the "quit" call, SIGINT, SIGTERM or SIGHUP; the exit status.
    int (*serve)(ProjectSiteGenerator *generator);
    // Uploads the generated site; the exit status.
    int (*publish)(ProjectSiteGenerator *generator, const InputArguments &args);
};

// The tasks above, with the server and upload code they reach.
const SiteNetworkTasks &siteNetworkTasks();
