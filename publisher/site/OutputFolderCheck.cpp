#include "publisher/site/OutputFolderCheck.h"

#include "core/files/FileUtils.h"
#include "core/files/ByteNames.h"
#include "core/files/ProjectNodeType.h"
#include "publisher/site/FileNameConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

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

// The names an export of the project to PDF files gives its files: one per
// document, its folders part of the name, or one for the whole project
// named after the project folder.
QSet<QString> projectPdfNames(const QString &project, const QString &output)
{
    QSet<QString> names{QFileInfo(project).fileName() + QStringLiteral(".pdf")};
    const QDir root(project);
    QDirIterator it(project, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (ProjectNodeType::isDocumentFile(it.fileName()) && !FileUtils::isParent(output, path))
            names.insert(FileNameConverter::toProjectPdfFileName(root.relativeFilePath(path)));
    }
    return names;
}

// Whether the entry is a file an export of the project to PDF files wrote:
// a name from above, or one with "-1", "-2" ... that the export gives a
// second document of the same name.
bool isProjectPdf(const QFileInfo &entry, const QSet<QString> &names)
{
    if (!entry.isFile() || entry.isSymLink())
        return false;
    const QString name = entry.fileName();
    if (names.contains(name))
        return true;
    static const QRegularExpression numbered(QStringLiteral("^(.+)-[1-9][0-9]*\\.pdf$"));
    const QRegularExpressionMatch match = numbered.match(name);
    return match.hasMatch() && names.contains(match.captured(1) + QStringLiteral(".pdf"));
}

// The first entry of the folder that no export wrote (relative to it), empty
// when every one is a PDF export's; names that are not UTF-8 count too.
QString firstEntryNoPdfExportWrote(const QString &project, const QString &folder)
{
    const QStringList unreadable = ByteNames::unreadableNames(folder);
    if (!unreadable.isEmpty())
        return unreadable.first();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot,
                                                             QDir::Name);
    QSet<QString> names;
    bool named = false;
    for (const QFileInfo &entry : entries) {
        if (!named) {
            names = projectPdfNames(project, folder);
            named = true;
        }
        if (!isProjectPdf(entry, names))
            return entry.fileName();
    }
    return {};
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
    // cleaning and filled with the site's pages; what an earlier export wrote
    // there (a site, or PDF files) may go.
    if (isEmptyFolder(output) || holdsEarlierExport(output))
        return {};
    const QString other = firstEntryNoPdfExportWrote(project, output);
    if (!other.isEmpty())
        return tr("the output directory holds files of the project that no export wrote, such as \"%1\"")
            .arg(other);
    return {};
}
