/*
 * Runs moves and copies through a BackgroundTask and checks what they leave behind on disk, in the
 * project databases and in the application database. A test builds its projects, stores the rows
 * it cares about, sends one request through runAndWait and compares the result signal's arguments
 * before it looks at files and rows. Files made by makeProject hold their own relative path as
 * content, so a file can be recognised wherever it ends up. The failure tests use small mounted
 * file systems that run full, and compare the source with bytes that payload can produce again.
 * Each test starts with a cleared application database and a task of its own.
 */
#include "WorkerTestSupport.h"
#include "support/LogCapture.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"
#include "app/worker/BackgroundTask.h"
#include "core/files/FileUtils.h"
#include "utils/files/QtSafeWrite.h"

#include <QSignalSpy>
#include <QtTest>

#include <QScopeGuard>

#include <memory>

#include <cstdio>

using namespace WorkerTest;

using PathMap = QMap<QString, QString>;

namespace {

// Another program's version, renamed over the document (as sync tools
// save) at the last look of the write that fits its links.
const QByteArray MCW_THEIRS("# Notes\r\n![p](img/p.png)\r\nChanged by the sync.\r\n");

// Writes the other version under a name beside the target and then renames it over the target.
// std::rename is used because QFile::rename refuses to replace an existing file. The names go
// through encodeName, as the C function takes bytes in the file system's encoding.
void mcwSyncAtTheLastLook(const QString &target)
{
    const QString beside = target + QStringLiteral(".sync-tmp");
    QFile file(beside);
    // The rename is done just when the full text was written and flushed. Otherwise the document
    // stays as it was, and the comparison in the test that installs this hook fails.
    if (file.open(QIODevice::WriteOnly) && file.write(MCW_THEIRS) == MCW_THEIRS.size() && file.flush()) {
        file.close();
        std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData());
    }
}

} // namespace

class TstMoveCopyWork : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void moveOntoTakenNameTakesFreeOne();
    void documentLinksFollowTheDocument_data();
    void documentLinksFollowTheDocument();
    void documentKeepsItsBytes_data();
    void documentKeepsItsBytes();
    void changeWhileTheLinksAreFittedIsKept_data();
    void changeWhileTheLinksAreFittedIsKept();
    void draftRowMovesToOtherProjectUnderNewId();
    void folderMoveCarriesEveryRecordBelowIt();
    void moveThatFailsChangesNothing_data();
    void moveThatFailsChangesNothing();
    void moveNextToTargetStoresFolderOrder_data();
    void moveNextToTargetStoresFolderOrder();
    void moveOntoAnotherDisk_data();
    void moveOntoAnotherDisk();
    void moveOntoAnotherDiskTakesAttachmentsAlong();

    void copyInsideProjectCopiesRowUnderNewId();
    void copyOntoExistingNameFails_data();
    void copyOntoExistingNameFails();
    void folderCopyKeepsWhatIsAlreadyThere();
    void copyOntoFullDiskLeavesNothing_data();
    void copyOntoFullDiskLeavesNothing();

private:
    // A static function returning void, as QVERIFY leaves by a plain return. A failure in here is
    // recorded for the running test but does not stop the caller.
    static void writeText(const QString &path, const QString &text);
    // Bytes of the given size that differ from line to line.
    static QByteArray payload(int size, const QString &name);
    // Runs the request and waits for its one result.
    template<typename Signal, typename Request>
    QVariantList runAndWait(Signal signal, Request request);

    // Made in init and dropped in cleanup, so it is null between tests. runAndWait takes its
    // signals from this object.
    std::unique_ptr<BackgroundTask> m_task;
};

// The database is cleared before the task exists, so the task cannot meet document rows of the
// test before.
void TstMoveCopyWork::init()
{
    clearAppDb();
    m_task = std::make_unique<BackgroundTask>();
}

// Qt Test calls this after a failed test too, so no task lives on into the next test and its
// cleared database.
void TstMoveCopyWork::cleanup()
{
    m_task.reset();
}

// The file is opened without QIODevice::Text, so line ends reach the disk as they stand in the
// string on every platform.
void TstMoveCopyWork::writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Whole lines are added until the size is reached, and the overshoot is cut off. For size 20 and
// name "a" the 9-byte lines give 9, 18 and 27 bytes, then 20 remain. The same arguments give the
// same bytes, so tests compute the expected content again, and the name in each line shows up
// files that were mixed up.
QByteArray TstMoveCopyWork::payload(int size, const QString &name)
{
    QByteArray bytes;
    bytes.reserve(size + 64);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += QStringLiteral("%1 line %2\n").arg(name).arg(line).toUtf8();
    bytes.truncate(size);
    return bytes;
}

// The spy is connected before the request is sent, so a quick result is not lost. QSignalSpy::wait
// counts just signals that come in while it waits, so the result has to arrive through the event
// loop and not from inside the request. After ten seconds without a result the list returned is
// empty.
template<typename Signal, typename Request>
QVariantList TstMoveCopyWork::runAndWait(Signal signal, Request request)
{
    QSignalSpy spy(m_task.get(), signal);
    request();
    if (!spy.wait(10000))
        return {};
    return spy.takeFirst();
}

