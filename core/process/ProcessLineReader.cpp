/*
 * Collects bytes in m_tail until a line feed completes a line, then decodes the line and
 * optionally parses it as a message. Callers feed chunks in order and call a finish method once at
 * the end, or an unterminated last line is lost.
 */
#include "core/process/ProcessLineReader.h"

void ProcessLineReader::appendLine(QStringList &lines, const QByteArray &bytes)
{
    const QString line = QString::fromUtf8(bytes).trimmed();
    if (!line.isEmpty()) {
        lines.append(line);
    }
}

QStringList ProcessLineReader::takeLines(const QByteArray &chunk)
{
    QStringList lines;
    m_tail.append(chunk);
    int start = 0;
    // With "ab" kept and "c\nd" arriving, this yields "abc" and leaves "d" in the tail.
    for (int end = m_tail.indexOf('\n'); end >= 0; end = m_tail.indexOf('\n', start)) {
        appendLine(lines, m_tail.mid(start, end - start));
        start = end + 1;
    }
    // Finished lines are removed in one go after the loop, so the offsets stay valid during it.
    m_tail.remove(0, start);
    return lines;
}

QStringList ProcessLineReader::takeLines(const QString &chunk)
{
    return takeLines(chunk.toUtf8());
}

QList<ProcessMessage> ProcessLineReader::validMessages(const QStringList &lines)
{
    QList<ProcessMessage> messages;
    for (const QString &line : lines) {
        const ProcessMessage message = ProcessMessage::fromJson(line);
        if (message.isValid()) {
            messages.append(message);
        }
    }
    return messages;
}

QList<ProcessMessage> ProcessLineReader::takeMessages(const QByteArray &chunk)
{
    return validMessages(takeLines(chunk));
}

QList<ProcessMessage> ProcessLineReader::takeMessages(const QString &chunk)
{
    return validMessages(takeLines(chunk));
}

QStringList ProcessLineReader::finishLines()
{
    QStringList lines;
    appendLine(lines, m_tail);
    // Clearing lets the reader start afresh with another output.
    m_tail.clear();
    return lines;
}

QList<ProcessMessage> ProcessLineReader::finishMessages()
{
    return validMessages(finishLines());
}
