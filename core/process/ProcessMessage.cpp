/*
 * Turns a progress message into one line of JSON on standard output, and parses such a line back
 * into a message. logProgress() and logDone() fill a message and hand it to writeLine(), which
 * either writes it at once or appends it to the holder current on this thread. Holders nest like a
 * stack: each remembers the one it replaced and gives the place back when destroyed.
 */
#include "core/process/ProcessMessage.h"

#include "utils/text/JsonText.h"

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

namespace {
void appendKey(QByteArray *json, QLatin1String key)
{
    json->append('"');
    json->append(key.data(), key.size());
    json->append("\":", 2);
}
} // namespace

QByteArray ProcessMessage::toJsonBytes() const
{
    // Written as the library writes the object (compact, keys in order) but
    // without building one: an export writes a line per page.
    QByteArray json;
    // Room for the fixed parts: with false and 100 they take 49 bytes, the two quotes around the
    // text included. It is only an estimate, as the array grows when escapes or non-ASCII letters
    // need more.
    json.reserve(m_message.size() + 56);
    json.append('{');
    appendKey(&json, KEY_DONE);
    json.append(m_done ? "true" : "false");
    json.append(',');
    appendKey(&json, KEY_MESSAGE);
    JsonText::appendString(&json, m_message);
    json.append(',');
    appendKey(&json, KEY_PROGRESS_PERCENT);
    json.append(QByteArray::number(m_progressPercent));
    json.append('}');
    return json;
}

QString ProcessMessage::toJson() const
{
    return QString::fromUtf8(toJsonBytes());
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
        // The range is checked before the cast, which is undefined for a double that no int can
        // hold. Thus 42 is taken, while 42.5 and 3000000000 leave the percent at 0.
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
    QByteArray line = processMessage.toJsonBytes();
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

// Holders must end in the reverse order of their making, or m_outer would point to one already
// gone.
ProcessMessage::HeldLines::~HeldLines()
{
    flush();
    t_heldLines = m_outer;
}

// With nothing held this returns before touching the outer holder, whose lines then stay held.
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