// Moves a.md into a folder that has its own a.md, together with b.md, which lies in that folder
// already. The moved file takes the name a-1.md, and contents tell the two files apart.
void TstMoveCopyWork::moveOntoTakenNameTakesFreeOne()
{
    const QString project = makeProject({"a.md", "sub/a.md", "sub/b.md"});

    const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
        m_task->moveFilesInto({project}, {project + "/a.md", project + "/sub/b.md"}, project + "/sub", false);
    });

    // The item already in the folder is left alone and is not in the map.
    QCOMPARE(result.at(0).value<PathMap>(), PathMap({{project + "/a.md", project + "/sub/a-1.md"}}));
    QCOMPARE(result.at(1).toString(), project + "/sub");
    QCOMPARE(contentOf(project + "/sub/a-1.md"), QByteArray("a.md"));
    QCOMPARE(contentOf(project + "/sub/a.md"), QByteArray("sub/a.md"));
    QCOMPARE(contentOf(project + "/sub/b.md"), QByteArray("sub/b.md"));
    QVERIFY(!QFileInfo::exists(project + "/a.md"));
}

// A document going from docs to archive/2024 has to climb two folders to reach its image again,
// which makes img/p.png into ../../docs/img/p.png. In another project that way is closed, so the
// image is brought along and lies beside the document as p.png.
void TstMoveCopyWork::documentLinksFollowTheDocument_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("otherProject");
    QTest::addColumn<bool>("copyAttachments");
    QTest::addColumn<QString>("expectedText");
    // Where the image link of the moved or copied document leads, relative to
    // the project it now lies in; empty: it leads nowhere there.
    QTest::addColumn<QString>("linkedFile");

    const QString inPlace = QStringLiteral("![p](img/p.png)\n");
    QTest::newRow("move inside the project")
        << false << false << false << "![p](../../docs/img/p.png)\n" << "docs/img/p.png";
    // Asking for attachments changes nothing inside one project: the image can still be reached
    // where it is, so no second copy is made.
    QTest::newRow("move inside, attachments asked for")
        << false << false << true << "![p](../../docs/img/p.png)\n" << "docs/img/p.png";
    QTest::newRow("move to another project with attachments")
        << false << true << true << "![p](p.png)\n" << "archive/2024/p.png";
    // Without its image the document has nothing to point to in the new project, so the link text
    // is left as written.
    QTest::newRow("move to another project without attachments") << false << true << false << inPlace << "";
    QTest::newRow("copy inside the project")
        << true << false << false << "![p](../../docs/img/p.png)\n" << "docs/img/p.png";
    QTest::newRow("copy to another project with attachments")
        << true << true << true << "![p](p.png)\n" << "archive/2024/p.png";
}

void TstMoveCopyWork::documentLinksFollowTheDocument()
{
    QFETCH(bool, copy);
    QFETCH(bool, otherProject);
    QFETCH(bool, copyAttachments);
    QFETCH(QString, expectedText);
    QFETCH(QString, linkedFile);

    // Names ending in a slash are folders. Inside one project the target is the source itself, so
    // the list of projects handed to the task then holds the same path twice.
    const QString source = makeProject({"docs/img/p.png", "archive/2024/"}, QStringLiteral("source"));
    const QString target = otherProject ? makeProject({"archive/2024/"}, QStringLiteral("target")) : source;
    const QString original = QStringLiteral("![p](img/p.png)\n");
    writeText(source + "/docs/doc.md", original);
    const QString newPath = target + "/archive/2024/doc.md";

    if (copy) {
        const QVariantList result = runAndWait(&BackgroundTask::fileCopied, [&] {
            m_task->copyFile({source, target}, source + "/docs/doc.md", newPath, copyAttachments);
        });
        // The result of a single copy is the old path, the new path and whether it worked.
        QCOMPARE(result, QVariantList({source + "/docs/doc.md", newPath, true}));
        QCOMPARE(FileUtils::readFileToString(source + "/docs/doc.md"), original);
    } else {
        const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
            m_task->moveFilesInto({source, target}, {source + "/docs/doc.md"}, target + "/archive/2024",
                                  copyAttachments);
        });
        // A move reports a map from old to new paths, holding just what was moved.
        QCOMPARE(result.at(0).value<PathMap>(), PathMap({{source + "/docs/doc.md", newPath}}));
        QVERIFY(!QFileInfo::exists(source + "/docs/doc.md"));
    }

    QCOMPARE(FileUtils::readFileToString(newPath), expectedText);
    if (linkedFile.isEmpty()) {
        // Nothing but the document went along.
        QCOMPARE(QDir(target + "/archive/2024").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({"doc.md"}));
    } else {
        // The link reaches a file holding the image, in the document's own project.
        const QString image = QDir::cleanPath(QFileInfo(newPath).dir().filePath(
            QStringLiteral("%1").arg(expectedText.section('(', 1, 1).section(')', 0, 0))));
        // The path is cut out between the brackets of the expected text and resolved from the
        // document's folder: archive/2024/../../docs/img/p.png is cleaned to docs/img/p.png. This
        // shows that the fitted link works, not merely that it has the expected spelling.
        QCOMPARE(image, target + "/" + linkedFile);
        QCOMPARE(contentOf(image), QByteArray("docs/img/p.png"));
    }
    // Attachments are copied even when the document is moved, since other documents may link to
    // the same image.
    QCOMPARE(contentOf(source + "/docs/img/p.png"), QByteArray("docs/img/p.png"));
}

