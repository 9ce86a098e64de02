#pragma once

#include "core/process/ProcessMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Splits a child process's output, as it arrives chunk by chunk, into lines.
// A chunk rarely ends on a line boundary: its unterminated tail is kept and
// prepended to the next chunk, so a line split across two chunks still comes
// out whole. Lines are split at LF, trimmed (a CR before the LF does no harm)
// and empty ones dropped. Splitting works on bytes, so a UTF-8 character cut
// between two chunks is decoded whole.
class ProcessLineReader
{
public:
    // The lines completed by this chunk.
    QStringList takeLines(const QByteArray &chunk);
    QStringList takeLines(const QString &chunk);

    // The valid progress messages among the lines completed by this chunk; every
    // other line (log output, messages of tools) is dropped.
    QList<ProcessMessage> takeMessages(const QByteArray &chunk);
    QList<ProcessMessage> takeMessages(const QString &chunk);

    // When the output has ended: the unterminated rest as a last line, if any.
    QStringList finishLines();
    QList<ProcessMessage> finishMessages();

    // The bytes received after the last line feed.
    QByteArray pendingTail() const { return m_tail; }
    void clear() { m_tail.clear(); }

private:
    static void appendLine(QStringList &lines, const QByteArray &bytes);
    static QList<ProcessMessage> validMessages(const QStringList &lines);

    QByteArray m_tail;
};
