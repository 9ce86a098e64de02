#include "publisher/site/PartialTemplateLoader.h"

#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString PartialTextStore::text(const QString &name, const std::function<QString()> &read)
{
    {
        // Pages ask for the same few partials again and again: those found
        // are shared out under a lock that readers take side by side.
        const std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto found = m_texts.constFind(name);
        if (found != m_texts.constEnd())
            return found.value();
    }
    // Held while reading: the threads of an export start their first pages
    // together and would otherwise all read the same files.
    const std::unique_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_texts.constFind(name);
    if (it == m_texts.constEnd())
        it = m_texts.insert(name, read());
    return it.value();
}

PartialTemplateLoader::PartialTemplateLoader(const QString &projectPath, std::shared_ptr<PartialTextStore> shared)
    : m_projectPath(projectPath)
    , m_shared(std::move(shared))
{
}

PartialTemplateLoader::~PartialTemplateLoader() = default;

QString PartialTemplateLoader::partialPath(const QString &name) const
{
    const QDir resources = PathUtils::resourcesDir();
    QStringList folders;
    if (!m_projectPath.isEmpty())
        folders << QDir(m_projectPath).absoluteFilePath(QStringLiteral("__site__"));
    folders << resources.absoluteFilePath(QStringLiteral("__site__"))
            << resources.absoluteFilePath(QStringLiteral("__site_blocks__"));

    QString path;
    for (const QString &folder : folders) {
        path = Mustache::PartialFileLoader::confinedPath(folder, name);
        if (path.isEmpty())
            return QString();
        if (QFileInfo(path).isFile())
            return path;
    }
    return path;
}

QString PartialTemplateLoader::getPartial(const QString &name)
{
    // Asked many times for every page: the line is made only when written.
    if (QtLog::debugEnabled())
        QtLog::debug() << "PartialTemplateLoader::getPartial - name=" << name;
    const auto cached = m_cache.constFind(name);
    if (cached != m_cache.constEnd())
        return cached.value();

    const QString text = m_shared ? m_shared->text(name, [this, &name] { return readPartial(name); })
                                  : readPartial(name);
    m_cache.insert(name, text);
    return text;
}

QString PartialTemplateLoader::readPartial(const QString &name) const
{
    QString text;
    const QString path = partialPath(name);
    if (path.isEmpty()) {
        QtLog::warning() << "PartialTemplateLoader::getPartial - refused name=" << name;
    } else if (QFileInfo(path).isFile()) {
        text = FileUtils::readFileToString(path, nullptr, "UTF-8");
    } else {
        QtLog::debug() << "PartialTemplateLoader::getPartial - not found, name=" << name;
    }
    return text;
}
