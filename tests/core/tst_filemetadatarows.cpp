#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbRow.h"
#include "core/db/FileMetadata.h"
#include "core/db/FileMetadataDao.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/SqliteStatement.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <memory>

// The records of file_metadata as the list reads give them (on the
// connection's SQLite handle) against the records the same rows give through
// QSqlQuery, field for field. A seeded generator writes the rows with plain
// SQL: every storage class in every column, NULLs wherever the table allows
// them, numbers past the range of their field, texts in number columns and
// dates in every form. QUILLORY_RECORD_ROWS_SEED picks the seed and
// QUILLORY_RECORD_ROWS the number of rows.
namespace RecordRowsTest {

// A column of a generated table: its name as the table declares it, whether
// it may hold NULL and whether it holds a date.
struct Column
{
    QString name;
    bool nullable;
    bool date;
};

// The current table, column by column.
QList<Column> currentColumns()
{
    const QStringList notNull = {"full_path", "dir_path",  "file_name",     "position_id",
                                 "is_draft",  "is_unlisted", "creation_time", "last_modified"};
    const QStringList names = {"full_path",       "dir_path",         "file_name",          "position_id",
                               "is_draft",        "is_unlisted",      "author_name",        "author_avatar",
                               "cover_image_url", "cover_image_desc", "content_template",   "directory_template",
                               "preview_style",   "mindmap_theme",    "mindmap_layout",     "mindmap_main_topic",
                               "creation_time",   "last_modified",    "file_device",        "file_inode",
                               "file_birth",      "file_size",        "file_modified",      "content_hash",
                               "stored_hash",     "file_standing"};
    QList<Column> columns;
    for (const QString &name : names)
        columns.append({name, !notNull.contains(name), name == "creation_time" || name == "last_modified"});
    return columns;
}

// A table of an older shape: fewer columns, some without a declared type
// (so they keep every value as it was written), names in other cases, and a
// column the records do not read.
const QString OLDER_TABLE = QStringLiteral(
    "CREATE TABLE file_metadata (ID INTEGER PRIMARY KEY, Full_Path, DIR_PATH TEXT, file_name, "
    "position_id INTEGER, Is_Draft, creation_time DATETIME, remark TEXT, content_hash)");
QList<Column> olderColumns()
{
    return {{"Full_Path", true, false},     {"DIR_PATH", true, false}, {"file_name", true, false},
            {"position_id", true, false},   {"Is_Draft", true, false}, {"creation_time", true, true},
            {"remark", true, false},        {"content_hash", true, false}};
}

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    return choices.at(int(random.bounded(quint32(choices.size()))));
}

QString randomText(QRandomGenerator &random, int length)
{
    // Plain letters, accents, CJK, a character beyond the BMP (a surrogate
    // pair), lone surrogates, a NUL, a combining mark and quotes.
    static const QStringList pieces = {"a",      "Z",      "7",      " ",      "/",      ".",      "\u00e9",
                                       "\u00df", "\u0130", "\u6f22", "\u5b57", "\u03a9", "\u0301", "'",
                                       "\"",     "%",      "_",      QString(QChar(0xD83D)) + QChar(0xDE00),
                                       QString(QChar(0xD800)), QString(QChar(0xDFFF)), QString(QChar(0))};
    QString text;
    for (int i = 0; i < length; ++i)
        text += pick(random, pieces);
    return text;
}

