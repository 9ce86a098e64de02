#pragma once

#include <QString>

// One progress line of the command-line publisher: the compact JSON object
// {"done":…,"message":…,"progressPercent":…} on its own line of standard output.
// The desktop side reads the child's output line by line and drops every line
// that is no valid message (a valid message has a non-empty text).
class ProcessMessage
{
public:
    ProcessMessage() = default;

    bool done() const { return m_done; }
    int progressPercent() const { return m_progressPercent; }
    QString message() const { return m_message; }

    void setDone(bool done) { m_done = done; }
    void setProgressPercent(int progressPercent) { m_progressPercent = progressPercent; }
    void setMessage(const QString &message) { m_message = message; }

    bool isValid() const { return !m_message.isEmpty(); }

    // The compact JSON text, without the line feed.
    QString toJson() const;
    // Tolerant: malformed text, or members of the wrong type, fall back to the defaults.
    static ProcessMessage fromJson(const QString &line);

    // Write the message as one line on standard output and flush it.
    static void logProgress(int percent, const QString &message);
    static void logDone(const QString &message);

private:
    static void writeLine(const ProcessMessage &processMessage);

    bool m_done = false;
    int m_progressPercent = 0;
    QString m_message;
};
