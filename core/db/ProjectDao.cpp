/*
 * Keeps the projects table in step with Project records over one shared DbConnection. init comes
 * first, since it sets the table up and only loadList checks that the table exists. A record is
 * stored through addOrUpdate, which looks its path up and hands it to update or insert, and both
 * fill their statement with bindColumns. Reads end in buildProject, directly or through
 * buildProjectList. A method holds a DbLock while its statement runs, and a failed read shows only
 * in debugQuery and as an empty result.
 */
#include "core/db/ProjectDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbRow.h"
#include "core/db/SchemaRebuild.h"
#include "core/db/SchemaVersionDao.h"

#include <QSqlQuery>
#include <QVariant>

const QString ProjectDao::SCHEMA_NAME = QStringLiteral("SCHEMA_PROJECTS_VERSION");
// init passes this number to SchemaRebuild together with SCHEMA_NAME. A column added to
// CREATE_TABLE has to be added to both statements below, to bindColumns and to buildProject as
// well.
const int ProjectDao::SCHEMA_VERSION = 8;
// There is no IF NOT EXISTS, so SQLite refuses this while a projects table is present. With
// AUTOINCREMENT an id is not handed out again: after rows 1 to 3 are deleted, the next insert gets
// 4.
const QString ProjectDao::CREATE_TABLE = QStringLiteral(
    "CREATE TABLE projects (    id INTEGER PRIMARY KEY AUTOINCREMENT,     name TEXT not null,     "
    "full_path TEXT not null,     opened INTEGER not null,     recent INTEGER not null,     "
    "site_output_path TEXT,     clean_output_on_export_site INTEGER not null,     "
    "files_to_keep_on_export_site TEXT,     open_after_export_site INTEGER not null,     "
    "pdf_output_path TEXT,     merge_to_single_pdf INTEGER not null,     open_after_export_pdf INTEGER not null,     "
    "subdomain TEXT,     custom_domain TEXT,     site_version TEXT,     open_after_publish INTEGER not null,     "
    "creation_time DATETIME not null,     last_modified DATETIME not null);");
// Makes full_path a key: a second row with the same path is refused, so findByFullPath has one row
// at most to read. SQLite compares the text exactly, so /work/Site and /work/site are two
// projects.
const QString ProjectDao::CREATE_INDEX =
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS unique_key_projects     ON projects(full_path)");

namespace {
const QString PROJECTS_TABLE = QStringLiteral("projects");

QString projectContext(const char *operation)
{
    return QStringLiteral("ProjectDao::") + QLatin1String(operation);
}

// Writes every column except id, so the record has to be complete: a field left at its default
// replaces the stored value.
const QString PROJECTS_UPDATE = QStringLiteral(
    "UPDATE projects SET name = :name, full_path = :full_path, opened = :opened, recent = :recent, "
    "site_output_path = :site_output_path, clean_output_on_export_site = :clean_output_on_export_site, "
    "files_to_keep_on_export_site = :files_to_keep_on_export_site, "
    "open_after_export_site = :open_after_export_site, pdf_output_path = :pdf_output_path, "
    "merge_to_single_pdf = :merge_to_single_pdf, open_after_export_pdf = :open_after_export_pdf, "
    "subdomain = :subdomain, custom_domain = :custom_domain, site_version = :site_version, "
    "open_after_publish = :open_after_publish, creation_time = :creation_time, "
    "last_modified = :last_modified WHERE id = (:id)");

const QString PROJECTS_INSERT = QStringLiteral(
    "INSERT INTO projects (name, full_path, opened, recent, site_output_path, clean_output_on_export_site, "
    "files_to_keep_on_export_site, open_after_export_site, pdf_output_path, merge_to_single_pdf, "
    "open_after_export_pdf, subdomain, custom_domain, site_version, open_after_publish, creation_time, "
    "last_modified) VALUES (:name, :full_path, :opened, :recent, :site_output_path, "
    ":clean_output_on_export_site, :files_to_keep_on_export_site, :open_after_export_site, "
    ":pdf_output_path, :merge_to_single_pdf, :open_after_export_pdf, :subdomain, :custom_domain, "
    ":site_version, :open_after_publish, :creation_time, :last_modified)");
} // namespace

// m_connection is a reference, so the connection has to outlive this object.
ProjectDao::ProjectDao(const DbConnection &connection)
    : m_connection(connection)
{
}

