/*
 * Fills a database on a test disk, arms the disk so that it refuses new data, writes through the
 * data access objects and then looks at the failure count, the captured log and what is still
 * stored. The order matters: databases are opened before arming and closed before disarming, and
 * the comparison comes last. Failed statements are counted for the process, so tests compare with
 * the number taken just before the write. A disk that can't be set up skips the test.
 */
#include "DbTestUtils.h"
#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/DatabaseSupport.h"
#include "core/db/Project.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives a marker of 12 characters. The size check on the first
    // reading rules it out there, so two failed readings can't pass as equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The project database and the application database on a disk that refuses
// new bytes: a write fails loudly (a critical "Query error" line and a failed
// statement counted), the database keeps what it held, and the project
// database file stays byte for byte.
class TstDatabaseFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void projectDatabaseKeepsItsFile_data();
    void projectDatabaseKeepsItsFile();
    void appDatabaseKeepsItsRows_data();
    void appDatabaseKeepsItsRows();
};

void TstDatabaseFullDisk::projectDatabaseKeepsItsFile_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<int>("length");
    // Two kinds of failure with three lengths each give six rows. The length is the number of
    // characters written to each of the two settings.
    for (FailingDisk::Kind kind : {FailingDisk::FullFileSystem, FailingDisk::SizeLimit}) {
        const char *how = kind == FailingDisk::FullFileSystem ? "full disk" : "size limit";
        QTest::addRow("%s, short value", how) << kind << 40;
        QTest::addRow("%s, a few KB", how) << kind << 3000;
        QTest::addRow("%s, more than a page", how) << kind << 20000;
    }
}

void TstDatabaseFullDisk::projectDatabaseKeepsItsFile()
{
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(int, length);
    FailingDisk disk(kind);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString file = ProjectConfigDatabase::getDatabaseFile(disk.path());
    {
        // The inner scope closes the database before the file is read, so the bytes taken below
        // are those of a closed database.
        auto db = ProjectConfigDatabase::create(disk.path());
        db->projectMetadataDao.setProjectDisplayName(QStringLiteral("Garden Journal"));
        db->projectMetadataDao.setGlobalContentTemplate(QStringLiteral("{{content}}"));
    }
    const QByteArray before = readBytes(file);
    QVERIFY(before.size() > 1024);

    auto db = ProjectConfigDatabase::create(disk.path());
    QVERIFY(db->connection().isOpen());
    QVERIFY(disk.arm());
    const quint64 failedBefore = DatabaseSupport::failedStatementCount();
    LogCapture log;
    db->projectMetadataDao.setProjectDisplayName(QString(length, QLatin1Char('n')));
    db->projectMetadataDao.setGlobalContentTemplate(QString(length, QLatin1Char('t')));
    // Two setters, two failed statements and two critical lines: each failure is counted and
    // logged exactly once.
    QCOMPARE(DatabaseSupport::failedStatementCount(), failedBefore + 2);
    const QStringList critical = log.texts(QtCriticalMsg);
    QCOMPARE(critical.size(), 2);
    for (const QString &line : critical)
        QVERIFY2(line.contains(QLatin1String(" - Query error: ")), qPrintable(line));

    // Read through the same open connection: the refused name must not linger there either.
    QCOMPARE(db->projectMetadataDao.getProjectDisplayName(), QStringLiteral("Garden Journal"));
    // Closing while the disk still refuses data means nothing held back can be written on the way
    // out.
    db.reset();
    disk.disarm();
    QCOMPARE(readBytes(file), before);
    // The database file is the only entry left; no journal remains beside it.
    QCOMPARE(disk.entries(), QStringList({".qyconfig"}));
}

void TstDatabaseFullDisk::appDatabaseKeepsItsRows_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::newRow("full disk") << FailingDisk::FullFileSystem;
    QTest::newRow("size limit") << FailingDisk::SizeLimit;
}

void TstDatabaseFullDisk::appDatabaseKeepsItsRows()
{
    QFETCH(FailingDisk::Kind, kind);
    // The application database keeps a write-ahead log beside it, which grows
    // first: there is no room for another frame of it.
    FailingDisk disk(kind);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString file = disk.filePath(QStringLiteral("appconfig"));
    const QString select = QStringLiteral("SELECT full_path FROM projects ORDER BY full_path");
    QStringList rows;
    {
        AppConfigDatabase db(file);
        Project project(QStringLiteral("/home/u/Garden Journal"));
        db.projectDao.addOrUpdate(project);
    }
    // Reads the rows after the scope has closed the database. They are the reference for the last
    // check.
    rows = DbTestUtils::queryRows(file, select);
    QCOMPARE(rows, QStringList({"/home/u/Garden Journal"}));

    auto db = std::make_unique<AppConfigDatabase>(file);
    QVERIFY(disk.arm());
    const quint64 failedBefore = DatabaseSupport::failedStatementCount();
    LogCapture log;
    // The path is 8 + 5000 = 5008 characters long, so storing it takes more room than the armed
    // disk gives.
    Project another(QStringLiteral("/home/u/") + QString(5000, QLatin1Char('p')));
    db->projectDao.addOrUpdate(another);
    // Only an increase is asked for, not an exact number as in the project test.
    QVERIFY(DatabaseSupport::failedStatementCount() > failedBefore);
    QVERIFY(!log.texts(QtCriticalMsg).isEmpty());
    db.reset();
    disk.disarm();
    // Compares rows, not bytes: the long path must be missing and the first project still there.
    QCOMPARE(DbTestUtils::queryRows(file, select), rows);
}

QUILLORY_TEST_MAIN_CORE(TstDatabaseFullDisk)
#include "tst_databasefulldisk.moc"
