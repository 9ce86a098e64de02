// Whether a file found elsewhere is the one an editor last read: the same
// file moved or renamed, or the same bytes put there since; never an older
// copy, nor another file of the same size.

#include "support/TestEnvironment.h"
#include "core/files/DiskFileState.h"

#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

class TstDiskFileState : public QObject
{
    Q_OBJECT

private slots:
    void sameFileFoundElsewhere_data();
    void sameFileFoundElsewhere();
};

void TstDiskFileState::sameFileFoundElsewhere_data()
{
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<bool>("same");
    QTest::addRow("moved to another folder") << "moved" << true;
    QTest::addRow("copied, then the original deleted") << "copied after" << true;
    QTest::addRow("a copy older than the version read") << "copied before" << false;
    QTest::addRow("another text of the same size") << "other bytes" << false;
    QTest::addRow("the same text grown by a line") << "grown" << false;
}

void TstDiskFileState::sameFileFoundElsewhere()
{
    QFETCH(QString, elsewhere);
    QFETCH(bool, same);

    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("samefile"));
    const QString path = folder + QStringLiteral("/notes.md");
    const QString found = folder + QStringLiteral("/drafts-notes.md");
    const QByteArray text("# Notes\n\nThe text as it was read.\n");
    QVERIFY(TestEnvironment::writeFile(path, elsewhere == QLatin1String("copied before") ? "# Old\n" : text));
    if (elsewhere == QLatin1String("copied before")) {
        // The copy is made first; the original is written after it, with
        // a later time, and read.
        QVERIFY(TestEnvironment::writeFile(found, text));
        struct stat copy {};
        QVERIFY(::stat(QFile::encodeName(found).constData(), &copy) == 0);
        const struct timespec later[2] = {{copy.st_ctim.tv_sec + 5, 0}, {copy.st_ctim.tv_sec + 5, 0}};
        QVERIFY(TestEnvironment::writeFile(path, text));
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0) == 0);
    }
    QByteArray read;
    const DiskFileState state = DiskFileState::read(path, &read);
    QCOMPARE(read, text);

    if (elsewhere == QLatin1String("moved")) {
        QVERIFY(QFile::rename(path, found));
    } else if (elsewhere == QLatin1String("copied after")) {
        QVERIFY(QFile::copy(path, found));
        QVERIFY(QFile::remove(path));
    } else if (elsewhere == QLatin1String("other bytes")) {
        QByteArray other = text;
        other.replace("read", "kept");
        QVERIFY(TestEnvironment::writeFile(found, other));
    } else if (elsewhere == QLatin1String("grown")) {
        QVERIFY(TestEnvironment::writeFile(found, text + "One more line.\n"));
    }
    QCOMPARE(state.isSameFileAs(found), same);
    QVERIFY(!DiskFileState().isSameFileAs(found));
}

QUILLORY_TEST_MAIN_CORE(TstDiskFileState)
#include "tst_diskfilestate.moc"
