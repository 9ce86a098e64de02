// What the designer may send: names, document paths, image addresses and
// style selectors, and the size groups of pictures in the image list.

#include "support/TestEnvironment.h"
#include "core/db/ProjectConfigDatabase.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/server/DesignerTransaction.h"
#include "publisher/server/HttpApiResponder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QtTest>

// Table-driven tests. Qt Test runs initTestCase() first, then calls each slot ending in _data and
// feeds its rows one by one to the slot of the same name without that ending. The column names and
// types given to addColumn() have to match the QFETCH lines of the partner slot; a mismatch shows
// only when the test runs, not when it is compiled.
class TstDesignerInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dataNames_data();
    void dataNames();
    void projectPaths_data();
    void projectPaths();
    void imageAddresses_data();
    void imageAddresses();
    void linkAddresses_data();
    void linkAddresses();
    void cssSelectorsAndValues_data();
    void cssSelectorsAndValues();
    void cssColors_data();
    void cssColors();
    void libraryBlockNames_data();
    void libraryBlockNames();
    void imageGroups_data();
    void imageGroups();
    void transactionKeepsAllOrNothing();

private:
    // Root of the temporary project. projectPaths() resolves its rows against it, and
    // imageGroups() writes its pictures into the same folder, so new picture names must not clash
    // with a.md, notes, linked or __output__.
    QString m_project;
    // A second temporary folder that serves only as the target of the link inside the project.
    QString m_outside;
};

void TstDesignerInput::initTestCase()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    // The folder exists but notes/x.md does not, which is what the row "new document in a folder"
    // relies on: a path may be accepted before its file is there.
    QDir().mkpath(m_project + "/notes");
    QDir().mkpath(m_project + "/__output__");
    // Opening for writing creates the empty file; the temporary QFile closes it again at the end
    // of the statement.
    QFile(m_project + "/a.md").open(QIODevice::WriteOnly);
    // Gives a path that reads as inside the project but leads outside it. The row "through a link"
    // means nothing without this link, so failing to create it stops the set-up.
    QVERIFY(QFile::link(m_outside, m_project + "/linked"));
}

void TstDesignerInput::dataNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("camel case") << QStringLiteral("heroTitle") << true;
    // Digits, a dash and a single underscore are accepted inside a name.
    QTest::newRow("with digits and dashes") << QStringLiteral("link-2_x") << true;
    QTest::newRow("empty") << QString() << false;
    // Made only of letters and underscores, which the rows above accept, so it is the form of the
    // name and not a foreign character that gets it refused.
    QTest::newRow("reserved") << QStringLiteral("__globalContentTemplate__") << false;
    QTest::newRow("path") << QStringLiteral("../data") << false;
    QTest::newRow("blank") << QStringLiteral("hero title") << false;
    // One accepted letter repeated 129 times, so length alone is the reason for the refusal.
    QTest::newRow("too long") << QString(129, QLatin1Char('a')) << false;
}

void TstDesignerInput::dataNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(DesignerInput::isDataName(name), valid);
}

void TstDesignerInput::projectPaths_data()
{
    QTest::addColumn<QString>("sourceFile");
    QTest::addColumn<QString>("expected"); // relative to the project; "-" refused
    QTest::newRow("document") << QStringLiteral("a.md") << QStringLiteral("a.md");
    QTest::newRow("folder") << QStringLiteral("notes") << QStringLiteral("notes");
    QTest::newRow("new document in a folder") << QStringLiteral("notes/x.md") << QStringLiteral("notes/x.md");
    // %p stands for the project root; projectPaths() puts the real temporary folder in its place
    // before the call.
    QTest::newRow("absolute inside") << QStringLiteral("%p/a.md") << QStringLiteral("a.md");
    // Dots are resolved before the path is judged: notes/../a.md comes down to a.md and stays
    // inside. A plain ban on ".." would fail this row.
    QTest::newRow("dots inside") << QStringLiteral("notes/../a.md") << QStringLiteral("a.md");
    QTest::newRow("empty") << QString() << QStringLiteral("-");
    QTest::newRow("climbing out") << QStringLiteral("../a.md") << QStringLiteral("-");
    QTest::newRow("absolute outside") << QStringLiteral("/etc/passwd") << QStringLiteral("-");
    QTest::newRow("through a link") << QStringLiteral("linked/x.md") << QStringLiteral("-");
    QTest::newRow("backslash") << QStringLiteral("notes\\a.md") << QStringLiteral("-");
    // This name and the output folder below lie inside the project and are still refused, so being
    // inside is not enough.
    QTest::newRow("database") << QStringLiteral(".qyconfig") << QStringLiteral("-");
    QTest::newRow("output folder") << QStringLiteral("__output__/a.html") << QStringLiteral("-");
}