// The expected bytes differ from the original in the link at most. Line ends, a byte order mark
// and bytes that are not UTF-8 would be lost by a careless round trip through a QString, so there
// is a row for each of them.
void TstMoveCopyWork::documentKeepsItsBytes_data()
{
    QTest::addColumn<bool>("copy");
    // The folder the document goes into, in its own project or in another.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("otherProject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray plain("# Notes\r\n\r\nA line.\r\n");
    const QByteArray web("# Notes\r\n[site](https://example.com/a)\r\n");
    const QByteArray linked("# Notes\r\n![p](img/p.png)\r\nAfter.\r\n");
    const QByteArray fitted("# Notes\r\n![p](../../docs/img/p.png)\r\nAfter.\r\n");
    // The bytes E9 and E8 are accented letters in Latin-1 but no valid UTF-8 where they stand.
    // Such a document cannot be decoded and written back without loss, so its link stays unfitted
    // and its bytes are kept.
    const QByteArray latin1("Caf\xe9 cr\xe8me\r\n![p](img/p.png)\r\n");
    for (bool copy : {false, true}) {
        const char *kind = copy ? "copy" : "move";
        QTest::addRow("%s, CRLF, no link", kind) << copy << "archive/2024" << false << "doc.md" << plain << plain;
        QTest::addRow("%s, CRLF, web link", kind) << copy << "archive/2024" << false << "doc.md" << web << web;
        QTest::addRow("%s, CRLF, link fitted", kind)
            << copy << "archive/2024" << false << "doc.md" << linked << fitted;
        // EF BB BF is the UTF-8 byte order mark; it has to stay in front of the text when the link
        // behind it is changed.
        QTest::addRow("%s, mark and CRLF, link fitted", kind) << copy << "archive/2024" << false << "doc.md"
                                                               << "\xEF\xBB\xBF" + linked << "\xEF\xBB\xBF" + fitted;
        // The line with the link ends in a bare line feed between two lines ending in CRLF.
        // Settling on one line end for the whole file would change bytes outside the link.
        QTest::addRow("%s, mixed line endings, link fitted", kind)
            << copy << "archive/2024" << false << "doc.md" << QByteArray("a\r\n![p](img/p.png)\nb\r\n")
            << QByteArray("a\r\n![p](../../docs/img/p.png)\nb\r\n");
        QTest::addRow("%s, rich text with CRLF, link fitted", kind)
            << copy << "archive/2024" << false << "doc.rtxt" << QByteArray("<p>a</p>\r\n<img src=\"img/p.png\">\r\n")
            << QByteArray("<p>a</p>\r\n<img src=\"../../docs/img/p.png\">\r\n");
        QTest::addRow("%s, not UTF-8, link left", kind)
            << copy << "archive/2024" << false << "doc.md" << latin1 << latin1;
        QTest::addRow("%s to another project with the image, CRLF", kind)
            << copy << "archive" << true << "doc.md" << linked << QByteArray("# Notes\r\n![p](p.png)\r\nAfter.\r\n");
        QTest::addRow("%s to another project with the image, not UTF-8", kind)
            << copy << "archive" << true << "doc.md" << latin1 << latin1;
    }
    // The folder stays the same, so there is nothing to fit. The leading "./" and the bare "../"
    // would vanish or change if the links were cleaned and written out again.
    QTest::newRow("copy beside itself, link as written")
        << true << "docs" << false << "doc.md" << QByteArray("![p](./img/p.png)\r\n[up](../)\r\n")
        << QByteArray("![p](./img/p.png)\r\n[up](../)\r\n");
}

// The document's bytes arrive as they were, but for the links fitted to its
// new place.
void TstMoveCopyWork::documentKeepsItsBytes()
{
    QFETCH(bool, copy);
    QFETCH(QString, folder);
    QFETCH(bool, otherProject);
    QFETCH(QString, name);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, expected);

    const QString source = makeProject({"docs/img/p.png", "archive/2024/"}, QStringLiteral("source"));
    const QString target = otherProject ? makeProject({"archive/"}, QStringLiteral("target")) : source;
    const QString oldPath = source + "/docs/" + name;
    // Written as bytes, since going through a string would already alter the rows that are not
    // UTF-8.
    QVERIFY(FileUtils::writeByteArrayToFile(oldPath, original));
    const QString targetFolder = target + "/" + folder;
    // A copy into the document's own folder needs another name, or it would run into the original:
    // docs/doc.md becomes docs/copy of doc.md.
    const QString newPath = targetFolder + (folder == QLatin1String("docs") ? "/copy of " : "/") + name;

    if (copy) {
        const QVariantList result = runAndWait(&BackgroundTask::fileCopied, [&] {
            // The last argument asks for attachments. It is set just for the other project, which
            // is why the image link becomes p.png in those rows.
            m_task->copyFile({source, target}, oldPath, newPath, otherProject);
        });
        QCOMPARE(result, QVariantList({oldPath, newPath, true}));
        QCOMPARE(contentOf(oldPath), original);
    } else {
        const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
            m_task->moveFilesInto({source, target}, {oldPath}, targetFolder, otherProject);
        });
        QCOMPARE(result.at(0).value<PathMap>(), PathMap({{oldPath, newPath}}));
        QVERIFY(!QFileInfo::exists(oldPath));
    }
    QCOMPARE(contentOf(newPath), expected);
}

void TstMoveCopyWork::changeWhileTheLinksAreFittedIsKept_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("move") << false;
    QTest::newRow("copy") << true;
}

