#include "app/startup/CliMain.h"
#include "app/startup/GuiModule.h"
#include "app/startup/Startup.h"
#include "utils/QtLog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace {
// The folder of the running executable, from the kernel rather than from
// argv[0], the current folder or the environment.
std::string executableDir()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    path[length] = '\0';
    char *slash = std::strrchr(path, '/');
    if (!slash)
        return {};
    *slash = '\0';
    return path;
}

// Hands the process over to the graphical module. Nothing of this program's
// own state (log, settings, Qt objects) is set up before: the module brings
// its own copies and starts them itself.
int runGraphicalMode(int argc, char *argv[])
{
    const std::string dir = executableDir();
    if (dir.empty()) {
        std::fprintf(stderr, "Quillory: cannot find the folder of the program (%s).\n", std::strerror(errno));
        return 1;
    }
    const std::string candidates[] = {dir + "/" QUILLORY_GUI_MODULE_FILE,
                                      dir + "/" QUILLORY_GUI_MODULE_INSTALL_DIR "/" QUILLORY_GUI_MODULE_FILE};
    const std::string *found = nullptr;
    for (const std::string &candidate : candidates) {
        if (access(candidate.c_str(), F_OK) == 0) {
            found = &candidate;
            break;
        }
    }
    if (!found) {
        std::fprintf(stderr,
                     "Quillory: the graphical application is not installed (%s is missing beside the program). "
                     "The publisher mode works without it: quillory --publisher-cli -h\n",
                     QUILLORY_GUI_MODULE_FILE);
        return 1;
    }
    void *module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *error = dlerror();
        std::fprintf(stderr, "Quillory: the graphical application cannot be loaded: %s\n", error ? error : found->c_str());
        return 1;
    }
    auto entry = reinterpret_cast<QuilloryGuiMainFunction>(dlsym(module, QUILLORY_GUI_MODULE_ENTRY));
    if (!entry) {
        std::fprintf(stderr, "Quillory: %s is not the graphical application of this program.\n", found->c_str());
        return 1;
    }
    // The module stays loaded until the process ends: its objects are
    // destroyed by the exit handlers.
    return entry(argc, argv);
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--publisher-cli") != 0)
        return runGraphicalMode(argc, argv);

    configNetwork();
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
