/*
 * Checks that a folder is either removed completely or left as it was. The test builds a tree with
 * names given as bytes, a hidden folder and symbolic links, makes one sub-folder read-only if the
 * data row asks for it, and calls removeFolder once. The return value and the named entries are
 * compared with the data row, and a second folder outside the tree shows whether links were
 * followed.
 */
#include "support/ByteNamedFiles.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"
#include "core/files/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Removing a folder by the bytes of its names, whole or not at all.
class TstTreeRemoval : public QObject
{
    Q_OBJECT

private slots:
    void removesEverythingOrNothing_data();
    void removesEverythingOrNothing();
};

void TstTreeRemoval::removesEverythingOrNothing_data()
{
    QTest::addColumn<QString>("readOnly"); // a sub-folder mounted read-only, or none
    QTest::addColumn<QStringList>("kept"); // what the removal names, relative to the folder
    QTest::newRow("names that are not UTF-8, hidden entries, links") << QString() << QStringList();
    // The bytes EF BF BD are UTF-8 for U+FFFD, the replacement character, so the second name is
    // expected in decoded form with that character between x and y.
    QTest::newRow("a read-only folder inside")
        << "Sub" << QStringList{"Sub/keep.md", QString::fromUtf8("Sub/x\xef\xbf\xbdy.md")};
}

void TstTreeRemoval::removesEverythingOrNothing()
{
    QFETCH(QString, readOnly);
    QFETCH(QStringList, kept);
    const QString base = TestEnvironment::makeTempDir(QStringLiteral("removal"));
    const QByteArray folder = QFile::encodeName(base + QStringLiteral("/Notes"));
    for (const QByteArray &name : ByteNamedFiles::fixtureNames())
        QVERIFY(ByteNamedFiles::write(folder + '/' + name, name));
    QVERIFY(ByteNamedFiles::write(folder + "/.hidden/a.md", "hidden"));
    QVERIFY(ByteNamedFiles::write(folder + "/Sub/keep.md", "kept"));
    // Links are removed as links: what they point at stays.
    const QByteArray outside = QFile::encodeName(TestEnvironment::makeTempDir(QStringLiteral("outside")));
    QVERIFY(ByteNamedFiles::write(outside + "/precious.md", "precious"));
    QCOMPARE(::symlink(outside.constData(), (folder + "/to-folder").constData()), 0);
    QCOMPARE(::symlink((outside + "/precious.md").constData(), (folder + "/to-file").constData()), 0);
    QCOMPARE(::symlink("/nowhere/at/all", (folder + "/dangling").constData()), 0);
    // Taken before the sub-folder is made read-only, as the state the tree must still have if the
    // removal is refused.
    const auto before = ByteNamedFiles::readTree(folder);

    std::unique_ptr<ReadOnlyFolder> locked;
    if (!readOnly.isEmpty()) {
        locked = std::make_unique<ReadOnlyFolder>(QFile::decodeName(folder) + QLatin1Char('/') + readOnly);
        if (!locked->isActive())
            QSKIP(qPrintable(locked->error()));
    }
    QStringList named;
    const bool removed = TreeRemoval::removeFolder(QFile::decodeName(folder), &named);

    QCOMPARE(ByteNamedFiles::readTree(outside), (QMap<QByteArray, QByteArray>{{"precious.md", "precious"}}));
    // An empty kept list stands for success: removed is true, nothing is named and lstat finds no
    // folder. Otherwise the whole tree must match the snapshot, including the files outside Sub
    // that could have been deleted.
    QCOMPARE(removed, kept.isEmpty());
    QCOMPARE(named, kept);
    struct stat info;
    if (kept.isEmpty())
        QCOMPARE(::lstat(folder.constData(), &info), -1);
    else
        QCOMPARE(ByteNamedFiles::readTree(folder), before);
}

QUILLORY_TEST_MAIN_CORE(TstTreeRemoval)
#include "tst_treeremoval.moc"
