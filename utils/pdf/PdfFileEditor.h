#pragma once

#include <QString>

#include <memory>

class PdfOutlineItem;

// Sets the document information of a PDF file and adds its bookmarks on disk,
// without holding the file in memory: the file is read in small pieces and
// written anew through a save file, so the memory an edit needs grows with the
// number of objects and bookmarks, not with the size of the file. The new
// file has the very bytes the in-memory editor (PdfUtils) makes: creator,
// producer and creation date set in the information dictionary, the bookmark
// objects in front of the one cross-reference table, the table, /Size and
// startxref rewritten, and the catalog naming the bookmarks with the page mode
// "UseOutlines". A file the editor does not understand, or any failure, leaves
// the file as it was.
class PdfFileEditor
{
public:
    static bool updateInfoAndOutline(const QString &path, const QString &text,
                                     const std::shared_ptr<PdfOutlineItem> &root, QString *errorText = nullptr);
};
