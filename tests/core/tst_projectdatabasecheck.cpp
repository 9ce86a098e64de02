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

QUILLORY_TEST_MAIN_CORE(TstProjectDatabaseCheck)
#include "tst_projectdatabasecheck.moc"
