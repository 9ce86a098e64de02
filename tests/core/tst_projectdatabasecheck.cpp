#include "support/TestEnvironment.h"

#include "core/db/DbConnection.h"
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {

// The rows of a project as the tree and the site read them: each path with
// its place in the order and its marks.
QStringList pdcRows(const ProjectConfigDatabase &database)
{
    QStringList rows;
    const FileMetadata::ListPtr list = database.fileMetadataDao.loadList(0);
    if (!list)
        return {QStringLiteral("no table")};
    for (const FileMetadata::Ptr &row : *list)
        rows << QStringLiteral("%1 position=%2 draft=%3 unlisted=%4 author=%5")
                    .arg(row->fullPath())
                    .arg(row->positionId())
                    .arg(row->isDraft())
                    .arg(row->isUnlisted())
                    .arg(row->authorName().size());
    rows.sort();
    return rows;
}

// The child: a write of the project's database, as the program makes one at
// a save, killed before it ends. Its pages reach the file before the end,
// as those of a large write do.
int pdcKilledWriter(const QString &project, const QString &how)
{
    auto database = ProjectConfigDatabase::create(project);
    if (!database->connection().isOpen())
        return 2;
    DbTransaction transaction(database->connection());
    if (!transaction.isActive())
        return 3;
    QSqlQuery query(database->connection().database());
    if (!query.exec(QStringLiteral("PRAGMA cache_size = 1")))
        return 4;
    bool done = false;
    if (how == QLatin1String("marks and order rewritten")) {
        done = query.exec(QStringLiteral("UPDATE file_metadata SET position_id = 1000 - position_id, is_draft = 1 - "
                                         "is_draft, is_unlisted = 1 - is_unlisted, author_name = author_name || "
                                         "author_name"));
    } else if (how == QLatin1String("rows deleted")) {
        done = query.exec(QStringLiteral("DELETE FROM file_metadata WHERE id % 2 = 0"));
    } else if (how == QLatin1String("table dropped")) {
        done = query.exec(QStringLiteral("DROP TABLE file_metadata"));
    }
    if (!done)
        return 5;
    ::raise(SIGKILL);
    return 6;
}

} // namespace

// A project database that passed the check and was damaged afterwards is
// found out by the next check in the same process.
class TstProjectDatabaseCheck : public QObject
{
    Q_OBJECT

private slots:
    void damageAfterAPassingCheckIsFound_data();
    void damageAfterAPassingCheckIsFound();
    void linkIsNeverOpened_data();
    void linkIsNeverOpened();
    void writeKilledHalfWayOpensAgain_data();
    void writeKilledHalfWayOpensAgain();
};

void TstProjectDatabaseCheck::damageAfterAPassingCheckIsFound_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << "truncate" << "it is damaged";
    QTest::newRow("pages overwritten, same size") << "overwrite" << "it is damaged";
    QTest::newRow("replaced by text") << "replace" << "it is not a database";
}

void TstProjectDatabaseCheck::damageAfterAPassingCheckIsFound()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("checked"));
    {
        auto db = ProjectConfigDatabase::create(project);
        for (int i = 0; i < 300; ++i) {
            FileMetadata other(project + QStringLiteral("/doc-%1.md").arg(i));
            other.setAuthorName(QString(200, QLatin1Char('a' + i % 26)));
            db->fileMetadataDao.addOrUpdate(other);
        }
    }
    QCOMPARE(ProjectConfigDatabase::checkDatabaseFile(project), QString());
    // Asked again, unchanged: still sound.
    QCOMPARE(ProjectConfigDatabase::checkDatabaseFile(project), QString());

    const QString path = QDir(project).filePath(ProjectConfigDatabase::DB_FILE_NAME);
    QFile file(path);
    const qint64 size = file.size();
    QVERIFY(size > 16384);
    if (damage == QLatin1String("truncate")) {
        QVERIFY(file.resize(size / 2));
    } else if (damage == QLatin1String("overwrite")) {
        const QDateTime modified = QFileInfo(path).lastModified();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4096));
        QVERIFY(file.write(QByteArray(int(size) - 8192, '\xA5')) == size - 8192);
        // The clock the file system stamps files with may not have moved on
        // since the check; a later write would show a later time.
        QVERIFY(file.setFileTime(modified.addSecs(1), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(path).size(), size);
    } else {
        QVERIFY(QFile::remove(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(int(size), 'x')) == size);
        file.close();
    }
    const QString problem = ProjectConfigDatabase::checkDatabaseFile(project);
    QVERIFY2(problem.contains(reason), qPrintable(problem));
}

void TstProjectDatabaseCheck::linkIsNeverOpened_data()
{
    QTest::addColumn<QString>("target"); // relative to the folder beside the project
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("leading nowhere, relative") << "../outside/created.db" << false << "leads nowhere";
    QTest::newRow("leading nowhere, absolute") << "@OUTSIDE@/created.db" << false << "leads nowhere";
    QTest::newRow("to another program's database") << "@OUTSIDE@/theirs.db" << true << "symbolic link to";
    QTest::newRow("to a folder") << "@OUTSIDE@" << true << "symbolic link to";
}

