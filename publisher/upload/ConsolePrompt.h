#pragma once

#include <QString>

#include <optional>

// Questions on the terminal of the command-line publisher.
class ConsolePrompt
{
public:
    // How long an answer is awaited when standard input is no terminal (a
    // pipe from another program): a person at a terminal gets all the time
    // they need, a silent pipe must not hold the task for ever.
    static const int NON_TERMINAL_WAIT_MS;

    // Writes the text to standard output without a line end, flushes, and
    // reads one line from standard input (without its line end). Nothing when
    // there is no answer: end of input, a read error, or no line from a
    // non-terminal input within the wait.
    static std::optional<QString> ask(const QString &question, int nonTerminalWaitMs = NON_TERMINAL_WAIT_MS);

    // Reads one line from standard input as ask() does, at most maxBytes long;
    // a negative wait waits for a non-terminal input as long as it takes.
    static std::optional<QString> readLine(int nonTerminalWaitMs, int maxBytes);

    // Writes the text to standard output as it is and flushes.
    static void write(const QString &text);
};
