/*
 * Keeps the file_metadata table of one project: it creates and rebuilds the table, and reads,
 * writes, moves and deletes its rows. Paths given by callers go through ensureRelativePath before
 * they reach SQL, so an item inside the project is keyed relative to the project folder and one
 * outside it keeps its own path. Single lookups run through findOne and lists through findList,
 * and both end in the same buildResult; insert and update share bindColumns. Methods that must
 * change several rows as one open a DbTransaction, and the helpers they call take DbLock again
 * within it. init has to come first, since it creates the table the writes need.
 */
#include "core/db/FileMetadataDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbField.h"
#include "core/db/DbRow.h"
#include "core/db/SchemaRebuild.h"
#include "core/db/SchemaVersionDao.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

const QString FileMetadataDao::SCHEMA_NAME = QStringLiteral("SCHEMA_FILE_METADATA_VERSION");
const int FileMetadataDao::SCHEMA_VERSION = 17;
// A column added here must also go into FILE_METADATA_UPDATE, FILE_METADATA_INSERT, bindColumns
// and buildResult; one that holds part of the file identity goes into the UPDATE of storePlaces as
// well.
const QString FileMetadataDao::CREATE_TABLE = QStringLiteral(
    "CREATE TABLE file_metadata (    id INTEGER PRIMARY KEY AUTOINCREMENT,     full_path TEXT not null,     "
    "dir_path TEXT not null,     file_name TEXT not null,     position_id INTEGER not null,     "
    "is_draft INTEGER not null,     is_unlisted INTEGER not null,     author_name TEXT,     author_avatar TEXT,     "
    "cover_image_url TEXT,     cover_image_desc TEXT,     content_template TEXT,     directory_template TEXT,     "
    "preview_style TEXT,     mindmap_theme TEXT,     mindmap_layout TEXT,     mindmap_main_topic TEXT,     "
    "creation_time DATETIME not null,     last_modified DATETIME not null,     file_device INTEGER,     "
    "file_inode INTEGER,     file_birth INTEGER,     file_size INTEGER,     file_modified INTEGER,     "
    "content_hash TEXT,     stored_hash TEXT,     file_standing INTEGER);");
// One row per item: code that moves a row onto a path has to clear that path first, as carryRows
// does, or SQLite refuses the write.
const QString FileMetadataDao::CREATE_INDEX_FULL_PATH = QStringLiteral(
    "CREATE UNIQUE INDEX IF NOT EXISTS unique_key_file_metadata__fullpath     ON file_metadata(full_path)");
const QString FileMetadataDao::CREATE_INDEX_DIR_PATH_FILE_NAME =
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS unique_key_file_metadata__dirpath_filename     "
                   "ON file_metadata(dir_path, file_name)");

namespace {
const QString FILE_METADATA_TABLE = QStringLiteral("file_metadata");
// The stored form of the project folder itself. Entries at the top of the project have it as their
// dir_path.
const QString PROJECT_FOLDER = QStringLiteral(".");

QString fileMetadataContext(const char *operation)
{
    return QStringLiteral("FileMetadataDao::") + QLatin1String(operation);
}

// Writes every column but the id, so the record bound to it has to be a complete one: a field left
// empty empties its column.
const QString FILE_METADATA_UPDATE = QStringLiteral(
    "UPDATE file_metadata SET     full_path = :full_path,     dir_path = :dir_path,     file_name = :file_name,     "
    "position_id = :position_id,     is_draft = :is_draft,     is_unlisted = :is_unlisted,     "
    "author_name = :author_name,     author_avatar = :author_avatar,     cover_image_url = :cover_image_url,     "
    "cover_image_desc = :cover_image_desc,     content_template = :content_template,     "
    "directory_template = :directory_template,     preview_style = :preview_style,     "
    "mindmap_theme = :mindmap_theme,     mindmap_layout = :mindmap_layout,     "
    "mindmap_main_topic = :mindmap_main_topic,     creation_time = :creation_time,     "
    "last_modified = :last_modified,     file_device = :file_device,     file_inode = :file_inode,     "
    "file_birth = :file_birth,     file_size = :file_size,     file_modified = :file_modified,     "
    "content_hash = :content_hash,     stored_hash = :stored_hash,     file_standing = :file_standing "
    "WHERE id = (:id)");

// The id is left out, so that SQLite assigns it; insert reads it back into the record.
const QString FILE_METADATA_INSERT = QStringLiteral(
    "INSERT INTO file_metadata (     full_path,     dir_path,     file_name,     position_id,     is_draft,     "
    "is_unlisted,     author_name,     author_avatar,     cover_image_url,     cover_image_desc,     "
    "content_template,     directory_template,     preview_style,     mindmap_theme,     mindmap_layout,     "
    "mindmap_main_topic,     creation_time,     last_modified,     file_device,     file_inode,     file_birth,     "
    "file_size,     file_modified,     content_hash,     stored_hash,     file_standing ) VALUES (     "
    ":full_path,     :dir_path,     "
    ":file_name,     :position_id,     :is_draft,     :is_unlisted,     :author_name,     :author_avatar,     "
    ":cover_image_url,     :cover_image_desc,     :content_template,     :directory_template,     "
    ":preview_style,     :mindmap_theme,     :mindmap_layout,     :mindmap_main_topic,     :creation_time,     "
    ":last_modified,     :file_device,     :file_inode,     :file_birth,     :file_size,     :file_modified,     "
    ":content_hash,     :stored_hash,     :file_standing )");

// Right after its execution a statement that succeeded is active and has no error.
bool succeeded(const QSqlQuery &query)
{
    // A statement whose prepare failed was not executed and is not active, so callers need no
    // check of their own for that case.
    return query.isActive() && query.lastError().type() == QSqlError::NoError;
}
} // namespace

