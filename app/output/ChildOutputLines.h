#pragma once

#include "core/process/ProcessMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

// Cuts the output of one child process into lines. Output arrives in pieces
// that need not end at a line end: the unfinished tail of a piece is kept
// and completed by the next one, so no line is lost or read in two halves.
// It also remembers what a failure report needs: the child's last progress
// message, warning or error (its log's debug and information lines, which
// debug logging adds after everything else, never count), and whether its
// very last line is an error.
class ChildOutputLines
{
public:
    // The lines this piece completes, in order, trimmed, empty ones dropped.
    QStringList append(const QString &output);
    // The unfinished tail as a last line (the child has ended), if any.
    QStringList finish();
    // Forgets everything (a new child starts).
    void reset();

    QString lastLine() const { return m_lastLine; }
    // Why the child ended as it did, as far as it said: the text of its last
    // progress message, warning or error, whichever came last; empty when it
    // said nothing of the kind.
    QString reason() const { return m_reason; }
    // The text of the child's last line, its log's debug and information
    // lines aside, when that line is an error (a critical or fatal log line,
    // or a cancelled operation), else empty.
    QString lastError() const { return m_lastError; }

    // What a line of a child is.
    enum class LineKind { Progress, Warning, Error, Log, Plain };
    // The kind of one trimmed line, and the text a reader wants of it (the
    // message of a progress line or of a log line, else the line).
    static LineKind kindOf(const QString &line, QString *text = nullptr);

    // The lines that are progress messages, in order.
    static QList<ProcessMessage> progressMessages(const QStringList &lines);

private:
    QStringList takeLines(const QString &text);

    QString m_tail;
    QString m_lastLine;
    QString m_reason;
    QString m_lastError;
};
