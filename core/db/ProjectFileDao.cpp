/*
 * Keeps the editor state of documents in project_files, one row per path, and turns rows into
 * ProjectFile records and back. init has to run before the other methods, since it sets up the
 * table they use. addOrUpdate chooses between update and insert by path, and the readers meet in
 * buildProjectFile. The two setOnlyOne methods move a flag to a single row, and carryToPath gives
 * the records of a moved file or folder their new paths by combining the finders, removeByFullPath
 * and update. All of them share one DbConnection and lock it around their statements.
 */
#include "core/db/ProjectFileDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbRow.h"
#include "core/db/SchemaRebuild.h"
#include "core/db/SchemaVersionDao.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

const QString ProjectFileDao::SCHEMA_NAME = QStringLiteral("SCHEMA_PROJECT_FILES_VERSION");
// Goes to SchemaRebuild in init. The columns are named again in both statements below, in
// bindColumns and in buildProjectFile, so a change to the table has to reach all of these.
const int ProjectFileDao::SCHEMA_VERSION = 5;
// last_opened and last_edited may be NULL, for a document that was never opened or edited;
// creation_time and last_modified may not.
const QString ProjectFileDao::CREATE_TABLE = QStringLiteral(
    "CREATE TABLE project_files (    id INTEGER PRIMARY KEY AUTOINCREMENT,     name TEXT not null,     "
    "full_path TEXT not null,     opened INTEGER not null,     recent INTEGER not null,     "
    "editing INTEGER not null,     cursor_position INTEGER not null,     selection_start INTEGER not null,     "
    "selection_end INTEGER not null,     scroll_content_y INTEGER not null,     "
    "selected_heading_path_json TEXT,     expanded_heading_paths_json TEXT,     last_opened DATETIME,     "
    "last_edited DATETIME,     creation_time DATETIME not null,     last_modified DATETIME not null);");
// Because of this index an update that moves a record onto a path already taken is refused, which
// is why carryToPath clears the target first.
const QString ProjectFileDao::CREATE_INDEX =
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS unique_key_project_files     ON project_files(full_path)");

namespace {
const QString PROJECT_FILES_TABLE = QStringLiteral("project_files");

QString projectFileContext(const char *operation)
{
    return QStringLiteral("ProjectFileDao::") + QLatin1String(operation);
}

// Replaces every column but id. A record made from a path alone therefore resets the editor state,
// with opened false and cursor_position 0; to keep the state, start from the stored record and
// change that.
const QString PROJECT_FILES_UPDATE = QStringLiteral(
    "UPDATE project_files SET name = :name, full_path = :full_path, opened = :opened, recent = :recent, "
    "editing = :editing, cursor_position = :cursor_position, selection_start = :selection_start, "
    "selection_end = :selection_end, scroll_content_y = :scroll_content_y, "
    "selected_heading_path_json = :selected_heading_path_json, "
    "expanded_heading_paths_json = :expanded_heading_paths_json, last_opened = :last_opened, "
    "last_edited = :last_edited, creation_time = :creation_time, last_modified = :last_modified "
    "WHERE id = :id");

const QString PROJECT_FILES_INSERT = QStringLiteral(
    "INSERT INTO project_files (name, full_path, opened, recent, editing, cursor_position, selection_start, "
    "selection_end, scroll_content_y, selected_heading_path_json, expanded_heading_paths_json, last_opened, "
    "last_edited, creation_time, last_modified) VALUES (:name, :full_path, :opened, :recent, :editing, "
    ":cursor_position, :selection_start, :selection_end, :scroll_content_y, :selected_heading_path_json, "
    ":expanded_heading_paths_json, :last_opened, :last_edited, :creation_time, :last_modified)");
} // namespace

// Only a reference to the connection is kept, so it has to live longer than this object.
ProjectFileDao::ProjectFileDao(const DbConnection &connection)
    : m_connection(connection)
{
}

// The old rows are read into kept and go back through addOrUpdate, which looks each path up first.
// kept is shared with both lambdas by reference and must exist until run has returned.
void ProjectFileDao::init(const SchemaVersionDao *schemaVersionDao) const
{
    QList<ProjectFile> kept;
    SchemaRebuild rebuild(projectFileContext("init"), SCHEMA_NAME, SCHEMA_VERSION);
    rebuild.keepRows([&] { kept = loadList(0); })
        .drop(QStringLiteral("DROP TABLE IF EXISTS project_files"))
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_project_files"))
        .createWhenMissing(PROJECT_FILES_TABLE)
        .create(CREATE_TABLE)
        .createIndex(QStringLiteral("Creating 'unique_key_project_files' index..."), CREATE_INDEX)
        .restoreRows([&] {
            for (ProjectFile &file : kept)
                addOrUpdate(file);
        });
    rebuild.run(m_connection, schemaVersionDao);
}