// The project path is made absolute once, because the stored keys are worked out relative to it; a
// relative one would depend on the working directory of the moment.
FileMetadataDao::FileMetadataDao(const DbConnection &connection, const QString &projectPath)
    : m_connection(connection)
    , m_projectPath(QDir(projectPath).absolutePath())
{
}

// Hands SchemaRebuild the steps of a rebuild: read the old rows, drop the indexes and the table,
// create them anew, then write the rows back through addOrUpdate.
void FileMetadataDao::init(const SchemaVersionDao *schemaVersionDao) const
{
    // The two callbacks below share kept and storedVersion by reference: the first fills them, the
    // second reads them. The rebuild therefore has to run before this method returns.
    FileMetadata::ListPtr kept;
    int storedVersion = 0;
    SchemaRebuild rebuild(fileMetadataContext("init"), SCHEMA_NAME, SCHEMA_VERSION);
    rebuild.keepRows([&] {
               // Read together with the rows, since the restoring step must know which version
               // wrote them, not the version the table has afterwards.
               storedVersion = schemaVersionDao->getVersionNum(SCHEMA_NAME);
               // A limit of 0 reads the whole table; the result is null when there was no table
               // yet.
               kept = loadList(0);
           })
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_file_metadata__fullpath"))
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_file_metadata__dirpath_filename"))
        .drop(QStringLiteral("DROP TABLE IF EXISTS file_metadata"))
        .createWhenMissing(FILE_METADATA_TABLE)
        .create(CREATE_TABLE)
        .createIndex(QStringLiteral("Creating index 'unique_key_file_metadata__fullpath' index..."),
                     CREATE_INDEX_FULL_PATH)
        .createIndex(QStringLiteral("Creating index 'unique_key_file_metadata__dirpath_filename' index..."),
                     CREATE_INDEX_DIR_PATH_FILE_NAME)
        .restoreRows([&] {
            if (!kept)
                return;
            // An older table may hold one item twice (once absolute, once
            // relative): its first row is kept, so that the unique indexes
            // cannot fail the whole rebuild at every opening.
            QSet<QString> fullPaths;
            // Mirrors the unique index on dir_path and file_name, as fullPaths mirrors the one on
            // full_path.
            QSet<QString> dirEntries;
            for (const FileMetadata::Ptr &row : *kept) {
                // Must come before the comparison: only in their relative form do an absolute and
                // a relative row of the same item show the same key.
                ensureRelativePaths(*row);
                // The line break keeps folder and name apart: folder "a" with name "bc" and folder
                // "ab" with name "c" would otherwise both give "abc".
                const QString entry = row->dirPath() + QLatin1Char('\n') + row->fileName();
                if (row->fullPath().isEmpty() || fullPaths.contains(row->fullPath()) || dirEntries.contains(entry)) {
                    QtLog::warning() << "FileMetadataDao::init - skipped duplicate row, id=" << row->id()
                                     << ", fullPath=" << row->fullPath();
                    continue;
                }
                fullPaths.insert(row->fullPath());
                dirEntries.insert(entry);
                // The old id must not meet a row inserted earlier in this loop
                // (the new table counts its ids from 1 again): insert, always.
                row->setId(-1);
                // Before version 15 a row's creation time was when the row
                // was written (a mark, a position), not when the project met
                // its item; the item's birth time now keeps the order the
                // folder had.
                if (storedVersion < 15)
                    row->setCreationTime(QDateTime());
                // Version 16 records what the project saw of each item's
                // file; a row of an older table starts without it and gets
                // it when its file is next listed.
                addOrUpdate(*row);
            }
        });
    rebuild.run(m_connection, schemaVersionDao);
}

