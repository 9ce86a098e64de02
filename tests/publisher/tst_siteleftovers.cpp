// What tools leave beside a document (editors' backups, autosaves, swap and
// lock files, partial downloads, what merges and patches leave, the sides a
// merge tool is given, sync tools' conflict copies) holds the document's
// text: an exported site leaves it out of a draft's site, by the whole export
// and by the one-file route of the local server alike, while ordinary files
// of the project are still copied. A conflict copy of a public document is a
// new document, published as its document's fate and its own row say.

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileDerivatives.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "support/ToolLeftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QByteArray LEFTOVERS_SECRET = "Plans for the merger, not for anyone yet";

// The name a pattern gives the file of a document: "%1" is the document's
// name ("Beta.md"), "%2" its name without the suffix ("Beta").
QString leftoverName(const QString &pattern, const QString &document)
{
    return QString(pattern)
        .replace(QLatin1String("%1"), document)
        .replace(QLatin1String("%2"), QFileInfo(document).completeBaseName());
}

void leftoversWrite(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// A project with the draft Beta.md, in the project folder and in a folder of
// it, the tool's file named by the pattern (leftoverName) beside each, and ordinary files whose names only look a little alike.
QString leftoversMakeProject(const QString &pattern)
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Leftovers"));
    const QDir dir(project);
    const QByteArray draftText = "# Beta\n\n" + LEFTOVERS_SECRET + "\n";
    QDir().mkpath(dir.filePath(QStringLiteral("notes")));
    auto db = ProjectConfigDatabase::create(project);
    for (const QString &folder : {QString(), QStringLiteral("notes")}) {
        const QDir at(dir.filePath(folder));
        leftoversWrite(at.filePath(QStringLiteral("Beta.md")), draftText);
        leftoversWrite(at.filePath(leftoverName(pattern, QStringLiteral("Beta.md"))), draftText);
        FileMetadata draft(at.filePath(QStringLiteral("Beta.md")));
        draft.setIsDraft(true);
        db->fileMetadataDao.addOrUpdate(draft);
    }
    leftoversWrite(dir.filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nPublic.\n");
    leftoversWrite(dir.filePath(QStringLiteral("pic.png")), "not really a picture");
    leftoversWrite(dir.filePath(QStringLiteral("notes/table~old.csv")), "a,b\n");
    leftoversWrite(dir.filePath(QStringLiteral("notes/#tag.csv")), "c,d\n");
    leftoversWrite(dir.filePath(QStringLiteral("notes/swap.swp.csv")), "e,f\n");
    return project;
}

// Every file below the folder that holds the words.
QStringList filesWithWords(const QString &folder, const QByteArray &words)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(words))
            found << QDir(folder).relativeFilePath(file.fileName());
    }
    found.sort();
    return found;
}

// Every file of the site that holds the draft's words.
QStringList filesWithSecret(const QString &output)
{
    return filesWithWords(output, LEFTOVERS_SECRET);
}

// The draft Gamma.md under git, stopped at a merge conflict in it (every
// version holds the draft's words); beside it the public Alpha.md, which git
// does not know.
QString leftoversConflictedProject()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Merged"));
    if (!ToolLeftovers::makeMergeConflict(project, QStringLiteral("Gamma.md"), LEFTOVERS_SECRET))
        return {};
    leftoversWrite(QDir(project).filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nPublic.\n");
    auto db = ProjectConfigDatabase::create(project);
    FileMetadata draft(QDir(project).filePath(QStringLiteral("Gamma.md")));
    draft.setIsDraft(true);
    db->fileMetadataDao.addOrUpdate(draft);
    return project;
}

// Exports the project as the command line does; the output folder.
QString leftoversExport(const QString &project)
{
    ProjectSiteGenerator generator(project, QString(), QString());
    bool generated = false;
    captureStdoutBytes([&] { generated = generator.generate(); });
    return generated ? generator.outputPath() : QString();
}

} // namespace

class TstSiteLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void editorFilesStayOut_data();
    void editorFilesStayOut();
    void ruleOfTheNames_data();
    void ruleOfTheNames();
    void mergeToolFilesStayOut_data();
    void mergeToolFilesStayOut();
    void rejectedHunksStayOut();
    void copiesOfOtherDocuments_data();
    void copiesOfOtherDocuments();
    void copiesOfOtherFilesStayOut();
};

