#pragma once

#include <QImage>
#include <QString>

// The file a pasted or dropped picture is written to, beside its document.
// The name offered (the clipboard's text, an image address, a dropped file's
// name) is never trusted as a path: only its last component is kept, made a
// plain file name, and the picture never replaces a file already there.
class PastedImageFile
{
public:
    // The last path component of name, with "\" taken as a separator,
    // normalised, without leading dots, with a picture format the program can
    // write as suffix ("png" added when it has none such). Empty only for an
    // empty name.
    static QString safeFileName(const QString &name);

    // Writes the picture into the folder under safeFileName(fileName) (a
    // date_time name when that is empty), "-1", "-2", ... appended when the
    // name is taken. Returns the bare file name written, empty when the folder
    // is missing or the write failed (nothing is left behind then).
    static QString save(const QString &dirPath, const QString &fileName, const QImage &image);
};