// A limit below 1 reads all rows in no set order; a limit of 20 reads the 20 rows modified last.
// Returns null only when the table does not exist, which init tells apart from an empty table.
FileMetadata::ListPtr FileMetadataDao::loadList(int limit) const
{
    // findList takes the lock again on the same thread, so this code counts on DbLock being
    // nestable, as do addOrUpdate and the transactions.
    const DbLock lock(m_connection);
    if (!DatabaseSupport::hasTable(lock.database(), FILE_METADATA_TABLE))
        return nullptr;
    if (limit < 1)
        return findList("loadList", QStringLiteral("SELECT * FROM file_metadata"), {});
    // The limit is an int of at least 1 here, so its digits are put straight into the SQL text.
    return findList("loadList",
                    QStringLiteral("SELECT * FROM file_metadata     ORDER BY last_modified DESC     LIMIT ")
                        + QString::number(limit),
                    {});
}

// The id alone decides between update and insert; the path is not looked up. An id without a row,
// such as -1, leads to an insert, which returns false when the path already has a row. The record
// passed in is changed: its paths become relative, and its id and times are set to what was
// written.
bool FileMetadataDao::addOrUpdate(FileMetadata &fileMetadata) const
{
    // Its lookup and its write form one step for the other threads.
    const DbLock operationLock(m_connection);
    ensureRelativePaths(fileMetadata);
    const FileMetadata::Ptr stored = findById(fileMetadata.id());
    if (stored) {
        fileMetadata.setId(stored->id());
        // The time of the first meeting is kept across updates: whatever creation time the caller
        // set is replaced by the stored one. Callers that go to update directly must bring the
        // right time themselves.
        fileMetadata.setCreationTime(stored->creationTime());
        fileMetadata.setLastModified(QDateTime::currentDateTime());
        return update(fileMetadata);
    }
    return insert(fileMetadata);
}

// Binds the placeholders that the INSERT and the UPDATE have in common. The :id belongs to the
// UPDATE only, so update binds it itself.
void FileMetadataDao::bindColumns(QSqlQuery &query, const FileMetadata &m) const
{
    query.bindValue(QStringLiteral(":full_path"), m.fullPath());
    query.bindValue(QStringLiteral(":dir_path"), m.dirPath());
    query.bindValue(QStringLiteral(":file_name"), m.fileName());
    query.bindValue(QStringLiteral(":position_id"), m.positionId());
    query.bindValue(QStringLiteral(":is_draft"), m.isDraft());
    query.bindValue(QStringLiteral(":is_unlisted"), m.isUnlisted());
    query.bindValue(QStringLiteral(":author_name"), m.authorName());
    query.bindValue(QStringLiteral(":author_avatar"), m.authorAvatar());
    query.bindValue(QStringLiteral(":cover_image_url"), m.coverImageUrl());
    query.bindValue(QStringLiteral(":cover_image_desc"), m.coverImageDesc());
    query.bindValue(QStringLiteral(":content_template"), m.contentTemplate());
    query.bindValue(QStringLiteral(":directory_template"), m.directoryTemplate());
    query.bindValue(QStringLiteral(":preview_style"), m.previewStyle());
    query.bindValue(QStringLiteral(":mindmap_theme"), m.mindMapTheme());
    query.bindValue(QStringLiteral(":mindmap_layout"), m.mindMapLayout());
    query.bindValue(QStringLiteral(":mindmap_main_topic"), m.mindMapMainTopic());
    query.bindValue(QStringLiteral(":creation_time"), DatabaseSupport::dateTimeValue(m.creationTime()));
    query.bindValue(QStringLiteral(":last_modified"), DatabaseSupport::dateTimeValue(m.lastModified()));
    // The identity columns are written along with the rest, so saving a record also writes back
    // the file identity it was loaded with.
    const FileIdentity &identity = m.fileIdentity();
    query.bindValue(QStringLiteral(":file_device"), identity.device);
    query.bindValue(QStringLiteral(":file_inode"), identity.inode);
    query.bindValue(QStringLiteral(":file_birth"), identity.birthNs);
    query.bindValue(QStringLiteral(":file_size"), identity.size);
    query.bindValue(QStringLiteral(":file_modified"), identity.modifiedNs);
    query.bindValue(QStringLiteral(":content_hash"), identity.contentHash);
    query.bindValue(QStringLiteral(":stored_hash"), identity.storedHash);
    query.bindValue(QStringLiteral(":file_standing"), identity.standing);
}