void TstDesignerInput::projectPaths()
{
    QFETCH(QString, sourceFile);
    QFETCH(QString, expected);
    sourceFile.replace(QStringLiteral("%p"), m_project);
    // The output folder is handed over as a separate argument, which lets the function refuse
    // __output__/a.html although it is below the project root.
    const QString path = DesignerInput::projectPath(m_project, m_project + "/__output__", sourceFile);
    // An empty result means refused and is turned into "-" first, so it cannot be confused with a
    // relative path. relativeFilePath() works on the text of the paths, so an accepted path must
    // begin with the root spelled as in m_project.
    QCOMPARE(path.isEmpty() ? QStringLiteral("-") : QDir(m_project).relativeFilePath(path), expected);
}

void TstDesignerInput::imageAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    // No address and the word None are both legal values for a picture, not errors.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("none") << QStringLiteral("None") << true;
    QTest::newRow("project picture") << QStringLiteral("images/a b.png") << true;
    QTest::newRow("site root") << QStringLiteral("/images/default-avatar.jpg") << true;
    QTest::newRow("https") << QStringLiteral("https://example.org/a.png") << true;
    QTest::newRow("data picture") << QStringLiteral("data:image/png;base64,AAAA") << true;
    // Counting folders gives notes 1, ".." back to 0, images 1: the path never drops below its
    // starting point. The row "climbing" falls to -1 at its first step.
    QTest::newRow("dots staying inside") << QStringLiteral("notes/../images/a.png") << true;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("script in capitals") << QStringLiteral("JavaScript:alert(1)") << false;
    // The data scheme is not refused as such: the row "data picture" passes with an image type,
    // this one fails with a page type.
    QTest::newRow("data page") << QStringLiteral("data:text/html,<script>") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("climbing") << QStringLiteral("../../secret.png") << false;
    // %2e is an encoded dot, so the address reads ../../secret.png once decoded. Comparing the raw
    // text with ".." would let it through.
    QTest::newRow("encoded climbing") << QStringLiteral("%2e%2e/%2e%2e/secret.png") << false;
    // Two leading slashes name another host and borrow the scheme of the page, unlike the single
    // slash of the row "site root".
    QTest::newRow("other host without scheme") << QStringLiteral("//evil.example/a.png") << false;
    QTest::newRow("backslash") << QStringLiteral("images\\a.png") << false;
    QTest::newRow("line break") << QStringLiteral("a.png\n") << false;
    QTest::newRow("below the site root placeholder")
        << QStringLiteral("{{outputRootRelativeToCurrent}}/images/logo.svg") << true;
    // Pages render addresses as templates: what the tags leave is the address.
    QTest::newRow("script behind an empty section") << QStringLiteral("{{#x}}{{/x}}javascript:alert(2)") << false;
    // The tag renders to nothing when the value is unknown, so the page would receive
    // javascript:alert(1). Looking only at how the raw text begins would not notice it.
    QTest::newRow("script behind an empty value") << QStringLiteral("{{nothing}}javascript:alert(1)") << false;
    QTest::newRow("script right after the root placeholder")
        << QStringLiteral("{{outputRootRelativeToCurrent}}javascript:alert(1)") << false;
    // The placeholder may be followed by a path, as in the accepted row above, but here the rest
    // begins with two slashes and would name a host if the placeholder came out empty.
    QTest::newRow("other host after the root placeholder")
        << QStringLiteral("{{outputRootRelativeToCurrent}}//evil.example/a.png") << false;
}

void TstDesignerInput::imageAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(DesignerInput::isImageAddress(address), valid);
}