QString randomDate(QRandomGenerator &random)
{
    const int kind = int(random.bounded(10));
    if (kind >= 8) {
        // Texts that are no date-time, or only nearly one.
        return pick(random, {"2026-13-01T00:00:00", "2026-02-30T10:00:00", "2026-03-04T24:00:00",
                             "2026-03-04T25:00:00", "2026-03-04", "10:11:12", "2026-03-04T05:06",
                             "2026-03-04T05:06:07.1234567", "2026-03-04T05:06:07,5", "not a date", "",
                             "2026-3-4T5:6:7", "20260304T050607", "2026-03-04T05:06:07+25:00"});
    }
    const QDate date(2000 + int(random.bounded(40)), 1 + int(random.bounded(12)), 1 + int(random.bounded(28)));
    const QTime time(int(random.bounded(24)), int(random.bounded(60)), int(random.bounded(60)),
                     int(random.bounded(1000)));
    QString text = date.toString(QStringLiteral("yyyy-MM-dd")) + (random.bounded(4) == 0 ? " " : "T")
        + time.toString(random.bounded(2) == 0 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    text += pick(random, {"", "", "", "Z", "+02:00", "-05:30", "+0100", "+14:00"});
    return text;
}

// A value to bind: the storage class follows from its type (and from the
// column's affinity, which turns "12" into 12 in a number column).
QVariant randomValue(QRandomGenerator &random, const Column &column)
{
    for (;;) {
        const int kind = int(random.bounded(column.date ? 16 : 12));
        switch (kind) {
        case 0:
            if (!column.nullable)
                continue;
            return QVariant(QVariant::String);
        case 1:
            return QStringLiteral("");
        case 2:
            return randomText(random, 1 + int(random.bounded(12)));
        case 3: {
            // A long text: a random piece many times over, and a random end.
            const QString piece = randomText(random, 20 + int(random.bounded(20)));
            return piece.repeated(20 + int(random.bounded(100))) + randomText(random, int(random.bounded(20)));
        }
        case 4:
            return pick(random, {"12", "-7", "+3", " 12 ", "007", "1e3", "0x1F", "1.5", "9223372036854775808",
                                 "x", "true", "false", "TRUE", "0", "1"});
        case 5:
            return qlonglong(random.bounded(2001)) - 1000;
        case 6: {
            const QList<qlonglong> wide = {2147483648LL, -2147483649LL, std::numeric_limits<qint64>::max(),
                                           std::numeric_limits<qint64>::min(), qlonglong(1) << 40,
                                           -(qlonglong(1) << 52)};
            return wide.at(int(random.bounded(quint32(wide.size()))));
        }
        case 7: {
            const QList<double> reals = {1.5, -0.0, 2.0, 1e300, -2.5e-7, 3.9999999, 2147483648.5, -1e19,
                                         std::numeric_limits<double>::infinity()};
            return reals.at(int(random.bounded(quint32(reals.size()))));
        }
        case 8: {
            QByteArray bytes;
            const int size = int(random.bounded(24));
            for (int i = 0; i < size; ++i)
                bytes += char(random.bounded(256));
            return bytes;
        }
        case 9:
            return QByteArray("\xc3\xa9t\xc3", 4);
        default:
            return randomDate(random);
        }
    }
}

// Writes `count` generated rows into file_metadata with plain SQL; a row the
// table refuses (a value NOT NULL or a unique index does not take) is drawn
// again. The ids are given too: in range, past the range of an int, negative,
// or left to the table. Returns the first unexpected error, or "".
QString writeRows(QSqlDatabase db, QRandomGenerator &random, const QList<Column> &columns, const QString &idColumn,
                  int count)
{
    QStringList names{idColumn};
    QStringList placeholders{QStringLiteral("?")};
    for (const Column &column : columns) {
        names << column.name;
        placeholders << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO file_metadata (") + names.join(", ") + ") VALUES ("
        + placeholders.join(", ") + ")";
    QHash<QString, QVariant> previous;
    for (int row = 0; row < count;) {
        QSqlQuery query(db);
        if (!query.prepare(sql))
            return query.lastError().text();
        const qlonglong ids[] = {row + 1, (qlonglong(1) << 32) + row, -7 * (row + 1), 0};
        const qlonglong id = ids[random.bounded(4)];
        query.addBindValue(id == 0 ? QVariant(QVariant::LongLong) : QVariant(id));
        for (const Column &column : columns) {
            // Rows written together share their times.
            QVariant value = column.date && previous.contains(column.name) && random.bounded(3) == 0
                ? previous.value(column.name)
                : randomValue(random, column);
            previous.insert(column.name, value);
            query.addBindValue(value);
        }
        if (query.exec()) {
            ++row;
        } else if (!query.lastError().text().contains("constraint", Qt::CaseInsensitive)
                   && !query.lastError().text().contains("mismatch", Qt::CaseInsensitive)) {
            return query.lastError().text();
        }
    }
    return QString();
}

QString textField(const QString &name, const QString &value)
{
    return name + (value.isNull() ? QStringLiteral(" (null)=") : QStringLiteral("=")) + value;
}

QString dateField(const QString &name, const QDateTime &value)
{
    if (!value.isValid())
        return name + QStringLiteral("=invalid");
    return name + QLatin1Char('=') + value.toString(Qt::ISODateWithMs) + QStringLiteral(" spec ")
        + QString::number(int(value.timeSpec())) + QStringLiteral(" offset ") + QString::number(value.offsetFromUtc())
        + QStringLiteral(" ms ") + QString::number(value.toMSecsSinceEpoch());
}

// Every field of a record, as text: what two records must share to be the same.
QStringList fields(const FileMetadata &m)
{
    const FileIdentity &identity = m.fileIdentity();
    return {QStringLiteral("id=%1").arg(m.id()),
            textField("full_path", m.fullPath()),
            textField("dir_path", m.dirPath()),
            textField("file_name", m.fileName()),
            QStringLiteral("position_id=%1").arg(m.positionId()),
            QStringLiteral("is_draft=%1").arg(m.isDraft()),
            QStringLiteral("is_unlisted=%1").arg(m.isUnlisted()),
            textField("author_name", m.authorName()),
            textField("author_avatar", m.authorAvatar()),
            textField("cover_image_url", m.coverImageUrl()),
            textField("cover_image_desc", m.coverImageDesc()),
            textField("content_template", m.contentTemplate()),
            textField("directory_template", m.directoryTemplate()),
            textField("preview_style", m.previewStyle()),
            textField("mindmap_theme", m.mindMapTheme()),
            textField("mindmap_layout", m.mindMapLayout()),
            textField("mindmap_main_topic", m.mindMapMainTopic()),
            dateField("creation_time", m.creationTime()),
            dateField("last_modified", m.lastModified()),
            QStringLiteral("file_device=%1").arg(identity.device),
            QStringLiteral("file_inode=%1").arg(identity.inode),
            QStringLiteral("file_birth=%1").arg(identity.birthNs),
            QStringLiteral("file_size=%1").arg(identity.size),
            QStringLiteral("file_modified=%1").arg(identity.modifiedNs),
            textField("content_hash", identity.contentHash),
            textField("stored_hash", identity.storedHash),
            QStringLiteral("file_standing=%1").arg(identity.standing)};
}

// The records of a query read the way QSqlQuery gives its rows.
FileMetadata::ListPtr readThroughQuery(QSqlDatabase db, const QString &sql, const QDateTime &now)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        return nullptr;
    query.exec();
    return FileMetadataDao::buildResultList(query, now);
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace RecordRowsTest

using namespace RecordRowsTest;

class TstFileMetadataRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void generatedRowsReadAlike_data();
    void generatedRowsReadAlike();
    void listReadsGiveTheRecordsOfTheirRows();
    void failedStepEndsTheReadAndIsReported_data();
    void failedStepEndsTheReadAndIsReported();
    void missingTableIsReportedByTheQueryRoute();
    void namedValuesAreBoundAsTheDriverBindsThem();
    void columnsAreFoundByNameInAnyOrder_data();
    void columnsAreFoundByNameInAnyOrder();

private:
    QSqlDatabase db() const { return m_db->connection().database(); }
    bool exec(const QString &sql)
    {
        QSqlQuery query(db());
        const bool ok = query.exec(sql);
        if (!ok)
            qWarning() << query.lastError().text() << sql;
        return ok;
    }
    // Fills the project's table with generated rows, in the current shape or
    // an older one.
    void generate(bool older);

    QString m_project;
    std::shared_ptr<ProjectConfigDatabase> m_db;
};

void TstFileMetadataRows::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("rows"));
    m_db = ProjectConfigDatabase::create(m_project);
    QVERIFY(m_db);
}