// The links of a moved or copied document are fitted only into the text
// they were read in: a version another program writes as they are written
// keeps its text.
void TstMoveCopyWork::changeWhileTheLinksAreFittedIsKept()
{
    QFETCH(bool, copy);
    const QString project = makeProject({"docs/img/p.png", "archive/2024/"}, QStringLiteral("source"));
    const QString oldPath = project + "/docs/doc.md";
    QVERIFY(FileUtils::writeByteArrayToFile(oldPath, "# Notes\r\n![p](img/p.png)\r\nAfter.\r\n"));
    const QString newPath = project + "/archive/2024/doc.md";
    // The hook is set before the request, as the write it must catch happens while runAndWait
    // waits. The guard takes it out again even when a comparison fails and returns early; left in,
    // it would replace documents written by later tests.
    QtSafeWrite::setLastLookHook(&mcwSyncAtTheLastLook);
    const auto unhook = qScopeGuard([]() { QtSafeWrite::setLastLookHook(nullptr); });
    if (copy) {
        const QVariantList result = runAndWait(&BackgroundTask::fileCopied, [&] {
            m_task->copyFile({project}, oldPath, newPath, false);
        });
        // The copy counts as done although its links were not fitted: giving up the link change is
        // no failure of the copy.
        QCOMPARE(result, QVariantList({oldPath, newPath, true}));
    } else {
        const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
            m_task->moveFilesInto({project}, {oldPath}, project + "/archive/2024", false);
        });
        QCOMPARE(result.at(0).value<PathMap>(), PathMap({{oldPath, newPath}}));
    }
    // The other program's text stands whole, with its link still img/p.png. Fitted text put over
    // it would have lost the line about the sync.
    QCOMPARE(contentOf(newPath), MCW_THEIRS);
}

// Ids are given out per database, so a row cannot take its id along to another project. The test
// makes the two ids collide and checks that the moved row gets a free one, with the row already
// there left as it was.
void TstMoveCopyWork::draftRowMovesToOtherProjectUnderNewId()
{
    const QString source = makeProject({"doc.md"}, QStringLiteral("source"));
    const QString target = makeProject({"notes/", "other.md"}, QStringLiteral("target"));
    // Both first rows of their databases: the same id in each.
    storeMetadata(source, source + "/doc.md", 0, true);
    storeMetadata(target, target + "/other.md", 5);
    const int sourceId = metadataOf(source, source + "/doc.md")->id();
    const int otherId = metadataOf(target, target + "/other.md")->id();
    // This is the condition the test depends on. If the ids differed, a row moved under its old id
    // would do no harm and the check on the new id would prove nothing.
    QCOMPARE(sourceId, otherId);
    storeFile(source + "/doc.md", true);

    const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
        m_task->moveFilesInto({source, target}, {source + "/doc.md"}, target + "/notes", false);
    });
    QCOMPARE(result.at(0).value<PathMap>(), PathMap({{source + "/doc.md", target + "/notes/doc.md"}}));

    QVERIFY(!metadataOf(source, source + "/doc.md"));
    // Looking at the whole table also catches a row left behind under another path, which the
    // lookup by the old path would miss.
    QVERIFY(ProjectConfigDatabase::create(source)->fileMetadataDao.findAll()->empty());
    const FileMetadata::Ptr moved = metadataOf(target, target + "/notes/doc.md");
    QVERIFY(moved);
    QVERIFY(moved->isDraft());
    // Had the old id been kept, saving the moved row would have hit the row of other.md, which has
    // the same id.
    QVERIFY(moved->id() != otherId);
    // The unrelated row of the target project is untouched.
    const FileMetadata::Ptr other = metadataOf(target, target + "/other.md");
    QCOMPARE(other->id(), otherId);
    QCOMPARE(other->positionId(), 5);
    QVERIFY(!other->isDraft());
    // The document row follows the document.
    QVERIFY(!appDb()->projectFileDao.findByFullPath(source + "/doc.md").isValid());
    const ProjectFile file = appDb()->projectFileDao.findByFullPath(target + "/notes/doc.md");
    QVERIFY(file.isValid());
    QCOMPARE(file.name(), QStringLiteral("doc.md"));
    // The document was stored as opened, and that state has to come along with the new path.
    QVERIFY(file.opened());
}

// Moving one folder must rewrite the paths of the rows for everything below it, in both kinds of
// database. The rows carry different marks, a position, a draft and an unlisted one, so a row that
// landed on the wrong path is noticed.
void TstMoveCopyWork::folderMoveCarriesEveryRecordBelowIt()
{
    const QString source = makeProject({"part/ch1/x.md", "part/y.md", "partly/z.md"}, QStringLiteral("source"));
    const QString target = makeProject({"books/"}, QStringLiteral("target"));
    storeMetadata(source, source + "/part", 2);
    storeMetadata(source, source + "/part/ch1/x.md", 0, true);
    storeMetadata(source, source + "/part/y.md", 1, false, true);
    // The folder "partly" starts with the same letters as "part". Matching paths by prefix without
    // the slash would take its rows along.
    storeMetadata(source, source + "/partly/z.md", 3, true);
    storeFile(source + "/part/ch1/x.md", true);
    storeFile(source + "/partly/z.md", true);

    const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
        m_task->moveFilesInto({source, target}, {source + "/part"}, target + "/books", false);
    });
    // The map names just the folder that was asked for; the files below it are not listed, though
    // their rows have moved.
    QCOMPARE(result.at(0).value<PathMap>(), PathMap({{source + "/part", target + "/books/part"}}));

    QCOMPARE(metadataOf(target, target + "/books/part")->positionId(), 2);
    QVERIFY(metadataOf(target, target + "/books/part/ch1/x.md")->isDraft());
    QVERIFY(metadataOf(target, target + "/books/part/y.md")->isUnlisted());
    QVERIFY(!metadataOf(source, source + "/part"));
    QVERIFY(!metadataOf(source, source + "/part/ch1/x.md"));
    QVERIFY(!metadataOf(source, source + "/part/y.md"));
    // A sibling whose name merely starts alike keeps its records.
    QCOMPARE(metadataOf(source, source + "/partly/z.md")->positionId(), 3);
    QVERIFY(appDb()->projectFileDao.findByFullPath(source + "/partly/z.md").isValid());
    QVERIFY(!appDb()->projectFileDao.findByFullPath(source + "/part/ch1/x.md").isValid());
    QVERIFY(appDb()->projectFileDao.findByFullPath(target + "/books/part/ch1/x.md").opened());
    QCOMPARE(contentOf(target + "/books/part/ch1/x.md"), QByteArray("part/ch1/x.md"));
}