void TstSiteLeftovers::editorFilesStayOut_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("emacs backup") << QStringLiteral("%1~");
    QTest::newRow("emacs autosave") << QStringLiteral("#%1#");
    QTest::newRow("emacs lock") << QStringLiteral(".#%1");
    QTest::newRow("vim swap") << QStringLiteral("%1.swp");
    QTest::newRow("hidden vim swap") << QStringLiteral(".%1.swp");
    QTest::newRow("backup copy") << QStringLiteral("%1.bak");
    QTest::newRow("temporary") << QStringLiteral("%1.tmp");
    QTest::newRow("upper case") << QStringLiteral("%1.SWP");
    // Files of tools that cannot be scripted here, named as the tools name
    // them (git's are made by git itself, below).
    QTest::newRow("vim second swap") << QStringLiteral("%1.swo");
    QTest::newRow("kate swap") << QStringLiteral("%1.kate-swp");
    QTest::newRow("hidden kate swap") << QStringLiteral(".%1.kate-swp");
    QTest::newRow("nano emergency save") << QStringLiteral("%1.save");
    QTest::newRow("autosave") << QStringLiteral("%1.autosave");
    QTest::newRow("backup in capitals") << QStringLiteral("%1.BACKUP");
    QTest::newRow("partial download") << QStringLiteral("%1.part");
    QTest::newRow("browser download") << QStringLiteral("%1.crdownload");
    QTest::newRow("office owner file") << QStringLiteral("~$%2.docx");
    QTest::newRow("owner file with a document's name") << QStringLiteral("~$%1");
    QTest::newRow("syncthing conflict copy") << QStringLiteral("%2.sync-conflict-20261225-120000-ABCDEFG.md");
    QTest::newRow("conflicted copy") << QStringLiteral("%2 (conflicted copy 2026-12-25 182400).md");
    QTest::newRow("owner's conflicted copy") << QStringLiteral("%2 (Ann's conflicted copy 2026-12-25).md");
    QTest::newRow("merge side") << QStringLiteral("%2_LOCAL_4711.md");
}

void TstSiteLeftovers::editorFilesStayOut()
{
    QFETCH(QString, pattern);
    const QString project = leftoversMakeProject(pattern);
    const QDir dir(project);
    ProjectSiteGenerator generator(project, QString(), QString());
    captureStdoutBytes([&] { QVERIFY(generator.generate()); });
    const QDir out(generator.outputPath());

    QVERIFY(out.exists(QStringLiteral("alpha.html")));
    QVERIFY(!out.exists(QStringLiteral("beta.html")));
    const QString leftover = leftoverName(pattern, QStringLiteral("Beta.md"));
    QVERIFY(!out.exists(leftover));
    QVERIFY(!out.exists(QStringLiteral("notes/") + leftover));
    QCOMPARE(filesWithSecret(out.path()), QStringList());
    // Ordinary files are copied, those whose names only look alike too.
    for (const char *file : {"pic.png", "notes/table~old.csv", "notes/#tag.csv", "notes/swap.swp.csv"})
        QVERIFY2(out.exists(QLatin1String(file)), file);

    // One by one, as the local server asks when a file is added.
    QVERIFY(QDir(out.path()).removeRecursively());
    QVERIFY(QDir().mkpath(out.path()));
    for (const QString &folder : {QString(), QStringLiteral("notes")}) {
        const QString source = QDir(dir.filePath(folder)).filePath(leftover);
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(!generator.isProjectResource(source));
        generator.processProjectResource(source);
    }
    generator.processProjectResource(dir.filePath(QStringLiteral("pic.png")));
    QCOMPARE(filesWithSecret(out.path()), QStringList());
    QVERIFY(out.exists(QStringLiteral("pic.png")));
}

void TstSiteLeftovers::ruleOfTheNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("leftover");
    QTest::newRow("backup") << QStringLiteral("Beta.md~") << true;
    QTest::newRow("autosave") << QStringLiteral("#Beta.md#") << true;
    QTest::newRow("lock") << QStringLiteral(".#Beta.md") << true;
    QTest::newRow("swap") << QStringLiteral("Beta.md.swp") << true;
    QTest::newRow("bak") << QStringLiteral("photo.png.bak") << true;
    QTest::newRow("tmp") << QStringLiteral("upload.TMP") << true;
    QTest::newRow("document") << QStringLiteral("Beta.md") << false;
    QTest::newRow("tilde inside") << QStringLiteral("a~b.png") << false;
    QTest::newRow("hash first") << QStringLiteral("#tag.png") << false;
    QTest::newRow("lone hash") << QStringLiteral("#") << false;
    QTest::newRow("suffix inside") << QStringLiteral("x.tmp.png") << false;
}