// Writes a new row whatever id the record carries, and fills in the record's relative paths,
// missing creation time, last-modified time and new id. A path that already has a row fails on the
// unique index and gives false.
bool FileMetadataDao::insert(FileMetadata &fileMetadata) const
{
    ensureRelativePaths(fileMetadata);
    // A row carried from another place (a move) keeps its time; a new one
    // records the first meeting with its item.
    if (!fileMetadata.creationTime().isValid())
        fileMetadata.setCreationTime(
            FileMetadata::firstMeetingTime(QFileInfo(QDir(m_projectPath).filePath(fileMetadata.fullPath()))));
    fileMetadata.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(FILE_METADATA_INSERT)) {
        bindColumns(query, fileMetadata);
        query.exec();
    }
    DatabaseSupport::debugQuery(fileMetadataContext("insert"), query);
    // When nothing was inserted there is no last id, and the invalid value converts to 0. meet
    // relies on this to tell a stored row from a failed one.
    fileMetadata.setId(query.lastInsertId().toInt());
    return succeeded(query);
}

// Gives a row to those items that have none and returns only the rows made now, so an empty list
// means that nothing new was stored.
FileMetadata::ListPtr FileMetadataDao::meet(const QList<QFileInfo> &items) const
{
    auto met = std::make_shared<FileMetadata::List>();
    if (items.isEmpty())
        return met;
    // One transaction for a whole folder: a write of its own for each row
    // would wait on the disk as many times.
    DbTransaction transaction(m_connection);
    for (const QFileInfo &item : items) {
        const QString path = item.absoluteFilePath();
        // A known item keeps its row and its creation time. An item listed twice is also caught
        // here, as the second lookup finds the row inserted for the first.
        if (findByFullPath(path))
            continue;
        auto row = std::make_shared<FileMetadata>(path);
        row->setCreationTime(FileMetadata::firstMeetingTime(item));
        insert(*row);
        // A row that could not be inserted is left out and the loop goes on; one bad entry does
        // not stop the others from being recorded.
        if (row->id() > 0)
            met->push_back(row);
    }
    // Without the commit none of the new rows is in the table, so none is handed out.
    if (!transaction.commit())
        met->clear();
    return met;
}

// Overwrites the row with the record's id and stamps it as modified now. An id that matches no row
// changes nothing, yet counts as success, because the statement itself ran without error.
bool FileMetadataDao::update(FileMetadata &fileMetadata) const
{
    ensureRelativePaths(fileMetadata);
    fileMetadata.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(FILE_METADATA_UPDATE)) {
        bindColumns(query, fileMetadata);
        query.bindValue(QStringLiteral(":id"), fileMetadata.id());
        query.exec();
    }
    DatabaseSupport::debugQuery(fileMetadataContext("update"), query);
    return succeeded(query);
}

// Moves the rows of an item and of everything beneath it to a new path, keeping their ids, marks
// and creation times. Returns true as well when there was nothing to carry; false means that the
// table was left as it was.
bool FileMetadataDao::carryRows(const QString &oldPath, const QString &newPath) const
{
    // Cleaned so that two spellings of one path, such as "/p/docs/" and "/p/docs", count as equal
    // and lead to the same rows.
    const QString from = QDir::cleanPath(oldPath);
    const QString to = QDir::cleanPath(newPath);
    // The project folder's own keys are relative to it and stay valid.
    if (from == to || ensureRelativePath(from) == PROJECT_FOLDER)
        return true;
    DbTransaction transaction(m_connection);
    // The rows are read into memory before the target is cleared and are later written back by id.
    const FileMetadata::Ptr own = findByFullPath(from);
    const FileMetadata::ListPtr below = findDescendantsByDirPath(from);
    if (!own && below->empty())
        return true;
    // Half-done carrying would leave a row behind or lose one: all or nothing.
    if (!transaction.isActive() || FileUtils::isParent(from, to) || FileUtils::isParent(to, from)) {
        // One place inside the other is refused, because clearing the target would delete rows
        // still to be carried: from docs/a to docs, everything beneath docs would go, the rows of
        // docs/a included.
        QtLog::warning() << "FileMetadataDao::carryRows - not carried: " << from << " => " << to;
        return false;
    }
    // Rows already at the target have to go first, or the unique indexes would refuse the carried
    // ones. What they held is replaced by what is carried.
    bool ok = removeItemAndBelowInTransaction(to);
    if (own) {
        own->setFullPath(to);
        ok = ok && update(*own);
    }
    const QDir project(m_projectPath);
    const QDir fromDir(from);
    for (const FileMetadata::Ptr &row : *below) {
        if (!ok)
            break;
        // With project /p, a move from /p/a to /p/b and the stored row a/x/y.md, this gives
        // /p/a/x/y.md. Relative to the old folder that is x/y.md, the new path becomes
        // /p/b/x/y.md, and update stores it as b/x/y.md. A row stored with an absolute path passes
        // through filePath unchanged.
        const QString rowPath = project.filePath(row->fullPath());
        row->setFullPath(QDir(to).filePath(fromDir.relativeFilePath(rowPath)));
        ok = update(*row);
    }
    if (!ok) {
        transaction.rollback();
        QtLog::warning() << "FileMetadataDao::carryRows - rolled back: " << from << " => " << to;
        return false;
    }
    return transaction.commit();
}

