#pragma once

#include <QString>
#include <QStringList>

// Addresses of the site's pages from one folder of the site, as
// QDir::relativeFilePath writes them ("../b/c.html", "." for the folder
// itself), for a folder and pages given from the site's root ("/a/b"). The
// folder's names are split once; a page's address is written without
// building a directory object for every link of every page.
class RelativePagePath
{
public:
    RelativePagePath() = default;
    explicit RelativePagePath(const QString &rootedFolder);

    QString to(const QString &rootedFile) const;

private:
    QStringList m_folderNames;
};