void TstDesignerInput::linkAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("https") << QStringLiteral("https://example.org/about?x=1#top") << true;
    QTest::newRow("http") << QStringLiteral("http://example.org") << true;
    QTest::newRow("mail") << QStringLiteral("mailto:writer@example.org") << true;
    QTest::newRow("anchor") << QStringLiteral("#contact") << true;
    QTest::newRow("site root") << QStringLiteral("/notes/index.html") << true;
    QTest::newRow("relative") << QStringLiteral("notes/a b.html") << true;
    // Links may go up a folder, while isImageAddress() refuses ../../secret.png; the two checks do
    // not share this rule.
    QTest::newRow("up a folder") << QStringLiteral("../index.html") << true;
    QTest::newRow("below the site root placeholder") << QStringLiteral("{{outputRootRelativeToCurrent}}/toc.html") << true;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    // Browsers drop leading blanks and ignore the case of a scheme, so the check has to do the
    // same before it compares.
    QTest::newRow("script in capitals after a blank") << QStringLiteral("  JavaScript:alert(1)") << false;
    // Browsers also remove tabs inside an address, which joins the two halves into one scheme.
    QTest::newRow("script split by a tab") << QStringLiteral("java\tscript:alert(1)") << false;
    QTest::newRow("vbscript") << QStringLiteral("vbscript:msgbox(1)") << false;
    QTest::newRow("data page") << QStringLiteral("data:text/html,<script>") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("other host without scheme") << QStringLiteral("//evil.example/") << false;
    // Browsers read a backslash as a slash in web addresses, so this becomes //evil.example/, the
    // address of the row before.
    QTest::newRow("backslash to another host") << QStringLiteral("/\\evil.example/") << false;
    QTest::newRow("the site root placeholder alone") << QStringLiteral("{{outputRootRelativeToCurrent}}") << true;
    // Pages render addresses as templates: what the tags leave is the address.
    QTest::newRow("script behind an empty section") << QStringLiteral("{{#x}}{{/x}}javascript:alert(2)") << false;
    QTest::newRow("script behind an empty value") << QStringLiteral("{{nothing}}javascript:alert(1)") << false;
    // A Mustache comment renders to nothing; what is left is a blank and the script address, so
    // removing tags and trimming blanks have to work together.
    QTest::newRow("script after a blank and a tag") << QStringLiteral(" {{!note}}javascript:alert(1)") << false;
    QTest::newRow("script right after the root placeholder")
        << QStringLiteral("{{outputRootRelativeToCurrent}}javascript:alert(1)") << false;
    QTest::newRow("other host after the root placeholder")
        << QStringLiteral("{{outputRootRelativeToCurrent}}//evil.example/") << false;
    // Only the root placeholder is accepted as a tag. A second one is refused even behind a slash,
    // where the same placeholder followed by /toc.html passes.
    QTest::newRow("a second tag after the root placeholder")
        << QStringLiteral("{{outputRootRelativeToCurrent}}/{{x}}") << false;
}

void TstDesignerInput::linkAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(DesignerInput::isLinkAddress(address), valid);
}

// Each text is judged twice, as a selector and as a value, because the two accept different
// characters.
void TstDesignerInput::cssSelectorsAndValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selector");
    QTest::addColumn<bool>("value");
    QTest::newRow("empty") << QString() << true << true;
    QTest::newRow("descendant class") << QStringLiteral(" .hero__title") << true << true;
    QTest::newRow("child and pseudo class") << QStringLiteral(" > a:hover") << true << false;
    QTest::newRow("length") << QStringLiteral("80%") << false << true;
    // Also passes as a selector although no CSS id may begin with a digit: the check looks for
    // harmful text and does not parse selectors.
    QTest::newRow("colour") << QStringLiteral("#334455") << true << true;
    // A closing brace would end the rule the text is put into and start one for the whole page, so
    // it is refused in both roles.
    QTest::newRow("closing the rule") << QStringLiteral("{} body{display:none") << false << false;
    QTest::newRow("closing the element") << QStringLiteral("</style><script>") << false << false;
    // The semicolon would end the declaration and let a second property follow.
    QTest::newRow("second declaration") << QStringLiteral("red; position:fixed") << false << false;
    QTest::newRow("quote") << QStringLiteral("a[href=\"x\"]") << false << false;
}

