#include "app/output/ChildOutputLines.h"

QStringList ChildOutputLines::takeLines(const QString &text)
{
    QStringList lines;
    for (const QString &piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.isEmpty())
            continue;
        lines.append(line);
        m_lastLine = line;
    }
    return lines;
}

QStringList ChildOutputLines::append(const QString &output)
{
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

QString ChildOutputLines::lastMessage() const
{
    const ProcessMessage message = ProcessMessage::fromJson(m_lastLine);
    return message.isValid() ? message.message() : m_lastLine;
}