QList<ProjectFile> ProjectFileDao::loadList(int limit) const
{
    // Declared before db and query and so destroyed after them: the query is finished before the
    // lock is released.
    const DbLock lock(m_connection);
    const QSqlDatabase db = lock.database();
    // init calls this when the table may not exist yet, and an empty list then means there is
    // nothing to carry over.
    if (!DatabaseSupport::hasTable(db, PROJECT_FILES_TABLE))
        return {};
    QSqlQuery query(db);
    if (limit <= 0)
        query.exec(QStringLiteral("SELECT * FROM project_files"));
    else
        query.exec(QStringLiteral("SELECT * FROM project_files     ORDER BY last_modified DESC     LIMIT ")
                   + QString::number(limit));
    DatabaseSupport::debugQuery(projectFileContext("loadList"), query);
    return buildProjectFileList(query);
}

ProjectFile ProjectFileDao::findByFullPath(const QString &fullPath) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("SELECT * FROM project_files WHERE full_path = :full_path"))) {
        query.bindValue(QStringLiteral(":full_path"), fullPath);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("findByFullPath"), query);
    // isActive is false if prepare or exec failed. That case and an unknown path both end in the
    // record with an empty path, for which isValid is false.
    if (query.isActive() && query.next())
        return buildProjectFile(query);
    return ProjectFile(QStringLiteral(""));
}

// The path decides, not the id the caller brings: if the path is stored under id 12, the record is
// given id 12 and the creation time of that row, and update overwrites the rest. The calls below
// lock the connection again inside operationLock.
void ProjectFileDao::addOrUpdate(ProjectFile &file) const
{
    // Its lookup and its writes form one step for the other threads.
    const DbLock operationLock(m_connection);
    const ProjectFile stored = findByFullPath(file.fullPath());
    if (stored.isValid()) {
        file.setId(stored.id());
        file.setCreationTime(stored.creationTime());
        file.setLastModified(QDateTime::currentDateTime());
        update(file);
    } else {
        insert(file);
    }
}

// Binds the 15 columns common to the update and insert statements. :id is missing on purpose,
// since only the update statement has it.
void ProjectFileDao::bindColumns(QSqlQuery &query, const ProjectFile &f) const
{
    query.bindValue(QStringLiteral(":name"), DatabaseSupport::notNullText(f.name()));
    query.bindValue(QStringLiteral(":full_path"), DatabaseSupport::notNullText(f.fullPath()));
    query.bindValue(QStringLiteral(":opened"), f.opened());
    query.bindValue(QStringLiteral(":recent"), f.recent());
    query.bindValue(QStringLiteral(":editing"), f.editing());
    query.bindValue(QStringLiteral(":cursor_position"), f.cursorPosition());
    query.bindValue(QStringLiteral(":selection_start"), f.selectionStart());
    query.bindValue(QStringLiteral(":selection_end"), f.selectionEnd());
    query.bindValue(QStringLiteral(":scroll_content_y"), f.scrollContentY());
    query.bindValue(QStringLiteral(":selected_heading_path_json"), f.selectedHeadingPathJson());
    query.bindValue(QStringLiteral(":expanded_heading_paths_json"), f.expandedHeadingPathsJson());
    query.bindValue(QStringLiteral(":last_opened"), DatabaseSupport::dateTimeValue(f.lastOpened()));
    query.bindValue(QStringLiteral(":last_edited"), DatabaseSupport::dateTimeValue(f.lastEdited()));
    query.bindValue(QStringLiteral(":creation_time"), DatabaseSupport::dateTimeValue(f.creationTime()));
    query.bindValue(QStringLiteral(":last_modified"), DatabaseSupport::dateTimeValue(f.lastModified()));
}

// The row is found by id, and the creation time is written as the record holds it. A caller that
// skips addOrUpdate has to bring both from the stored row.
void ProjectFileDao::update(ProjectFile &file) const
{
    file.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(PROJECT_FILES_UPDATE)) {
        bindColumns(query, file);
        query.bindValue(QStringLiteral(":id"), file.id());
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("update"), query);
}

// Both times are set to the same moment, whatever the record held before.
void ProjectFileDao::insert(ProjectFile &file) const
{
    const QDateTime now = QDateTime::currentDateTime();
    file.setCreationTime(now);
    file.setLastModified(now);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(PROJECT_FILES_INSERT)) {
        bindColumns(query, file);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("insert"), query);
    // Has to be read before another insert runs on this connection. If the statement failed, the
    // record ends up with id 0.
    file.setId(query.lastInsertId().toInt());
}