void TstDesignerInput::cssSelectorsAndValues()
{
    QFETCH(QString, text);
    QFETCH(bool, selector);
    QFETCH(bool, value);
    QCOMPARE(DesignerInput::isCssSelector(text), selector);
    QCOMPARE(DesignerInput::isCssValue(text), value);
}

void TstDesignerInput::cssColors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Every name the graphics library knows, as written and in capitals.
    const QStringList names = QColor::colorNames();
    // With an empty list the loop below would add no rows and the names would go untested without
    // a failure; this check prevents that.
    QVERIFY(names.size() > 140);
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name)) << name << true;
        // Names are matched without regard to case, so each name gets a second row in capitals.
        QTest::newRow(qPrintable(name.toUpper())) << name.toUpper() << true;
    }
    // Not one of the SVG colour names that QColor's list follows, so it has a row of its own; the
    // mixed case is deliberate input as well.
    QTest::newRow("added last to CSS") << QStringLiteral("RebeccaPurple") << true;
    QTest::newRow("blank around") << QStringLiteral(" teal ") << true;
    QTest::newRow("short hex") << QStringLiteral("#abc") << true;
    QTest::newRow("hex with alpha") << QStringLiteral("#aabbccdd") << true;
    QTest::newRow("rgba") << QStringLiteral("rgba(1, 2, 3, 0.5)") << true;
    QTest::newRow("hsl") << QStringLiteral("hsl(120, 50%, 50%)") << true;
    QTest::newRow("unknown word") << QStringLiteral("reddish") << false;
    // This row and the next three surround the ends of the alphabetical list: one letter short of
    // aliceblue, longer than yellowgreen, sorted before the first name and sorted after the last.
    // They catch prefix matches and lookups that run past either end.
    QTest::newRow("prefix of a name") << QStringLiteral("aliceblu") << false;
    QTest::newRow("name and more") << QStringLiteral("yellowgreenish") << false;
    QTest::newRow("before the first name") << QStringLiteral("aaa") << false;
    QTest::newRow("after the last name") << QStringLiteral("zzz") << false;
    // Blanks are ignored around a name, as in " teal ", but not inside it, although darkred itself
    // is a colour.
    QTest::newRow("two words") << QStringLiteral("dark red") << false;
    QTest::newRow("five hex digits") << QStringLiteral("#abcde") << false;
    // A colour must not be empty, whereas isCssValue() accepts an empty text.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not latin") << QStringLiteral("r\u00e9d") << false;
}

void TstDesignerInput::cssColors()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(DesignerInput::isCssColor(text), valid);
}

void TstDesignerInput::libraryBlockNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // The accepted row names a real block, so renaming that library file means changing this row.
    QTest::newRow("block") << QStringLiteral("_block_01_header_02_hero.html") << true;
    QTest::newRow("preview") << QStringLiteral("_block_01_header_02_hero__preview.html") << false;
    // Has the same shape as a real block name, so the refusal shows that the block has to exist.
    QTest::newRow("missing") << QStringLiteral("_block_77_nothing.html") << false;
    QTest::newRow("partial") << QStringLiteral("_partial_head.html") << false;
    // Begins with _block_ and ends in .html; testing only those two ends would accept a path that
    // leaves the library.
    QTest::newRow("climbing") << QStringLiteral("_block_/../../__site__/index.html") << false;
    QTest::newRow("empty") << QString() << false;
}

void TstDesignerInput::libraryBlockNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(DesignerInput::isLibraryBlockName(name), valid);
}

