#pragma once

#include "core/files/DiskFileState.h"
#include "core/files/LineEndings.h"

#include <QMetaType>
#include <QString>

// A document's file as an editor opens it: its text, its form and what the
// file was, all from one read of its bytes. Reading touches nothing but the
// file, so a long document may be read on a thread of the pool while the
// window goes on.
struct DocumentFileContent
{
    // The file's status and digest, for the check before each write; a file
    // that could not be read is recorded as missing.
    DiskFileState state;
    // The text as the editor takes it: every line ending a line feed, TAB
    // characters kept.
    QString text;
    // Written back with a byte-order mark: as read, and for a new document.
    bool byteOrderMark = true;
    // Each line written back with the ending it was read with.
    LineEndings lineEndings;
    // The bytes are UTF-8 text. A file that is not is shown read-only and
    // never written (its text here holds replacement characters).
    bool utf8 = true;

    bool exists() const { return state.exists(); }
    // Reads the whole file once, in pieces of pieceBytes (tests make them
    // small).
    static DocumentFileContent read(const QString &path, int pieceBytes = DiskFileState::DEFAULT_PIECE_BYTES);
    // The same of bytes already read, with the state they were read with.
    static DocumentFileContent fromBytes(const QByteArray &bytes, const DiskFileState &state);
};

Q_DECLARE_METATYPE(DocumentFileContent)
