#include "support/TestEnvironment.h"

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QDir>
#include <QFile>
#include <QtTest>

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

QUILLORY_TEST_MAIN_CORE(TstProjectDatabaseCheck)
#include "tst_projectdatabasecheck.moc"
