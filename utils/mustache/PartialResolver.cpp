/*
 * Finds the texts of partials by name, in a hash or in files under one folder. For files,
 * getPartial asks its cache first, then has confinedPath turn the name into a path or refuse it,
 * and reads the file.
 */
#include "utils/mustache/PartialResolver.h"

#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace Mustache {

PartialResolver::~PartialResolver() = default;

PartialMap::PartialMap(const QHash<QString, QString> &partials)
    : m_partials(partials)
{
}

void PartialMap::insert(const QString &name, const QString &text)
{
    m_partials.insert(name, text);
}

QString PartialMap::getPartial(const QString &name)
{
    return m_partials.value(name);
}

PartialFileLoader::PartialFileLoader(const QString &folder)
    : m_folder(folder)
{
}

QString PartialFileLoader::folder() const
{
    return m_folder;
}

QString PartialFileLoader::confinedPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty() || name.contains(QChar(0)))
        return QString();
    if (QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/'))
        || name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char(':')))
        return QString();
    // Both separators count on every platform, so "a\..\b" is refused just as "a/../b" is.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    for (const QString &part : parts) {
        // Compared as a whole component: "a..b" is an ordinary name.
        if (part == QLatin1String(".."))
            return QString();
    }
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString PartialFileLoader::getPartial(const QString &name)
{
    const auto cached = m_cache.constFind(name);
    if (cached != m_cache.constEnd())
        return cached.value();

    QString text;
    const QString path = confinedPath(m_folder, name);
    if (path.isEmpty()) {
        QtLog::warning() << "PartialFileLoader::getPartial - refused name=" << name
                         << ", folder=" << m_folder;
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(file.readAll());
        } else {
            QtLog::debug() << "PartialFileLoader::getPartial - missing name=" << name
                           << ", path=" << path;
        }
    }
    // The empty text of a refused or missing name is kept too, so it is logged once, and a file
    // created later is not seen by this loader.
    m_cache.insert(name, text);
    return text;
}

} // namespace Mustache
