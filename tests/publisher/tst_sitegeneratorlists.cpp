/*
 * Generates static sites from small temporary projects and checks the files that land on disk:
 * list pages, search index, sitemap and robots file. One shared site is built in initTestCase, and
 * the tests that read m_output only inspect it, so they depend on that setup but not on each
 * other. The remaining tests build a project and output folder of their own, because they need a
 * missing address, resource files or only unlisted documents. Draft and unlisted marks reach the
 * generator through the project database, the custom domain through the application database.
 */
#include "core/db/AppConfigDatabase.h"
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

// A generated project of 20 documents in a published site: list pages,
// search index, sitemap and robots file.
class TstSiteGeneratorLists : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the test functions and skips them if it fails, so the shared
    // site is complete when they start.
    void initTestCase();
    void projectListPages();
    void folderListPages();
    void searchIndex();
    void sitemapAndRobots();
    void draftsAndUnlistedStayOut();
    void withoutAddressNoSitemapLine();
    void resourceCopiedAndCleanedAtOnePlace();
    void listPageOfUnlistedDocumentsNotWritten_data();
    void listPageOfUnlistedDocumentsNotWritten();

private:
    static void writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
    static QJsonArray readJsonArray(const QString &path);
    // Source and output folder of the shared site; set in initTestCase and only read afterwards.
    QString m_project;
    QString m_output;
};

// Creates missing parent folders first, so callers can name files in subfolders that do not exist
// yet. An existing file is replaced. The local QFile closes on return, so the content is on disk
// before a generator reads it.
void TstSiteGeneratorLists::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray TstSiteGeneratorLists::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A missing file, invalid JSON or a document that is not an array all give an empty array, so a
// size check in a test then fails with 0 instead of crashing.
QJsonArray TstSiteGeneratorLists::readJsonArray(const QString &path)
{
    QByteArray bytes = readFile(path);
    // Drops the three bytes of the UTF-8 byte order mark, so files parse alike with or without it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QJsonDocument::fromJson(bytes).array();
}

void TstSiteGeneratorLists::initTestCase()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("Twenty"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("twenty-site"));
    // 17 documents at the top, 3 in "Release Notes 2.0", one draft and one unlisted among them.
    for (int i = 1; i <= 17; ++i)
        writeFile(m_project + QStringLiteral("/Note %1.md").arg(i, 2, 10, QLatin1Char('0')),
                  QStringLiteral("# Note %1\n\nText of note %1.\n").arg(i).toUtf8());
    for (int i = 1; i <= 3; ++i)
        writeFile(m_project + QStringLiteral("/Release Notes 2.0/Change %1.md").arg(i),
                  QStringLiteral("# Change %1\n\nWhat changed.\n").arg(i).toUtf8());
    // These two come on top of the 17 + 3 numbered documents: 22 sources in all, of which 20 may
    // be listed.
    writeFile(m_project + QStringLiteral("/Secret Draft.md"), "# Secret draft\n\nNot yet.\n");
    writeFile(m_project + QStringLiteral("/Hidden Page.md"), "# Hidden page\n\nOnly by address.\n");
    {
        // The marks must be stored before generate() runs. The block also ends the local database
        // handle before the generator is created.
        const auto db = ProjectConfigDatabase::create(m_project);
        FileMetadata draft(m_project + QStringLiteral("/Secret Draft.md"));
        draft.setIsDraft(true);
        db->fileMetadataDao.addOrUpdate(draft);
        FileMetadata unlisted(m_project + QStringLiteral("/Hidden Page.md"));
        unlisted.setIsUnlisted(true);
        db->fileMetadataDao.addOrUpdate(unlisted);
    }
    // The generator is given only paths, so the domain has to be saved in the application database
    // first. It is stored as a bare host name; baseUrl() adds the https scheme.
    Project project(m_project);
    project.setCustomDomain(QStringLiteral("notes.example.org"));
    AppConfigDatabase::instance()->projectDao.addOrUpdate(project);

    ProjectSiteGenerator generator(m_project, m_output, QString());
    QVERIFY(generator.generate());
    QCOMPARE(generator.baseUrl(), QStringLiteral("https://notes.example.org"));
}