// Each row fails for a different reason: no folder to move into, a folder that would have to
// contain itself, and an item that does not exist.
void TstMoveCopyWork::moveThatFailsChangesNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("targetFolder");
    QTest::newRow("target folder missing") << "a.md" << "gone";
    QTest::newRow("folder into its own sub-folder") << "box" << "box/inner";
    QTest::newRow("item missing") << "none.md" << "box";
}

void TstMoveCopyWork::moveThatFailsChangesNothing()
{
    QFETCH(QString, item);
    QFETCH(QString, targetFolder);
    const QString project = makeProject({"a.md", "box/inner/b.md"});
    // For none.md this stores a row without a file. The failed move must leave even that row alone
    // instead of taking it for stale.
    storeMetadata(project, project + "/" + item, 4, true);
    storeFile(project + "/a.md", true);

    LogCapture log;
    const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
        m_task->moveFilesInto({project}, {project + "/" + item}, project + "/" + targetFolder, false);
    });

    // Failure is reported by an empty map and a warning in the log; the result signal still
    // arrives, so whoever waits for it is released.
    QCOMPARE(result.at(0).value<PathMap>(), PathMap());
    QCOMPARE(metadataOf(project, project + "/" + item)->positionId(), 4);
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/a.md").isValid());
    QCOMPARE(contentOf(project + "/a.md"), QByteArray("a.md"));
    QCOMPARE(contentOf(project + "/box/inner/b.md"), QByteArray("box/inner/b.md"));
    QVERIFY(log.texts(QtWarningMsg).join('\n').contains("BackgroundTaskWorker::doMoveFiles - failed to move: "));
}

void TstMoveCopyWork::moveNextToTargetStoresFolderOrder_data()
{
    QTest::addColumn<bool>("after");
    QTest::addColumn<QStringList>("expectedOrder");
    // Moved as z, m, k: they land as one block in ascending order of their old paths.
    QTest::newRow("after") << true << QStringList({"a.md", "b.md", "k.md", "m.md", "z.md", "c.md"});
    QTest::newRow("before") << false << QStringList({"a.md", "k.md", "m.md", "z.md", "b.md", "c.md"});
}

// Dropping files next to another one gives the whole target folder new positions, counted from 1.
// Moving three files after b.md leaves a at 1 and b at 2, puts k, m and z at 3 to 5 and pushes c
// from 3 to 6.
void TstMoveCopyWork::moveNextToTargetStoresFolderOrder()
{
    QFETCH(bool, after);
    QFETCH(QStringList, expectedOrder);
    const QString project = makeProject({"t/a.md", "t/b.md", "t/c.md", "src/z.md", "src/m.md", "other/k.md"});
    storeMetadata(project, project + "/t/a.md", 1);
    storeMetadata(project, project + "/t/b.md", 2);
    storeMetadata(project, project + "/t/c.md", 3);
    // The old position 7 belongs to the src folder and must give way to the new one, while the
    // draft mark stays. The other two moved files start without a row and need one to hold their
    // position.
    storeMetadata(project, project + "/src/m.md", 7, true);
    // Handed over unsorted on purpose. By old path the order is other/k.md, src/m.md, src/z.md,
    // and that is the order in which they have to land.
    const QStringList items{project + "/src/z.md", project + "/src/m.md", project + "/other/k.md"};

    // Only the result of the request sent arrives.
    QSignalSpy otherResult(m_task.get(),
                           after ? &BackgroundTask::filesMovedBefore : &BackgroundTask::filesMovedAfter);
    const QVariantList result = runAndWait(after ? &BackgroundTask::filesMovedAfter
                                                 : &BackgroundTask::filesMovedBefore,
                                           [&] {
                                               if (after)
                                                   m_task->moveFilesAfter({project}, items, project + "/t/b.md",
                                                                          false);
                                               else
                                                   m_task->moveFilesBefore({project}, items, project + "/t/b.md",
                                                                           false);
                                           });
    QCOMPARE(otherResult.count(), 0);
    // QMap keeps its keys sorted, so the values come out in the order of the old paths: k, m, z.
    QCOMPARE(result.at(0).value<PathMap>().values(),
             QStringList({project + "/t/k.md", project + "/t/m.md", project + "/t/z.md"}));
    // Here the second argument is the file the items were dropped next to, where filesMovedInto
    // gives the folder.
    QCOMPARE(result.at(1).toString(), project + "/t/b.md");

    for (int i = 0; i < expectedOrder.size(); ++i) {
        const FileMetadata::Ptr row = metadataOf(project, project + "/t/" + expectedOrder.at(i));
        QVERIFY2(row, qPrintable(expectedOrder.at(i)));
        QCOMPARE(row->positionId(), i + 1);
    }
    // The moved draft keeps its mark in its new place.
    QVERIFY(metadataOf(project, project + "/t/m.md")->isDraft());
}