// Applies one batch as a whole: deletes the replaced rows, then updates the places, then inserts
// the new rows. The deletions come first to free paths that the later steps may take. If one step
// fails, the batch is rolled back and false is returned.
bool FileMetadataDao::storePlaces(const QList<int> &replaced, const QList<RowPlace> &places,
                                  QList<FileMetadata> &newRows) const
{
    if (replaced.isEmpty() && places.isEmpty() && newRows.isEmpty())
        return true;
    DbTransaction transaction(m_connection);
    if (!transaction.isActive())
        return false;
    bool ok = true;
    for (const int id : replaced) {
        if (ok)
            ok = removeById(id);
    }
    // SQLite checks the unique indexes at each UPDATE, not at the commit. A path must be free when
    // its place has its turn, so the order of places matters when one row takes the path another
    // one leaves.
    for (const RowPlace &place : places) {
        if (!ok)
            break;
        const DbLock lock(m_connection);
        QSqlQuery query(lock.database());
        // An empty path means that the item stayed where it was: only its file identity is written
        // and the three path columns keep their values.
        const bool moved = !place.fullPath.isEmpty();
        const QString sql = QStringLiteral("UPDATE file_metadata SET ")
            + (moved ? QStringLiteral("full_path = :full_path, dir_path = :dir_path, file_name = :file_name, ")
                     : QString())
            + QStringLiteral("file_device = :file_device, file_inode = :file_inode, file_birth = :file_birth, "
                             "file_size = :file_size, file_modified = :file_modified, content_hash = :content_hash, "
                             "stored_hash = :stored_hash, file_standing = :file_standing WHERE id = :id");
        // Unlike update, this leaves last_modified and the other metadata columns alone, so noting
        // what a file looks like now does not count as a change of its metadata.
        if (query.prepare(sql)) {
            if (moved) {
                // A throwaway record splits the path into folder and name, so that a moved row
                // gets the same form as an inserted one: /p/docs/a.md in project /p becomes
                // docs/a.md, docs and a.md.
                FileMetadata row(place.fullPath);
                ensureRelativePaths(row);
                query.bindValue(QStringLiteral(":full_path"), row.fullPath());
                query.bindValue(QStringLiteral(":dir_path"), row.dirPath());
                query.bindValue(QStringLiteral(":file_name"), row.fileName());
            }
            query.bindValue(QStringLiteral(":file_device"), place.identity.device);
            query.bindValue(QStringLiteral(":file_inode"), place.identity.inode);
            query.bindValue(QStringLiteral(":file_birth"), place.identity.birthNs);
            query.bindValue(QStringLiteral(":file_size"), place.identity.size);
            query.bindValue(QStringLiteral(":file_modified"), place.identity.modifiedNs);
            query.bindValue(QStringLiteral(":content_hash"), place.identity.contentHash);
            query.bindValue(QStringLiteral(":stored_hash"), place.identity.storedHash);
            query.bindValue(QStringLiteral(":file_standing"), place.identity.standing);
            query.bindValue(QStringLiteral(":id"), place.id);
            query.exec();
        }
        DatabaseSupport::debugQuery(fileMetadataContext("storePlaces"), query);
        ok = succeeded(query);
    }
    for (FileMetadata &row : newRows) {
        if (!ok)
            break;
        // Looked up after the moves, so a path that a row has just been moved to counts as taken.
        // The skipped record gets no id, and the batch still succeeds.
        if (findByFullPath(row.fullPath()))
            continue;
        ok = insert(row);
    }
    if (!ok) {
        transaction.rollback();
        QtLog::warning() << "FileMetadataDao::storePlaces - rolled back, places=" << places.size()
                         << ", newRows=" << newRows.size();
        return false;
    }
    return transaction.commit();
}

// Runs a statement with at most one bound value; an empty placeholder means that it takes none.
// True says that the statement ran, not that it found or changed a row.
bool FileMetadataDao::execBound(QSqlQuery &query, const char *operation, const QString &sql,
                                const QString &placeholder, const QVariant &value) const
{
    if (query.prepare(sql)) {
        if (!placeholder.isEmpty())
            query.bindValue(placeholder, value);
        query.exec();
    }
    DatabaseSupport::debugQuery(fileMetadataContext(operation), query);
    return succeeded(query);
}

