/*
 * Finds the network program and replaces the current process with it through execv, which returns
 * only on failure; the reason is then logged and reported, and the exit status is 1.
 */
#include "NetworkProgram.h"

#include "core/process/ProcessMessage.h"
#include "utils/QtLog.h"
#include "utils/platform/ProgramModule.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

int NetworkProgram::handOver(int argc, char *argv[])
{
    std::string error;
    const std::string path = ProgramModule::locate(QUILLORY_NETWORK_PROGRAM_FILE, &error);
    if (!path.empty()) {
        std::vector<char *> arguments;
        // Room for the path, the switch, argc - 1 arguments and the closing null that execv needs:
        // with argc 3 that is 1 + 1 + 2 + 1 = 5.
        arguments.reserve(size_t(argc) + 2);
        arguments.push_back(const_cast<char *>(path.c_str()));
        static char publisherSwitch[] = "--publisher-cli";
        arguments.push_back(publisherSwitch);
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        // Buffered output would be lost when execv replaces the process image.
        std::fflush(nullptr);
        execv(path.c_str(), arguments.data());
        error = std::strerror(errno);
    } else if (error.empty()) {
        error = "missing beside the program";
    }
    QtLog::warning() << "NetworkProgram::handOver - cannot start " << QUILLORY_NETWORK_PROGRAM_FILE << ": "
                     << QString::fromStdString(error);
    ProcessMessage::logDone(QCoreApplication::translate("NetworkProgram", "The site cannot be run or published: %1 cannot be started (%2)")
                                .arg(QStringLiteral(QUILLORY_NETWORK_PROGRAM_FILE), QString::fromStdString(error)));
    return 1;
}