// A plain rename cannot cross file systems, so such a move has to copy and then delete. The rows
// cover a copy that works, one that fails at the start and one that fails half-way, for a document
// and for a folder.
void TstMoveCopyWork::moveOntoAnotherDisk_data()
{
    // The item's files, relative to the project; the item moved; the size of
    // each file; whether the other disk is full before the move.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("moves");

    const QStringList document{"doc.md"};
    // The sub-folder and the hidden file are there because a recursive copy can easily miss
    // either.
    const QStringList folder{"part/a.md", "part/sub/b.png", "part/sub/.hidden"};
    QTest::newRow("document") << document << "doc.md" << 3000 << false << true;
    QTest::newRow("folder with a sub-folder") << folder << "part" << 3000 << false << true;
    QTest::newRow("document of a few KB onto a full disk") << document << "doc.md" << 3000 << true << false;
    // One byte more than 16 KB. A smaller file can sit in the buffer until it is flushed or
    // closed, so a full disk shows up at a different step than for a larger one.
    QTest::newRow("document just over the write buffer onto a full disk")
        << document << "doc.md" << 16 * 1024 + 1 << true << false;
    QTest::newRow("document larger than the disk") << document << "doc.md" << 600 * 1024 << false << false;
    // Three files of 200 KB need 600 KB on a disk of 512 KB. At least one can be written before
    // space runs out, so there is something to clear away.
    QTest::newRow("folder that fills the disk part-way") << folder << "part" << 200 * 1024 << false << false;
    QTest::newRow("folder onto a full disk") << folder << "part" << 100 << true << false;
}

void TstMoveCopyWork::moveOntoAnotherDisk()
{
    QFETCH(QStringList, files);
    QFETCH(QString, item);
    QFETCH(int, size);
    QFETCH(bool, full);
    QFETCH(bool, moves);

    // The move has to cross a real file system border, so without a mounted disk the test is
    // skipped instead of passing for the wrong reason.
    SmallFileSystem disk(512 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString source = makeProject({}, QStringLiteral("source"));
    for (const QString &file : files) {
        QDir().mkpath(QFileInfo(source + "/" + file).path());
        QFile out(source + "/" + file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(payload(size, file)), qint64(size));
    }
    // The item's own row, and for a folder a row of a file below it.
    const QString inner = files.first();
    // The item is a draft at position 4 and the file below it is unlisted at position 6, so the
    // two rows cannot be mistaken for each other after the move.
    storeMetadata(source, source + "/" + item, 4, true);
    if (inner != item)
        storeMetadata(source, source + "/" + inner, 6, false, true);
    storeFile(source + "/" + inner, true);
    // A full disk takes no project database; a roomy one holds the target project.
    const QString target = disk.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target + "/notes"));
    const QStringList projects = full ? QStringList{source} : QStringList{source, target};
    // The disk is filled after the target folder has been made, since a full disk might not take
    // the folder either.
    if (full)
        QVERIFY(disk.fill());

    LogCapture log;
    const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
        m_task->moveFilesInto(projects, {source + "/" + item}, target + "/notes", false);
    });
    // Checked before the entries are read: runAndWait gives an empty list if no result came in
    // time.
    QCOMPARE(result.size(), 2);
    const QString newPath = target + "/notes/" + item;

    if (moves) {
        QCOMPARE(result.at(0).value<PathMap>(), PathMap({{source + "/" + item, newPath}}));
        QVERIFY(!QFileInfo::exists(source + "/" + item));
        for (const QString &file : files)
            QCOMPARE(contentOf(target + "/notes/" + file), payload(size, file));
        // The rows went along to the target project.
        QVERIFY(!metadataOf(source, source + "/" + item));
        QVERIFY(!metadataOf(source, source + "/" + inner));
        QVERIFY(metadataOf(target, newPath)->isDraft());
        QCOMPARE(metadataOf(target, newPath)->positionId(), 4);
        if (inner != item)
            QVERIFY(metadataOf(target, target + "/notes/" + inner)->isUnlisted());
        QVERIFY(!appDb()->projectFileDao.findByFullPath(source + "/" + inner).isValid());
        QVERIFY(appDb()->projectFileDao.findByFullPath(target + "/notes/" + inner).opened());
        // Crossing to another disk is an ordinary case, so a move that works must leave no warning
        // behind.
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
    } else {
        // Reported as not moved; everything stays where and as it was, and
        // no piece of a copy is left on the other disk.
        QCOMPARE(result.at(0).value<PathMap>(), PathMap());
        for (const QString &file : files)
            QCOMPARE(contentOf(source + "/" + file), payload(size, file));
        QVERIFY(!QFileInfo::exists(newPath));
        // Hidden entries are listed too, so a temporary file with a leading dot would not go
        // unnoticed.
        QCOMPARE(QDir(target + "/notes").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(metadataOf(source, source + "/" + item)->positionId(), 4);
        if (inner != item)
            QVERIFY(metadataOf(source, source + "/" + inner)->isUnlisted());
        QVERIFY(appDb()->projectFileDao.findByFullPath(source + "/" + inner).opened());
        QVERIFY(log.texts(QtWarningMsg).join('\n').contains("BackgroundTaskWorker::doMoveFiles - failed to move: "
                                                             + source + "/" + item));
    }
}

// The link has to be fitted and the image brought along when the document itself travels by copy
// and delete. The image stays in the source project as well, because it is copied there too.
void TstMoveCopyWork::moveOntoAnotherDiskTakesAttachmentsAlong()
{
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString source = makeProject({"docs/img/p.png"}, QStringLiteral("source"));
    writeText(source + "/docs/doc.md", QStringLiteral("![p](img/p.png)\n"));
    const QString target = disk.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target + "/archive"));

    const QVariantList result = runAndWait(&BackgroundTask::filesMovedInto, [&] {
        m_task->moveFilesInto({source, target}, {source + "/docs/doc.md"}, target + "/archive", true);
    });

    QCOMPARE(result.at(0).value<PathMap>(), PathMap({{source + "/docs/doc.md", target + "/archive/doc.md"}}));
    QVERIFY(!QFileInfo::exists(source + "/docs/doc.md"));
    QCOMPARE(FileUtils::readFileToString(target + "/archive/doc.md"), QStringLiteral("![p](p.png)\n"));
    QCOMPARE(contentOf(target + "/archive/p.png"), QByteArray("docs/img/p.png"));
    QCOMPARE(contentOf(source + "/docs/img/p.png"), QByteArray("docs/img/p.png"));
}