// The rows have to be in kept before the drop statements run, and can go back only when the table
// exists again. Both lambdas hold kept by reference, so it must live until run returns.
void ProjectDao::init(const SchemaVersionDao *schemaVersionDao) const
{
    QList<Project> kept;
    SchemaRebuild rebuild(projectContext("init"), SCHEMA_NAME, SCHEMA_VERSION);
    // A limit of 0 asks for every row. loadList gives an empty list when there is no table yet, so
    // a new database has nothing to keep.
    rebuild.keepRows([&] { kept = loadList(0); })
        .drop(QStringLiteral("DROP TABLE IF EXISTS projects"))
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_projects"))
        .createWhenMissing(PROJECTS_TABLE)
        .create(CREATE_TABLE)
        .createIndex(QStringLiteral("Creating 'unique_key_projects' index..."), CREATE_INDEX)
        .restoreRows([&] {
            for (Project &project : kept)
                addOrUpdate(project);
        });
    rebuild.run(m_connection, schemaVersionDao);
}

QList<Project> ProjectDao::loadList(int limit) const
{
    const DbLock lock(m_connection);
    const QSqlDatabase db = lock.database();
    if (!DatabaseSupport::hasTable(db, PROJECTS_TABLE))
        return {};
    QSqlQuery query(db);
    // limit is an int, so only a number enters the text. A limit of 5 returns the five newest; 0
    // or less drops both the sort and the LIMIT.
    if (limit <= 0)
        query.exec(QStringLiteral("SELECT * FROM projects"));
    else
        query.exec(QStringLiteral("SELECT * FROM projects     ORDER BY last_modified DESC     LIMIT ")
                   + QString::number(limit));
    DatabaseSupport::debugQuery(projectContext("loadList"), query);
    return buildProjectList(query);
}

Project ProjectDao::findByFullPath(const QString &fullPath) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("SELECT * FROM projects WHERE full_path = :full_path "))) {
        query.bindValue(QStringLiteral(":full_path"), fullPath);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("findByFullPath"), query);
    if (query.isActive() && query.next())
        return buildProject(query);
    return Project(QStringLiteral(""));
}

// Matches by full_path and ignores the id the caller brings. If the path is stored under id 7, the
// record takes id 7 and the stored creation time before update writes it; otherwise insert gives
// it a new id. The methods called here lock the same connection again, so DbLock has to allow
// nesting within one thread.
void ProjectDao::addOrUpdate(Project &project) const
{
    // Its lookup and its writes form one step for the other threads.
    const DbLock operationLock(m_connection);
    const Project stored = findByFullPath(project.fullPath());
    if (stored.isValid()) {
        project.setId(stored.id());
        project.setCreationTime(stored.creationTime());
        project.setLastModified(QDateTime::currentDateTime());
        update(project);
    } else {
        insert(project);
    }
}

// Binds the 17 columns that PROJECTS_UPDATE and PROJECTS_INSERT share, by name, so their order in
// the statements does not matter. The query must already be prepared, and :id is left to update.
void ProjectDao::bindColumns(QSqlQuery &query, const Project &p) const
{
    // Qt binds a null QString as SQL NULL, which the not null columns name and full_path refuse.
    // The optional text columns below accept it.
    query.bindValue(QStringLiteral(":name"), DatabaseSupport::notNullText(p.name()));
    query.bindValue(QStringLiteral(":full_path"), DatabaseSupport::notNullText(p.fullPath()));
    query.bindValue(QStringLiteral(":opened"), p.opened());
    query.bindValue(QStringLiteral(":recent"), p.recent());
    query.bindValue(QStringLiteral(":site_output_path"), p.siteOutputPath());
    query.bindValue(QStringLiteral(":clean_output_on_export_site"), p.cleanOutputOnExportSite());
    query.bindValue(QStringLiteral(":files_to_keep_on_export_site"), p.filesToKeepOnExportSite());
    query.bindValue(QStringLiteral(":open_after_export_site"), p.openAfterExportSite());
    query.bindValue(QStringLiteral(":pdf_output_path"), p.pdfOutputPath());
    query.bindValue(QStringLiteral(":merge_to_single_pdf"), p.mergeToSinglePdf());
    query.bindValue(QStringLiteral(":open_after_export_pdf"), p.openAfterExportPdf());
    query.bindValue(QStringLiteral(":subdomain"), p.subdomain());
    query.bindValue(QStringLiteral(":custom_domain"), p.customDomain());
    query.bindValue(QStringLiteral(":site_version"), p.siteVersion());
    query.bindValue(QStringLiteral(":open_after_publish"), p.openAfterPublish());
    query.bindValue(QStringLiteral(":creation_time"), DatabaseSupport::dateTimeValue(p.creationTime()));
    query.bindValue(QStringLiteral(":last_modified"), DatabaseSupport::dateTimeValue(p.lastModified()));
}

// Finds the row by id, so an id that is not in the table changes nothing and raises no SQL error.
// The caller's record gets its new modification time before the write and keeps it even if the
// statement fails.
void ProjectDao::update(Project &project) const
{
    project.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(PROJECTS_UPDATE)) {
        bindColumns(query, project);
        query.bindValue(QStringLiteral(":id"), project.id());
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("update"), query);
}

