#pragma once

#include <QString>
#include <QStringList>

// The editor fonts compiled in under ":/fonts/". IBM Plex Mono is there in
// four styles; the duospaced family has no files of its own and resolves to
// IBM Plex Mono, so a preference naming it still gets a fitting font.
class EditorFonts
{
public:
    static const QString IBM_PLEX_MONO;
    static const QString IA_WRITER_DUOSPACE;

    // The resource files, in registration order.
    static QStringList fontFiles();
    // Registers the compiled-in files with the font database (once per
    // process; later calls only report) and maps the duospaced family onto
    // IBM Plex Mono. Returns how many files are registered.
    static int install();

    EditorFonts() = delete;
};