void TstSiteGeneratorLists::projectListPages()
{
    // 20 listed documents; folders are not entries of the lists.
    QCOMPARE(readJsonArray(m_output + QStringLiteral("/document-list-1.json")).size(), 9);
    // A list page holds nine entries, so 20 documents split into 9 + 9 + 2 and there is no fourth
    // page.
    QCOMPARE(readJsonArray(m_output + QStringLiteral("/document-list-2.json")).size(), 9);
    QCOMPARE(readJsonArray(m_output + QStringLiteral("/document-list-3.json")).size(), 2);
    QVERIFY(!QFile::exists(m_output + QStringLiteral("/document-list-4.json")));
    QVERIFY(readFile(m_output + QStringLiteral("/document-list-1.json")).startsWith("\xEF\xBB\xBF["));
}

void TstSiteGeneratorLists::folderListPages()
{
    // The two names normalise differently: the folder for list files keeps the dot of "2.0", while
    // the folder's own page turns it into a hyphen.
    const QJsonArray folder = readJsonArray(m_output + QStringLiteral("/release-notes-2.0/descendant-list-1.json"));
    QCOMPARE(folder.size(), 3);
    QVERIFY(QFile::exists(m_output + QStringLiteral("/release-notes-2-0.html")));
}

void TstSiteGeneratorLists::searchIndex()
{
    const QJsonArray index = readJsonArray(m_output + QStringLiteral("/lunr-documents.json"));
    QCOMPARE(index.size(), 20);
    // The stamp is the byte order mark followed by thirteen digits; mid(3) skips the mark before
    // matching.
    const QByteArray stamp = readFile(m_output + QStringLiteral("/lunr-timestamp.txt"));
    QVERIFY(stamp.startsWith("\xEF\xBB\xBF"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{13}$")).match(QString::fromLatin1(stamp.mid(3))).hasMatch());
}

void TstSiteGeneratorLists::sitemapAndRobots()
{
    const QByteArray sitemap = readFile(m_output + QStringLiteral("/sitemap.xml"));
    QVERIFY(sitemap.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(sitemap.contains("<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"));
    // "Note 01.md", zero-padded by the setup, becomes note-01. Addresses carry no .html although
    // the files on disk do. The match includes indentation and line breaks, so a change of layout
    // fails here too.
    QVERIFY(sitemap.contains("    <url>\n        <loc>https://notes.example.org/note-01</loc>\n"));
    QVERIFY(sitemap.contains("<changefreq>weekly</changefreq>"));
    QVERIFY(!sitemap.contains(".html"));
    QVERIFY(!sitemap.contains("secret-draft"));
    // Compares the whole file, so the byte order mark, the blank line before Sitemap and the
    // absent final line break all count.
    QCOMPARE(readFile(m_output + QStringLiteral("/robots.txt")),
             QByteArray("\xEF\xBB\xBFUser-agent: *\nDisallow: /*downloading\n\nSitemap: https://notes.example.org/sitemap.xml"));
}

void TstSiteGeneratorLists::draftsAndUnlistedStayOut()
{
    QVERIFY(!QFile::exists(m_output + QStringLiteral("/secret-draft.html")));
    // An unlisted page is written but named in no list.
    QVERIFY(QFile::exists(m_output + QStringLiteral("/hidden-page.html")));
    // Joins the three list pages and the search index into one text. The search ignores case
    // because the heading "Secret draft" and the file name "Secret Draft" differ in it.
    QString lists;
    for (int i = 1; i <= 3; ++i)
        lists += QString::fromUtf8(readFile(m_output + QStringLiteral("/document-list-%1.json").arg(i)));
    lists += QString::fromUtf8(readFile(m_output + QStringLiteral("/lunr-documents.json")));
    QVERIFY(!lists.contains(QStringLiteral("Secret draft"), Qt::CaseInsensitive));
    QVERIFY(!lists.contains(QStringLiteral("Hidden page"), Qt::CaseInsensitive));
}

void TstSiteGeneratorLists::withoutAddressNoSitemapLine()
{
    // No project record with a domain is saved for this folder, so robots.txt ends after the
    // Disallow line and the sitemap has no url entries.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Unpublished"));
    writeFile(project + QStringLiteral("/A.md"), "# A\n");
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("unpublished-site"));
    ProjectSiteGenerator generator(project, output, QString());
    QVERIFY(generator.generate());
    QCOMPARE(readFile(output + QStringLiteral("/robots.txt")),
             QByteArray("\xEF\xBB\xBFUser-agent: *\nDisallow: /*downloading"));
    const QByteArray sitemap = readFile(output + QStringLiteral("/sitemap.xml"));
    QVERIFY(!sitemap.contains("<url>"));
    QVERIFY(!sitemap.startsWith("\xEF\xBB\xBF"));
    // A second generation starts a fresh sitemap.
    QVERIFY(generator.generate());
    QCOMPARE(generator.siteMapEntries().size(), 0);
}

void TstSiteGeneratorLists::resourceCopiedAndCleanedAtOnePlace()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Pictures"));
    writeFile(project + QStringLiteral("/A.md"), "# A\n");
    writeFile(project + QStringLiteral("/My Pictures 1.0/Beds.PNG"), "png");
    writeFile(project + QStringLiteral("/top.png"), "png");
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("pictures-site"));
    ProjectSiteGenerator generator(project, output, QString());
    QVERIFY(generator.generate());
    // The folder is normalised, the file name kept.
    const QString copied = output + QStringLiteral("/my-pictures-1.0/Beds.PNG");
    QVERIFY(QFile::exists(copied));
    QVERIFY(QFile::exists(output + QStringLiteral("/top.png")));

    // Cleaning takes the path of the source file and must arrive at the same output path that
    // copying used, for a renamed folder as well as for the top level. The page a.html has to
    // survive both calls.
    generator.cleanProjectResourceOutput(project + QStringLiteral("/My Pictures 1.0/Beds.PNG"));
    QVERIFY(!QFile::exists(copied));
    generator.cleanProjectResourceOutput(project + QStringLiteral("/top.png"));
    QVERIFY(!QFile::exists(output + QStringLiteral("/top.png")));
    QVERIFY(QFile::exists(output + QStringLiteral("/a.html")));
}