void ProjectDao::insert(Project &project) const
{
    const QDateTime now = QDateTime::currentDateTime();
    project.setCreationTime(now);
    project.setLastModified(now);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(PROJECTS_INSERT)) {
        bindColumns(query, project);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("insert"), query);
    // SQLite keeps the last id per connection, so it is read while the lock is still held. After a
    // failed statement the QVariant is invalid and the record's id becomes 0.
    project.setId(query.lastInsertId().toInt());
}

void ProjectDao::removeById(int id) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM projects WHERE id = :id "))) {
        query.bindValue(QStringLiteral(":id"), id);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("removeById"), query);
}

void ProjectDao::removeByFullPath(const QString &fullPath) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM projects WHERE full_path = :full_path "))) {
        query.bindValue(QStringLiteral(":full_path"), fullPath);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("removeByFullPath"), query);
}

// Open projects keep their flag because loadListOfRecent goes by recent alone and would otherwise
// drop them.
void ProjectDao::clearRecent() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("UPDATE projects SET recent = :recent WHERE opened = :opened "))) {
        query.bindValue(QStringLiteral(":recent"), false);
        query.bindValue(QStringLiteral(":opened"), false);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("clearRecent"), query);
}

void ProjectDao::removeAll() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    query.exec(QStringLiteral("DELETE FROM projects"));
    DatabaseSupport::debugQuery(projectContext("removeAll"), query);
}

int ProjectDao::countOpened() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("SELECT COUNT(*) FROM projects WHERE opened = :opened"))) {
        query.bindValue(QStringLiteral(":opened"), true);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("countOpened"), query);
    // COUNT(*) yields a row even when no project is open, so the 0 below stands for a failed
    // statement.
    if (query.isActive() && query.next())
        return query.value(0).toInt();
    return 0;
}

// The sort comes before the LIMIT: with projects modified at 10:00, 11:00 and 12:00, a limit of 2
// returns those of 10:00 and 11:00.
QList<Project> ProjectDao::loadListOfOpened(int limit) const
{
    QString sql = QStringLiteral("SELECT * FROM projects WHERE opened = :opened     ORDER BY last_modified ASC ");
    if (limit > 0)
        sql += QStringLiteral("    LIMIT ") + QString::number(limit);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(sql)) {
        query.bindValue(QStringLiteral(":opened"), true);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("loadListOfOpened"), query);
    return buildProjectList(query);
}

QList<Project> ProjectDao::loadListOfRecent(int limit) const
{
    QString sql = QStringLiteral("SELECT * FROM projects WHERE recent = :recent    ORDER BY last_modified DESC ");
    if (limit > 0)
        sql += QStringLiteral("    LIMIT ") + QString::number(limit);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(sql)) {
        query.bindValue(QStringLiteral(":recent"), true);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectContext("loadListOfRecent"), query);
    return buildProjectList(query);
}

// Reads the row the query stands on without moving it, so next must have succeeded before the
// call. Columns are looked up by name, which makes their order in SELECT * irrelevant.
Project ProjectDao::buildProject(const QSqlQuery &query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    Project p(QStringLiteral(""));
    p.setId(row.toInt(QStringLiteral("id"), 0));
    p.setName(row.toString(QStringLiteral("name"), QString()));
    p.setFullPath(row.toString(QStringLiteral("full_path"), QString()));
    p.setOpened(row.toBool(QStringLiteral("opened"), false));
    p.setRecent(row.toBool(QStringLiteral("recent"), false));
    p.setSiteOutputPath(row.toString(QStringLiteral("site_output_path"), QString()));
    p.setCleanOutputOnExportSite(row.toBool(QStringLiteral("clean_output_on_export_site"), false));
    p.setFilesToKeepOnExportSite(row.toString(QStringLiteral("files_to_keep_on_export_site"), QString()));
    p.setOpenAfterExportSite(row.toBool(QStringLiteral("open_after_export_site"), true));
    p.setPdfOutputPath(row.toString(QStringLiteral("pdf_output_path"), QString()));
    p.setMergeToSinglePdf(row.toBool(QStringLiteral("merge_to_single_pdf"), false));
    p.setOpenAfterExportPdf(row.toBool(QStringLiteral("open_after_export_pdf"), true));
    p.setSubdomain(row.toString(QStringLiteral("subdomain"), QString()));
    p.setCustomDomain(row.toString(QStringLiteral("custom_domain"), QString()));
    p.setSiteVersion(row.toString(QStringLiteral("site_version"), QString()));
    p.setOpenAfterPublish(row.toBool(QStringLiteral("open_after_publish"), true));
    p.setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    p.setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return p;
}

// Expects an executed query still before its first row and reads it to the end; an earlier next
// would cost the first row. A failed query gives the same empty list as one without rows.
QList<Project> ProjectDao::buildProjectList(QSqlQuery &query)
{
    QList<Project> list;
    if (!query.isActive())
        return list;
    while (query.next())
        list << buildProject(query);
    return list;
}
