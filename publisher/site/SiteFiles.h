#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

// Lists the files of a site folder (templates, assets, the block library) in
// all its subfolders, in directory-iterator order. Hidden files and hidden
// folders are skipped and links to folders are not followed; links to files
// are listed. A missing folder gives an empty list.
class SiteFiles
{
public:
    static QList<QFileInfo> list(const QString &folder);

    // A file that is a symbolic link whose target lies outside the folder
    // (or leads nowhere). Such a file of a project is never published: it
    // could carry any file of the machine into the site.
    static bool linksOutOf(const QString &path, const QString &folder);

    SiteFiles() = delete;
};
