#pragma once

// Runs a step with the process's standard output sent to a temporary file and
// hands back the bytes it wrote there (progress lines of the publisher, for
// instance).

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

inline QByteArray captureStdoutBytes(const std::function<void()> &step)
{
    QTemporaryFile file;
    if (!file.open())
        return QByteArray("<no temporary file>");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
    step();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}
