#pragma once

#include <QString>

// Carries data of the application's former name ("QYDesktop") over to the
// current one: database, user folders and preferences. Only copies; before an
// older current database is replaced it is kept as a dated copy beside it.
void migrateOldAppData();

// Where the former name kept its data: two levels above the current data
// folder, then "QYDesktop/QYDesktop".
QString oldAppDataDir();