// A path without a row changes nothing, so the file opened before stays marked. Otherwise, with
// a.md opened and b.md requested, the first statement sets opened to false in a.md and the second
// sets opened and recent in b.md. a.md keeps its recent flag and, if that is set, now appears in
// loadListOfRecent.
void ProjectFileDao::setOnlyOneOpenedByFullPath(const QString &fullPath) const
{
    // Its lookup and its writes form one step for the other threads.
    const DbLock operationLock(m_connection);
    if (!findByFullPath(fullPath).isValid())
        return;
    {
        // This lock and query end with the block, before the second pair of the same names;
        // operationLock keeps the connection locked in between.
        const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
        if (query.prepare(QStringLiteral("UPDATE project_files SET opened = :opened WHERE full_path != :full_path "))) {
            query.bindValue(QStringLiteral(":opened"), false);
            query.bindValue(QStringLiteral(":full_path"), fullPath);
            query.exec();
        }
        DatabaseSupport::debugQuery(projectFileContext("setOnlyOneOpenedByFullPath"), query);
    }
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral(
            "UPDATE project_files SET opened = :opened, recent = :recent WHERE full_path = :full_path "))) {
        query.bindValue(QStringLiteral(":opened"), true);
        query.bindValue(QStringLiteral(":recent"), true);
        query.bindValue(QStringLiteral(":full_path"), fullPath);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("setOnlyOneOpenedByFullPath"), query);
}

// Works like setOnlyOneOpenedByFullPath for the editing flag but leaves opened alone, so editing a
// file does not mark it as open.
void ProjectFileDao::setOnlyOneEditingByFullPath(const QString &fullPath) const
{
    // Its lookup and its writes form one step for the other threads.
    const DbLock operationLock(m_connection);
    if (!findByFullPath(fullPath).isValid())
        return;
    {
        const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
        if (query.prepare(
                QStringLiteral("UPDATE project_files SET editing = :editing WHERE full_path != :full_path "))) {
            query.bindValue(QStringLiteral(":editing"), false);
            query.bindValue(QStringLiteral(":full_path"), fullPath);
            query.exec();
        }
        DatabaseSupport::debugQuery(projectFileContext("setOnlyOneEditingByFullPath"), query);
    }
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("UPDATE project_files SET     recent = :recent,     editing = :editing,     "
                                     "last_edited = :last_edited WHERE full_path = :full_path "))) {
        query.bindValue(QStringLiteral(":recent"), true);
        query.bindValue(QStringLiteral(":editing"), true);
        // loadListOfRecent sorts by this time, so once closed the file is listed ahead of those
        // edited earlier.
        query.bindValue(QStringLiteral(":last_edited"), QDateTime::currentDateTime());
        query.bindValue(QStringLiteral(":full_path"), fullPath);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("setOnlyOneEditingByFullPath"), query);
}

// Compares paths as a range that includes from and excludes to. Unlike with LIKE, a % or _ in a
// folder name has no special meaning, and SQLite can use the index on full_path.
QList<ProjectFile> ProjectFileDao::findByParentFolder(const QString &folderPath) const
{
    const DatabaseSupport::PathRange range = DatabaseSupport::descendantsRange(folderPath);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("SELECT * FROM project_files WHERE full_path >= :full_path_from "
                                     "AND full_path < :full_path_to ORDER BY id"))) {
        query.bindValue(QStringLiteral(":full_path_from"), range.from);
        query.bindValue(QStringLiteral(":full_path_to"), range.to);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("findByParentFolder"), query);
    return buildProjectFileList(query);
}

// Files still open keep the flag, so they appear in loadListOfRecent once they are closed.
void ProjectFileDao::clearRecent() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("UPDATE project_files SET recent = :recent WHERE opened = :opened "))) {
        query.bindValue(QStringLiteral(":recent"), false);
        query.bindValue(QStringLiteral(":opened"), false);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("clearRecent"), query);
}

void ProjectFileDao::removeByFullPath(const QString &fullPath) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM project_files WHERE full_path = :full_path"))) {
        query.bindValue(QStringLiteral(":full_path"), fullPath);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("removeByFullPath"), query);
}