// A copy gets a row of its own with the settings of the original: draft mark, position and preview
// style are equal, the id is not. Sharing the id would make the two documents one row in the same
// database.
void TstMoveCopyWork::copyInsideProjectCopiesRowUnderNewId()
{
    const QString project = makeProject({"doc.md"});
    storeMetadata(project, project + "/doc.md", 3, true);
    {
        // storeMetadata is given no preview style here, so the row is loaded, changed and written
        // back. The block lets go of the database handle before the copy starts.
        const auto database = ProjectConfigDatabase::create(project);
        FileMetadata::Ptr row = database->fileMetadataDao.findByFullPath(project + "/doc.md");
        row->setPreviewStyle(QStringLiteral("Nocturne"));
        database->fileMetadataDao.addOrUpdate(*row);
    }
    const int sourceId = metadataOf(project, project + "/doc.md")->id();
    // Neither copies nor deeper exists yet; the copy has to make both folders on the way.
    const QString copyPath = project + "/copies/deeper/doc copy.md";

    const QVariantList result = runAndWait(&BackgroundTask::fileCopied, [&] {
        m_task->copyFile({project}, project + "/doc.md", copyPath, false);
    });

    QCOMPARE(result, QVariantList({project + "/doc.md", copyPath, true}));
    QCOMPARE(contentOf(copyPath), QByteArray("doc.md"));
    const FileMetadata::Ptr copied = metadataOf(project, copyPath);
    QVERIFY(copied);
    QVERIFY(copied->id() != sourceId);
    QVERIFY(copied->isDraft());
    QCOMPARE(copied->positionId(), 3);
    QCOMPARE(copied->previewStyle(), QStringLiteral("Nocturne"));
    const FileMetadata::Ptr source = metadataOf(project, project + "/doc.md");
    // The original keeps its row and id: the copy adds a row and does not turn the old one over to
    // the new path.
    QCOMPARE(source->id(), sourceId);
    QVERIFY(source->isDraft());
}

// A copy does not look for a free name the way a move does, and both requests have to refuse:
// copyFile with a false flag, copyFiles with a list of what failed.
void TstMoveCopyWork::copyOntoExistingNameFails_data()
{
    QTest::addColumn<bool>("several");
    QTest::newRow("one item to a path") << false;
    QTest::newRow("several items into a folder") << true;
}

void TstMoveCopyWork::copyOntoExistingNameFails()
{
    QFETCH(bool, several);
    const QString project = makeProject({"doc.md", "pic.png", "dest/doc.md"});
    // The two rows are marked differently, draft for the source and unlisted for the file in the
    // way. If the row were copied although the file was not, the marks of the existing row would
    // change.
    storeMetadata(project, project + "/doc.md", 0, true);
    storeMetadata(project, project + "/dest/doc.md", 2, false, true);
    const int keptId = metadataOf(project, project + "/dest/doc.md")->id();

    LogCapture log;
    if (several) {
        const QVariantList result = runAndWait(&BackgroundTask::filesCopied, [&] {
            m_task->copyFiles({project}, {project + "/doc.md", project + "/pic.png"}, project + "/dest", false);
        });
        // The result lists the items asked for, the folder, and the items that failed. One taken
        // name does not stop the others: doc.md is listed as failed and pic.png is copied.
        QCOMPARE(result, QVariantList({QStringList({project + "/doc.md", project + "/pic.png"}), project + "/dest",
                                       QStringList({project + "/doc.md"})}));
        // The other item is copied, with a document row of its own.
        QCOMPARE(contentOf(project + "/dest/pic.png"), QByteArray("pic.png"));
        QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/dest/pic.png").isValid());
    } else {
        const QVariantList result = runAndWait(&BackgroundTask::fileCopied, [&] {
            m_task->copyFile({project}, project + "/doc.md", project + "/dest/doc.md", false);
        });
        QCOMPARE(result, QVariantList({project + "/doc.md", project + "/dest/doc.md", false}));
    }

    QVERIFY(log.texts(QtWarningMsg)
                .contains("Failed to copy file: " + project + "/doc.md => " + project + "/dest/doc.md"));
    // The existing file and its row stay as they were.
    QCOMPARE(contentOf(project + "/dest/doc.md"), QByteArray("dest/doc.md"));
    const FileMetadata::Ptr kept = metadataOf(project, project + "/dest/doc.md");
    QCOMPARE(kept->id(), keptId);
    QVERIFY(kept->isUnlisted());
    QVERIFY(!kept->isDraft());
    // No document row existed for this path before, and a refused copy must not make one.
    QVERIFY(!appDb()->projectFileDao.findByFullPath(project + "/dest/doc.md").isValid());
}

