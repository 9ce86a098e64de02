/*
 * Checks how PartialTemplateLoader turns a partial's name into text, working on real files in
 * temporary folders. initTestCase fills a project folder and a resources folder, which the lookup,
 * refusal and rendering tests then read. Files of the same name hold different texts, so the text
 * returned tells which folder answered. The two caching tests make project folders of their own
 * because they rewrite files between reads.
 */
#include "publisher/site/PartialTemplateLoader.h"
#include "support/TestEnvironment.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Parent folders are made first, since opening a file for writing does not create them. Truncating
// lets the caching tests replace a text under the same name. On failure QVERIFY2 returns from this
// helper alone: the test is marked as failed, but its caller goes on without the file.
void partialtemplateloaderWriteFile(const QString &root, const QString &relativePath, const QByteArray &content)
{
    const QString path = root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The file is closed, and its buffer flushed, when it goes out of scope, so the content is on
    // disk before a loader looks for it.
    file.write(content);
}
} // namespace

class TstPartialTemplateLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstFolderHoldingTheNameWins_data();
    void firstFolderHoldingTheNameWins();
    void namesLeavingTheFoldersResolveToNothing_data();
    void namesLeavingTheFoldersResolveToNothing();
    void eachPartialIsReadOncePerLoader();
    void loadersSharingAStoreReadEachFileOnce();
    void rendererUsesTheLoader();

private:
    QString m_resources;
    QString m_project;
};

void TstPartialTemplateLoader::initTestCase()
{
    m_resources = TestEnvironment::makeTempDir(QStringLiteral("resources"));
    // Set before the first loader is built, so that application files are looked up in the
    // temporary folder.
    qputenv("QUILLORY_RESOURCES_DIR", m_resources.toUtf8());
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));

    // header.html lies in three folders, parts/footer.html in two and _card.html in one, so each
    // step of the search order has a name that is settled there.
    partialtemplateloaderWriteFile(m_project, QStringLiteral("__site__/header.html"), "project header");
    partialtemplateloaderWriteFile(m_resources, QStringLiteral("__site__/header.html"), "app header");
    partialtemplateloaderWriteFile(m_resources, QStringLiteral("__site_blocks__/header.html"), "block header");
    partialtemplateloaderWriteFile(m_resources, QStringLiteral("__site__/parts/footer.html"), "app footer");
    partialtemplateloaderWriteFile(m_resources, QStringLiteral("__site_blocks__/parts/footer.html"), "block footer");
    partialtemplateloaderWriteFile(m_resources, QStringLiteral("__site_blocks__/_card.html"), "block card");
    // These two lie one level above the searched folders. They exist, so an empty answer to a name
    // that climbs out means a refusal and not just a missing file.
    partialtemplateloaderWriteFile(m_resources, QStringLiteral("secret.txt"), "secret");
    partialtemplateloaderWriteFile(m_project, QStringLiteral("notes.txt"), "project notes");
}

void TstPartialTemplateLoader::firstFolderHoldingTheNameWins_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("project over application") << "header.html" << "project header";
    QTest::newRow("application over library, in a subfolder") << "parts/footer.html" << "app footer";
    QTest::newRow("library last") << "_card.html" << "block card";
    QTest::newRow("nowhere") << "missing.html" << "";
}

void TstPartialTemplateLoader::firstFolderHoldingTheNameWins()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    PartialTemplateLoader loader(m_project);
    QCOMPARE(loader.getPartial(name), text);
}

void TstPartialTemplateLoader::namesLeavingTheFoldersResolveToNothing_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("parent of application site") << "../secret.txt";
    QTest::newRow("parent of project site") << "../notes.txt";
    // From __site__ this enters parts, climbs back, then climbs once more to the resources folder,
    // where secret.txt lies. A check for a leading ".." would let it through.
    QTest::newRow("parent inside a path") << "parts/../../secret.txt";
    QTest::newRow("backslash parent") << "parts\\..\\..\\secret.txt";
    // Qt Test runs initTestCase before the data functions, so m_resources is already filled here.
    QTest::newRow("absolute path") << m_resources + QStringLiteral("/secret.txt");
    // A leading ":/" makes QFile read from the resources compiled into the program instead of from
    // disk.
    QTest::newRow("resource path") << ":/secret.txt";
}

