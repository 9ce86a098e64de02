#pragma once

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

// A project folder whose database ".qyconfig" is no file of its own (a link
// that leads nowhere, a link to another program's database) or is damaged,
// beside an outside folder that must stay as it was.
namespace DatabaseLinkTest {

// The kinds of ".qyconfig" a folder may bring with it.
inline QStringList kinds()
{
    return {QStringLiteral("dangling relative link"), QStringLiteral("dangling absolute link"),
            QStringLiteral("link to an existing database"), QStringLiteral("damaged database")};
}

// Another program's SQLite database with a table of its own.
inline bool makeForeignDatabase(const QString &path)
{
    const QString name = QStringLiteral("foreign-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool made = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            made = query.exec(QStringLiteral("CREATE TABLE notes (text TEXT)"))
                && query.exec(QStringLiteral("INSERT INTO notes VALUES ('mine')"));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return made;
}

// Every file below a folder with its bytes.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// Places a ".qyconfig" of the kind in the project folder; links lead into
// the outside folder, which is made.
inline bool placeDatabase(const QString &kind, const QString &project, const QString &outside)
{
    if (!QDir().mkpath(project) || !QDir().mkpath(outside))
        return false;
    const QString file = project + QStringLiteral("/.qyconfig");
    if (kind == QLatin1String("dangling relative link"))
        return QFile::link(QDir(project).relativeFilePath(outside + QStringLiteral("/created.db")), file);
    if (kind == QLatin1String("dangling absolute link"))
        return QFile::link(outside + QStringLiteral("/created.db"), file);
    if (kind == QLatin1String("link to an existing database"))
        return makeForeignDatabase(outside + QStringLiteral("/theirs.db"))
            && QFile::link(outside + QStringLiteral("/theirs.db"), file);
    return TestEnvironment::writeFile(file, QByteArray("SQLite format 3").append('\0').append(QByteArray(200, 'x')));
}

} // namespace DatabaseLinkTest
