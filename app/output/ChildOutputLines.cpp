/*
 * Turns raw child output into whole trimmed lines and sorts each into a kind, from which the
 * failure texts are kept. Both append() and finish() feed takeLines(), which asks kindOf() about
 * each line and updates the remembered texts. Call finish() once the child has ended, since a tail
 * without a line end is held back until then, and reset() before the next child, since finish()
 * clears only the tail.
 */
#include "app/output/ChildOutputLines.h"

#include <QRegularExpression>

namespace {
// The publisher's own statement of a task it gave up.
const QString CANCELLED_PREFIX = QStringLiteral("[Operation cancelled]: ");
} // namespace

ChildOutputLines::LineKind ChildOutputLines::kindOf(const QString &line, QString *text)
{
    const ProcessMessage message = ProcessMessage::fromJson(line);
    if (message.isValid()) {
        if (text)
            *text = message.message();
        return LineKind::Progress;
    }
    // A line of the child's log: its time, its level tag and its message.
    static const QRegularExpression logLine(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[([DIWCF])\\] ?(.*)$"));
    const QRegularExpressionMatch match = logLine.match(line);
    // Capture 1 is the level tag and capture 2 the message, so a line tagged [W] with the message
    // "disk low" gives Warning and "disk low".
    if (match.hasMatch()) {
        if (text)
            *text = match.captured(2);
        const QChar level = match.captured(1).at(0);
        if (level == QLatin1Char('W'))
            return LineKind::Warning;
        if (level == QLatin1Char('C') || level == QLatin1Char('F'))
            return LineKind::Error;
        return LineKind::Log;
    }
    if (text)
        *text = line;
    // The text keeps the prefix here, unlike a log line, which loses its time and tag.
    return line.startsWith(CANCELLED_PREFIX) ? LineKind::Error : LineKind::Plain;
}

QStringList ChildOutputLines::takeLines(const QString &text)
{
    QStringList lines;
    for (const QString &piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.isEmpty())
            continue;
        lines.append(line);
        m_lastLine = line;
        QString text;
        const LineKind kind = kindOf(line, &text);
        // Plain and log lines leave the reason alone, so a warning followed by plain output is
        // still the reason, while that same plain line clears m_lastError.
        if (kind == LineKind::Progress || kind == LineKind::Warning || kind == LineKind::Error)
            m_reason = text;
        // The log's debug and information lines say nothing of how it went.
        if (kind != LineKind::Log)
            m_lastError = kind == LineKind::Error ? text : QString();
    }
    return lines;
}

QStringList ChildOutputLines::append(const QString &output)
{
    // With the pieces "ab" and "c\nd", the first call returns nothing and the second returns "abc"
    // and keeps "d".
    const QString text = m_tail + output;
    const int end = text.lastIndexOf(QLatin1Char('\n'));
    if (end < 0) {
        m_tail = text;
        return {};
    }
    m_tail = text.mid(end + 1);
    return takeLines(text.left(end));
}

QStringList ChildOutputLines::finish()
{
    const QString tail = m_tail;
    m_tail.clear();
    return takeLines(tail);
}

void ChildOutputLines::reset()
{
    m_tail.clear();
    m_lastLine.clear();
    m_reason.clear();
    m_lastError.clear();
}

QList<ProcessMessage> ChildOutputLines::progressMessages(const QStringList &lines)
{
    QList<ProcessMessage> messages;
    for (const QString &line : lines) {
        const ProcessMessage message = ProcessMessage::fromJson(line);
        if (message.isValid())
            messages.append(message);
    }
    return messages;
}
