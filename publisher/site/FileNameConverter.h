#pragma once

#include <QString>

// Names of generated pages and folders, and of files users name in dialogs.
// One document path always maps to the same page address.
class FileNameConverter
{
public:
    static QString replaceSpecialCharacters(const QString &text, bool lowerCase, bool keepBlanks, bool keepSlashes,
                                            QChar replacement);
    static QString getNormalisedFileBaseName(const QString &path);
    static QString toHtmlFileName(const QString &path);
    static QString toPdfFileName(const QString &path);
    // The file a project's export to one PDF per document gives the document
    // (a path relative to the project): its folders become part of the one
    // name ("Trips/Lake.md" gives "trips-lake.pdf").
    static QString toProjectPdfFileName(const QString &relativePath);
    static QString normaliseDirPath(const QString &path);
    // The website folder of a project folder (a path relative to the project
    // or to a page): every folder name normalised on its own, "." and ".."
    // kept. The one rule for the folders of pages, folder lists, copied
    // resources and rewritten links.
    static QString toOutputFolderPath(const QString &folderPath);

    FileNameConverter() = delete;
};