// Copying a folder onto one of the same name merges the two: missing files are added, at deeper
// levels too, and those already there win. The source's two.md is a draft and the target's is
// unlisted, which shows whose row survives.
void TstMoveCopyWork::folderCopyKeepsWhatIsAlreadyThere()
{
    const QString source = makeProject({"folder/one.md", "folder/two.md", "folder/sub/three.md"},
                                       QStringLiteral("source"));
    const QString target = makeProject({}, QStringLiteral("target"));
    writeText(target + "/folder/two.md", QStringLiteral("mine"));
    storeMetadata(source, source + "/folder", 1);
    storeMetadata(source, source + "/folder/two.md", 0, true);
    storeMetadata(source, source + "/folder/sub/three.md", 0, true);
    storeMetadata(target, target + "/folder/two.md", 0, false, true);

    const QVariantList result = runAndWait(&BackgroundTask::filesCopied, [&] {
        m_task->copyFiles({source, target}, {source + "/folder"}, target, false);
    });

    // The last list is empty: a file kept because it was there already does not count as a failed
    // copy.
    QCOMPARE(result, QVariantList({QStringList({source + "/folder"}), target, QStringList()}));
    QCOMPARE(contentOf(target + "/folder/two.md"), QByteArray("mine"));
    QCOMPARE(contentOf(target + "/folder/one.md"), QByteArray("folder/one.md"));
    QCOMPARE(contentOf(target + "/folder/sub/three.md"), QByteArray("folder/sub/three.md"));
    // Rows below the folder are copied, not the folder's own; the rows of
    // what was already there stay.
    QVERIFY(metadataOf(target, target + "/folder/sub/three.md")->isDraft());
    QVERIFY(!metadataOf(target, target + "/folder"));
    QVERIFY(metadataOf(target, target + "/folder/two.md")->isUnlisted());
    QVERIFY(!metadataOf(target, target + "/folder/two.md")->isDraft());
    QVERIFY(metadataOf(source, source + "/folder/sub/three.md")->isDraft());
    QVERIFY(appDb()->projectFileDao.findByFullPath(target + "/folder/sub/three.md").isValid());
    // The skipped file gets no document row either, while three.md, which was copied, does.
    QVERIFY(!appDb()->projectFileDao.findByFullPath(target + "/folder/two.md").isValid());
}

void TstMoveCopyWork::copyOntoFullDiskLeavesNothing_data()
{
    // What is copied: "file" (one item to a path), "files" (several into a
    // folder) or "folder" (a folder holding both documents); whether the disk
    // is full before the copy, else it is too small for the second document.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("full");
    QTest::newRow("one document of a few KB") << "file" << 3000 << true;
    QTest::newRow("one document just over the write buffer") << "file" << 16 * 1024 + 1 << true;
    QTest::newRow("several documents of a few KB") << "files" << 3000 << true;
    // One document of 40 KB fits on the 64 KB disk, two need 80 KB. So the first copy works and
    // the second runs out of space part-way.
    QTest::newRow("several documents, the second too large") << "files" << 40 * 1024 << false;
    QTest::newRow("folder onto a full disk") << "folder" << 3000 << true;
    // The same sizes as one folder: now the document that fitted must be removed again, since a
    // folder is copied whole or not at all when space runs out.
    QTest::newRow("folder that fills the disk part-way") << "folder" << 40 * 1024 << false;
}

void TstMoveCopyWork::copyOntoFullDiskLeavesNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(bool, full);
    // Small enough that two files of 40 KB cannot both fit, and still large enough for one of
    // them.
    SmallFileSystem disk(64 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString source = makeProject({}, QStringLiteral("source"));
    const QStringList names{"part/a.md", "part/b.md"};
    QStringList items;
    for (const QString &name : names) {
        QDir().mkpath(QFileInfo(source + "/" + name).path());
        QFile out(source + "/" + name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(payload(size, name)), qint64(size));
        items << source + "/" + name;
    }
    const QString target = disk.filePath(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(target));
    // Filled last, as the folder to copy into has to exist by then.
    if (full)
        QVERIFY(disk.fill());

    if (kind == QLatin1String("files")) {
        const QVariantList result = runAndWait(&BackgroundTask::filesCopied, [&] {
            m_task->copyFiles({source}, items, target, false);
        });
        // On a full disk both items fail; otherwise mid(1) leaves just the second, b.md.
        QCOMPARE(result.at(2).toStringList(), full ? items : items.mid(1));
        if (!full) {
            // The first fitted and stays; the second left no piece.
            QCOMPARE(contentOf(target + "/a.md"), payload(size, names.first()));
            // The full listing, hidden entries included, shows that the failed second copy left no
            // file under its own name or a temporary one.
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList({"a.md"}));
        }
    } else if (kind == QLatin1String("file")) {
        const QVariantList result = runAndWait(&BackgroundTask::fileCopied, [&] {
            m_task->copyFile({source}, items.first(), target + "/a.md", false);
        });
        QCOMPARE(result, QVariantList({items.first(), target + "/a.md", false}));
    } else {
        const QVariantList result = runAndWait(&BackgroundTask::filesCopied, [&] {
            m_task->copyFiles({source}, {source + "/part"}, target, false);
        });
        // The folder is reported as one failed item, not file by file.
        QCOMPARE(result.at(2).toStringList(), QStringList({source + "/part"}));
        // No half folder, and no document rows for what is not there.
        QVERIFY(appDb()->projectFileDao.findByParentFolder(target).isEmpty());
    }
    // Just one case may leave something behind: separate files of which the first fitted. In the
    // others the folder has to be empty again.
    if (full || kind != QLatin1String("files"))
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A failed copy must not touch what it reads from, so both sources are compared byte for byte
    // whatever the outcome.
    for (const QString &name : names)
        QCOMPARE(contentOf(source + "/" + name), payload(size, name));
}

// As the class with Q_OBJECT is defined in this .cpp file, its moc output is included below, where
// the class is known.
QUILLORY_TEST_MAIN_CORE(TstMoveCopyWork)
#include "tst_movecopywork.moc"
