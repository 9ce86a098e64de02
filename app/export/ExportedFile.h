#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// The last step of every export of the preview: the output is made in a
// staging file of its own, checked (not empty, the format's signature at the
// start and its end marker at the end, so a cut file is caught) and only then
// written over the chosen path through the safe write. A failed export never
// leaves an empty or cut file at the chosen path, and an existing file there
// stays as it was.
class ExportedFile
{
public:
    enum Format { Pdf, Png };

    // A unique path in the temporary folder for an output to be staged; the
    // file exists (empty) when the call returns. Empty on failure.
    static QString newStagingPath(Format format);
    // True when the bytes are a whole file of the format.
    static bool isComplete(const QByteArray &bytes, Format format);
    // Checks the staged output and puts it at targetPath; the staging file is
    // removed in any case. On failure *error says why, in words for the user.
    static bool placeStaged(const QString &stagingPath, const QString &targetPath, Format format, QString *error);
    // Encodes the picture as PNG and writes it to targetPath the same way.
    static bool writePicture(const QImage &image, const QString &targetPath, QString *error);

private:
    static bool writeChecked(const QByteArray &bytes, const QString &targetPath, Format format, QString *error);
};