void TstSiteLeftovers::ruleOfTheNames()
{
    QFETCH(QString, name);
    QFETCH(bool, leftover);
    QCOMPARE(FileDerivatives::isDerived(name), leftover);
}

void TstSiteLeftovers::mergeToolFilesStayOut_data()
{
    // The tool git's merge tool runs, and the files it leaves beside the
    // draft.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("count");
    QTest::newRow("resolved") << ToolLeftovers::resolvingTool() << QStringLiteral("Gamma\\.md\\.orig") << 1;
    QTest::newRow("interrupted") << ToolLeftovers::interruptedTool()
                                 << QStringLiteral("Gamma_(BACKUP|BASE|LOCAL|REMOTE)_[0-9]+\\.md") << 4;
}

void TstSiteLeftovers::mergeToolFilesStayOut()
{
    QFETCH(QString, tool);
    QFETCH(QString, left);
    QFETCH(int, count);
    const QString project = leftoversConflictedProject();
    QVERIFY(!project.isEmpty());
    ToolLeftovers::runMergeTool(project, QStringLiteral("Gamma.md"), tool);
    const QStringList made = ToolLeftovers::matching(project, left);
    QCOMPARE(made.size(), count);
    for (const QString &name : made)
        QVERIFY2(filesWithWords(project, LEFTOVERS_SECRET).contains(name), qPrintable(name));
    if (made.first().endsWith(QLatin1String(".orig")))
        QVERIFY(filesWithWords(project, "<<<<<<< HEAD").contains(made.first()));

    const QString output = leftoversExport(project);
    QVERIFY(!output.isEmpty());
    QVERIFY(QFileInfo::exists(QDir(output).filePath(QStringLiteral("alpha.html"))));
    QCOMPARE(filesWithSecret(output), QStringList());
    QCOMPARE(ToolLeftovers::matching(output, QStringLiteral("(?i).*gamma.*")), QStringList());
}

void TstSiteLeftovers::rejectedHunksStayOut()
{
    const QString project = leftoversConflictedProject();
    QVERIFY(!project.isEmpty());
    QCOMPARE(ToolLeftovers::git(project, {"merge", "--abort"}), 0);
    QVERIFY(ToolLeftovers::applyWithRejects(project, QStringLiteral("Gamma.md"), LEFTOVERS_SECRET,
                                            TestEnvironment::makeTempDir()));
    QCOMPARE(ToolLeftovers::matching(project, QStringLiteral(".*\\.rej")), QStringList{QStringLiteral("Gamma.md.rej")});
    QVERIFY(filesWithWords(project, LEFTOVERS_SECRET + ", rewritten.").contains(QStringLiteral("Gamma.md.rej")));

    const QString output = leftoversExport(project);
    QVERIFY(!output.isEmpty());
    QVERIFY(QFileInfo::exists(QDir(output).filePath(QStringLiteral("alpha.html"))));
    QCOMPARE(filesWithSecret(output), QStringList());
    QCOMPARE(ToolLeftovers::matching(output, QStringLiteral("(?i).*gamma.*")), QStringList());
}

void TstSiteLeftovers::copiesOfOtherDocuments_data()
{
    // A copy beside its document (or without one); the marks of the
    // document's row and the copy's own ("d" draft, "u" unlisted); whether
    // the copy's page is written, and whether the site lists it.
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("documentMarks");
    QTest::addColumn<QString>("copyMarks");
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("listed");

    const QString conflicted = QStringLiteral("Alpha (conflicted copy 2026-12-25 182400).md");
    const QString syncthing = QStringLiteral("Alpha.sync-conflict-20261225-120000-ABCDEFG.md");
    // A public document's copy is a new document of the site, as public as
    // the document.
    QTest::newRow("copy of a public document") << conflicted << "Alpha.md" << "" << "" << true << true;
    QTest::newRow("syncthing copy of a public document") << syncthing << "Alpha.md" << "" << "" << true << true;
    QTest::newRow("merge side of a public document") << "Alpha_REMOTE_77.md" << "Alpha.md" << "" << "" << true
                                                     << true;
    // An unlisted document's copy is reached by its address only.
    QTest::newRow("copy of an unlisted document") << conflicted << "Alpha.md" << "u" << "" << true << false;
    // The copy's own marks hold too.
    QTest::newRow("draft copy of a public document") << conflicted << "Alpha.md" << "" << "d" << false << false;
    QTest::newRow("unlisted copy of a public document") << conflicted << "Alpha.md" << "" << "u" << true << false;
    // A draft's copy is a draft, whatever its own row says.
    QTest::newRow("copy of a draft") << conflicted << "Alpha.md" << "d" << "" << false << false;
    QTest::newRow("copy of an unlisted draft") << syncthing << "Alpha.md" << "du" << "u" << false << false;
    // A copy that outlived its document is a document of its own.
    QTest::newRow("copy without its document") << conflicted << "" << "" << "" << true << true;
    // An owner file with a document's name is no document, beside a public
    // document or alone.
    QTest::newRow("owner file of a public document") << "~$Alpha.md" << "Alpha.md" << "" << "" << false << false;
    QTest::newRow("owner file alone") << "~$Alpha.md" << "" << "" << "" << false << false;
}

