#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// File names as the file system holds them: bytes. Qt reads a name as UTF-8
// and leaves out of its listings every name that is not valid UTF-8 (the
// path it would make of it names no file), so a copy made from those
// listings would leave such a file behind without a word. These see every
// entry of a folder, so that copies keep them and listings can name them.
class ByteNames
{
public:
    // The entries of the folder, "." and ".." left out, in no order; false
    // when the folder cannot be read.
    static bool list(const QByteArray &folder, QList<QByteArray> *names);
    // Whether Qt's text of the name gives the same bytes back, so that a
    // path made of it names this entry.
    static bool isReadableByQt(const QByteArray &name);
    // The name as a person can read it: each byte that is not UTF-8 shown as
    // the replacement mark U+FFFD.
    static QString shownName(const QByteArray &name);
    // The shown names of the folder's entries that Qt cannot read, sorted;
    // hidden entries (a leading ".") left out, as Qt's listings leave them.
    static QStringList unreadableNames(const QString &folder);
    // Every entry at any depth below the folder (hidden ones too; linked
    // folders not followed) whose name Qt cannot read, as a shown path
    // relative to the folder; an unreadable folder is named, not entered.
    static QStringList unreadableNamesBelow(const QString &folder);
};
