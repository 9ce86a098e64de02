/*
 * Gathers the sentences about what went wrong with stored data at the start and raises one warning
 * for each. The one-argument show() passes the result of collect() to the other show(), in the
 * order database, preferences, appearance. Collecting takes the notices from their sources, so a
 * caller of collect() must show or keep what it gets.
 */
#include "app/startup/StartupNotices.h"

#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDir>

// Returns an empty string when there is nothing to tell. The order of the tests matters: the
// one-time notice is not taken for a null or sound database.
QString StartupNotices::databaseNotice(const AppConfigDatabase *database)
{
    // Once for each database object: the state stays as opening found it.
    if (!database || database->fileState() == AppConfigDatabase::FileState::Sound
        || !database->takeFileStateNotice())
        return QString();
    const QString file = QDir::toNativeSeparators(database->filePath());
    // Sound was ruled out above. Without a default label the compiler can point out a state that
    // has no case.
    switch (database->fileState()) {
    case AppConfigDatabase::FileState::Sound:
        return QString();
    case AppConfigDatabase::FileState::HeldByAnotherProgram:
        return tr("Another program holds the application's database \"%1\". The projects and documents open last "
                  "time may not show, and what you open now may not be remembered. Quit the other program and "
                  "start Quillory again.")
            .arg(file);
    case AppConfigDatabase::FileState::Damaged:
        // An empty path means the damaged file is still in its place, so the writer has to move
        // it.
        if (database->damagedFileSetAside().isEmpty())
            return tr("The application's database \"%1\" is damaged and could not be set aside: the list of "
                      "projects cannot be read or kept. Move the file away and start Quillory again.")
                .arg(file);
        // Both paths go into one arg() call: with two chained calls, a "%2" within the first path
        // would be replaced as well.
        return tr("The application's database \"%1\" was damaged. It was set aside as \"%2\", and the list of "
                  "projects starts anew: your project folders are untouched, open them again.")
            .arg(file, QDir::toNativeSeparators(database->damagedFileSetAside()));
    }
    return QString();
}

QStringList StartupNotices::collect(const AppConfigDatabase *database, PreferencesData *preferences)
{
    QStringList notices;
    const QString databaseText = databaseNotice(database);
    if (!databaseText.isEmpty())
        notices << databaseText;
    // Null preferences are skipped; the appearance notices are still collected.
    if (preferences)
        notices << preferences->takeLoadNotices();
    notices << Appearance::takeLoadNotices();
    return notices;
}

void StartupNotices::show(QWidget *window)
{
    show(window, collect(AppConfigDatabase::instance(), PreferencesData::get()));
}

void StartupNotices::show(QWidget *window, const QStringList &notices)
{
    // Each text is logged before its box is raised. An empty list shows nothing.
    for (const QString &notice : notices) {
        QtLog::warning() << "StartupNotices - " << notice;
        ModalCallProvider::get()->warning(window, tr("Quillory"), notice);
    }
}