void TstFileMetadataRows::cleanup()
{
    m_db.reset();
}

void TstFileMetadataRows::generate(bool older)
{
    const quint32 seed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_RECORD_ROWS_SEED", 20261225));
    const int count = TestEnvironment::intFromEnvironment("QUILLORY_RECORD_ROWS", 200);
    QRandomGenerator random(seed + (older ? 1 : 0));
    if (older) {
        QVERIFY(exec("DROP TABLE file_metadata"));
        QVERIFY(exec(OLDER_TABLE));
    }
    // One transaction: a disk flush for every row would take seconds.
    QVERIFY(exec("BEGIN"));
    const QString error = writeRows(db(), random, older ? olderColumns() : currentColumns(),
                                    older ? QStringLiteral("ID") : QStringLiteral("id"), count);
    QVERIFY(exec("COMMIT"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TstFileMetadataRows::generatedRowsReadAlike_data()
{
    QTest::addColumn<bool>("older");
    QTest::newRow("current table") << false;
    QTest::newRow("older table with fewer columns") << true;
}

void TstFileMetadataRows::generatedRowsReadAlike()
{
    QFETCH(bool, older);
    generate(older);
    if (QTest::currentTestFailed())
        return;

    const QString sql = QStringLiteral("SELECT * FROM file_metadata");
    const QDateTime now = QDateTime::currentDateTime();
    const FileMetadata::ListPtr expected = readThroughQuery(db(), sql, now);
    QVERIFY(expected);
    SqliteStatement statement(db());
    QVERIFY(statement.hasHandle());
    QVERIFY(statement.prepare(sql));
    const FileMetadata::ListPtr actual = FileMetadataDao::buildResultList(statement, now);
    QVERIFY(!statement.failed());

    QVERIFY(!expected->empty());
    QCOMPARE(actual->size(), expected->size());
    for (size_t i = 0; i < expected->size(); ++i)
        QCOMPARE(fields(*actual->at(i)), fields(*expected->at(i)));

    // The dates once more, each converted on its own from the driver's value.
    QSqlQuery raw(db());
    QVERIFY(raw.prepare(sql));
    QVERIFY(raw.exec());
    for (size_t i = 0; raw.next(); ++i) {
        QVERIFY(i < actual->size());
        for (const QString &name : {QStringLiteral("creation_time"), QStringLiteral("last_modified")}) {
            const int column = raw.record().indexOf(name);
            const QVariant value = column < 0 ? QVariant() : raw.value(column);
            const QDateTime direct = value.isNull() ? now : value.toDateTime();
            const FileMetadata &read = *actual->at(i);
            QCOMPARE(dateField(name, name == "creation_time" ? read.creationTime() : read.lastModified()),
                     dateField(name, direct));
        }
    }
}

void TstFileMetadataRows::listReadsGiveTheRecordsOfTheirRows()
{
    // The reads the program makes, through the data-access object itself.
    // Its "now" (the time a row without a date gets) is its own: such a
    // field is judged by lying between the moments around the call.
    for (const bool older : {false, true}) {
        generate(older);
        if (QTest::currentTestFailed())
            return;
        const QDateTime marker(QDate(1901, 1, 1), QTime(0, 0));
        const FileMetadata::ListPtr expected = readThroughQuery(db(), "SELECT * FROM file_metadata", marker);
        QVERIFY(expected);

        const auto check = [&](const FileMetadata::ListPtr &actual, const QDateTime &before, const QDateTime &after) {
            QVERIFY(actual);
            QCOMPARE(actual->size(), expected->size());
            for (size_t i = 0; i < expected->size(); ++i) {
                FileMetadata read = *actual->at(i);
                const FileMetadata &reference = *expected->at(i);
                for (const bool creation : {true, false}) {
                    const QDateTime referenceTime = creation ? reference.creationTime() : reference.lastModified();
                    if (referenceTime != marker)
                        continue;
                    const QDateTime readTime = creation ? read.creationTime() : read.lastModified();
                    QVERIFY(readTime >= before && readTime <= after);
                    if (creation)
                        read.setCreationTime(marker);
                    else
                        read.setLastModified(marker);
                }
                QCOMPARE(fields(read), fields(reference));
            }
        };
        QDateTime before = QDateTime::currentDateTime();
        const FileMetadata::ListPtr all = m_db->fileMetadataDao.findAll();
        check(all, before, QDateTime::currentDateTime());
        if (QTest::currentTestFailed())
            return;
        before = QDateTime::currentDateTime();
        const FileMetadata::ListPtr loaded = m_db->fileMetadataDao.loadList(0);
        check(loaded, before, QDateTime::currentDateTime());
        if (QTest::currentTestFailed())
            return;
    }
}

void TstFileMetadataRows::failedStepEndsTheReadAndIsReported_data()
{
    QTest::addColumn<int>("failingRow");
    QTest::newRow("first row") << 1;
    QTest::newRow("third row") << 3;
}

void TstFileMetadataRows::failedStepEndsTheReadAndIsReported()
{
    QFETCH(int, failingRow);
    // A view in the table's place whose row `failingRow` cannot be computed:
    // abs() of the smallest integer overflows while SQLite steps to it.
    QVERIFY(exec("DROP TABLE file_metadata"));
    QVERIFY(exec("CREATE TABLE numbers (n INTEGER)"));
    QVERIFY(exec("INSERT INTO numbers VALUES (1), (2), (3), (4), (5)"));
    QVERIFY(exec(QStringLiteral("CREATE VIEW file_metadata AS SELECT n AS id, 'p' || n AS full_path, "
                                "CASE WHEN n < %1 THEN n ELSE abs(-9223372036854775807 - 1) END AS position_id "
                                "FROM numbers")
                     .arg(failingRow)));

    // The same read through QSqlQuery, reported by the query log.
    LogRecorder log;
    const FileMetadata::ListPtr expected = readThroughQuery(db(), "SELECT * FROM file_metadata ", QDateTime());
    {
        QSqlQuery reference(db());
        QVERIFY(reference.prepare("SELECT * FROM file_metadata "));
        reference.exec();
        DatabaseSupport::debugQuery(QStringLiteral("FileMetadataDao::findAll"), reference);
    }
    const QStringList referenceLines = log.messages(QtCriticalMsg);
    log.clear();

    const quint64 failuresBefore = DatabaseSupport::failedStatementCount();
    const FileMetadata::ListPtr all = m_db->fileMetadataDao.findAll();
    QVERIFY(all);
    // The rows before the failing one, as QSqlQuery gives them.
    QStringList ids;
    for (const FileMetadata::Ptr &m : *all)
        ids << QString::number(m->id()) + QLatin1Char(' ') + m->fullPath();
    QStringList expectedIds;
    if (expected)
        for (const FileMetadata::Ptr &m : *expected)
            expectedIds << QString::number(m->id()) + QLatin1Char(' ') + m->fullPath();
    QCOMPARE(ids, expectedIds);
    QCOMPARE(all->size(), size_t(failingRow - 1));
    // The failure counts for whoever watches the statements of the thread
    // (a schema rebuild rolls back), with one line naming the read ...
    QCOMPARE(DatabaseSupport::failedStatementCount(), failuresBefore + 1);
    const QStringList lines = log.messages(QtCriticalMsg);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("FileMetadataDao::findAll - Query error: integer overflow"),
             qPrintable(lines.first()));
    // ... worded as the query route words a failure of its first row.
    if (failingRow == 1)
        QCOMPARE(lines, referenceLines);
    // No statement is left open on the connection, which can then be closed.
    QCOMPARE(sqlite3_next_stmt(handleOf(db()), nullptr), static_cast<sqlite3_stmt *>(nullptr));
}

void TstFileMetadataRows::missingTableIsReportedByTheQueryRoute()
{
    QVERIFY(exec("DROP TABLE file_metadata"));
    LogRecorder log;
    const quint64 failuresBefore = DatabaseSupport::failedStatementCount();
    const FileMetadata::ListPtr all = m_db->fileMetadataDao.findAll();
    QVERIFY(all);
    QVERIFY(all->empty());
    QCOMPARE(DatabaseSupport::failedStatementCount(), failuresBefore + 1);
    const QStringList lines = log.messages(QtCriticalMsg);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("FileMetadataDao::findAll - Query error: no such table: file_metadata"),
             qPrintable(lines.first()));
    QCOMPARE(sqlite3_next_stmt(handleOf(db()), nullptr), static_cast<sqlite3_stmt *>(nullptr));
}

void TstFileMetadataRows::namedValuesAreBoundAsTheDriverBindsThem()
{
    // What a placeholder receives, as SQLite's typeof() and quote() see it,
    // bound by the statement and by QSqlQuery.
    const QList<QVariant> values = {QVariant(QVariant::String), QStringLiteral(""), QStringLiteral("\u6f22 x"),
                                    QStringLiteral("12"), 7, true, false, qlonglong(1) << 40, 2.5,
                                    QByteArray("\x00\xff", 2), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8)),
                                    QVariant(uint(4000000000u))};
    const QString sql = QStringLiteral("SELECT typeof(:v) || ' ' || quote(:v) AS full_path");
    for (const QVariant &value : values) {
        QSqlQuery query(db());
        QVERIFY(query.prepare(sql));
        query.bindValue(":v", value);
        QVERIFY(query.exec());
        const FileMetadata::ListPtr expected = FileMetadataDao::buildResultList(query, QDateTime());

        SqliteStatement statement(db());
        QVERIFY(statement.prepare(sql));
        QVERIFY(statement.bindValues({{QStringLiteral(":v"), value}}));
        const FileMetadata::ListPtr actual = FileMetadataDao::buildResultList(statement, QDateTime());
        QCOMPARE(actual->size(), size_t(1));
        QCOMPARE(actual->front()->fullPath(), expected->front()->fullPath());
    }
    // A placeholder the statement does not have is refused.
    SqliteStatement statement(db());
    QVERIFY(statement.prepare(sql));
    QVERIFY(!statement.bindValues({{QStringLiteral(":w"), 1}}));
}

