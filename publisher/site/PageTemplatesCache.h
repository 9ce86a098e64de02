#pragma once

#include <QHash>
#include <QString>

// The folder of one project's built page templates (under the application's
// cache root, named by the project path's MD5). Each build leaves exactly the
// templates it made in it: a file whose text is unchanged is left as it is,
// a changed or new one is written safely, and whatever the build did not make
// is removed. Repeated builds of an unchanged project write nothing.
class PageTemplatesCache
{
public:
    explicit PageTemplatesCache(const QString &projectPath);

    // The folder, created when missing.
    QString folderPath() const { return m_folderPath; }

    // Keeps `html` as the text of the file at `path` (inside the folder).
    void add(const QString &path, const QString &html);
    // Removes what was not added, then writes what differs from the disk.
    // Returns false when a file could not be written.
    bool store();

private:
    void removeStale() const;

    QString m_folderPath;
    QHash<QString, QString> m_files; // absolute path -> text
};
