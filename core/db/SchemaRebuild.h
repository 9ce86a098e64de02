#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DbConnection;
class QSqlDatabase;
class SchemaVersionDao;

// Creates or rebuilds one table group of a database file by its schema version,
// the way every data-access class's init does it:
//  1. read the stored version of the group;
//  2. when it is behind: keep the group's rows in memory, then run the drops;
//  3. when the group's table is missing: run the creates and the unique
//     indexes (each announced at debug level) and, when all succeeded, store
//     the current version;
//  4. when rows were kept: store them again.
// All of it runs in one transaction (BEGIN IMMEDIATE) under the file's DbLock. Any statement reported
// as failed through DatabaseSupport::debugQuery on this thread while the
// rebuild runs - the reads of step 2, a drop, a create, the version write or
// a re-insert - rolls everything back: the old tables, their rows and the
// stored version stay as they were, and the next opening tries again.
//
//   SchemaRebuild rebuild(QStringLiteral("ProjectDao::init"), SCHEMA_NAME, SCHEMA_VERSION);
//   QList<Project> kept;
//   rebuild.keepRows([&] { kept = loadList(0); })
//       .drop(DROP_TABLE).drop(DROP_INDEX)
//       .createWhenMissing(QStringLiteral("projects"))
//       .create(CREATE_TABLE)
//       .createIndex(QStringLiteral("Creating 'unique_key_projects' index..."), CREATE_INDEX)
//       .restoreRows([&] { for (Project &p : kept) addOrUpdate(p); });
//   rebuild.run(m_connection, schemaVersionDao);
class SchemaRebuild
{
public:
    SchemaRebuild(const QString &context, const QString &schemaName, int currentVersion);

    SchemaRebuild &keepRows(std::function<void()> read);
    SchemaRebuild &drop(const QString &statement);
    SchemaRebuild &createWhenMissing(const QString &table);
    SchemaRebuild &create(const QString &statement);
    SchemaRebuild &createIndex(const QString &announcement, const QString &statement);
    SchemaRebuild &restoreRows(std::function<void()> write);

    // True when nothing had to be done or the rebuild was committed; false
    // when it was rolled back (everything is logged).
    bool run(const DbConnection &connection, const SchemaVersionDao *versions) const;

private:
    struct Index
    {
        QString announcement;
        QString statement;
    };

    bool exec(const QSqlDatabase &db, const QString &statement) const;
    bool rollBack(const QSqlDatabase &db, int storedVersion, const char *step) const;

    QString m_context;
    QString m_schemaName;
    int m_currentVersion;
    QString m_table;
    QStringList m_drops;
    QStringList m_creates;
    QList<Index> m_indexes;
    std::function<void()> m_keepRows;
    std::function<void()> m_restoreRows;
};
