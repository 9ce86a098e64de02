/*
 * Tests the styles of the preview: the built-in CSS files and what they refer to, the user's own
 * styles, the choice of a style for a document, and the cache folder the page draws on. The choice
 * falls from the document's metadata to the preference and then to "Github", skipping names that
 * do not exist and a default style whose CSS is broken. Custom styles are looked up on disk at
 * each call, so these tests need no reload after writing a file. init() clears the style folder,
 * resets the shared preference and makes a new project folder.
 */
#include "appearance/preview/PreviewStyle.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/ColorContrast.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Makes the folders on the way, so that a style may lie in a subfolder, as "deeper/Deep.css" does.
void writeCustomStyle(const QString &relativePath, const QString &css)
{
    const QString path = QDir(PathUtils::previewStyleDir()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(FileUtils::writeStringToFile(path, css));
}

// Reads the CSS variables of the first ":root {" block, with their names as keys but without the
// leading dashes: "--text-color: #333;" gives "text-color" with the value "#333". If a name is set
// twice, the later value stays, as it does in CSS.
QHash<QString, QString> rootProperties(const QString &css)
{
    QHash<QString, QString> properties;
    const int open = css.indexOf(QLatin1String(":root {"));
    // The block ends at the first closing brace, so variables set in later rules are not picked
    // up.
    const int close = css.indexOf(QLatin1Char('}'), open);
    static const QRegularExpression property(QStringLiteral("--([a-z-]+):\\s*([^;]+);"));
    for (auto it = property.globalMatch(css.mid(open, close - open)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        properties.insert(match.captured(1), match.captured(2).trimmed());
    }
    return properties;
}

QString builtInCss(const QString &name)
{
    return FileUtils::readFileToString(PreviewStyle::systemStylePath(name));
}

} // namespace

// QtTest calls a _data slot once before its test and init() before each row, so rows are built
// before the style folder and the preference are reset for them.
class TstPreviewStyle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInStyles_data();
    void builtInStyles();
    void everyReferencedFileExists();
    void verifyNames_data();
    void verifyNames();
    void customStylesListing();
    void styleForDocument_data();
    void styleForDocument();
    void brokenCustomStyleFallsBackOnce();
    void documentOutsideProjects();
    void usableCss_data();
    void usableCss();
    void savingAndNewStyle();
    void previewCacheFilledOnce();
    void textContrast_data();
    void textContrast();
    void scriptsParse();

private:
    // A new temporary folder from each init(), so that a metadata database made for one row is not
    // found by the next.
    QString m_project;
};

void TstPreviewStyle::init()
{
    QDir(PathUtils::previewStyleDir()).removeRecursively();
    // Tests change this preference on the one shared object, so without the reset a test would
    // start with the default style of the one before.
    PreferencesData::get()->setPreviewDefaultStyle(PreviewStyle::DEFAULT_STYLE, false);
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
}

void TstPreviewStyle::builtInStyles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<QStringList>("images");
    // The order counts: builtInStyles() compares the list with the imports as they follow one
    // another in the file, and later CSS overrides earlier CSS of equal weight.
    const QStringList plain{"Base", "General", "Task"};
    const QStringList zestful{"Base", "General", "Task", "Zestful"};
    QTest::newRow("Blue Danube") << "Blue Danube" << "Light" << plain << QStringList();
    QTest::newRow("Cherry") << "Cherry" << "Dark" << plain << QStringList();
    QTest::newRow("Github") << "Github" << "Light" << plain << QStringList();
    QTest::newRow("Nocturne") << "Nocturne" << "Dark" << plain << QStringList{"hr-line.gif"};
    QTest::newRow("Silent Night") << "Silent Night" << "Dark" << plain << QStringList();
    QTest::newRow("Zestful Blue Danube")
        << "Zestful Blue Danube" << "Light" << zestful
        << QStringList{"sexangle.png", "wave.png", "blule-quotes-1.png", "blule-quotes-2.png"};
    QTest::newRow("Zestful Cherry") << "Zestful Cherry" << "Dark" << zestful
                                    << QStringList{"cherry.jpg", "red-quotes-1.png", "red-quotes-2.png"};
    QTest::newRow("Zestful Green") << "Zestful Green" << "Light" << zestful
                                   << QStringList{"gray-line.gif", "green-hr.gif"};
    QTest::newRow("Zestful Leaf") << "Zestful Leaf" << "Light" << zestful
                                  << QStringList{"green-ring.jpg", "leaf-bg.jpg", "leaf.gif", "leaves.png",
                                                 "ring-leaves.jpg"};
    QTest::newRow("Zestful Orange") << "Zestful Orange" << "Light" << zestful
                                    << QStringList{"arc.png", "bg.png", "h1-bg1.png", "h1-bg2.png", "orange-hr.gif",
                                                   "orange-quotes.png"};
    QTest::newRow("Zestful Red") << "Zestful Red" << "Light" << zestful
                                 << QStringList{"gray-quotes-1.png", "gray-quotes-2.png"};
}

