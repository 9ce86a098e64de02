#pragma once

#include <QCoreApplication>
#include <QStringList>

class AppConfigDatabase;
class PreferencesData;
class QWidget;

// What the program could not use as it was and replaced as it started: the
// application database held by another program or damaged, a stored text
// size that is not offered, appearance files it could not read. Each is told
// to the writer once, over the window, which works on with the defaults.
class StartupNotices
{
    Q_DECLARE_TR_FUNCTIONS(StartupNotices)

public:
    // The sentences to tell about the database, the preferences and the
    // appearance files; each is given only once.
    static QStringList collect(const AppConfigDatabase *database, PreferencesData *preferences);
    // Tells those of the application's own database and preferences
    // through the modal-call provider.
    static void show(QWidget *window);
    static void show(QWidget *window, const QStringList &notices);

private:
    static QString databaseNotice(const AppConfigDatabase *database);
};
