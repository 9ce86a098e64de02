#include "app/startup/CliMain.h"
#include "app/startup/GuiModule.h"
#include "app/startup/Startup.h"
#include "publisher/cli/PublisherCommandLine.h"
#include "publisher/cli/SiteNetworkTasks.h"
#ifdef QUILLORY_NETWORK_PROGRAM
#include "core/account/AccountInfo.h"
#include "publisher/upload/ConsolePrompt.h"
#endif
#include "utils/QtLog.h"
#include "utils/platform/ProgramModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace {
// Hands the process over to the graphical module. Nothing of this program's
// own state (log, settings, Qt objects) is set up before: the module brings
// its own copies and starts them itself.
int runGraphicalMode(int argc, char *argv[])
{
    const ProgramModule::Result module = ProgramModule::open(QUILLORY_GUI_MODULE_FILE, QUILLORY_GUI_MODULE_ENTRY);
    switch (module.status) {
    case ProgramModule::Status::Loaded:
        break;
    case ProgramModule::Status::Missing:
        std::fprintf(stderr,
                     "Quillory: the graphical application is not installed (%s is missing beside the program%s%s). "
                     "The publisher mode works without it: quillory --publisher-cli -h\n",
                     QUILLORY_GUI_MODULE_FILE, module.error.empty() ? "" : ": ", module.error.c_str());
        return 1;
    case ProgramModule::Status::Unloadable:
        std::fprintf(stderr, "Quillory: the graphical application cannot be loaded: %s\n", module.error.c_str());
        return 1;
    case ProgramModule::Status::Foreign:
        std::fprintf(stderr, "Quillory: %s is not the graphical application of this program.\n", module.path.c_str());
        return 1;
    }
    return reinterpret_cast<QuilloryGuiMainFunction>(module.entry)(argc, argv);
}

#ifdef QUILLORY_NETWORK_PROGRAM
// The window that starts a publish hands its login over as the first line of
// the child's standard input (never in the arguments, the environment or a
// file, where other local users or a log could see it). The variable only
// says that the line comes; it is not passed on to any child of this one.
void takeLoginFromParent()
{
    const char *marker = std::getenv(AccountInfo::LOGIN_ON_INPUT_VARIABLE);
    if (!marker || std::strcmp(marker, "1") != 0)
        return;
    unsetenv(AccountInfo::LOGIN_ON_INPUT_VARIABLE);
    const std::optional<QString> line = ConsolePrompt::readLine(-1, AccountInfo::MAX_TOKEN_BYTES);
    if (line)
        AccountInfo::setLoginFromParent(line->trimmed());
}
#endif
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--publisher-cli") != 0)
        return runGraphicalMode(argc, argv);

#ifdef QUILLORY_NETWORK_PROGRAM
    takeLoginFromParent();
    // This build serves and uploads sites; the other one only hands these
    // tasks over to it, and loads no network library.
    configNetwork();
    PublisherCommandLine::setNetworkTasks(&siteNetworkTasks());
#endif
    logArguments(argc, argv);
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