void TstPreviewStyle::builtInStyles()
{
    QFETCH(QString, name);
    QFETCH(QString, mode);
    QFETCH(QStringList, includes);
    QFETCH(QStringList, images);

    QVERIFY(PreviewStyle::systemStyles().contains(name));
    QVERIFY(PreviewStyle::isBuiltIn(name));
    const QString css = builtInCss(name);
    QCOMPARE(rootProperties(css).value("code-highlight-mode"), mode);

    QStringList imports;
    // Takes the bare name out of each import that starts a line: "@import url('inc/Base.css');"
    // gives "Base". Without the multiline option, ^ would match at the start of the file alone and
    // find one import at most.
    static const QRegularExpression import(QStringLiteral("^@import url\\('inc/([^']+)\\.css'\\);"),
                                           QRegularExpression::MultilineOption);
    for (auto it = import.globalMatch(css); it.hasNext();)
        imports.append(it.next().captured(1));
    QCOMPARE(imports, includes);
    // CSS ignores an @import that comes after ordinary rules, so the imports have to open the
    // file.
    QVERIFY(css.startsWith(QLatin1String("@import")));
    for (const QString &image : images)
        QVERIFY2(css.contains(QStringLiteral("url('img/%1')").arg(image)), qPrintable(image));
}

void TstPreviewStyle::everyReferencedFileExists()
{
    QCOMPARE(PreviewStyle::systemStyles(),
             (QStringList{"Blue Danube", "Cherry", "Github", "Nocturne", "Silent Night", "Zestful Blue Danube",
                          "Zestful Cherry", "Zestful Green", "Zestful Leaf", "Zestful Orange", "Zestful Red"}));
    const QStringList images = QDir(":/template/html5/img").entryList(QDir::Files);
    // The number is fixed so that a picture lost from the resources is noticed, also one no style
    // names. Adding a picture means changing it.
    QCOMPARE(images.size(), 27);
    QVERIFY(images.contains("orange-h2.svg"));
    // A null image means that the file cannot be decoded, which a check for its existence would
    // not show.
    for (const QString &image : images)
        QVERIFY2(!QImage(":/template/html5/img/" + image).isNull(), qPrintable(image));

    // Styles are embedded in the page, which lies in the cache folder; include
    // files lie in its "inc" folder: each names pictures from where it lies.
    static const QRegularExpression url(QStringLiteral("url\\('([^']+)'\\)"));
    // Resolves each address against the folder its CSS lies in. With the folder "inc/", an address
    // "../img/a.png" becomes "inc/../img/a.png" and after cleaning "img/a.png", which is then
    // sought in the resources. The imports match the pattern too, so missing include files are
    // found in the same way.
    const auto check = [&](const QString &css, const QString &folder) {
        for (auto it = url.globalMatch(css); it.hasNext();) {
            const QString target = QDir::cleanPath(folder + it.next().captured(1));
            QVERIFY2(QFileInfo::exists(":/template/html5/" + target), qPrintable(target));
        }
    };
    for (const QString &name : PreviewStyle::systemStyles())
        check(builtInCss(name), QString());
    for (const QString &include : QDir(":/template/html5/inc").entryList(QDir::Files))
        check(FileUtils::readFileToString(":/template/html5/inc/" + include), QStringLiteral("inc/"));
}

void TstPreviewStyle::verifyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "Github";
    QTest::newRow("unknown") << "No Such Style" << "Github";
    QTest::newRow("built-in") << "Cherry" << "Cherry";
    // Names are matched with regard to case, so this counts as unknown and gives the fallback.
    QTest::newRow("other case") << "cherry" << "Github";
    QTest::newRow("custom") << "Mine" << "Mine";
}

