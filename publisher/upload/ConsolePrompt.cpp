/*
 * Prints questions and takes the answers straight from the input descriptor, one line at a time;
 * ask() is write() followed by readLine().
 */
#include "ConsolePrompt.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

const int ConsolePrompt::NON_TERMINAL_WAIT_MS = 2000;

void ConsolePrompt::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<QString> ConsolePrompt::ask(const QString &question, int nonTerminalWaitMs)
{
    write(question);
    return readLine(nonTerminalWaitMs, 4096);
}

std::optional<QString> ConsolePrompt::readLine(int nonTerminalWaitMs, int maxBytes)
{
    const int fd = fileno(stdin);
    if (fd < 0)
        return std::nullopt;
    if (!isatty(fd) && nonTerminalWaitMs >= 0) {
        pollfd waitFor{fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&waitFor, 1, nonTerminalWaitMs);
        } while (ready < 0 && errno == EINTR);
        // Zero means the wait ran out. A closed pipe counts as ready and is met as end of input by
        // the read below.
        if (ready <= 0)
            return std::nullopt;
    }
    // One line, read byte by byte from the descriptor so nothing beyond it is
    // taken from the input.
    QByteArray line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // Text before the end of input still counts as an answer: "y" without a line end gives
        // "y". An empty line gives an empty string, not nothing.
        if (n <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(line));
        if (c == '\n')
            break;
        line.append(c);
        if (line.size() > maxBytes)
            break;
    }
    // For "y\r\n" the loop leaves "y\r", and the answer becomes "y".
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
