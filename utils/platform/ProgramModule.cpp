/*
 * Finds a module in one of two folders derived from the running executable's path, loads it and
 * looks up one entry. open() gets the path from locate(), and the status in its Result tells how
 * far it came; describe() puts that Result into words. Nothing is remembered between calls, so the
 * caller keeps the handle.
 */
#include "ProgramModule.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {
// The folder of the running executable, from the kernel rather than from
// argv[0], the current folder or the environment.
std::string programModuleExecutableDir(std::string *error)
{
    char path[PATH_MAX];
    // readlink adds no closing zero, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        *error = std::strerror(errno);
        return {};
    }
    path[length] = '\0';
    // Cutting at the last slash turns /opt/app/bin/prog into /opt/app/bin.
    char *slash = std::strrchr(path, '/');
    if (!slash) {
        *error = "no folder in the program's path";
        return {};
    }
    *slash = '\0';
    return path;
}
} // namespace

std::string ProgramModule::locate(const char *fileName, std::string *error)
{
    const std::string dir = programModuleExecutableDir(error);
    if (dir.empty())
        return {};
    // The folder beside the executable comes first, so a file there wins over an installed one.
    for (const std::string &candidate : {dir + "/" + fileName, dir + "/../lib/quillory/" + fileName}) {
        // This tests existence alone; a file that is found but cannot be read shows up as
        // Unloadable in open().
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    // The error stays untouched here, which tells a file that is absent from an executable folder
    // that is unknown.
    return {};
}

ProgramModule::Result ProgramModule::open(const char *fileName, const char *entryName)
{
    Result result;
    result.path = locate(fileName, &result.error);
    // The status is still Missing, its default.
    if (result.path.empty())
        return result;
    // RTLD_NOW resolves the module's functions here, so an unresolved one fails now and not at a
    // later call. RTLD_LOCAL keeps its symbols from serving modules loaded later.
    result.handle = dlopen(result.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!result.handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *error = dlerror();
        result.status = Status::Unloadable;
        result.error = error ? error : "unknown error";
        return result;
    }
    result.entry = dlsym(result.handle, entryName);
    // A library without the entry stays loaded, and its handle stays in the Result.
    result.status = result.entry ? Status::Loaded : Status::Foreign;
    return result;
}

std::string ProgramModule::describe(const Result &result, const char *fileName)
{
    std::string text = result.path.empty() ? std::string(fileName) : result.path;
    switch (result.status) {
    case Status::Loaded:
        text += " is loaded";
        break;
    case Status::Missing:
        text += " is missing beside the program";
        break;
    case Status::Foreign:
        text += " is not the program's own module";
        break;
    case Status::Unloadable:
        text += " cannot be loaded";
        break;
    }
    if (!result.error.empty())
        text += ": " + result.error;
    return text;
}
