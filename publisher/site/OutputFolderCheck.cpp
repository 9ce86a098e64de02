#include "publisher/site/OutputFolderCheck.h"

#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {
const QString SITE_FOLDER_NAME = QStringLiteral("__site__");

QString tr(const char *text)
{
    return QCoreApplication::translate("OutputFolderCheck", text);
}

// A document file anywhere below the folder (links to folders not followed),
// apart from the text files an export writes at the root of its output.
QString firstDocumentBelow(const QString &folder)
{
    static const QStringList GENERATED = {QStringLiteral("robots.txt"), QStringLiteral("lunr-timestamp.txt")};
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!ProjectNodeType::isDocumentFile(it.fileName()))
            continue;
        if (GENERATED.contains(root.relativeFilePath(path)))
            continue;
        return path;
    }
    return {};
}

// An export writes these at the root of its output folder, whatever the
// theme: a folder that holds one of them is the output of an earlier export.
bool holdsEarlierExport(const QString &folder)
{
    static const QStringList MARKERS = {QStringLiteral("robots.txt"), QStringLiteral("sitemap.xml"),
                                        QStringLiteral("lunr-documents.json"), QStringLiteral("lunr-timestamp.txt")};
    const QDir root(folder);
    for (const QString &marker : MARKERS) {
        if (QFileInfo(root.filePath(marker)).isFile())
            return true;
    }
    return false;
}

bool isEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

QString OutputFolderCheck::resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QString rest;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty())
                return absolute;
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return absolute;
        rest = rest.isEmpty() ? existing.mid(slash + 1) : existing.mid(slash + 1) + QLatin1Char('/') + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

QString OutputFolderCheck::unsafeReason(const QString &projectPath, const QString &outputPath, const QString &homePath)
{
    const QString output = resolvedPath(outputPath);
    if (output.isEmpty())
        return tr("no output directory is given");
    if (output == QLatin1String("/"))
        return tr("the output directory is the root directory");

    const QString home = resolvedPath(homePath);
    if (!home.isEmpty()) {
        if (output == home)
            return tr("the output directory is the home directory");
        if (FileUtils::isParent(output, home))
            return tr("the output directory contains the home directory");
    }

    const QString project = resolvedPath(projectPath);
    if (project.isEmpty())
        return {};
    if (FileUtils::isParent(output, project))
        return tr("the output directory is or contains the project directory");
    // The site folder may itself be a link to a theme kept elsewhere.
    const QString site = resolvedPath(QDir(project).filePath(SITE_FOLDER_NAME));
    if (FileUtils::isParent(site, output) || FileUtils::isParent(output, site))
        return tr("the output directory is or lies inside the project's site folder");
    if (!FileUtils::isParent(project, output))
        return {};
    if (!QFileInfo(output).isDir())
        return {};
    if (!firstDocumentBelow(output).isEmpty())
        return tr("the output directory holds documents of the project");
    // A folder of the project's pictures or other files would be emptied by
    // cleaning and filled with the site's pages.
    if (!isEmptyFolder(output) && !holdsEarlierExport(output))
        return tr("the output directory holds files of the project that no export wrote");
    return {};
}
