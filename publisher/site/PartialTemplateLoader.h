#pragma once

#include "utils/mustache/PartialResolver.h"

#include <QHash>
#include <QString>

// Resolves the partials of a site page: a partial name is a file path (with
// its ending, maybe with subfolders) looked up first in the project's
// "__site__" folder, then in the application's "__site__" folder, then in the
// block library. Names that would leave those folders (absolute, or with a
// ".." component) resolve to nothing.
//
// A loader serves one rendering job and reads each partial at most once;
// a changed file is seen by the next loader.
class PartialTemplateLoader : public Mustache::PartialResolver
{
public:
    explicit PartialTemplateLoader(const QString &projectPath);
    ~PartialTemplateLoader() override;

    // The partial's text; empty when no file has that name.
    QString getPartial(const QString &name) override;

    // The file the name stands for (the first of the three folders that holds
    // it, else the block library's path); empty for a refused name.
    QString partialPath(const QString &name) const;

private:
    QString m_projectPath;
    QHash<QString, QString> m_cache;
};