void TstDesignerInput::imageGroups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size"); // empty: a file that is no picture
    // The expected order counts: the size group or Svg comes first, the shape second.
    QTest::addColumn<QStringList>("groups");
    // The shape follows from the ratio: 1920 x 9 and 1080 x 16 both give 17280. For the next row
    // 1024 x 3 and 768 x 4 both give 3072.
    QTest::newRow("1920x1080") << QStringLiteral("a.png") << QSize(1920, 1080)
                               << QStringList{QStringLiteral("Large"), QStringLiteral("Size16x9")};
    QTest::newRow("1024x768") << QStringLiteral("b.png") << QSize(1024, 768)
                              << QStringList{QStringLiteral("Large"), QStringLiteral("Size4x3")};
    QTest::newRow("512x512") << QStringLiteral("c.png") << QSize(512, 512)
                             << QStringList{QStringLiteral("Medium"), QStringLiteral("Square")};
    // One pixel below the 512 of the row before, which is still Medium. 511 to 300 fits none of
    // the shapes, so the size group stands alone.
    QTest::newRow("511x300") << QStringLiteral("d.png") << QSize(511, 300) << QStringList{QStringLiteral("Small")};
    // The suffix decides, whatever its case: the file holds no SVG at all and is still listed as
    // Svg.
    QTest::newRow("svg in capitals") << QStringLiteral("e.SVG") << QSize()
                                     << QStringList{QStringLiteral("Svg"), QStringLiteral("Square")};
    QTest::newRow("unreadable") << QStringLiteral("f.png") << QSize()
                                << QStringList{QStringLiteral("Small"), QStringLiteral("Square")};
}

void TstDesignerInput::imageGroups()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QStringList, groups);
    const QString file = m_project + QLatin1Char('/') + name;
    // A default QSize is -1 by -1 and therefore not valid, which marks the rows that need a file
    // without a readable picture.
    if (size.isValid()) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // save() picks the format from the suffix, so rows with a valid size need a name such as
        // .png that Qt can write.
        QVERIFY(picture.save(file));
    } else {
        // The QFile ends with this block, which flushes and closes the file before
        // toImageJsonObject() reads it.
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    const QJsonObject object = HttpApiResponder::toImageJsonObject(name, file);
    QCOMPARE(object.value(QStringLiteral("imagePath")).toString(), name);
    // Both sides become lists of variants holding strings, so contents, number and order are
    // compared in one step.
    QCOMPARE(object.value(QStringLiteral("groups")).toArray().toVariantList(), QVariantList(groups.begin(), groups.end()));
}

// Three transactions on one database: one committed, one with a failed statement, one left without
// commit. Each sits in its own block so that its destructor has run before the next begins, and
// the rows are looked up only after the last has ended.
void TstDesignerInput::transactionKeepsAllOrNothing()
{
    const auto database = ProjectConfigDatabase::create(TestEnvironment::makeTempDir(QStringLiteral("db")));
    QVERIFY(database);
    // Writes through the same data-access object the program uses, so the rows take part in
    // whichever transaction is open.
    const auto store = [&](const QString &name) {
        ProjectMetadata row;
        row.setDataName(name);
        row.setDataJson(QStringLiteral("{}"));
        database->projectMetadataDao.addOrUpdate(row);
    };
    {
        DesignerTransaction transaction(database->connection());
        QVERIFY(transaction.isActive());
        store(QStringLiteral("kept"));
        QVERIFY(transaction.commit());
    }
    {
        DesignerTransaction transaction(database->connection());
        // This write succeeds by itself; it has to disappear because a later statement in the same
        // transaction fails.
        store(QStringLiteral("undone"));
        // A statement that fails, as the data-access classes report it: the
        // whole call is undone.
        QSqlQuery failing(database->connection().database());
        QVERIFY(!failing.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)")));
        // Reporting the failed query here is what the commit below depends on: the transaction
        // object never sees the query itself.
        DatabaseSupport::debugQuery(QStringLiteral("TstDesignerInput"), failing);
        // commit() has to return false, so a caller can tell that nothing was kept.
        QVERIFY(!transaction.commit());
    }
    {
        DesignerTransaction transaction(database->connection());
        store(QStringLiteral("dropped"));
        // Destroyed without commit.
    }
    QVERIFY(database->projectMetadataDao.findByDataName(QStringLiteral("kept")));
    QVERIFY(!database->projectMetadataDao.findByDataName(QStringLiteral("undone")));
    QVERIFY(!database->projectMetadataDao.findByDataName(QStringLiteral("dropped")));
}

// The class is declared in a .cpp file, so the generated meta-object code is included below, after
// the full declaration it needs.
QUILLORY_TEST_MAIN_CORE(TstDesignerInput)
#include "tst_designerinput.moc"