// Gives the first matching row. Null stands for no such row and for a failed statement alike; the
// failure shows only in what debugQuery is given.
FileMetadata::Ptr FileMetadataDao::findOne(const char *operation, const QString &sql, const QString &placeholder,
                                           const QVariant &value) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    execBound(query, operation, sql, placeholder, value);
    if (query.isActive() && query.next())
        return buildResult(query);
    return nullptr;
}

// The common way for all list lookups. It tries SqliteStatement first and falls back to QSqlQuery
// with the same SQL and values. The result is never null: a failed query gives an empty list, and
// carryRows and the removal of descendants go through it without a check.
FileMetadata::ListPtr FileMetadataDao::findList(const char *operation, const QString &sql,
                                                const SqliteStatement::Values &values) const
{
    const DbLock lock(m_connection);
    const QSqlDatabase db = lock.database();
    // Taken once, so that rows without a readable date share one substitute time instead of
    // differing by the moment each was read.
    const QDateTime now = QDateTime::currentDateTime();
    {
        // A project's rows are read once each, in order: the statement gives
        // them one by one instead of keeping a copy of all as QSqlQuery does.
        SqliteStatement statement(db);
        // When either step fails, the inner block ends and the statement is gone before QSqlQuery
        // runs the same SQL.
        if (statement.prepare(sql) && statement.bindValues(values)) {
            FileMetadata::ListPtr list = buildResultList(statement, now);
            DatabaseSupport::debugStatement(fileMetadataContext(operation), statement);
            return list;
        }
    }
    // Another driver, or a statement SQLite refuses (a missing table): Qt
    // runs it and tells why.
    QSqlQuery query(db);
    if (query.prepare(sql)) {
        for (const auto &value : values)
            query.bindValue(value.first, value.second);
        query.exec();
    }
    DatabaseSupport::debugQuery(fileMetadataContext(operation), query);
    return buildResultList(query, now);
}

// Runs a DELETE and is true even when no row matched. carryRows depends on that, as the place it
// clears is often empty.
bool FileMetadataDao::remove(const char *operation, const QString &sql, const QString &placeholder,
                             const QVariant &value) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    return execBound(query, operation, sql, placeholder, value);
}

FileMetadata::Ptr FileMetadataDao::findById(int id) const
{
    return findOne("findById", QStringLiteral("SELECT * FROM file_metadata WHERE id = :id "), QStringLiteral(":id"),
                   id);
}

// Takes an absolute path or one relative to the project: /p/docs/a.md and docs/a.md find the same
// row in project /p.
FileMetadata::Ptr FileMetadataDao::findByFullPath(const QString &fullPath) const
{
    return findOne("findByFullPath", QStringLiteral("SELECT * FROM file_metadata WHERE full_path = :full_path "),
                   QStringLiteral(":full_path"), ensureRelativePath(fullPath));
}

// Finds the rows of several paths with one statement. Paths without a row are simply absent, and
// the rows come in no set order, so callers match them by path and not by position.
FileMetadata::ListPtr FileMetadataDao::findByFullPaths(const QStringList &fullPaths) const
{
    // Without a path the SQL would end at WHERE and be invalid.
    if (fullPaths.isEmpty())
        return std::make_shared<FileMetadata::List>();
    QStringList conditions;
    SqliteStatement::Values values;
    values.reserve(fullPaths.size());
    // Two paths give "full_path = :full_path_0 OR full_path = :full_path_1". SQLite limits the
    // bound values of one statement, so a very long list has to be split by the caller.
    for (int i = 0; i < fullPaths.size(); ++i) {
        conditions << QStringLiteral(" full_path = :full_path_%1").arg(i);
        values.append({QStringLiteral(":full_path_%1").arg(i), ensureRelativePath(fullPaths.at(i))});
    }
    return findList("findByFullPaths",
                    QStringLiteral("SELECT * FROM file_metadata WHERE ") + conditions.join(QStringLiteral(" OR ")),
                    values);
}

// Only the entries directly in the folder, not those in its subfolders. For the project folder
// these are the rows whose dir_path is ".".
FileMetadata::ListPtr FileMetadataDao::findChildrenByDirPath(const QString &dirPath) const
{
    return findList("findChildrenByDirPath",
                    QStringLiteral("SELECT * FROM file_metadata WHERE dir_path = :dir_path     ORDER BY position_id ASC "),
                    {{QStringLiteral(":dir_path"), ensureRelativePath(dirPath)}});
}

