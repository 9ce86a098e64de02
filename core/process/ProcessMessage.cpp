#include "core/process/ProcessMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr QLatin1String KEY_DONE("done");
constexpr QLatin1String KEY_MESSAGE("message");
constexpr QLatin1String KEY_PROGRESS_PERCENT("progressPercent");

thread_local ProcessMessage::HeldLines *t_heldLines = nullptr;

} // namespace

QString ProcessMessage::toJson() const
{
    QJsonObject object;
    object.insert(KEY_DONE, m_done);
    object.insert(KEY_MESSAGE, m_message);
    object.insert(KEY_PROGRESS_PERCENT, m_progressPercent);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ProcessMessage ProcessMessage::fromJson(const QString &line)
{
    ProcessMessage result;
    if (line.isEmpty()) {
        return result;
    }
    const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();

    const QJsonValue done = object.value(KEY_DONE);
    if (done.isBool()) {
        result.m_done = done.toBool();
    }

    const QJsonValue percent = object.value(KEY_PROGRESS_PERCENT);
    if (percent.isDouble()) {
        const double value = percent.toDouble();
        if (std::floor(value) == value && value >= std::numeric_limits<int>::min()
            && value <= std::numeric_limits<int>::max()) {
            result.m_progressPercent = static_cast<int>(value);
        }
    }

    const QJsonValue message = object.value(KEY_MESSAGE);
    if (message.isString()) {
        result.m_message = message.toString();
    }
    return result;
}

void ProcessMessage::logProgress(int percent, const QString &message)
{
    ProcessMessage processMessage;
    processMessage.setProgressPercent(percent);
    processMessage.setMessage(message);
    writeLine(processMessage);
}

void ProcessMessage::logDone(const QString &message)
{
    ProcessMessage processMessage;
    processMessage.setDone(true);
    processMessage.setMessage(message);
    writeLine(processMessage);
}

void ProcessMessage::writeLine(const ProcessMessage &processMessage)
{
    // The line and its line feed leave in one write, then the stream is flushed,
    // so the reading process receives whole lines.
    QByteArray line = processMessage.toJson().toUtf8();
    line.append('\n');
    if (t_heldLines) {
        t_heldLines->m_lines += line;
        return;
    }
    writeOut(line);
}

void ProcessMessage::writeOut(const QByteArray &lines)
{
    std::fwrite(lines.constData(), 1, static_cast<size_t>(lines.size()), stdout);
    std::fflush(stdout);
}

ProcessMessage::HeldLines::HeldLines()
    : m_outer(t_heldLines)
{
    t_heldLines = this;
}

ProcessMessage::HeldLines::~HeldLines()
{
    flush();
    t_heldLines = m_outer;
}

void ProcessMessage::HeldLines::flush()
{
    if (m_lines.isEmpty())
        return;
    // Lines held by an enclosing holder were written before these.
    if (m_outer)
        m_outer->flush();
    writeOut(m_lines);
    m_lines.clear();
}
