// What keeps a file from being written, as another user meets it: a folder
// of someone else where no file can be made is told apart from a file of
// someone else, and from a read-only file or folder of one's own. Run as
// root, the look is taken by a child process of another user.

#include "support/TestEnvironment.h"
#include "utils/files/FileWriteAccess.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TstFileWriteAccess : public QObject
{
    Q_OBJECT

private slots:
    void obstacleOfAnotherUser_data();
    void obstacleOfAnotherUser();
};

void TstFileWriteAccess::obstacleOfAnotherUser_data()
{
    QTest::addColumn<bool>("folderOwn");
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<bool>("fileOwn");
    QTest::addColumn<uint>("fileMode");
    QTest::addColumn<int>("obstacle");

    QTest::addRow("writable file in a folder of another") << false << 0755u << true << 0644u
                                                          << int(FileWriteAccess::NoPermissionInFolder);
    QTest::addRow("file of another, writable by all, in a folder of another")
        << false << 0755u << false << 0666u << int(FileWriteAccess::NoPermissionInFolder);
    QTest::addRow("file of another in an open folder") << false << 0777u << false << 0644u
                                                       << int(FileWriteAccess::NoPermission);
    QTest::addRow("own read-only folder") << true << 0555u << true << 0644u << int(FileWriteAccess::ReadOnlyFolder);
    QTest::addRow("own read-only file") << true << 0755u << true << 0444u << int(FileWriteAccess::ReadOnlyFile);
    QTest::addRow("own file and folder") << true << 0755u << true << 0644u << int(FileWriteAccess::None);
}

void TstFileWriteAccess::obstacleOfAnotherUser()
{
    QFETCH(bool, folderOwn);
    QFETCH(uint, folderMode);
    QFETCH(bool, fileOwn);
    QFETCH(uint, fileMode);
    QFETCH(int, obstacle);
    if (::geteuid() != 0)
        QSKIP("only root can make the files of another user");
    const uid_t writer = 1234;
    const uid_t other = 2345;

    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("access"));
    // The writer passes through the test's home to the folder.
    for (QDir up(dir); up.cdUp() && up.absolutePath().startsWith(TestEnvironment::homePath());)
        QCOMPARE(::chmod(QFile::encodeName(up.absolutePath()).constData(), 0711), 0);
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    QVERIFY(TestEnvironment::writeFile(path, "text\n"));
    QCOMPARE(::chown(QFile::encodeName(path).constData(), fileOwn ? writer : other, 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), fileMode), 0);
    QCOMPARE(::chown(QFile::encodeName(dir).constData(), folderOwn ? writer : other, 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), folderMode), 0);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgid(writer) != 0 || ::setuid(writer) != 0)
            ::_exit(100);
        ::_exit(int(FileWriteAccess::obstacle(path)));
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), obstacle);
}

QUILLORY_TEST_MAIN_CORE(TstFileWriteAccess)
#include "tst_filewriteaccess.moc"