void TstSiteLeftovers::copiesOfOtherDocuments()
{
    QFETCH(QString, copy);
    QFETCH(QString, document);
    QFETCH(QString, documentMarks);
    QFETCH(QString, copyMarks);
    QFETCH(bool, page);
    QFETCH(bool, listed);

    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Copies"));
    const QDir dir(project);
    const QByteArray copyWords = "Words the other computer wrote";
    leftoversWrite(dir.filePath(copy), "# Written Elsewhere\n\n" + copyWords + "\n");
    leftoversWrite(dir.filePath(QStringLiteral("Omega.md")), "# Omega\n\nAlways public.\n");
    auto db = ProjectConfigDatabase::create(project);
    const auto mark = [&db](const QString &path, const QString &marks) {
        FileMetadata row(path);
        row.setIsDraft(marks.contains(QLatin1Char('d')));
        row.setIsUnlisted(marks.contains(QLatin1Char('u')));
        db->fileMetadataDao.addOrUpdate(row);
    };
    if (!document.isEmpty()) {
        leftoversWrite(dir.filePath(document), "# Alpha\n\nThe document itself.\n");
        mark(dir.filePath(document), documentMarks);
    }
    mark(dir.filePath(copy), copyMarks);

    const QString output = leftoversExport(project);
    QVERIFY(!output.isEmpty());
    QVERIFY(QFileInfo::exists(QDir(output).filePath(QStringLiteral("omega.html"))));
    const QStringList holding = filesWithWords(output, copyWords);
    QCOMPARE(!holding.filter(QRegularExpression(QStringLiteral("\\.html$"))).isEmpty(), page);
    // The lists of the site name every listed document by its title.
    const QStringList lists = filesWithWords(output, "Written Elsewhere").filter(QStringLiteral("document-list-"));
    QCOMPARE(!lists.isEmpty(), listed);
    // Without a page, nothing of it is anywhere in the site.
    if (!page)
        QCOMPARE(filesWithWords(output, copyWords), QStringList());
    QVERIFY(!filesWithWords(output, "Always public.").isEmpty());
}

void TstSiteLeftovers::copiesOfOtherFilesStayOut()
{
    // A picture's conflict copies and merge sides are no documents: they
    // stay out, by the whole export and the local server's one-file route,
    // while the picture itself is copied.
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Pictures"));
    const QDir dir(project);
    const QStringList copies = {QStringLiteral("pic (conflicted copy 2026-12-25 182400).png"),
                                QStringLiteral("pic.sync-conflict-20261225-120000-ABCDEFG.png"),
                                QStringLiteral("pic_REMOTE_4711.png"), QStringLiteral("data.csv.orig")};
    leftoversWrite(dir.filePath(QStringLiteral("pic.png")), "the picture");
    leftoversWrite(dir.filePath(QStringLiteral("data.csv")), "a,b\n");
    leftoversWrite(dir.filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nPublic.\n");
    for (const QString &name : copies)
        leftoversWrite(dir.filePath(name), "another picture");
    ProjectConfigDatabase::create(project);
    ProjectSiteGenerator generator(project, QString(), QString());
    captureStdoutBytes([&] { QVERIFY(generator.generate()); });
    const QDir out(generator.outputPath());
    QVERIFY(out.exists(QStringLiteral("pic.png")));
    QVERIFY(out.exists(QStringLiteral("data.csv")));
    QCOMPARE(filesWithWords(out.path(), "another picture"), QStringList());
    for (const QString &name : copies) {
        QVERIFY2(!generator.isProjectResource(dir.filePath(name)), qPrintable(name));
        generator.processProjectResource(dir.filePath(name));
    }
    QCOMPARE(filesWithWords(out.path(), "another picture"), QStringList());
}

QUILLORY_TEST_MAIN_CORE(TstSiteLeftovers)
#include "tst_siteleftovers.moc"