void TstPartialTemplateLoader::namesLeavingTheFoldersResolveToNothing()
{
    QFETCH(QString, name);
    PartialTemplateLoader loader(m_project);
    QCOMPARE(loader.getPartial(name), QString());
    // The path must be empty too, so a caller that asks just for the location gets no way out of
    // the folders either.
    QVERIFY(loader.partialPath(name).isEmpty());
}

void TstPartialTemplateLoader::eachPartialIsReadOncePerLoader()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("changing"));
    partialtemplateloaderWriteFile(project, QStringLiteral("__site__/nav.html"), "first");

    PartialTemplateLoader loader(project);
    QCOMPARE(loader.getPartial(QStringLiteral("nav.html")), QStringLiteral("first"));
    partialtemplateloaderWriteFile(project, QStringLiteral("__site__/nav.html"), "second");
    // The file on disk now says "second"; the old text shows that the loader answers from what it
    // kept.
    QCOMPARE(loader.getPartial(QStringLiteral("nav.html")), QStringLiteral("first"));

    PartialTemplateLoader next(project);
    QCOMPARE(next.getPartial(QStringLiteral("nav.html")), QStringLiteral("second"));
}

// The loaders of one export share what they read; a missing partial is
// remembered as missing; the loaders of the next store read the files again.
void TstPartialTemplateLoader::loadersSharingAStoreReadEachFileOnce()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("shared"));
    partialtemplateloaderWriteFile(project, QStringLiteral("__site__/nav.html"), "first");

    auto store = std::make_shared<PartialTextStore>();
    PartialTemplateLoader one(project, store);
    QCOMPARE(one.getPartial(QStringLiteral("nav.html")), QStringLiteral("first"));
    // Asked for before the file exists, so that the miss itself goes into the store.
    QCOMPARE(one.getPartial(QStringLiteral("later.html")), QString());
    partialtemplateloaderWriteFile(project, QStringLiteral("__site__/nav.html"), "second");
    partialtemplateloaderWriteFile(project, QStringLiteral("__site__/later.html"), "later");

    PartialTemplateLoader two(project, store);
    QCOMPARE(two.getPartial(QStringLiteral("nav.html")), QStringLiteral("first"));
    QCOMPARE(two.getPartial(QStringLiteral("later.html")), QString());
    QCOMPARE(two.getPartial(QStringLiteral("../notes.txt")), QString());

    PartialTemplateLoader next(project, std::make_shared<PartialTextStore>());
    QCOMPARE(next.getPartial(QStringLiteral("nav.html")), QStringLiteral("second"));
    QCOMPARE(next.getPartial(QStringLiteral("later.html")), QStringLiteral("later"));
}

void TstPartialTemplateLoader::rendererUsesTheLoader()
{
    // The context is given the loader's address, so the loader is declared first and thus
    // destroyed last.
    PartialTemplateLoader loader(m_project);
    Mustache::QtVariantContext context(QVariant(QVariantHash{{"title", "T"}}), &loader);
    Mustache::Renderer renderer;
    const QString html = renderer.render(QStringLiteral("{{title}}|{{> header.html}}|{{> ../secret.txt}}|{{> parts/footer.html}}"),
                                         &context);
    // The refused partial renders as nothing and does not stop the render, which leaves the two
    // bars side by side.
    QCOMPARE(html, QStringLiteral("T|project header||app footer"));
}

QUILLORY_TEST_MAIN_CORE(TstPartialTemplateLoader)
#include "tst_partialtemplateloader.moc"
