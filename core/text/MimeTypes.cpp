/*
 * Looks up a file name's suffix in a table read from a compiled-in JSON resource on first use. One
 * mutex covers both loading and lookup, so threads can ask at once.
 */
#include "core/text/MimeTypes.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

const QString MimeTypes::RESOURCE_PATH = QStringLiteral(":/MimeTypes.json");
const QString MimeTypes::DEFAULT_MIME_TYPE = QStringLiteral("application/octet-stream");
QHash<QString, QString> MimeTypes::MIME_TYPES;

namespace {
QMutex &tableMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

QString MimeTypes::getMimeType(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix counts: "a.tar.GZ" gives ".gz". A name without a dot gives just ".".
    const QString key = QLatin1Char('.') + (dot < 0 ? QString() : fileName.mid(dot + 1).toLower());

    QMutexLocker locker(&tableMutex());
    if (MIME_TYPES.isEmpty())
        initMimeTypesLocked();
    return MIME_TYPES.value(key, DEFAULT_MIME_TYPE);
}

void MimeTypes::initMimeTypes()
{
    QMutexLocker locker(&tableMutex());
    initMimeTypesLocked();
}

// The caller must hold the table mutex. It is not recursive, so getMimeType calls this rather than
// initMimeTypes, which would lock it again and hang.
void MimeTypes::initMimeTypesLocked()
{
    const QString text = FileUtils::readFileToString(RESOURCE_PATH, nullptr, "UTF-8");
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (object.isEmpty())
        QtLog::warning() << "MimeTypes::initMimeTypes - no entries in=" << RESOURCE_PATH;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        MIME_TYPES.insert(it.key(), it.value().toString());
    QtLog::debug() << "MimeTypes::initMimeTypes - entries=" << MIME_TYPES.size();
}
