#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class PdfOutlineItem;

// A place of a file that links of the file itself jump to: the name a link
// gives it ("#name"), its page counted from 1 and its height on the page in
// the page's PDF space.
struct PdfNamedDestination
{
    QString name;
    int page = 0;
    int y = 0;
};

// What one rewrite of a finished file changes.
struct PdfFileEdits
{
    // Creator and producer, with the creation date set to now; the
    // information dictionary stays as it is when empty.
    QString creator;
    // The bookmarks, with the catalog opening them; none when null.
    std::shared_ptr<PdfOutlineItem> outline;
    // The fonts' text maps give the text that the stand-ins they name stand
    // for (ideographs for radical signs, letters for Arabic presentation
    // forms; PdfToUnicodeMap), save the stand-ins in keptStandIns.
    bool mendTextMaps = false;
    QSet<uint> keptStandIns;
    // The links to places of the file itself: a link to "#name" jumps to
    // the destination of that name (named in the catalog); one to a name
    // the file has no place for goes nowhere, rather than to a web address.
    bool mendInnerLinks = false;
    QVector<PdfNamedDestination> destinations;
    // Addresses the file was made from: a link to one of them followed by
    // "#name" is a link to a place of the file itself too.
    QStringList ownAddresses;
    // A link of the file itself whose name starts so marks the place of the
    // rest of its name, where it stands (a printed page whose places are
    // known only from where its links are drawn): it becomes a destination
    // and leaves its page.
    QString placeMarkPrefix;
};

// Rewrites a PDF file on disk, without holding the file in memory: the file
// is read in small pieces and written anew through a save file, so the
// memory an edit needs grows with the number of objects and bookmarks, not
// with the size of the file. Without text maps and links to mend the new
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
    static bool edit(const QString &path, const PdfFileEdits &edits, QString *errorText = nullptr);

    // The name as a PDF name object, slash included (bytes outside the
    // printable ones, delimiters and "#" written as "#xx").
    static QByteArray nameObject(const QString &name);
};
