/*
 * Adds the bundled font files to Qt's font database and redirects the family without files; a
 * QGuiApplication must exist before install() is called.
 */
#include "utils/fonts/EditorFonts.h"

#include "utils/QtLog.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

const QString EditorFonts::IBM_PLEX_MONO = QStringLiteral("IBM Plex Mono");
const QString EditorFonts::IA_WRITER_DUOSPACE = QStringLiteral("iA Writer Duospace");

QStringList EditorFonts::fontFiles()
{
    return {QStringLiteral(":/fonts/IBMPlexMono-Bold.otf"), QStringLiteral(":/fonts/IBMPlexMono-BoldItalic.otf"),
            QStringLiteral(":/fonts/IBMPlexMono-Italic.otf"), QStringLiteral(":/fonts/IBMPlexMono-Regular.otf")};
}

int EditorFonts::install()
{
    // -1 means not run yet; 0 is a final result too, so failed files are not retried.
    static int registered = -1;
    if (registered >= 0)
        return registered;
    registered = 0;
    for (const QString &file : fontFiles()) {
        if (!QFile::exists(file)) {
            QtLog::warning() << "EditorFonts::install - font not built in: " << file;
            continue;
        }
        // A failed load returns -1: with one bad file of four, the count is 3.
        if (QFontDatabase::addApplicationFont(file) >= 0)
            ++registered;
    }
    // Qt consults this only where the system lacks the family.
    QFont::insertSubstitution(IA_WRITER_DUOSPACE, IBM_PLEX_MONO);
    return registered;
}
