/*
 * Gathers a build's templates in memory, then makes the project's cache folder match them. Storing
 * first deletes what was not gathered, then compares each text with its file and writes only the
 * differing ones. Every template must therefore be added before the store, or its file is removed
 * as stale.
 */
#include "publisher/site/PageTemplatesCache.h"

#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

bool pageTemplateCacheHolds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

} // namespace

PageTemplatesCache::PageTemplatesCache(const QString &projectPath)
{
    const QDir dir(PathUtils::pageTemplatesCacheDir().filePath(PathUtils::md5Name(projectPath)));
    m_folderPath = dir.absolutePath();
    if (!dir.exists()) {
        QDir().mkpath(m_folderPath);
        QtLog::debug() << "Created directory: " << m_folderPath;
    }
}

void PageTemplatesCache::add(const QString &path, const QString &html)
{
    m_files.insert(path, html);
}

bool PageTemplatesCache::store()
{
    // Goes before the writing: a stale file "a" would otherwise block the folder needed for
    // "a/b.html".
    removeStale();
    QStringList paths = m_files.keys();
    paths.sort();
    bool ok = true;
    for (const QString &path : paths) {
        const QByteArray bytes = FileUtils::encodeText(m_files.value(path));
        if (pageTemplateCacheHolds(path, bytes))
            continue;
        const QFileInfo output(path);
        if (!output.dir().exists()) {
            if (QDir().mkpath(output.absolutePath()))
                QtLog::debug() << "Created directory: " << output.absolutePath();
            else
                QtLog::critical() << "Failed to create directory: " << output.absolutePath();
        }
        // A failure is remembered and the loop goes on, so one bad file does not hold back the
        // others.
        if (!FileUtils::writeByteArrayToFile(path, bytes)) {
            QtLog::warning() << "PageTemplatesCache::store - write failed, path=" << path;
            ok = false;
        }
    }
    return ok;
}

void PageTemplatesCache::removeStale() const
{
    QStringList folders;
    QDirIterator it(m_folderPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // A link to a folder is handled like a file: removal concerns the link, not the folder it
        // points to.
        if (info.isDir() && !info.isSymLink()) {
            folders << path;
            continue;
        }
        // Paths are compared as text, so an added path must be spelled as the iterator gives it,
        // beginning with the folder path.
        if (!m_files.contains(path)) {
            QFile::remove(path);
            QtLog::debug() << "PageTemplatesCache::removeStale - removed " << path;
        }
    }
    // Deepest first: a folder left empty goes, one still in use stays.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // A subfolder's path is longer than its parent's, so sorting by length is enough; rmdir
    // refuses a folder that still holds something.
    for (const QString &folder : folders)
        QDir().rmdir(folder);
}
