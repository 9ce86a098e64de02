#include "publisher/site/PartialTemplateLoader.h"

#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool PartialTextStore::find(const QString &name, QString *text) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_texts.constFind(name);
    if (it == m_texts.constEnd())
        return false;
    *text = it.value();
    return true;
}

void PartialTextStore::insert(const QString &name, const QString &text)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.insert(name, text);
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
    QtLog::debug() << "PartialTemplateLoader::getPartial - name=" << name;
    const auto cached = m_cache.constFind(name);
    if (cached != m_cache.constEnd())
        return cached.value();

    QString text;
    if (m_shared && m_shared->find(name, &text)) {
        m_cache.insert(name, text);
        return text;
    }
    const QString path = partialPath(name);
    if (path.isEmpty()) {
        QtLog::warning() << "PartialTemplateLoader::getPartial - refused name=" << name;
    } else if (QFileInfo(path).isFile()) {
        text = FileUtils::readFileToString(path, nullptr, "UTF-8");
    } else {
        QtLog::debug() << "PartialTemplateLoader::getPartial - not found, name=" << name;
    }
    m_cache.insert(name, text);
    if (m_shared)
        m_shared->insert(name, text);
    return text;
}