void TstPreviewStyle::verifyNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Written in the test and not with the data, because init() clears the folder before each row.
    writeCustomStyle("Mine.css", "body { color: #111111; }");
    QCOMPARE(PreviewStyle::verify(name), expected);
    QVERIFY(!PreviewStyle::isBuiltIn("cherry"));
    QVERIFY(!PreviewStyle::isBuiltIn("Mine"));
    QVERIFY(PreviewStyle::contains("Mine"));
}

void TstPreviewStyle::customStylesListing()
{
    // The listing takes the suffix in any case, goes into subfolders, and leaves out the .bak file
    // and the name of a built-in style. Only the last suffix is cut off, so "My.Style.css" is
    // listed as "My.Style".
    writeCustomStyle("Notes.CSS", "body {}");
    writeCustomStyle("Notes.css.bak", "body {}");
    writeCustomStyle("deeper/Deep.css", "body {}");
    writeCustomStyle("Github.css", "body {}");
    writeCustomStyle("My.Style.css", "body {}");
    QCOMPARE(PreviewStyle::customStyles(), (QStringList{"Deep", "My.Style", "Notes"}));
    // Both functions make a path from the name without looking for the file: "Deep" was written to
    // a subfolder, and "Nothing" does not exist.
    QCOMPARE(PreviewStyle::customStylePath("Deep"), QDir(PathUtils::previewStyleDir()).filePath("Deep.css"));
    QCOMPARE(PreviewStyle::systemStylePath("Nothing"), QStringLiteral(":/template/html5/styles/Nothing.css"));
}

void TstPreviewStyle::styleForDocument_data()
{
    QTest::addColumn<QString>("chosen");     // in the document's metadata; "-" for no row
    QTest::addColumn<QString>("preference"); // preview.default.style
    QTest::addColumn<QString>("expected");   // "custom:Name" or a built-in name
    QTest::newRow("custom chosen") << "Mine" << "Github" << "custom:Mine";
    QTest::newRow("built-in chosen") << "Cherry" << "Github" << "Cherry";
    // The built-in style wins over the user's Github.css, which the test writes for every row.
    QTest::newRow("chosen name of a built-in and a user file") << "Github" << "Cherry" << "Github";
    QTest::newRow("chosen style gone") << "Gone" << "Nocturne" << "Nocturne";
    // There is a row in the database here, but an empty choice counts as none and leaves the
    // matter to the preference.
    QTest::newRow("empty choice") << "" << "Silent Night" << "Silent Night";
    QTest::newRow("no row") << "-" << "Zestful Red" << "Zestful Red";
    QTest::newRow("no row, custom default") << "-" << "Mine" << "custom:Mine";
    QTest::newRow("no row, unknown default") << "-" << "Gone" << "Github";
}

void TstPreviewStyle::styleForDocument()
{
    QFETCH(QString, chosen);
    QFETCH(QString, preference);
    QFETCH(QString, expected);
    writeCustomStyle("Mine.css", "body { color: #111111; }");
    writeCustomStyle("Github.css", "body { color: #222222; }");
    PreferencesData::get()->setPreviewDefaultStyle(preference, false);

    // The document itself is never written: its path is enough to find the metadata.
    const QString document = QDir(m_project).filePath("notes/today.md");
    // With "-" no database is made at all, so this also covers a project folder without one. An
    // empty choice does go into the database.
    if (chosen != "-") {
        const auto database = ProjectConfigDatabase::create(m_project);
        FileMetadata metadata(document);
        metadata.setPreviewStyle(chosen);
        database->fileMetadataDao.addOrUpdate(metadata);
    }
    // Cuts off the seven characters of "custom:", so "custom:Mine" gives the path of the user's
    // "Mine". The prefix is needed because a name alone does not say which of the two folders is
    // meant.
    const QString expectedPath = expected.startsWith("custom:") ? PreviewStyle::customStylePath(expected.mid(7))
                                                                 : PreviewStyle::systemStylePath(expected);
    QCOMPARE(PreviewStyle::stylePathForDocument(m_project, document), expectedPath);
}

