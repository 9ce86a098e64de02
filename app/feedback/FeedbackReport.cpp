/*
 * Collects short text fields when constructed and turns them, together with the log file, into a
 * request body on demand. toJson() writes the object by hand into one buffer instead of filling a
 * QJsonObject, which keeps down the number of copies of a large log held at once. requestBody()
 * then wraps that JSON in its encodings. Both methods are const and change no member, so a copy of
 * the report can do this work on another thread.
 */
#include "app/feedback/FeedbackReport.h"

#include "QyVersion.h"
#include "core/platform/AppUtils.h"
#include "utils/QtGzip.h"
#include "utils/QtLog.h"
#include "utils/encoding/MatrixEncoding.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

const QString FeedbackReport::PLATFORM = QStringLiteral("linux");

namespace {

const QString FEEDBACK_LOG_KEY = QStringLiteral("log_compressed");

// Printable ASCII other than the quote and backslash needs no escape in JSON.
bool feedbackNeedsNoEscape(const QString &text)
{
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code < 0x20 || code > 0x7e || code == '"' || code == '\\')
            return false;
    }
    return true;
}

// One JSON string as QJsonDocument writes it; large plain values (the Base64
// log) are copied as they are, without a second copy in UTF-16.
void feedbackAppendJsonString(QByteArray &out, const QString &value)
{
    if (feedbackNeedsNoEscape(value)) {
        out += '"';
        out += value.toLatin1();
        out += '"';
        return;
    }
    // QJsonDocument takes only an array or an object at the top level, so the value is wrapped in
    // an array and the brackets are cut off again: a"b gives the 8 bytes ["a\"b"], of which the
    // inner 6 are kept.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += array.mid(1, array.size() - 2);
}

} // namespace

FeedbackReport::FeedbackReport(const QString &comment)
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    m_fields.insert(QStringLiteral("comment"), comment);
    m_fields.insert(QStringLiteral("platform"), PLATFORM);
    m_fields.insert(QStringLiteral("app_arch"), appArchitecture(cpu));
    m_fields.insert(QStringLiteral("cpu_arch"), cpu);
    m_fields.insert(QStringLiteral("os_type"), QSysInfo::productType());
    m_fields.insert(QStringLiteral("os_version"), QSysInfo::productVersion());
    m_fields.insert(QStringLiteral("app_version"), QString::fromLatin1(getQyAppVersion()));
    m_fields.insert(QStringLiteral("app_uuid"), AppUtils::getAppUuid(QStringLiteral("app_uuid")));
}

QString FeedbackReport::appArchitecture(const QString &cpuArchitecture)
{
    // A name containing 64 anywhere counts, so x86_64 and arm64 both give x64, while i386 and arm
    // give x86.
    return cpuArchitecture.contains(QLatin1String("64")) ? QStringLiteral("x64") : QStringLiteral("x86");
}

QByteArray FeedbackReport::toJson() const
{
    QByteArray log;
    // Records that the file was opened, so whether the key is written does not depend on the log
    // having content.
    bool withLog = false;
    if (!m_logFilePath.isEmpty()) {
        QFile file(m_logFilePath);
        if (file.open(QIODevice::ReadOnly)) {
            // Each step drops its input as soon as the next form exists.
            QByteArray compressed = QtGzip::compressBytes(file.readAll());
            log = compressed.toBase64();
            withLog = true;
        } else {
            QtLog::debug() << "FeedbackReport::toJson - log not attached: path=" << m_logFilePath
                           << ", error=" << file.errorString();
        }
    }
    QByteArray json;
    // Room for the log plus 1024 bytes for everything else; a longer comment only costs a
    // reallocation.
    json.reserve(log.size() + 1024);
    json += '{';
    bool first = true;
    auto appendKey = [&](const QString &key) {
        if (!first)
            json += ',';
        first = false;
        feedbackAppendJsonString(json, key);
        json += ':';
    };
    // Base64 needs no escape: copied as it is.
    auto appendRaw = [&](const QByteArray &value) {
        json += '"';
        json += value;
        json += '"';
    };
    // Keys in the order QJsonObject keeps them; the log's key sorts among
    // the others.
    bool logWritten = !withLog;
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        // With the fields the constructor sets, the log goes in after cpu_arch and before os_type,
        // the first key greater than log_compressed.
        if (!logWritten && FEEDBACK_LOG_KEY < it.key()) {
            appendKey(FEEDBACK_LOG_KEY);
            appendRaw(log);
            log.clear();
            logWritten = true;
        }
        appendKey(it.key());
        feedbackAppendJsonString(json, it.value());
    }
    // The log is still pending here only when no field key sorts after it.
    if (!logWritten) {
        appendKey(FEEDBACK_LOG_KEY);
        appendRaw(log);
    }
    json += '}';
    return json;
}

QByteArray FeedbackReport::requestBody() const
{
    // A reader has to undo the steps in reverse: diagonal, spiral, then Base64.
    QByteArray base64 = toJson().toBase64();
    QByteArray spiral = MatrixEncoding::encode(base64, MatrixEncoding::Spiral);
    base64.clear();
    base64.squeeze();
    return MatrixEncoding::encode(spiral, MatrixEncoding::Diagonal);
}