void TstProjectDatabaseCheck::linkIsNeverOpened()
{
    QFETCH(QString, target);
    QFETCH(bool, existing);
    QFETCH(QString, reason);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("linked"));
    const QString project = root + QStringLiteral("/project");
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(project) && QDir().mkpath(outside));
    if (existing) {
        // Another program's database, made by this very class elsewhere.
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/their-project")));
        auto theirs = ProjectConfigDatabase::create(outside + QStringLiteral("/their-project"));
        QVERIFY(theirs->connection().isOpen());
        theirs.reset();
        QVERIFY(QFile::rename(outside + QStringLiteral("/their-project/.qyconfig"), outside + QStringLiteral("/theirs.db")));
    }
    target.replace(QLatin1String("@OUTSIDE@"), outside);
    QVERIFY(QFile::link(target, project + QStringLiteral("/.qyconfig")));
    QFile theirsFile(outside + QStringLiteral("/theirs.db"));
    const QByteArray before = theirsFile.open(QIODevice::ReadOnly) ? theirsFile.readAll() : QByteArray();
    theirsFile.close();
    const QStringList outsideBefore = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const QString problem = ProjectConfigDatabase::checkDatabaseFile(project);
    QVERIFY2(problem.contains(reason), qPrintable(problem));
    QVERIFY(!ProjectConfigDatabase::mayOpenDatabaseFile(ProjectConfigDatabase::getDatabaseFile(project)));
    // Made through any route, the object opens nothing.
    {
        auto database = ProjectConfigDatabase::create(project);
        QVERIFY(!database->connection().isOpen());
    }
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), outsideBefore);
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/created.db")));
    if (existing && theirsFile.open(QIODevice::ReadOnly))
        QCOMPARE(theirsFile.readAll(), before);
}

void TstProjectDatabaseCheck::writeKilledHalfWayOpensAgain_data()
{
    QTest::addColumn<QString>("how");
    // Whether the file passed a check in this process before the write,
    // and the write was killed before its first page reached the file (its
    // journal on disk, the file as it was).
    QTest::addColumn<bool>("checkedBefore");
    for (bool checked : {false, true}) {
        const char *when = checked ? ", after a passing check, no page written yet" : "";
        for (const char *how : {"marks and order rewritten", "rows deleted", "table dropped"})
            QTest::addRow("%s%s", how, when) << QString::fromLatin1(how) << checked;
    }
}

// A process killed in the middle of a write of the project database (a
// crash, a kill, a power cut) leaves its journal beside the file: the check
// finds nothing wrong, and the project opens with every row, mark and place
// in the order it had before that write.
void TstProjectDatabaseCheck::writeKilledHalfWayOpensAgain()
{
    QFETCH(QString, how);
    QFETCH(bool, checkedBefore);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("killed"));
    QStringList before;
    {
        auto db = ProjectConfigDatabase::create(project);
        for (int i = 0; i < 300; ++i) {
            FileMetadata row(project + QStringLiteral("/chapter-%1.md").arg(i));
            row.setPositionId(i);
            row.setIsDraft(i % 3 == 0);
            row.setIsUnlisted(i % 5 == 0);
            row.setAuthorName(QString(2000, QLatin1Char('a' + i % 26)));
            QVERIFY(db->fileMetadataDao.addOrUpdate(row));
        }
        ProjectMetadata value;
        value.setDataName(QStringLiteral("theme"));
        value.setDataJson(QStringLiteral("{\"name\":\"garden\"}"));
        db->projectMetadataDao.addOrUpdate(value);
        before = pdcRows(*db);
    }
    QCOMPARE(before.size(), 300);
    const QString file = QDir(project).filePath(ProjectConfigDatabase::DB_FILE_NAME);
    QFile onDisk(file);
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = onDisk.readAll();
    onDisk.close();
    // Killed before its first page reached the file: the journal of the
    // same write killed later, over a copy, stands beside the file as it was.
    QString killedIn = project;
    if (checkedBefore) {
        QCOMPARE(ProjectConfigDatabase::checkDatabaseFile(project), QString());
        killedIn = TestEnvironment::makeTempDir(QStringLiteral("killedcopy"));
        QVERIFY(QFile::copy(file, QDir(killedIn).filePath(ProjectConfigDatabase::DB_FILE_NAME)));
    }

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(TestEnvironment::selfArguments() + QStringList{QStringLiteral("--child"), killedIn, how});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    if (checkedBefore)
        QVERIFY(QFile::rename(QDir(killedIn).filePath(ProjectConfigDatabase::DB_FILE_NAME) +
                                  QStringLiteral("-journal"),
                              file + QStringLiteral("-journal")));
    // Killed in the middle: the journal is beside the file, whose pages the
    // write had begun to change (or not yet).
    QVERIFY(QFileInfo(file + QStringLiteral("-journal")).size() > 0);
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    if (checkedBefore)
        QCOMPARE(onDisk.readAll(), bytesBefore);
    else
        QVERIFY(onDisk.readAll() != bytesBefore);
    onDisk.close();

    const QString problem = ProjectConfigDatabase::checkDatabaseFile(project);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
    auto db = ProjectConfigDatabase::create(project);
    QVERIFY(db->connection().isOpen());
    QCOMPARE(pdcRows(*db), before);
    const ProjectMetadata::Ptr value = db->projectMetadataDao.findByDataName(QStringLiteral("theme"));
    QVERIFY(value);
    QCOMPARE(value->dataJson(), QStringLiteral("{\"name\":\"garden\"}"));
}

static int projectDatabaseCheckTestMain(int argc, char *argv[])
{
    if (argc > 3 && QByteArray(argv[1]) == "--child") {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication app(argc, argv);
        return pdcKilledWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quillory"));
    app.setApplicationName(QStringLiteral("Quillory"));
    TstProjectDatabaseCheck tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_projectdatabasecheck.moc"

QUILLORY_TEST_ENTRY(projectDatabaseCheckTestMain)
