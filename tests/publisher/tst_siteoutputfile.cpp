// Files of a generated site on a disk that is full: what stood at a file's
// place stays whole, the write says it failed and why, and no temporary file
// is left behind.

#include "publisher/site/SiteOutputFile.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void siteoutputfileWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray payload(int size, char fill)
{
    QByteArray bytes(size, fill);
    for (int i = 0; i < size; i += 97)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class TstSiteOutputFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void replacesWhatStandsAtItsPlace();
    void copyKeepsPermissions();
};

// A few kilobytes and just over what a buffered writer holds back, written and
// copied over an earlier file or onto a new name.
void TstSiteOutputFile::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("earlierFile");
    for (const bool copy : {false, true}) {
        for (const int size : {3 * 1024, 16 * 1024 + 1}) {
            for (const bool earlier : {true, false}) {
                const QByteArray name = QByteArray(copy ? "copy" : "write") + ", " + QByteArray::number(size)
                    + " bytes, " + (earlier ? "over an earlier file" : "new file");
                QTest::newRow(name.constData()) << copy << size << earlier;
            }
        }
    }
}

void TstSiteOutputFile::fullDiskKeepsTheEarlierFile()
{
    QFETCH(bool, copy);
    QFETCH(int, size);
    QFETCH(bool, earlierFile);
    SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("source")) + QStringLiteral("/picture.png");
    const QByteArray bytes = payload(size, 'n');
    siteoutputfileWriteFile(source, bytes);
    const QString folder = disk.filePath(QStringLiteral("site/pictures"));
    const QString target = folder + QStringLiteral("/picture.png");
    const QByteArray earlier = payload(size * 2, 'o');
    if (earlierFile)
        siteoutputfileWriteFile(target, earlier);
    else
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(disk.fill());

    QString error;
    const bool done = copy ? SiteOutputFile::copy(source, target, &error) : SiteOutputFile::write(target, bytes, &error);
    QVERIFY(!done);
    QCOMPARE(error, QStringLiteral("No space left on device"));
    if (earlierFile)
        QCOMPARE(readAll(target), earlier);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             earlierFile ? QStringList{QStringLiteral("picture.png")} : QStringList());

    // With room again the same call succeeds.
    disk.release();
    QVERIFY2(copy ? SiteOutputFile::copy(source, target, &error) : SiteOutputFile::write(target, bytes, &error),
             qPrintable(error));
    QCOMPARE(readAll(target), bytes);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("picture.png")});
}

// A link at the place is replaced, never written through; a folder stays and
// the write fails; missing folders are made.
void TstSiteOutputFile::replacesWhatStandsAtItsPlace()
{
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("place"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    siteoutputfileWriteFile(outside + QStringLiteral("/kept.html"), "outside");
    QVERIFY(QFile::link(outside + QStringLiteral("/kept.html"), output + QStringLiteral("/linked.html")));
    QVERIFY(SiteOutputFile::write(output + QStringLiteral("/linked.html"), "page"));
    QVERIFY(!QFileInfo(output + QStringLiteral("/linked.html")).isSymLink());
    QCOMPARE(readAll(output + QStringLiteral("/linked.html")), QByteArray("page"));
    QCOMPARE(readAll(outside + QStringLiteral("/kept.html")), QByteArray("outside"));

    QVERIFY(QDir().mkpath(output + QStringLiteral("/folder.html/inner")));
    QString error;
    QVERIFY(!SiteOutputFile::write(output + QStringLiteral("/folder.html"), "page", &error));
    QCOMPARE(error, QStringLiteral("Is a directory"));
    QVERIFY(QFileInfo(output + QStringLiteral("/folder.html/inner")).isDir());

    QVERIFY(SiteOutputFile::write(output + QStringLiteral("/new/deep/page.html"), "deep"));
    QCOMPARE(readAll(output + QStringLiteral("/new/deep/page.html")), QByteArray("deep"));
    QCOMPARE(QDir(output).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("folder.html"), QStringLiteral("linked.html"), QStringLiteral("new")}));

    QVERIFY(!SiteOutputFile::copy(outside + QStringLiteral("/missing.png"), output + QStringLiteral("/m.png"), &error));
    QVERIFY2(error.contains(QStringLiteral("missing.png")) && error.contains(QStringLiteral("No such file or directory")),
             qPrintable(error));
}

void TstSiteOutputFile::copyKeepsPermissions()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("modes"));
    siteoutputfileWriteFile(folder + QStringLiteral("/script.sh"), "#!/bin/sh\n");
    const QFileDevice::Permissions modes = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/script.sh"), modes));
    QVERIFY(SiteOutputFile::copy(folder + QStringLiteral("/script.sh"), folder + QStringLiteral("/out/script.sh")));
    QCOMPARE(QFile::permissions(folder + QStringLiteral("/out/script.sh")), modes);
}

QUILLORY_TEST_MAIN_CORE(TstSiteOutputFile)
#include "tst_siteoutputfile.moc"