// Finds the rows at any depth beneath the folder, without the folder's own row. They are sorted by
// position across the whole subtree, not folder by folder.
FileMetadata::ListPtr FileMetadataDao::findDescendantsByDirPath(const QString &dirPath) const
{
    const QString stored = ensureRelativePath(dirPath);
    // The project folder's own row does not come up here: its dir_path is the parent folder, which
    // lies outside the project and is stored absolute.
    if (stored == PROJECT_FOLDER) {
        // Everything inside the project is stored relative; only items outside it are absolute.
        return findList("findDescendantsByDirPath",
                        QStringLiteral("SELECT * FROM file_metadata     WHERE dir_path = :dir_path OR         "
                                       "substr(dir_path, 1, 1) <> '/'    ORDER BY position_id ASC "),
                        {{QStringLiteral(":dir_path"), stored}});
    }
    // A half-open range instead of LIKE: case-sensitive, and "%" or "_" in a folder name match only themselves.
    const DatabaseSupport::PathRange range = DatabaseSupport::descendantsRange(stored);
    // The equality takes the entries directly in the folder, the range those in its subfolders:
    // for docs, a row with dir_path docs matches the first and one with docs/img the second.
    return findList("findDescendantsByDirPath",
                    QStringLiteral("SELECT * FROM file_metadata     WHERE dir_path = :dir_path OR         "
                                   "(dir_path >= :dir_path_from AND dir_path < :dir_path_to)    "
                                   "ORDER BY position_id ASC "),
                    {{QStringLiteral(":dir_path"), stored},
                     {QStringLiteral(":dir_path_from"), range.from},
                     {QStringLiteral(":dir_path_to"), range.to}});
}

// Unlike loadList, this does not look for the table first, so a missing table gives an empty list
// instead of null.
FileMetadata::ListPtr FileMetadataDao::findAll() const
{
    return findList("findAll", QStringLiteral("SELECT * FROM file_metadata "), {});
}

FileMetadata::ListPtr FileMetadataDao::findDraft() const
{
    return findList("findDraft", QStringLiteral("SELECT * FROM file_metadata WHERE is_draft = :is_draft "),
                    {{QStringLiteral(":is_draft"), true}});
}

bool FileMetadataDao::removeById(int id) const
{
    return remove("removeById", QStringLiteral("DELETE FROM file_metadata WHERE id = :id "), QStringLiteral(":id"), id);
}

// Deletes the item's own row only; for a folder the rows beneath it stay. removeItemAndBelow takes
// both.
bool FileMetadataDao::removeByFullPath(const QString &fullPath) const
{
    return remove("removeByFullPath", QStringLiteral("DELETE FROM file_metadata WHERE full_path = :full_path "),
           QStringLiteral(":full_path"), ensureRelativePath(fullPath));
}

// Deletes the entries directly in the folder. The folder's own row and the rows of deeper levels
// stay.
bool FileMetadataDao::removeByDirPath(const QString &dirPath) const
{
    return remove("removeByDirPath", QStringLiteral("DELETE FROM file_metadata WHERE dir_path = :dir_path "),
           QStringLiteral(":dir_path"), ensureRelativePath(dirPath));
}

bool FileMetadataDao::removeItemAndBelow(const QString &path) const
{
    DbTransaction transaction(m_connection);
    if (removeItemAndBelowInTransaction(path))
        return transaction.commit();
    transaction.rollback();
    return false;
}

// Neither commits nor rolls back, so that carryRows can make it part of its own transaction. The
// caller must hold one and roll it back on false, since some rows may be gone by then.
bool FileMetadataDao::removeItemAndBelowInTransaction(const QString &path) const
{
    // The very rows the descendants' finder gives, so that both agree on
    // what lies below a folder.
    bool ok = removeByFullPath(path);
    const FileMetadata::ListPtr below = findDescendantsByDirPath(path);
    for (const FileMetadata::Ptr &row : *below)
        ok = ok && removeById(row->id());
    return ok;
}

// Empties the table but keeps it and its indexes. With AUTOINCREMENT the ids go on from the
// highest one used, so an id still held in memory is not given to another item.
void FileMetadataDao::removeAll() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    query.exec(QStringLiteral("DELETE FROM file_metadata"));
    DatabaseSupport::debugQuery(fileMetadataContext("removeAll"), query);
}

// Turns a path into its stored key. In project /p, /p/docs/a.md becomes docs/a.md and /p itself
// becomes "."; for /q/b.md the relative form would start with "..", so it stays /q/b.md. A key
// already relative comes out the same, so converting twice, as addOrUpdate and insert do, is
// harmless.
QString FileMetadataDao::ensureRelativePath(const QString &path) const
{
    const QString relative = QDir(m_projectPath).relativeFilePath(path);
    // An outside path is returned exactly as given, not cleaned, so a lookup has to spell it the
    // way it was stored.
    if (relative.startsWith(QStringLiteral(".."), Qt::CaseSensitive))
        return path;
    if (relative.isEmpty())
        return PROJECT_FOLDER;
    return relative;
}

