#pragma once

#include "core/files/DiskFileState.h"
#include "core/files/LineEndings.h"
#include "utils/files/FileWriteAccess.h"

#include <QMetaType>
#include <QString>

// One save of a document's text: what to write, and what the editor takes
// the file on disk to be, so that the save can first make sure no other
// program changed it. The text is a copy of the editor's text at the time
// of the request (an implicitly shared string, so the copy is cheap); the
// check, the encoding, the write and the digest of what was written all run
// where the save is carried out, on a file task's thread.
struct DocumentSaveRequest
{
    // The editor asking; answers go back to it only.
    qlonglong requester = 0;
    QString path;
    // The project holding the document, whose row records what the save
    // wrote (empty: none).
    QString projectPath;
    QString text;
    // The text the editor takes the file to hold (its last loaded or written
    // text): a file whose status changed but whose text is this one is
    // written over all the same.
    QString knownText;
    // What the file was when the editor last read or wrote it.
    DiskFileState expected;
    // The file's form: with a byte-order mark or without, and how each line
    // of endingsBase ends (the text as the file was read; knownText where
    // it is null). The lines of the text are written with the endings of
    // the lines they keep, carry or replace, so a text edited back to one
    // it was gets that one's bytes again.
    bool byteOrderMark = true;
    LineEndings lineEndings;
    QString endingsBase;
    // Requested while an earlier save of the same requester and path was
    // still under way: the file is checked against what that save left
    // (the file it wrote, or the one it found), not against `expected`.
    bool followsPrevious = false;
};

struct DocumentSaveResult
{
    enum Outcome {
        // The text is on disk; `state` is the written file's.
        Written,
        // The write failed (a full disk, no permission): the file keeps its
        // earlier bytes.
        Failed,
        // Another program changed the file: nothing was written; `onDisk`
        // holds its text, `state` its state, `byteOrderMark`, `lineEndings`
        // and `utf8` its form.
        Changed,
        // The file is gone: nothing was written.
        Missing,
        // Nothing was written: an earlier save of the same editor found the
        // file changed or gone, and the editor decides first.
        Held,
    };

    qlonglong requester = 0;
    QString path;
    Outcome outcome = Failed;
    DiskFileState state;
    QString onDisk;
    // The form the file was written with (Written), or has (Changed). The
    // line endings are those of endingsBase, which the next save adapts:
    // the request's own where the file was as known, else those read from
    // the file with its text.
    bool byteOrderMark = true;
    LineEndings lineEndings;
    QString endingsBase;
    // Whether the file found changed is UTF-8 text (Changed).
    bool utf8 = true;
    // Why a write failed (Failed): what keeps the file from being written,
    // None where the disk refused the bytes (full, or failing).
    FileWriteAccess::Obstacle obstacle = FileWriteAccess::None;

    bool attemptedWrite() const { return outcome == Written || outcome == Failed; }
};

Q_DECLARE_METATYPE(DocumentSaveRequest)
Q_DECLARE_METATYPE(DocumentSaveResult)

namespace DocumentSave {
// Checks the file against `expected` (an unknown state reads the file) and,
// where it is still the known one, or holds the known text, writes the text
// through a save file that replaces the file only when the whole write
// succeeded. Blocks on the disk: call it on a worker thread, or where
// waiting does not matter (no file task).
DocumentSaveResult carryOut(const DocumentSaveRequest &request);
} // namespace DocumentSave