void TstPreviewStyle::brokenCustomStyleFallsBackOnce()
{
    // Two braces open and one closes, so the body rule is never ended and the CSS counts as
    // broken.
    writeCustomStyle("Broken.css", "body { color: #111111; \n h1 { color: red; }");
    PreferencesData::get()->setPreviewDefaultStyle("Broken", false);
    LogCapture log;
    const QString document = QDir(m_project).filePath("a.md");
    QCOMPARE(PreviewStyle::stylePathForDocument(m_project, document), PreviewStyle::systemStylePath("Github"));
    // Asked a second time on purpose: the fallback has to hold again, but the warning below may
    // appear only once.
    QCOMPARE(PreviewStyle::stylePathForDocument(m_project, document), PreviewStyle::systemStylePath("Github"));
    QCOMPARE(log.texts(QtWarningMsg).filter("Broken.css").size(), 1);
}

void TstPreviewStyle::documentOutsideProjects()
{
    const QString workDir = TestEnvironment::makeTempDir(QStringLiteral("cwd"));
    const QString previous = QDir::currentPath();
    // An empty folder becomes the working directory, so that a file made by mistake under a
    // relative path would land there and be found at the end.
    QVERIFY(QDir::setCurrent(workDir));
    PreferencesData::get()->setPreviewDefaultStyle("Cherry", false);
    const QString outside = QDir(workDir).filePath("loose.md");
    // First without a project, then with a project folder that does not exist. In both cases the
    // preference decides.
    QCOMPARE(PreviewStyle::stylePathForDocument(QString(), outside), PreviewStyle::systemStylePath("Cherry"));
    QCOMPARE(PreviewStyle::stylePathForDocument(QDir(workDir).filePath("missing"), outside),
             PreviewStyle::systemStylePath("Cherry"));
    // Put back before the last check, so that a failure there does not leave the other tests in
    // this folder.
    QDir::setCurrent(previous);
    // Looking up a style must not create anything, neither a database nor the missing project
    // folder. Hidden entries are listed too, since a project's own files may start with a dot.
    QVERIFY(QDir(workDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TstPreviewStyle::usableCss_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<bool>("usable");
    QTest::newRow("rules") << "body { color: red; }\nh1 { margin: 0 }" << true;
    // Braces within strings and comments do not count; counted plainly, this would have two of
    // each kind in the wrong places.
    QTest::newRow("braces in strings and comments") << "/* { */ a::after { content: \"}\"; }" << true;
    // Usable without a single brace, so having rules cannot be the test for CSS.
    QTest::newRow("import only") << "@import url('inc/Base.css');" << true;
    QTest::newRow("empty") << "  \n" << false;
    QTest::newRow("unclosed rule") << "body { color: red;" << false;
    QTest::newRow("stray brace") << "body { } }" << false;
    QTest::newRow("unclosed comment") << "body {} /* note" << false;
    // The closing brace belongs to the string that was never ended, so it does not close the rule.
    QTest::newRow("unclosed string") << "a::after { content: \"x; }\n" << false;
    // Refused like the unclosed rule above: one brace opens and none closes.
    QTest::newRow("JSON in a CSS file") << "{\"background\": \"#fff\"" << false;
}

void TstPreviewStyle::usableCss()
{
    QFETCH(QString, css);
    QFETCH(bool, usable);
    QCOMPARE(PreviewStyle::isUsableCss(css), usable);
}

void TstPreviewStyle::savingAndNewStyle()
{
    const QString initial = PreviewStyle::newStyleInitialContent();
    QCOMPARE(initial, QStringLiteral("@import url('inc/Base.css');\n\nbody { padding: 40px; }\n"));
    PreviewStyle::saveCustomStyleContent("Fresh", initial);
    QCOMPARE(FileUtils::readFileToString(PreviewStyle::customStylePath("Fresh")), initial);
    // Listed straight after saving, with no reload in between.
    QVERIFY(PreviewStyle::customStyles().contains("Fresh"));
    // Saving under the same name replaces the whole content; nothing of the first text may remain.
    PreviewStyle::saveCustomStyleContent("Fresh", "body {}");
    QCOMPARE(FileUtils::readFileToString(PreviewStyle::customStylePath("Fresh")), QStringLiteral("body {}"));
}

void TstPreviewStyle::previewCacheFilledOnce()
{
    const QDir cache = PathUtils::previewCacheDir();
    // Starts before get(), because the first call fills the cache and logs the folders it makes.
    // No other test here calls get(); one that did so earlier would use up these messages and
    // break the count below.
    LogCapture log;
    PreviewStyle *style = PreviewStyle::get();
    QVERIFY(style);
    QCOMPARE(QDir(cache.filePath("scripts")).entryList(QDir::Files),
             (QStringList{"animations.js", "preview.js", "qwebchannel.js", "tools.js"}));
    QCOMPARE(QDir(cache.filePath("inc")).entryList(QDir::Files),
             (QStringList{"Base.css", "General.css", "Task.css", "Zestful.css"}));
    QCOMPARE(QDir(cache.filePath("img")).entryList(QDir::Files), QDir(":/template/html5/img").entryList(QDir::Files));
    // Pictures are compared as bytes, since reading them as text could hide damage done in
    // copying.
    QCOMPARE(FileUtils::readFileToByteArray(cache.filePath("img/cherry.jpg")),
             FileUtils::readFileToByteArray(":/template/html5/img/cherry.jpg"));
    QCOMPARE(FileUtils::readFileToString(cache.filePath("inc/Task.css")),
             FileUtils::readFileToString(":/template/html5/inc/Task.css"));
    // One message each for "scripts", "inc" and "img".
    QCOMPARE(log.texts(QtDebugMsg).filter(QRegularExpression("^Created directory: .*preview_cache/")).size(), 3);

    // A file is removed to tell the two cases apart: if a later get() filled the cache again, the
    // file would be back.
    QVERIFY(QFile::remove(cache.filePath("scripts/tools.js")));
    QCOMPARE(PreviewStyle::get(), style);
    QVERIFY(!QFileInfo::exists(cache.filePath("scripts/tools.js")));
}

void TstPreviewStyle::textContrast_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    // Pairs each text colour with the background it is drawn on: eight pairs for each of the
    // eleven built-in styles, which makes 88 rows.
    for (const QString &name : PreviewStyle::systemStyles()) {
        for (const auto &pair : QList<QPair<QString, QString>>{{"text-color", "bg-color"},
                                                             {"heading-color", "bg-color"},
                                                             {"link-color", "bg-color"},
                                                             {"muted-color", "bg-color"},
                                                             {"code-text", "code-bg"},
                                                             {"quote-text", "quote-bg"},
                                                             {"text-color", "table-head-bg"},
                                                             {"selection-text", "selection-bg"}})
            QTest::addRow("%s: %s", qPrintable(name), qPrintable(pair.first)) << name << pair.first << pair.second;
    }
}

void TstPreviewStyle::textContrast()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, background);
    const QHash<QString, QString> properties = rootProperties(builtInCss(name));
    QString backgroundValue = properties.value(background);
    // A transparent background shows the page behind it, so the text has to stand out against the
    // page's colour instead.
    if (backgroundValue == QLatin1String("transparent"))
        backgroundValue = properties.value("bg-color");
    const QColor foreground(properties.value(text));
    const QColor back(backgroundValue);
    // A variable missing from the style, or one that is not a plain colour, gives an invalid
    // QColor and fails here, before a ratio is worked out from it.
    QVERIFY(foreground.isValid() && back.isValid());
    const double ratio = ColorContrast::ratio(foreground, back);
    // A ratio of exactly 4.5 still passes; on failure the message shows the ratio reached.
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
}

void TstPreviewStyle::scriptsParse()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Node is a tool from outside, so without it the test is skipped rather than failed.
    if (node.isEmpty())
        QSKIP("node is not installed: the preview scripts are not syntax-checked");
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("scripts"));
    for (const QString &script : QDir(":/template/html5/scripts").entryList(QDir::Files)) {
        const QString path = QDir(dir).filePath(script);
        // Node cannot read Qt resources, so each script is first copied to a real file.
        QVERIFY(FileUtils::writeByteArrayToFile(path, FileUtils::readFileToByteArray(":/template/html5/scripts/" + script)));
        QProcess process;
        // With --check, node parses the script without running it, so code that needs a browser
        // does no harm here.
        process.start(node, {QStringLiteral("--check"), path});
        // False both when node cannot be started and when it takes longer than 20 seconds; the
        // exit code means something only after this.
        QVERIFY(process.waitForFinished(20000));
        QVERIFY2(process.exitCode() == 0, qPrintable(script + ": " + process.readAllStandardError()));
    }
}

// The class with Q_OBJECT is declared in this .cpp file, so its generated .moc has to follow here.
QUILLORY_TEST_MAIN_GUI(TstPreviewStyle)
#include "tst_previewstyle.moc"