// Covers a single file as well as a folder with everything below it. Moving /p/a to /p/b turns
// /p/a/x.md into /p/b/x.md: the prefix /p/a/ has 5 characters, and mid(5) leaves x.md. This relies
// on each record from findByParentFolder starting with that prefix. The transaction object lives
// to the end of the method, so it spans all the moves.
void ProjectFileDao::carryToPath(const QString &oldPath, const QString &newPath) const
{
    // Equal paths must stop here: the loop would delete the row at movedPath, which is the record
    // itself, and the update by id would then find nothing. An empty newPath would leave a record
    // without its key.
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return;
    DbTransaction transaction(m_connection);
    // All records are collected before the first change, so the deletions and updates do not run
    // while their rows are still being read.
    QList<ProjectFile> records;
    const ProjectFile own = findByFullPath(oldPath);
    if (own.isValid())
        records << own;
    records << findByParentFolder(oldPath);
    const QString prefix = oldPath + QLatin1Char('/');
    for (ProjectFile record : qAsConst(records)) {
        const QString movedPath = record.fullPath() == oldPath
            ? newPath
            : newPath + QLatin1Char('/') + record.fullPath().mid(prefix.size());
        // full_path is unique.
        removeByFullPath(movedPath);
        // Has to come before setFullPath, after which the path no longer equals oldPath. Records
        // below a folder keep their names, since only the front of their path changes.
        if (record.fullPath() == oldPath)
            record.setName(QFileInfo(newPath).fileName());
        record.setFullPath(movedPath);
        // The id is unchanged, so the same row moves and keeps its editor state; only
        // last_modified is renewed.
        update(record);
    }
}

void ProjectFileDao::removeAll() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    query.exec(QStringLiteral("DELETE FROM project_files"));
    DatabaseSupport::debugQuery(projectFileContext("removeAll"), query);
}

// SQLite sorts NULL before other values, so rows without a last_opened come first here, and a
// limit keeps the earliest opened rows.
QList<ProjectFile> ProjectFileDao::loadListOfOpened(int limit) const
{
    QString sql = QStringLiteral("SELECT * FROM project_files WHERE opened = :opened     ORDER BY last_opened ASC ");
    if (limit > 0)
        sql += QStringLiteral("    LIMIT ") + QString::number(limit);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(sql)) {
        query.bindValue(QStringLiteral(":opened"), true);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("loadListOfOpened"), query);
    return buildProjectFileList(query);
}

// Files that are open are left out even if their recent flag is set. In descending order a NULL
// last_edited comes last, so a limit drops those rows first.
QList<ProjectFile> ProjectFileDao::loadListOfRecent(int limit) const
{
    QString sql = QStringLiteral(
        "SELECT * FROM project_files WHERE recent = :recent AND opened = :opened     ORDER BY last_edited DESC ");
    if (limit > 0)
        sql += QStringLiteral("    LIMIT ") + QString::number(limit);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(sql)) {
        query.bindValue(QStringLiteral(":recent"), true);
        query.bindValue(QStringLiteral(":opened"), false);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectFileContext("loadListOfRecent"), query);
    return buildProjectFileList(query);
}

// The query must stand on a row, as it does after a successful next. The empty path is only a
// start value, replaced by the column full_path.
ProjectFile ProjectFileDao::buildProjectFile(const QSqlQuery &query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    ProjectFile f(QStringLiteral(""));
    f.setId(row.toInt(QStringLiteral("id"), 0));
    f.setName(row.toString(QStringLiteral("name"), QString()));
    f.setFullPath(row.toString(QStringLiteral("full_path"), QString()));
    f.setOpened(row.toBool(QStringLiteral("opened"), false));
    f.setRecent(row.toBool(QStringLiteral("recent"), false));
    f.setEditing(row.toBool(QStringLiteral("editing"), false));
    f.setCursorPosition(row.toInt(QStringLiteral("cursor_position"), 0));
    f.setSelectionStart(row.toInt(QStringLiteral("selection_start"), 0));
    f.setSelectionEnd(row.toInt(QStringLiteral("selection_end"), 0));
    f.setScrollContentY(row.toInt(QStringLiteral("scroll_content_y"), 0));
    f.setSelectedHeadingPathJson(row.toString(QStringLiteral("selected_heading_path_json"), QString()));
    f.setExpandedHeadingPathsJson(row.toString(QStringLiteral("expanded_heading_paths_json"), QString()));
    f.setLastOpened(row.toDateTime(QStringLiteral("last_opened"), now));
    f.setLastEdited(row.toDateTime(QStringLiteral("last_edited"), now));
    f.setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    f.setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return f;
}

// Reads forward from the query's present position, so it must be called before any next. If the
// statement failed the list is empty, and the caller cannot tell this from a table without
// matching rows.
QList<ProjectFile> ProjectFileDao::buildProjectFileList(QSqlQuery &query)
{
    QList<ProjectFile> list;
    if (!query.isActive())
        return list;
    while (query.next())
        list << buildProjectFile(query);
    return list;
}