void FileMetadataDao::ensureRelativePaths(FileMetadata &fileMetadata) const
{
    fileMetadata.setFullPath(ensureRelativePath(fileMetadata.fullPath()));
    fileMetadata.setDirPath(ensureRelativePath(fileMetadata.dirPath()));
}

FileMetadata::Ptr FileMetadataDao::buildResult(const QSqlQuery &query)
{
    return buildResult(DbRow(query), QDateTime::currentDateTime());
}

// Builds one record from the current row; the second argument of each read is the fallback for a
// value the row does not have. The date fallback comes from the caller, so that a whole list can
// share it.
FileMetadata::Ptr FileMetadataDao::buildResult(const DbRow &row, const QDateTime &now)
{
    const int id = row.toInt(QStringLiteral("id"), 0);
    const QString fullPath = row.toString(QStringLiteral("full_path"), QString());
    const QString dirPath = row.toString(QStringLiteral("dir_path"), QString());
    // The paths are taken as stored, so a loaded record has relative paths for items inside the
    // project. Code that needs the file itself has to resolve them against the project folder, as
    // carryRows does.
    const FileMetadata::Ptr m =
        FileMetadata::fromStoredPaths(fullPath, dirPath, row.toString(QStringLiteral("file_name"), QString()));
    m->setId(id);
    // Positions are 64-bit.
    m->setPositionId(row.toLongLong(QStringLiteral("position_id"), 0));
    m->setIsDraft(row.toBool(QStringLiteral("is_draft"), false));
    m->setIsUnlisted(row.toBool(QStringLiteral("is_unlisted"), false));
    m->setAuthorName(row.toString(QStringLiteral("author_name"), QString()));
    m->setAuthorAvatar(row.toString(QStringLiteral("author_avatar"), QString()));
    m->setCoverImageUrl(row.toString(QStringLiteral("cover_image_url"), QString()));
    m->setCoverImageDesc(row.toString(QStringLiteral("cover_image_desc"), QString()));
    m->setContentTemplate(row.toString(QStringLiteral("content_template"), QString()));
    m->setDirectoryTemplate(row.toString(QStringLiteral("directory_template"), QString()));
    m->setPreviewStyle(row.toString(QStringLiteral("preview_style"), QString()));
    m->setMindMapTheme(row.toString(QStringLiteral("mindmap_theme"), QString()));
    m->setMindMapLayout(row.toString(QStringLiteral("mindmap_layout"), QString()));
    m->setMindMapMainTopic(row.toString(QStringLiteral("mindmap_main_topic"), QString()));
    m->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    m->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    FileIdentity identity;
    identity.device = row.toLongLong(QStringLiteral("file_device"), 0);
    identity.inode = row.toLongLong(QStringLiteral("file_inode"), 0);
    identity.birthNs = row.toLongLong(QStringLiteral("file_birth"), 0);
    // The fallback is -1 and not 0, because 0 is the real size of an empty file.
    identity.size = row.toLongLong(QStringLiteral("file_size"), -1);
    identity.modifiedNs = row.toLongLong(QStringLiteral("file_modified"), 0);
    identity.contentHash = row.toString(QStringLiteral("content_hash"), QString());
    identity.storedHash = row.toString(QStringLiteral("stored_hash"), QString());
    identity.standing = row.toInt(QStringLiteral("file_standing"), FileIdentity::Unknown);
    m->setFileIdentity(identity);
    return m;
}

FileMetadata::ListPtr FileMetadataDao::buildResultList(QSqlQuery &query)
{
    return buildResultList(query, QDateTime::currentDateTime());
}

// An inactive query, one that failed to prepare or to run, gives an empty list rather than null.
FileMetadata::ListPtr FileMetadataDao::buildResultList(QSqlQuery &query, const QDateTime &now)
{
    auto list = std::make_shared<FileMetadata::List>();
    if (!query.isActive())
        return list;
    // A project holds a row for every item it has met: the columns are
    // looked up once for all of them.
    const DbRow row(query);
    // The row object is made once before the first next() and reads whichever row the query stands
    // on.
    while (query.next())
        list->push_back(buildResult(row, now));
    return list;
}

// The same for SqliteStatement. It needs no check of its own, because findList comes here only
// after preparing and binding succeeded.
FileMetadata::ListPtr FileMetadataDao::buildResultList(SqliteStatement &statement, const QDateTime &now)
{
    auto list = std::make_shared<FileMetadata::List>();
    const DbRow row(statement);
    while (statement.next())
        list->push_back(buildResult(row, now));
    return list;
}
