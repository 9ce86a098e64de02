#pragma once

#include <QHash>
#include <QString>

namespace Mustache {

// Supplies the text of a partial ("{{> name}}") when the renderer meets one.
// A missing partial is an empty text, which renders as nothing.
class PartialResolver
{
public:
    virtual ~PartialResolver();
    virtual QString getPartial(const QString &name) = 0;
};

// Partials held in memory, looked up by name.
class PartialMap : public PartialResolver
{
public:
    PartialMap() = default;
    explicit PartialMap(const QHash<QString, QString> &partials);

    void insert(const QString &name, const QString &text);
    QString getPartial(const QString &name) override;

private:
    QHash<QString, QString> m_partials;
};

// Partials read as UTF-8 files from one folder: the partial name is a path
// relative to that folder (it may name subfolders and carries its own file
// ending). Names that would leave the folder are refused and render empty.
// Each file is read once per loader.
class PartialFileLoader : public PartialResolver
{
public:
    explicit PartialFileLoader(const QString &folder);

    QString folder() const;
    QString getPartial(const QString &name) override;

    // The path of the file that a partial name stands for inside folder, or an
    // empty string when the name is empty, absolute (including ":/" resource
    // paths) or has a ".." component.
    static QString confinedPath(const QString &folder, const QString &name);

private:
    QString m_folder;
    QHash<QString, QString> m_cache;
};

} // namespace Mustache