void TstSiteGeneratorLists::listPageOfUnlistedDocumentsNotWritten_data()
{
    // Each row runs the test below once, with fresh folders, so the result must be the same on one
    // thread and on four.
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void TstSiteGeneratorLists::listPageOfUnlistedDocumentsNotWritten()
{
    QFETCH(int, threads);
    // Two list pages of documents, every one unlisted: no list page is
    // written, and those of an earlier export go.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Unlisted"));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("unlisted-site"));
    {
        const auto db = ProjectConfigDatabase::create(project);
        // Twelve documents at nine per page would fill two list pages, 9 + 3, matching the two old
        // files placed in the output below.
        for (int i = 1; i <= 12; ++i) {
            const QString path = project + QStringLiteral("/Page %1.md").arg(i, 2, 10, QLatin1Char('0'));
            writeFile(path, QStringLiteral("# Page %1\n\nOnly by address.\n").arg(i).toUtf8());
            FileMetadata unlisted(path);
            unlisted.setIsUnlisted(true);
            db->fileMetadataDao.addOrUpdate(unlisted);
        }
    }
    // Leftovers must exist before generate(), otherwise the final checks would pass without any
    // removal having taken place.
    writeFile(output + QStringLiteral("/document-list-1.json"), "[]");
    writeFile(output + QStringLiteral("/document-list-2.json"), "[]");

    ProjectSiteGenerator generator(project, output, QString());
    generator.setThreadCount(threads);
    QVERIFY(generator.generate());
    // The first and last page prove that the documents were generated, so the missing lists are
    // not just the result of an empty run.
    QVERIFY(QFile::exists(output + QStringLiteral("/page-01.html")));
    QVERIFY(QFile::exists(output + QStringLiteral("/page-12.html")));
    QVERIFY(!QFile::exists(output + QStringLiteral("/document-list-1.json")));
    QVERIFY(!QFile::exists(output + QStringLiteral("/document-list-2.json")));
}

// The Q_OBJECT class is declared in this source file, so its moc output must be included here to
// define the meta-object code.
QUILLORY_TEST_MAIN_CORE(TstSiteGeneratorLists)
#include "tst_sitegeneratorlists.moc"
