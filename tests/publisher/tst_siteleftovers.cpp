// What editors leave beside a document (backups, autosaves, swap and lock
// files) holds the document's text: an exported site leaves it out, by the
// whole export and by the one-file route of the local server alike, while
// ordinary files of the project are still copied.

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileDerivatives.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

const QByteArray LEFTOVERS_SECRET = "Plans for the merger, not for anyone yet";

void leftoversWrite(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// A project with the draft Beta.md, in the project folder and in a folder of
// it, the editor's file named by the pattern ("%1" = the document's name)
// beside each, and ordinary files whose names only look a little alike.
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
        leftoversWrite(at.filePath(pattern.arg(QStringLiteral("Beta.md"))), draftText);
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

// Every file of the site that holds the draft's words.
QStringList filesWithSecret(const QString &output)
{
    QStringList found;
    QDirIterator it(output, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(LEFTOVERS_SECRET))
            found << QDir(output).relativeFilePath(file.fileName());
    }
    return found;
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
    const QString leftover = pattern.arg(QStringLiteral("Beta.md"));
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

QUILLORY_TEST_MAIN_CORE(TstSiteLeftovers)
#include "tst_siteleftovers.moc"