void TstFileMetadataRows::columnsAreFoundByNameInAnyOrder_data()
{
    // The columns read, in this order, and what each gives ("-" where the
    // result has no such column).
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("in the result's order") << QStringList{"a", "b", "a", "c", "A"}
                                           << QStringList{"3", "2", "3", "4", "3"};
    QTest::newRow("backwards") << QStringList{"c", "a", "b", "x", "C"} << QStringList{"4", "3", "2", "-", "4"};
    QTest::newRow("other case first") << QStringList{"B", "C", "b", "c"} << QStringList{"2", "4", "2", "4"};
}

void TstFileMetadataRows::columnsAreFoundByNameInAnyOrder()
{
    QFETCH(QStringList, reads);
    QFETCH(QStringList, values);
    // Two columns named "a": the name finds the later one.
    const QString sql = QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS a, 4 AS c FROM (SELECT 1 UNION ALL SELECT 2)");
    const auto readAll = [&](const DbRow &row, const std::function<bool()> &next) {
        QStringList out;
        while (next()) {
            for (const QString &column : reads) {
                const int value = row.toInt(column, -1);
                out << (value < 0 ? QStringLiteral("-") : QString::number(value));
            }
        }
        return out;
    };
    const QStringList expected = values + values;

    QSqlQuery query(db());
    QVERIFY(query.prepare(sql));
    QVERIFY(query.exec());
    QCOMPARE(readAll(DbRow(query), [&] { return query.next(); }), expected);

    SqliteStatement statement(db());
    QVERIFY(statement.prepare(sql));
    QCOMPARE(readAll(DbRow(statement), [&] { return statement.next(); }), expected);
}

QUILLORY_TEST_MAIN_CORE(TstFileMetadataRows)
#include "tst_filemetadatarows.moc"
