#pragma once

#include "core/process/ProcessMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

// Cuts the output of one child process into lines. Output arrives in pieces
// that need not end at a line end: the unfinished tail of a piece is kept
// and completed by the next one, so no line is lost or read in two halves.
// It also remembers the child's last non-empty line, whatever its kind, for
// a failure report.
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
    // The last line as a reader wants it: the text of a progress message,
    // else the line itself.
    QString lastMessage() const;

    // The lines that are progress messages, in order.
    static QList<ProcessMessage> progressMessages(const QStringList &lines);

private:
    QStringList takeLines(const QString &text);

    QString m_tail;
    QString m_lastLine;
};
