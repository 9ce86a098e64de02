#pragma once

#include "utils/mustache/PartialResolver.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

// Texts of partials, by name, shared by the loaders of one export (one per
// rendering thread), so that each file is read once. Any thread may use it.
class PartialTextStore
{
public:
    // The text stored for the name; when there is none yet, read() gives it
    // and it is stored. Threads asking for a name being read wait for it.
    QString text(const QString &name, const std::function<QString()> &read);

private:
    std::shared_mutex m_mutex;
    QHash<QString, QString> m_texts;
};

// Resolves the partials of a site page: a partial name is a file path (with
// its ending, maybe with subfolders) looked up first in the project's
// "__site__" folder, then in the application's "__site__" folder, then in the
// block library. Names that would leave those folders (absolute, or with a
// ".." component) resolve to nothing.
//
// A loader serves one rendering job and reads each partial at most once;
// a changed file is seen by the next loader. Loaders given one store share
// what they read: a changed file is then seen by the loaders of the next
// store.
class PartialTemplateLoader : public Mustache::PartialResolver
{
public:
    explicit PartialTemplateLoader(const QString &projectPath, std::shared_ptr<PartialTextStore> shared = nullptr);
    ~PartialTemplateLoader() override;

    // The partial's text; empty when no file has that name.
    QString getPartial(const QString &name) override;

    // The file the name stands for (the first of the three folders that holds
    // it, else the block library's path); empty for a refused name.
    QString partialPath(const QString &name) const;

private:
    QString readPartial(const QString &name) const;

    QString m_projectPath;
    QHash<QString, QString> m_cache;
    std::shared_ptr<PartialTextStore> m_shared;
};
