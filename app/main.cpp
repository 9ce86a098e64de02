#include "app/startup/CliMain.h"
#include "app/startup/GuiMain.h"
#include "app/startup/Startup.h"
#include "utils/QtLog.h"

#include <cstdlib>
#include <cstring>

#include <malloc.h>

int main(int argc, char *argv[])
{
    configNetwork();
    logArguments(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "--publisher-cli") != 0)
        return guiMain(argc, argv);

    // Drop the mode switch; the terminating null moves down too.
    for (int i = 1; i < argc; ++i)
        argv[i] = argv[i + 1];
    --argc;
    // Pages show many local times; with TZ unset the C library looks at
    // /etc/localtime again for every conversion. Naming that same file (the
    // form Qt reads as the system zone) lets it be read once. Set before any
    // thread starts.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 0);
    // Exports fill pages on several threads, each with its own heap. By
    // default a heap grows a page at a time, one system call (and a flush of
    // the address translations of every thread) per step: thousands per
    // export. Room reserved ahead is only address space until it is used.
    mallopt(M_TOP_PAD, 8 * 1024 * 1024);
    QtLog::debug() << "Application is in publisher mode";
    logArguments(argc, argv);
    return cliMain(argc, argv);
}
