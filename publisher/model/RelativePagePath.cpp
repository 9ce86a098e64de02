/*
 * Works out a page's address from a base folder by walking two lists of names in step: the
 * folder's, split once in the constructor, and the page's, cut out one at a time. Names shared at
 * the start are dropped, each folder name left over becomes one step up, and the rest of the
 * page's path follows.
 */
#include "publisher/model/RelativePagePath.h"

#include <QDir>
#include <QStringView>

RelativePagePath::RelativePagePath(const QString &rootedFolder)
    : m_folderNames(QDir::cleanPath(rootedFolder).split(QLatin1Char('/'), Qt::SkipEmptyParts))
{
}

QString RelativePagePath::to(const QString &rootedFile) const
{
    const QString file = QDir::cleanPath(rootedFile);
    const int size = file.size();
    int pos = 0;
    // The next name of the file's path, empty names skipped.
    const auto nextName = [&](QStringView *name) {
        while (pos < size && file.at(pos) == QLatin1Char('/'))
            ++pos;
        if (pos >= size)
            return false;
        const int start = pos;
        while (pos < size && file.at(pos) != QLatin1Char('/'))
            ++pos;
        *name = QStringView(file).mid(start, pos - start);
        return true;
    };
    QStringView name;
    bool more = nextName(&name);
    int shared = 0;
    // From "/a/b" to "/a/c/d.html" one name is shared, so "b" gives "../" and the result is
    // "../c/d.html".
    while (more && shared < m_folderNames.size() && name == m_folderNames.at(shared)) {
        ++shared;
        more = nextName(&name);
    }
    QString result;
    for (int up = shared; up < m_folderNames.size(); ++up)
        result += QLatin1String("../");
    while (more) {
        result += name;
        more = nextName(&name);
        if (more)
            result += QLatin1Char('/');
    }
    if (result.isEmpty())
        return QStringLiteral(".");
    return result;
}
