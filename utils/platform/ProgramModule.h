#pragma once

#include <string>

// Parts of the program kept in shared modules beside the executable (the
// build tree) or in "../lib/quillory/" from it (an installed tree), loaded
// when first needed. They are looked for relative to the running executable
// only, never in the current folder or a folder the environment names. No Qt:
// the executable uses this before any of its own state exists.
namespace ProgramModule {

enum class Status { Loaded, Missing, Unloadable, Foreign };

struct Result
{
    Status status = Status::Missing;
    void *handle = nullptr;
    void *entry = nullptr; // the module's exported function
    std::string path;      // the file found, if any
    std::string error;     // the loader's reason, when it failed
};

// Opens the module file and looks up its entry; a module stays loaded until
// the process ends.
Result open(const char *fileName, const char *entryName);

// The path of a file of the program (a module, or a program beside the
// executable) found where open() looks; empty when there is none, with the
// reason in `error` when the executable's folder is unknown.
std::string locate(const char *fileName, std::string *error);

// Why a module that did not load cannot be used, for a log line: its file
// and what went wrong.
std::string describe(const Result &result, const char *fileName);

} // namespace ProgramModule
