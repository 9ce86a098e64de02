#pragma once

// Checks an exported website folder the way a visitor would use it: every
// address in a page, every entry of the document lists and of the search
// index must name a file of the export.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace SiteLinkCheck {

inline QString readPage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// Every address of a generated page that names a file of the site and does
// not lead to one.
inline QStringList brokenLinks(const QString &outputPath)
{
    static const QRegularExpression address(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QStringList broken;
    QDirIterator it(outputPath, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        const QString html = readPage(page);
        QRegularExpressionMatchIterator matches = address.globalMatch(html);
        while (matches.hasNext()) {
            QString target = matches.next().captured(1);
            if (target.startsWith(QLatin1Char('#')) || target.startsWith(QLatin1String("//"))
                || scheme.match(target).hasMatch())
                continue;
            target = target.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
            if (target.isEmpty())
                continue;
            target = QUrl::fromPercentEncoding(target.toUtf8()).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            const QString resolved = QFileInfo(QFileInfo(page).dir().filePath(target)).absoluteFilePath();
            if (!QFileInfo::exists(resolved))
                broken << QDir(outputPath).relativeFilePath(page) + QStringLiteral(" -> ") + target;
        }
    }
    return broken;
}

// Every page named by the site's document lists, the lists of its folders
// and the search index that is not in the export.
inline QStringList brokenListEntries(const QString &outputPath)
{
    static const QRegularExpression listName(QStringLiteral("^(document|descendant)-list-\\d+\\.json$"));
    QStringList broken;
    const QDir root(outputPath);
    QDirIterator it(outputPath, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = root.relativeFilePath(file);
        const bool searchIndex = relative == QLatin1String("lunr-documents.json");
        if (!searchIndex && !listName.match(it.fileName()).hasMatch())
            continue;
        const QString key = searchIndex ? QStringLiteral("path") : QStringLiteral("outputPathRelativeToRoot");
        const QJsonArray entries = QJsonDocument::fromJson(readPage(file).toUtf8()).array();
        for (const QJsonValue &entry : entries) {
            const QString page = entry.toObject().value(key).toString();
            if (page.isEmpty() || !QFileInfo::exists(root.filePath(page)))
                broken << relative + QStringLiteral(" -> ") + (page.isEmpty() ? QStringLiteral("(no page)") : page);
        }
    }
    return broken;
}

// Both checks together.
inline QStringList problems(const QString &outputPath)
{
    return brokenLinks(outputPath) + brokenListEntries(outputPath);
}

} // namespace SiteLinkCheck
