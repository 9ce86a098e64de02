// Moving a folder onto another file system, where it is copied and then
// removed: a folder holding a name that is not UTF-8 (which Qt's listings
// leave out) stays where it is, whole, and says why.

#include "support/ByteNamedFiles.h"
#include "support/TestEnvironment.h"
#include "app/worker/FileMover.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class TstFileMover : public QObject
{
    Q_OBJECT

private slots:
    void folderWithNamesThatAreNotUtf8StaysWhole();
};

void TstFileMover::folderWithNamesThatAreNotUtf8StaysWhole()
{
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("mover"));
    const QString other = QStringLiteral("/dev/shm");
    struct stat here;
    struct stat there;
    if (::stat(QFile::encodeName(source).constData(), &here) != 0
        || ::stat(other.toUtf8().constData(), &there) != 0 || here.st_dev == there.st_dev
        || !QFileInfo(other).isWritable())
        QSKIP("no second file system to move onto here");
    const QByteArray folder = QFile::encodeName(source) + "/Chapter";
    for (const QByteArray &name : ByteNamedFiles::fixtureNames())
        QVERIFY(ByteNamedFiles::write(folder + '/' + name, "text of " + name));
    QVERIFY(ByteNamedFiles::write(folder + "/good.md", "good"));
    const auto before = ByteNamedFiles::readTree(folder);

    const QString target = other + QStringLiteral("/qy-mover-") + QString::number(QCoreApplication::applicationPid());
    FileMover mover;
    QVERIFY(!mover.move(QFile::decodeName(folder), target));
    QVERIFY2(mover.errorString().contains(QStringLiteral("Sub/x\uFFFDy.md")), qPrintable(mover.errorString()));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(ByteNamedFiles::readTree(folder), before);

    // A folder of readable names moves as before.
    const QString plain = source + QStringLiteral("/Plain");
    QVERIFY(QDir().mkpath(plain));
    QVERIFY(TestEnvironment::writeFile(plain + QStringLiteral("/a.md"), "a"));
    QVERIFY2(mover.move(plain, target), qPrintable(mover.errorString()));
    QCOMPARE(ByteNamedFiles::readTree(QFile::encodeName(target)), (QMap<QByteArray, QByteArray>{{"a.md", "a"}}));
    QDir(target).removeRecursively();
}

QUILLORY_TEST_MAIN_CORE(TstFileMover)
#include "tst_filemover.moc"
