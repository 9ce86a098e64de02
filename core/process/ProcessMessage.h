#pragma once

#include <QByteArray>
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
    QByteArray toJsonBytes() const;
    // Tolerant: malformed text, or members of the wrong type, fall back to the defaults.
    static ProcessMessage fromJson(const QString &line);

    // Write the message as one line on standard output and flush it.
    static void logProgress(int percent, const QString &message);
    static void logDone(const QString &message);

    // While an object of this class lives, the lines its thread writes are
    // gathered instead, and written together (one write for many lines) by
    // flush() and at its end. Only the thread that made it may use it.
    class HeldLines
    {
    public:
        HeldLines();
        ~HeldLines();
        HeldLines(const HeldLines &) = delete;
        HeldLines &operator=(const HeldLines &) = delete;

        bool isEmpty() const { return m_lines.isEmpty(); }
        void flush();

    private:
        friend class ProcessMessage;
        QByteArray m_lines;
        HeldLines *m_outer = nullptr;
    };

private:
    static void writeLine(const ProcessMessage &processMessage);
    static void writeOut(const QByteArray &lines);

    bool m_done = false;
    int m_progressPercent = 0;
    QString m_message;
};
