// The designer calls of a running site, sent over HTTP to the real server,
// with the project database read back after each call.

#include "core/DbTestUtils.h"
#include "support/HttpTestClient.h"
#include "support/ServedSite.h"
#include "support/TestEnvironment.h"
#include "core/db/FileMetadata.h"
#include "core/db/ProjectMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "publisher/designer/UserSiteSettings.h"
#include "publisher/server/HttpApiResponder.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/site/SiteBlocks.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>

namespace {
// Goes into the environment in initTestCase() and into the X-Quillory-Token header in call(). The
// two have to be equal: a changing call that comes without the header is expected to be answered
// with 403.
const QByteArray TOKEN = "designer-token-42";
// makeTemplate() builds its templates from NAV, TITLE and FOOTER in this order, so ids[0], ids[1]
// and ids[2] in the tests stand for these three. HERO is the one a fresh template lacks, which
// makes an insert or a replacement show up as an "H" in blockLayout().
const QString NAV = QStringLiteral("_block_01_header_01_nav.html");
const QString TITLE = QStringLiteral("_block_03_content_02_title.html");
const QString FOOTER = QStringLiteral("_block_99_footer_04_powered_by.html");
const QString HERO = QStringLiteral("_block_01_header_02_hero.html");

// Which proofs a request carries. NoToken keeps the site's own origin and drops the token;
// ForeignOrigin keeps the token and names another site. Each of the two lacks just one thing, so a
// 403 shows that this one check works by itself. The rows of refusedWritesChangeNothing() carry
// the value as an int and cast it back.
enum class Access { TokenAndOrigin, NoToken, ForeignOrigin };

// The status stays 0 when no response arrives, so a comparison with the expected status fails with
// a clear number instead of reading from an empty list.
struct Reply
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Creates missing folders on the way and replaces a file that exists, so callers may pass nested
// names such as "notes/b.md". It returns void because QVERIFY leaves with a bare return; a failure
// there is recorded for the running test but ends this helper only.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The listed columns of every row, one row a line: any change a call makes
// to them shows as a difference.
QString tableText(const QString &projectPath, const QString &sql)
{
    // Reads the project's ".qyconfig" file itself instead of asking the server, so a call that
    // answers one thing and stores another is noticed. Columns come back joined by "|", for
    // example "width|80%".
    return DbTestUtils::queryRows(QDir(projectPath).filePath(QStringLiteral(".qyconfig")), sql).join(QLatin1Char('\n'));
}

// One string for six tables, taken before and after a call and compared. Equal strings show that a
// refused call left no trace in the listed columns. SQL promises no row order, so without ORDER BY
// two equal databases could give different texts. A column that a call can newly write belongs in
// these lists, otherwise a refused write to it would go unseen.
QString databaseText(const QString &projectPath)
{
    return tableText(projectPath, QStringLiteral("SELECT id, relative_path, display_name FROM page_templates ORDER BY id"))
        + tableText(projectPath, QStringLiteral("SELECT id, page_template_id, block_name, block_html, position_id "
                                                "FROM page_template_blocks ORDER BY id"))
        + tableText(projectPath, QStringLiteral("SELECT id, block_id, data_name, data_json FROM page_template_data "
                                                "ORDER BY id"))
        + tableText(projectPath, QStringLiteral("SELECT id, block_id, css_selector, style_field, field_value "
                                                "FROM page_template_style ORDER BY id"))
        + tableText(projectPath, QStringLiteral("SELECT id, data_name, data_json FROM project_metadata ORDER BY id"))
        + tableText(projectPath, QStringLiteral("SELECT id, full_path, author_name, author_avatar, cover_image_url, "
                                                "cover_image_desc, content_template, directory_template "
                                                "FROM file_metadata ORDER BY id"));
}

// The body that inserts and replacements send: a library block written by the program's own class,
// so the rows need no copy of the block's HTML and follow the library when it changes.
QByteArray libraryBlockJson(const QString &blockName)
{
    return QJsonDocument(SiteBlocks::loadBlockByName(blockName)->toJsonObject()).toJson(QJsonDocument::Compact);
}

// The body of "set-data". For type "string", scope "templateGlobal" and value "Hi" it gives
// {"dataScope":"templateGlobal","dataType":"string","dataValue":"Hi"}, with the members sorted by
// name as QJsonObject keeps them. The calls name the scope in the query too, so a row has to give
// the same one in both places.
QByteArray blockData(const char *type, const char *scope, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("dataType"), QLatin1String(type));
    object.insert(QStringLiteral("dataScope"), QLatin1String(scope));
    object.insert(QStringLiteral("dataValue"), value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject image(const QString &url, const QString &alt)
{
    return QJsonObject{{QStringLiteral("imageUrl"), url}, {QStringLiteral("imageAltText"), alt}};
}

// Block data as the designer saves an edit: with the value the edit started from.
QByteArray blockDataFrom(const char *type, const char *scope, const QJsonValue &value, const QJsonValue &start)
{
    // The plain body is parsed again and extended rather than built a second time, so a save with
    // a start value differs from one without it in that single member.
    QJsonObject object = QJsonDocument::fromJson(blockData(type, scope, value)).object();
    object.insert(QStringLiteral("startValue"), start);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, between initTestCase() and
// cleanupTestCase(), and takes the rows of a test from the slot of the same name ending in
// "_data". The tests share one project, one server and one database. They keep out of each other's
// way by working on a template or document made for the row, or by storing a known value first, so
// a new test has to do one of these as well.
class TstDesignerApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // First: it exports the whole project, before the calls below change its
    // templates and documents.
    void backgroundPictureOnASubFolderPage();
    void cleanupTestCase();
    void blockCalls_data();
    void blockCalls();
    void dataRoundTrip_data();
    void dataRoundTrip();
    void documentDataDefaults_data();
    void documentDataDefaults();
    void refusedWritesChangeNothing_data();
    void refusedWritesChangeNothing();
    void wrongTypesChangeNothing_data();
    void wrongTypesChangeNothing();
    void elementStyleIsReplacedAsAWhole();
    void projectImages();
    void siteSettingsRoundTrip();
    void toolbarState_data();
    void toolbarState();
    void templateChoice();
    void libraryAndTemplateLists();
    void unknownCalls_data();
    void unknownCalls();
    void queryValuesAsThePageSendsThem_data();
    void queryValuesAsThePageSendsThem();
    void styleDialogKeepsTheOtherFields_data();
    void styleDialogKeepsTheOtherFields();
    void libraryBlocksOfferedPerPageKind_data();
    void libraryBlocksOfferedPerPageKind();
    void pictureAddressShownRelativeToTheSite_data();
    void pictureAddressShownRelativeToTheSite();
    void storedScriptAddressNeverReachesAPage_data();
    void storedScriptAddressNeverReachesAPage();
    void saveOverAChangedValueIsRefused_data();
    void saveOverAChangedValueIsRefused();
    void longTextWithItsStartValue();
    void leavingSaveAfterItsOwnEarlierSave_data();
    void leavingSaveAfterItsOwnEarlierSave();
    void dialogsSaveFromWhatTheyStartedFrom_data();
    void dialogsSaveFromWhatTheyStartedFrom();
    void templateChoiceFromWhatTheDialogStartedFrom_data();
    void templateChoiceFromWhatTheDialogStartedFrom();
    void typedTextOfAField_data();
    void typedTextOfAField();
    void storedTextShortenedWhole_data();
    void storedTextShortenedWhole();
    void restoreRemovedResetsOnlyWhatShowsNothing_data();
    void restoreRemovedResetsOnlyWhatShowsNothing();
    void pageCodeLeftOpenIsRefused_data();
    void pageCodeLeftOpenIsRefused();
    void headCodeKeepsTheDesignerRunning_data();
    void headCodeKeepsTheDesignerRunning();
    void changesOfAReplacedBlockAreRefused_data();
    void changesOfAReplacedBlockAreRefused();
    void keptTextsOfferedOnlyAsTheyStand_data();
    void keptTextsOfferedOnlyAsTheyStand();
    void orderAfterTheAddsOfAPage_data();
    void orderAfterTheAddsOfAPage();
    void orderAfterTheMovesOfAPage_data();
    void orderAfterTheMovesOfAPage();
    void removableElementsOfABlock_data();
    void removableElementsOfABlock();

private:
    Reply call(const QByteArray &target, const QByteArray &body = QByteArray(),
               Access access = Access::TokenAndOrigin) const;
    // A new template "<name>.html" holding nav, title and footer blocks.
    int makeTemplate(const QString &name, QList<int> *blockIds) const;
    // "<letter><position>" per block of the template, sorted; the letter
    // names the block's library block, "*" marks a block that kept its id.
    QString blockLayout(int templateId, const QList<int> &originalIds) const;
    // Calls a function of the designer's page-script helpers.
    QJSValue helper(const char *name, const QJSValueList &arguments);
    QJsonObject elementStyle(int blockId) const;
    int homeBannerBlockId() const;

    // Runs the designer's page script without a browser. The script is evaluated once in
    // initTestCase(), and the values handed to its functions have to be made by this same engine,
    // with toScriptValue(), newObject() or newArray(), because a script value belongs to the
    // engine that created it.
    QJSEngine m_script;

    QString m_project;
    QString m_output;
    std::unique_ptr<ProjectSiteGenerator> m_generator;
    // Owned by this class and deleted by hand. It was given a plain pointer to the generator, so
    // it has to be gone before m_generator is reset.
    ProjectSiteRunner *m_runner = nullptr;
    quint16 m_httpPort = 0;
    // Direct access to the project's stored data beside the HTTP calls. Tests use it to make
    // templates, to look up ids, and to store values that a call would refuse.
    std::shared_ptr<ProjectConfigDatabase> m_database;
};

void TstDesignerApi::initTestCase()
{
    // Set before anything of the server exists, so that whenever the variable is read it holds the
    // token that call() sends.
    qputenv("QUILLORY_RUN_TOKEN", TOKEN);
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    // One document in the project's root and two in a folder. The two depths matter to
    // backgroundPictureOnASubFolderPage(), which checks that one stored picture address works from
    // both.
    writeFile(m_project + "/a.md", "# Alpha\n\nFirst document.\n");
    writeFile(m_project + "/notes/b.md", "# Beta\n\nSecond.\n");
    writeFile(m_project + "/notes/d.md", "# Delta\n\nFourth.\n");
    // 1920 by 1080 is 16 to 9 and large, which are the two groups that projectImages() expects for
    // this picture. Another size here changes that result.
    QImage wide(1920, 1080, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    QDir().mkpath(m_project + "/images");
    QVERIFY(wide.save(m_project + "/images/wide.png"));

    m_generator = std::make_unique<ProjectSiteGenerator>(m_project, m_output, QString());
    m_generator->setGeneratorMode(SITE_GENERATOR_RUN);
    // The server hands out what this run writes, so the documents and the picture have to be in
    // place before it, and a failed run ends the whole test program's setup.
    QVERIFY(m_generator->generate());
    // Every call here changes the database, which a running site answers with
    // a rebuild; the calls are what is tested, so the rebuilds wait.
    m_runner = serveGeneratedSite(m_generator.get(), 43000, 3600 * 1000);
    QVERIFY(m_runner);
    // The port is asked of the running service rather than taken to be the 43000 passed above, so
    // call() reaches the server whichever port it really got.
    m_httpPort = m_runner->httpService()->port();
    m_database = ProjectConfigDatabase::create(m_project);
    QVERIFY(m_database);

    // The script is read from the source tree, not from the generated site, so the tests see the
    // file as it is being edited. Its name is passed to evaluate() so that a script error names
    // the file.
    QFile helpers(QStringLiteral(QUILLORY_SOURCE_DIR "/resources/site/__site__/plugins/designer-helpers.js"));
    QVERIFY(helpers.open(QIODevice::ReadOnly));
    const QJSValue loaded = m_script.evaluate(QString::fromUtf8(helpers.readAll()), helpers.fileName());
    QVERIFY2(!loaded.isError(), qPrintable(loaded.toString()));
    // Without this object each later helper() call would find nothing to call and return
    // undefined, and many tests would fail far from the cause.
    QVERIFY(m_script.globalObject().property(QStringLiteral("QuilloryDesignerHelpers")).isObject());
}

// Looks the function up by name at each call. A script exception comes back as an error value: it
// is logged and still returned, so the test's own comparison fails with the reason printed above
// it. A misspelt name is not an error to the engine; call() on something that is no function
// returns undefined, which toString() turns into "undefined".
QJSValue TstDesignerApi::helper(const char *name, const QJSValueList &arguments)
{
    QJSValue function =
        m_script.globalObject().property(QStringLiteral("QuilloryDesignerHelpers")).property(QLatin1String(name));
    const QJSValue result = function.call(arguments);
    if (result.isError())
        qWarning("%s: %s", name, qPrintable(result.toString()));
    return result;
}

// Reads the style stored under the empty selector. When nothing is stored for it the answer has no
// "styleFields" member, and the chain of conversions then ends in an empty object, which callers
// compare like any other.
QJsonObject TstDesignerApi::elementStyle(int blockId) const
{
    const Reply reply = call("/__api__/get-element-style?blockId=" + QByteArray::number(blockId) + "&cssSelector=");
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("styleFields")).toObject();
}

// Finds the hero block in the template of index.html. It is looked up at each call instead of
// being remembered, so it follows the stored blocks. 0 means not found, whether the template or
// the block is missing; callers check for a value above 0 before they use it in a call.
int TstDesignerApi::homeBannerBlockId() const
{
    const auto home = m_database->pageTemplateDao.findTemplateByRelativePath(QStringLiteral("index.html"));
    if (!home)
        return 0;
    const auto blocks = m_database->pageTemplateDao.findBlocksByTemplateId(home->id());
    // A null list is treated as an empty one, so the loop is passed over and the warning below
    // tells what was missing.
    for (const auto &block : blocks ? *blocks : PageTemplateBlock::List()) {
        if (block && block->blockName() == HERO)
            return block->id();
    }
    qWarning("home template %d holds no banner", home->id());
    return 0;
}

// Taken down in the opposite order of setting up. If initTestCase() stopped halfway this still
// works, because deleting a null pointer and resetting an empty smart pointer do nothing.
void TstDesignerApi::cleanupTestCase()
{
    m_database.reset();
    delete m_runner;
    m_generator.reset();
}

// Writes the request by hand, so that token and origin can be left out or changed one by one. The
// target goes out as it is given: whoever calls this has to percent-encode the values in it. Only
// the first response is returned.
Reply TstDesignerApi::call(const QByteArray &target, const QByteArray &body, Access access) const
{
    // The body alone decides the method: empty makes a GET, anything else a POST. Moves, deletes
    // and template choices therefore go out as GET, and a POST without content cannot be sent
    // through this helper.
    QByteArray head = (body.isEmpty() ? "GET " : "POST ") + target + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(m_httpPort) + "\r\n";
    if (access == Access::ForeignOrigin)
        head += "Origin: http://evil.example\r\n";
    else
        head += "Origin: http://127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n";
    if (access != Access::NoToken)
        head += "X-Quillory-Token: " + TOKEN + "\r\n";
    if (!body.isEmpty())
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    HttpTestClient client(m_httpPort);
    // Each header line above ends with its own line break, so one more closes the header; the body
    // follows without any addition, which keeps Content-Length right.
    client.send(head + "\r\n" + body);
    const QList<RawResponse> responses = client.responses(1, 10000);
    Reply reply;
    if (!responses.isEmpty()) {
        reply.status = responses[0].status;
        reply.contentType = responses[0].headers.value("content-type");
        reply.body = responses[0].body;
    }
    return reply;
}

// Returns the new template's id and appends its three block ids in page order, nav first. Tests
// pass a name that holds the row's tag, so that rows do not share a template. In the database the
// blocks start at positions 0, 1 and 2.
int TstDesignerApi::makeTemplate(const QString &name, QList<int> *blockIds) const
{
    PageTemplate pageTemplate(name + QStringLiteral(".html"), name);
    // Has to come before the blocks are stored: inserting gives the object the id that the next
    // step files the blocks under.
    m_database->pageTemplateDao.insertTemplate(pageTemplate);
    PageTemplateBlock::List blocks;
    for (const QString &blockName : {NAV, TITLE, FOOTER})
        blocks.push_back(SiteBlocks::loadBlockByName(blockName));
    m_database->pageTemplateDao.updateTemplateBlocks(pageTemplate.id(), blocks);
    // Read only after the update, because a block loaded from the library has no stored id yet;
    // its id there is -1.
    for (const auto &block : blocks)
        blockIds->append(block->id());
    return pageTemplate.id();
}

// Turns a template's blocks into a short text to compare. A fresh template reads "F2* N0* T1*".
// With a hero inserted before the first block it reads "F3* H0 N1* T2*": the three old blocks
// moved down by one and kept their ids, while the hero has no star because its id is new. The
// parts are sorted as text, so the letters give the order, not the positions.
QString TstDesignerApi::blockLayout(int templateId, const QList<int> &originalIds) const
{
    const auto blocks = m_database->pageTemplateDao.findBlocksByTemplateId(templateId);
    QStringList tokens;
    for (const auto &block : *blocks) {
        const QString name = block->blockName();
        const QChar letter = name == NAV ? QLatin1Char('N') : name == TITLE ? QLatin1Char('T')
                           : name == FOOTER ? QLatin1Char('F') : name == HERO ? QLatin1Char('H') : QLatin1Char('?');
        tokens << letter + QString::number(block->positionId())
                + (originalIds.contains(block->id()) ? QStringLiteral("*") : QString());
    }
    tokens.sort();
    return tokens.join(QLatin1Char(' '));
}

void TstDesignerApi::blockCalls_data()
{
    QTest::addColumn<QByteArray>("target"); // %t template, %0 %1 %2 its blocks
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("layout");

    const QByteArray hero = libraryBlockJson(HERO);
    const QString unchanged = QStringLiteral("F2* N0* T1*");
    // The placeholders are filled in by blockCalls() once the row's template exists. The layout is
    // what the database must hold afterwards, also for the refused calls, where it is the layout
    // of the untouched template.
    QTest::newRow("insert before the first") << QByteArray("insert-block-before?pageTemplateId=%t&targetBlockId=%0")
                                             << hero << 200 << QStringLiteral("F3* H0 N1* T2*");
    // Nothing stands behind the last block, so only the new one gets a number, 3, and the old
    // positions stay as they are.
    QTest::newRow("insert after the last") << QByteArray("insert-block-after?pageTemplateId=%t&targetBlockId=%2")
                                           << hero << 200 << QStringLiteral("F2* H3 N0* T1*");
    QTest::newRow("insert after the middle") << QByteArray("insert-block-after?pageTemplateId=%t&targetBlockId=%1")
                                             << hero << 200 << QStringLiteral("F3* H2 N0* T1*");
    // Unlike the two inserts, this call moves no other block: the hero is stored at position 0 and
    // the nav keeps its 0 as well.
    QTest::newRow("create on a template with blocks") << QByteArray("create-new-block?pageTemplateId=%t") << hero
                                                      << 200 << QStringLiteral("F2* H0 N0* T1*");
    // A move past either end is answered with 200 and changes nothing, so a page need not know
    // whether a block is the first or the last.
    QTest::newRow("move up the first") << QByteArray("move-up-block?pageTemplateId=%t&blockId=%0") << QByteArray()
                                       << 200 << unchanged;
    QTest::newRow("move down the last") << QByteArray("move-down-block?pageTemplateId=%t&blockId=%2") << QByteArray()
                                        << 200 << unchanged;
    // A move swaps the positions of two neighbours: the title goes from 1 to 0 and the nav from 0
    // to 1. Without "blockOrder" in the query, as here, no order is compared.
    QTest::newRow("move up the second") << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1") << QByteArray()
                                        << 200 << QStringLiteral("F2* N1* T0*");
    QTest::newRow("move down the first") << QByteArray("move-down-block?pageTemplateId=%t&blockId=%0") << QByteArray()
                                         << 200 << QStringLiteral("F2* N1* T0*");
    // A move names the order its page shows: made when the stored order is
    // that one, refused when the page is older than the stored order.
    QTest::newRow("move up, order as shown") << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1&blockOrder=%0,%1,%2")
                                             << QByteArray() << 200 << QStringLiteral("F2* N1* T0*");
    QTest::newRow("move down, order as shown")
        << QByteArray("move-down-block?pageTemplateId=%t&blockId=%1&blockOrder=%0,%1,%2") << QByteArray() << 200
        << QStringLiteral("F1* N0* T2*");
    // The page believes the title comes first, but the stored order is nav, title, footer. Moving
    // by the stored order would do something the user did not see, so the answer is 409.
    QTest::newRow("move up, moved elsewhere since the page was loaded")
        << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1&blockOrder=%1,%0,%2") << QByteArray() << 409
        << unchanged;
    // The order names a block that is not stored, so the page is older than the last change, even
    // though the blocks that do exist are in the right order.
    QTest::newRow("move down, a block deleted elsewhere since")
        << QByteArray("move-down-block?pageTemplateId=%t&blockId=%0&blockOrder=%0,%1,%2,999999") << QByteArray()
        << 409 << unchanged;
    QTest::newRow("move up, a block added elsewhere since")
        << QByteArray("move-up-block?pageTemplateId=%t&blockId=%2&blockOrder=%0,%2") << QByteArray() << 409
        << unchanged;
    // An order that is present but empty is still an order, and it matches no template with
    // blocks. It must not be taken for a missing one, which would let the move through.
    QTest::newRow("move, empty order") << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1&blockOrder=")
                                       << QByteArray() << 409 << unchanged;
    QTest::newRow("move, order not of ids")
        << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1&blockOrder=%0,x,%2") << QByteArray() << 400
        << unchanged;
    // The server keeps a "+" in the query as it is, so the id arrives with its sign. Qt's number
    // conversion would accept that; the call has to refuse it, since ids are sent as plain digits.
    QTest::newRow("move, order with a signed id")
        << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1&blockOrder=%0,+%1,%2") << QByteArray() << 400
        << unchanged;
    // A replacement names the library block the page showed in its place.
    QTest::newRow("replace, from the block the page shows")
        << QByteArray("replace-block?targetBlockId=%1&startBlockName=_block_03_content_02_title.html") << hero << 200
        << QStringLiteral("F2* H1* N0*");
    QTest::newRow("replace, replaced elsewhere since the page was loaded")
        << QByteArray("replace-block?targetBlockId=%1&startBlockName=_block_01_header_02_hero.html") << hero << 409
        << unchanged;
    // The gap stays: the nav keeps 0 and the footer keeps 2, because only the order of the
    // positions counts and not that they follow on each other.
    QTest::newRow("delete the middle") << QByteArray("delete-block?blockId=%1") << QByteArray() << 200
                                       << QStringLiteral("F2* N0*");
    // Delete and moves name the library block the page shows: a block
    // replaced elsewhere since then is neither deleted nor moved.
    QTest::newRow("delete, the block the page shows")
        << QByteArray("delete-block?blockId=%1&startBlockName=_block_03_content_02_title.html") << QByteArray() << 200
        << QStringLiteral("F2* N0*");
    QTest::newRow("delete, replaced elsewhere since the page was loaded")
        << QByteArray("delete-block?blockId=%1&startBlockName=_block_01_header_02_hero.html") << QByteArray() << 409
        << unchanged;
    QTest::newRow("move down, the block the page shows")
        << QByteArray("move-down-block?pageTemplateId=%t&blockId=%1&blockOrder=%0,%1,%2"
                      "&startBlockName=_block_03_content_02_title.html")
        << QByteArray() << 200 << QStringLiteral("F1* N0* T2*");
    QTest::newRow("move down, replaced elsewhere since the page was loaded")
        << QByteArray("move-down-block?pageTemplateId=%t&blockId=%1&blockOrder=%0,%1,%2"
                      "&startBlockName=_block_01_header_02_hero.html")
        << QByteArray() << 409 << unchanged;
    // The block's name is checked by itself here: the query has no "blockOrder", so the 409 can
    // come only from the name.
    QTest::newRow("move up, replaced elsewhere since the page was loaded")
        << QByteArray("move-up-block?pageTemplateId=%t&blockId=%1&startBlockName=_block_01_header_02_hero.html")
        << QByteArray() << 409 << unchanged;
    // The star on "H1*" is the point: the row keeps its id and place and only its content changes,
    // so whatever refers to the block by id still finds it.
    QTest::newRow("replace keeps id and place") << QByteArray("replace-block?targetBlockId=%1") << hero << 200
                                                << QStringLiteral("F2* H1* N0*");
    // This body is the bare HTML and not JSON. The layout text cannot show the new code, so
    // blockCalls() reads it back with "get-block-code".
    QTest::newRow("update code") << QByteArray("update-block-code?blockId=%1") << QByteArray("<div>own</div>") << 200
                                 << unchanged;
    // Refused: nothing changes.
    QTest::newRow("target not in the template")
        << QByteArray("insert-block-before?pageTemplateId=%t&targetBlockId=999999") << hero << 404 << unchanged;
    QTest::newRow("unknown template") << QByteArray("create-new-block?pageTemplateId=999999") << hero << 404
                                      << unchanged;
    // Leaving the template id out is answered like naming an unknown one.
    QTest::newRow("missing template id") << QByteArray("move-up-block?blockId=%1") << QByteArray() << 404 << unchanged;
    QTest::newRow("body not JSON") << QByteArray("insert-block-after?pageTemplateId=%t&targetBlockId=%0")
                                   << QByteArray("{\"blockName\":") << 400 << unchanged;
    // The name is a path that leads out of the block library. Only names of library blocks are
    // taken; the HTML sent along does not make it one.
    QTest::newRow("block outside the library")
        << QByteArray("insert-block-after?pageTemplateId=%t&targetBlockId=%0")
        << QByteArray("{\"id\":-1,\"blockName\":\"../__site__/index.html\",\"blockHtml\":\"x\"}") << 400 << unchanged;
    // The preview lies beside its block under a similar name, so looking only at the start and the
    // end of the name would let it pass. libraryAndTemplateLists() checks that it is not offered
    // either.
    QTest::newRow("a preview is no block") << QByteArray("replace-block?targetBlockId=%1")
                                           << QByteArray("{\"blockName\":\"_block_01_header_02_hero__preview.html\"}")
                                           << 400 << unchanged;
    QTest::newRow("replace unknown block") << QByteArray("replace-block?targetBlockId=999999") << hero << 404
                                           << unchanged;
    QTest::newRow("delete unknown block") << QByteArray("delete-block?blockId=999999") << QByteArray() << 404
                                          << unchanged;
    QTest::newRow("code of unknown block") << QByteArray("update-block-code?blockId=0") << QByteArray("<p>x</p>")
                                           << 404 << unchanged;
}

// Each row gets a template of its own, so a row may delete or move blocks without changing what
// the next one starts from. The same checks run for each status: the answer's form first, then the
// layout, then for refusals the whole database text.
void TstDesignerApi::blockCalls()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, layout);

    QList<int> ids;
    const int templateId = makeTemplate(QStringLiteral("blocks-%1").arg(QTest::currentDataTag()), &ids);
    QVERIFY(templateId > 0);
    target.replace("%t", QByteArray::number(templateId));
    // Replaces the texts "%0", "%1" and "%2" wherever they occur. A percent-encoded blank, "%20",
    // would be caught by the third of them, so the targets in the table must not hold such
    // escapes.
    for (int i = 0; i < ids.size(); ++i)
        target.replace("%" + QByteArray::number(i), QByteArray::number(ids[i]));
    // Taken after the template was made, so that the fresh template is part of what a refused call
    // has to leave alone.
    const QString before = databaseText(m_project);

    const Reply reply = call("/__api__/" + target, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, QByteArray("application/json"));
    if (status == 200)
        QCOMPARE(reply.body, QByteArray("{}"));
    else
        QVERIFY2(QJsonDocument::fromJson(reply.body).object().contains(QStringLiteral("error")), reply.body.constData());
    if (status == 409) {
        // The stored order, or the stored block, comes back; the message
        // says that nothing changed.
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(answer.value(QStringLiteral("conflict")), QJsonValue(true));
        const bool move = target.startsWith("move-");
        const bool byName = target.contains("startBlockName=");
        // A conflict answers with what is really stored. If the request named a library block,
        // that is the stored block's name, which is TITLE because these rows aim at the middle
        // block. Otherwise it is the stored order as ids separated by commas, for example
        // "31,32,33". A row with a stale name for another block would need another expectation
        // here.
        QCOMPARE(answer.value(QStringLiteral("storedValue")).toString(),
                 byName ? TITLE : QStringLiteral("%1,%2,%3").arg(ids[0]).arg(ids[1]).arg(ids[2]));
        // The message has to name the work that did not happen, so the expected words depend on
        // the call: moved, deleted, or stored for a replacement.
        const QString refusedWork = move ? QStringLiteral("nothing was moved")
            : target.startsWith("delete-")  ? QStringLiteral("nothing was deleted")
                                            : QStringLiteral("nothing was stored");
        QVERIFY2(answer.value(QStringLiteral("error")).toString().contains(refusedWork), reply.body.constData());
    }
    QCOMPARE(blockLayout(templateId, ids), layout);
    if (status != 200)
        QCOMPARE(databaseText(m_project), before);
    // The table's only code update names the middle block, hence ids[1]. The answer has to be
    // exactly the bytes that were sent, as HTML and not as JSON.
    if (status == 200 && target.startsWith("update-block-code")) {
        const Reply code = call("/__api__/get-block-code?blockId=" + QByteArray::number(ids[1]));
        QCOMPARE(code.contentType, QByteArray("text/html"));
        QCOMPARE(code.body, QByteArray("<div>own</div>"));
    }
}

// One row for each place where a value can be stored: template-wide, one block, the project, and a
// document. A text comes back bare, without quotes or escaping, as the row with "<here> & now"
// shows.
void TstDesignerApi::dataRoundTrip_data()
{
    QTest::addColumn<QByteArray>("query"); // %b: a block of a fresh template
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("templateGlobal") << QByteArray("dataName=heroTitle&dataScope=templateGlobal")
                                    << blockData("string", "templateGlobal", QStringLiteral("Welcome home"))
                                    << QByteArray("Welcome home");
    QTest::newRow("templateBlock") << QByteArray("blockId=%b&dataName=heroText&dataScope=templateBlock")
                                   << blockData("string", "templateBlock", QStringLiteral("Only <here> & now"))
                                   << QByteArray("Only <here> & now");
    QTest::newRow("projectMetadata") << QByteArray("dataName=siteName&dataScope=projectMetadata")
                                     << blockData("string", "projectMetadata", QStringLiteral("Garden notes"))
                                     << QByteArray("Garden notes");
    // The scope in the query is matched without regard to letter case, while the body keeps the
    // usual spelling.
    QTest::newRow("scope in capitals") << QByteArray("dataName=copyright&dataScope=PROJECTMETADATA")
                                       << blockData("string", "projectMetadata", QStringLiteral("(c) me"))
                                       << QByteArray("(c) me");
    QTest::newRow("fileMetadata author") << QByteArray("dataName=authorName&dataScope=fileMetadata&sourceFile=a.md")
                                         << blockData("string", "fileMetadata", QStringLiteral("Ann Writer"))
                                         << QByteArray("Ann Writer");
    // The expected bytes are in toJson()'s default indented form, because that is how a picture is
    // answered and the comparison is made byte by byte.
    QTest::newRow("fileMetadata cover")
        << QByteArray("dataName=coverImage&dataScope=fileMetadata&sourceFile=notes/b.md")
        << blockData("image", "fileMetadata", image(QStringLiteral("images/wide.png"), QStringLiteral("Green")))
        << QJsonDocument(image(QStringLiteral("images/wide.png"), QStringLiteral("Green"))).toJson();
    // Saving an empty cover is remembered as a decision. It reads back as "none", whereas a
    // document whose cover was never set answers with an empty address, as documentDataDefaults()
    // expects. Without the difference a removed cover could not be told from one not chosen yet.
    QTest::newRow("empty cover becomes none")
        << QByteArray("dataName=coverImage&dataScope=fileMetadata&sourceFile=a.md")
        << blockData("image", "fileMetadata", image(QString(), QString()))
        << QJsonDocument(image(QStringLiteral("none"), QString())).toJson();
}

// The same query serves the save and the read, so the two calls have to agree on how they find the
// value.
void TstDesignerApi::dataRoundTrip()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QList<int> ids;
    const int templateId = makeTemplate(QStringLiteral("data-%1").arg(QTest::currentDataTag()), &ids);
    QVERIFY(templateId > 0);
    query.replace("%b", QByteArray::number(ids[0]));

    const Reply set = call("/__api__/set-data?" + query, body);
    QCOMPARE(set.status, 200);
    QCOMPARE(set.body, QByteArray("{}"));
    const Reply get = call("/__api__/get-data?" + query);
    QCOMPARE(get.status, 200);
    QCOMPARE(get.body, expected);
}

// What a document without a value of its own answers: the author has a default picture and the
// system user's name, the cover is an object with two empty members, and a name without a default
// gives an empty body, still with status 200.
void TstDesignerApi::documentDataDefaults_data()
{
    QTest::addColumn<QByteArray>("dataName");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("author picture") << QByteArray("authorAvatar")
                                    << QJsonDocument(image(QStringLiteral("/images/default-avatar.jpg"), QString())).toJson();
    QTest::newRow("author name") << QByteArray("authorName") << FileMetadata::getOsUserName().toUtf8();
    QTest::newRow("cover") << QByteArray("coverImage") << QJsonDocument(image(QString(), QString())).toJson();
    QTest::newRow("other name") << QByteArray("title") << QByteArray();
}

void TstDesignerApi::documentDataDefaults()
{
    QFETCH(QByteArray, dataName);
    QFETCH(QByteArray, expected);
    // notes/d.md has no stored record when this runs.
    const Reply reply = call("/__api__/get-data?dataScope=FILEMETADATA&sourceFile=notes/d.md&dataName=" + dataName);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, expected);
}

// Three kinds of refusal: 403 when the token or the right origin is missing, 400 when the request
// is malformed or its value is not allowed, and 404 when it names a block or document that does
// not exist. Apart from what its name says, a row should be in order, or it could be refused for
// another reason than the one it tests.
void TstDesignerApi::refusedWritesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("target"); // %b: a stored block
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("status");

    const QByteArray text = blockData("string", "templateBlock", QStringLiteral("x"));
    const int ok = int(Access::TokenAndOrigin);
    QTest::newRow("set-data without token") << QByteArray("set-data?blockId=%b&dataName=heroTitle&dataScope=templateBlock")
                                            << text << int(Access::NoToken) << 403;
    QTest::newRow("set-data, foreign origin")
        << QByteArray("set-data?blockId=%b&dataName=heroTitle&dataScope=templateBlock") << text
        << int(Access::ForeignOrigin) << 403;
    QTest::newRow("delete without token") << QByteArray("delete-block?blockId=%b") << QByteArray()
                                          << int(Access::NoToken) << 403;
    QTest::newRow("settings, foreign origin") << QByteArray("set-site-settings") << QByteArray("[]")
                                              << int(Access::ForeignOrigin) << 403;
    QTest::newRow("style without token") << QByteArray("set-element-style")
                                         << QByteArray("{\"blockId\":%b,\"cssSelector\":\"\"}") << int(Access::NoToken)
                                         << 403;
    QTest::newRow("unknown scope") << QByteArray("set-data?blockId=%b&dataName=heroTitle&dataScope=elsewhere") << text
                                   << ok << 400;
    QTest::newRow("missing data name") << QByteArray("set-data?blockId=%b&dataScope=templateBlock") << text << ok
                                       << 400;
    QTest::newRow("data name with a path") << QByteArray("set-data?dataName=../x&dataScope=projectMetadata") << text
                                           << ok << 400;
    QTest::newRow("body not JSON") << QByteArray("set-data?blockId=%b&dataName=heroTitle&dataScope=templateBlock")
                                   << QByteArray("heroTitle=x") << ok << 400;
    QTest::newRow("unknown block") << QByteArray("set-data?blockId=999999&dataName=heroTitle&dataScope=templateBlock")
                                   << text << ok << 404;
    QTest::newRow("document outside the project")
        << QByteArray("set-data?dataName=authorName&dataScope=fileMetadata&sourceFile=../elsewhere.md")
        << blockData("string", "fileMetadata", QStringLiteral("x")) << ok << 400;
    QTest::newRow("missing document") << QByteArray("set-data?dataName=authorName&dataScope=fileMetadata&sourceFile=gone.md")
                                      << blockData("string", "fileMetadata", QStringLiteral("x")) << ok << 404;
    QTest::newRow("script address as image")
        << QByteArray("set-data?blockId=%b&dataName=heroImage&dataScope=templateBlock")
        << blockData("image", "templateBlock", image(QStringLiteral("javascript:alert(1)"), QString())) << ok << 400;
    // Two links, of which only the second varies. The first is in order, so a refusal shows that
    // the list is looked through and not just its first entry.
    const auto navLinks = [](const QString &url) {
        return blockData("textLinks", "projectMetadata",
                         QJsonArray{QJsonObject{{QStringLiteral("linkText"), QStringLiteral("Home")},
                                                {QStringLiteral("linkUrl"), QStringLiteral("index.html")}},
                                    QJsonObject{{QStringLiteral("linkText"), QStringLiteral("Contact")},
                                                {QStringLiteral("linkUrl"), url}}});
    };
    QTest::newRow("script address as a navigation link")
        << QByteArray("set-data?dataName=navLinks&dataScope=projectMetadata")
        << navLinks(QStringLiteral("javascript:alert(document.cookie)")) << ok << 400;
    // Browsers drop blanks before an address and ignore the letter case of its scheme, so this
    // would still run as a script. The check has to see the address as a browser does.
    QTest::newRow("script link in capitals, after a blank")
        << QByteArray("set-data?dataName=navLinks&dataScope=projectMetadata")
        << navLinks(QStringLiteral(" JavaScript:alert(1)")) << ok << 400;
    // The stored text starts with a tag; the page renders it to a script address.
    QTest::newRow("script link behind an empty section")
        << QByteArray("set-data?dataName=navLinks&dataScope=projectMetadata")
        << navLinks(QStringLiteral("{{#x}}{{/x}}javascript:alert(2)")) << ok << 400;
    // The tag is replaced by nothing when the page is built, so what remains on the page is the
    // script address. Looking only at how the stored text begins would miss it.
    QTest::newRow("script link behind an empty value")
        << QByteArray("set-data?dataName=navLinks&dataScope=projectMetadata")
        << navLinks(QStringLiteral("{{nothing}}javascript:alert(1)")) << ok << 400;
    QTest::newRow("script picture behind an empty section")
        << QByteArray("set-data?blockId=%b&dataName=heroImage&dataScope=templateBlock")
        << blockData("image", "templateBlock", image(QStringLiteral("{{#x}}{{/x}}javascript:alert(2)"), QString()))
        << ok << 400;
    QTest::newRow("script picture behind an empty value")
        << QByteArray("set-data?dataName=siteLogo&dataScope=projectMetadata")
        << blockData("image", "projectMetadata", image(QStringLiteral("{{nothing}}javascript:alert(1)"), QString()))
        << ok << 400;
    // A data address carries a whole page of its own, script included, so it is refused as a link
    // like a script address.
    QTest::newRow("page as a data link") << QByteArray("set-data?dataName=navLinks&dataScope=projectMetadata")
                                         << navLinks(QStringLiteral("data:text/html,<script>alert(1)</script>")) << ok
                                         << 400;
    // The document lies in the project's root, so the first ".." already leaves the site.
    QTest::newRow("image above the site root")
        << QByteArray("set-data?dataName=coverImage&dataScope=fileMetadata&sourceFile=a.md")
        << blockData("image", "fileMetadata", image(QStringLiteral("../../../etc/passwd"), QString())) << ok << 400;
    QTest::newRow("settings not JSON") << QByteArray("set-site-settings") << QByteArray("{oops") << ok << 400;
    QTest::newRow("settings with unknown template")
        << QByteArray("set-site-settings")
        << QByteArray("[{\"category\":\"Content Template\",\"globalContentTemplate\":\"nope.html\"}]") << ok << 400;
    // The selector is written into a style sheet. These braces would end the rule meant for the
    // block and open one for the whole page body.
    QTest::newRow("style selector closing the rule") << QByteArray("set-element-style")
                                                     << QByteArray("{\"blockId\":%b,\"cssSelector\":\"{} body{\"}")
                                                     << ok << 400;
    // The semicolon would end the declaration, the brace the rule, and the tag the style element,
    // so the rest would be read as page content.
    QTest::newRow("style value leaving its declaration")
        << QByteArray("set-element-style")
        << QByteArray("{\"blockId\":%b,\"cssSelector\":\"\",\"styleFields\":{\"width\":\"1px;}</style>\"}}") << ok
        << 400;
    QTest::newRow("colour field without a colour")
        << QByteArray("set-element-style")
        << QByteArray("{\"blockId\":%b,\"cssSelector\":\"\",\"styleFields\":{\"textColor\":\"not-a-colour\"}}") << ok
        << 400;
    // The field names are a fixed set; a name outside it is refused instead of being stored and
    // ignored.
    QTest::newRow("unknown style field") << QByteArray("set-element-style")
                                         << QByteArray("{\"blockId\":%b,\"cssSelector\":\"\",\"styleFields\":{\"zoom\":\"2\"}}")
                                         << ok << 400;
    QTest::newRow("style of unknown block") << QByteArray("set-element-style")
                                            << QByteArray("{\"blockId\":999999,\"cssSelector\":\"\"}") << ok << 404;
    QTest::newRow("reset list not an array") << QByteArray("reset-deleted-elements?blockId=%b")
                                             << QByteArray("{\"dataName\":\"heroImage\"}") << ok << 400;
    // The first entry is well formed and only the second has an unknown scope. The list is still
    // refused as a whole.
    QTest::newRow("reset with unknown scope")
        << QByteArray("reset-deleted-elements?blockId=%b")
        << QByteArray("[{\"dataName\":\"heroImage\",\"dataScope\":\"templateBlock\"},{\"dataName\":\"x\",\"dataScope\":\"y\"}]")
        << ok << 400;
    QTest::newRow("template for a document outside")
        << QByteArray("set-content-template?sourceFile=/etc/passwd&contentTemplate=") << QByteArray() << ok << 400;
    QTest::newRow("unknown content template")
        << QByteArray("set-content-template?sourceFile=a.md&contentTemplate=nope.html") << QByteArray() << ok << 400;
}

// Sends the row's request to a fresh template's title block and compares the database text before
// and after. The last check makes sure that the server still listens, since a malformed request
// must not end it.
void TstDesignerApi::refusedWritesChangeNothing()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(int, access);
    QFETCH(int, status);
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("refused-%1").arg(QTest::currentDataTag()), &ids) > 0);
    target.replace("%b", QByteArray::number(ids[1]));
    // The style calls name the block in the body and the others in the query, so the placeholder
    // is replaced in both.
    body.replace("%b", QByteArray::number(ids[1]));
    const QString before = databaseText(m_project);

    const Reply reply = call("/__api__/" + target, body, Access(access));
    QCOMPARE(reply.status, status);
    QCOMPARE(databaseText(m_project), before);
    QVERIFY(m_runner->httpService()->server()->isListening());
}

// Many rows come from two loops that cross nine names with eight values; the rows after the loops
// cover members inside a value and names without a fixed type.
void TstDesignerApi::wrongTypesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("query"); // %b: a block of a fresh template
    // When this is filled, the test stores it first and expects that to work. It gives a free name
    // its type before the wrong value is sent.
    QTest::addColumn<QByteArray>("first"); // a value of the right type stored before, or none
    QTest::addColumn<QByteArray>("body");

    // Leaves the type out when it is null, which is different from sending a wrong one. The scope
    // is not in the body either, so here it comes from the query alone.
    const auto raw = [](const char *dataType, const QJsonValue &value) {
        QJsonObject object{{QStringLiteral("dataValue"), value}};
        if (dataType)
            object.insert(QStringLiteral("dataType"), QLatin1String(dataType));
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const QJsonObject link{{QStringLiteral("linkText"), QStringLiteral("Home")},
                           {QStringLiteral("linkUrl"), QStringLiteral("index.html")}};
    const QJsonObject picture = image(QStringLiteral("images/wide.png"), QStringLiteral("Green"));
    const QJsonValue object = QJsonObject{{QStringLiteral("x"), 1}};
    const QByteArray none;

    // The names with a type of their own, each given values of other types.
    const struct {
        const char *name;
        const char *query;
        const char *type;
    } names[] = {
        {"siteName", "dataName=siteName&dataScope=projectMetadata", "string"},
        {"heroTitle", "blockId=%b&dataName=heroTitle&dataScope=templateBlock", "string"},
        {"heroText", "dataName=heroText&dataScope=templateGlobal", "string"},
        {"authorName", "dataName=authorName&dataScope=fileMetadata&sourceFile=a.md", "string"},
        {"siteLogo", "dataName=siteLogo&dataScope=projectMetadata", "image"},
        {"heroImage", "blockId=%b&dataName=heroImage&dataScope=templateBlock", "image"},
        {"coverImage", "dataName=coverImage&dataScope=fileMetadata&sourceFile=a.md", "image"},
        {"navLinks", "dataName=navLinks&dataScope=projectMetadata", "textLinks"},
        {"footerLinkGroups", "dataName=footerLinkGroups&dataScope=projectMetadata", "textLinkGroups"},
    };
    const struct {
        const char *label;
        QJsonValue value;
    } values[] = {
        {"an object", object},
        {"a text", QStringLiteral("Garden notes")},
        {"a number", 42},
        {"true", true},
        {"null", QJsonValue::Null},
        {"a list of texts", QJsonArray{QStringLiteral("a"), QStringLiteral("b")}},
        {"a picture", picture},
        {"links", QJsonArray{link}},
    };
    for (const auto &name : names) {
        const bool isText = qstrcmp(name.type, "string") == 0;
        const bool isPicture = qstrcmp(name.type, "image") == 0;
        for (const auto &value : values) {
            // Leaves out the pairs that are allowed: the four text names with the text, the three
            // picture names with the picture, and navLinks with the links, 8 of 72. The other 64
            // give two rows each. For footerLinkGroups nothing fits, because a list of links is
            // not a list of groups with links in them.
            const bool fits = (isText && value.value.isString()) || (isPicture && value.value == QJsonValue(picture))
                              || (qstrcmp(name.type, "textLinks") == 0 && value.value == QJsonValue(QJsonArray{link}));
            if (fits)
                continue;
            // Without a type of its own, as the reported call had it, and as its name's type.
            QTest::addRow("%s as %s", name.name, value.label) << QByteArray(name.query) << none << raw(nullptr, value.value);
            QTest::addRow("%s as %s, typed", name.name, value.label)
                << QByteArray(name.query) << none << raw(name.type, value.value);
        }
        // A value of the right form under another type's name.
        QTest::addRow("%s declared as another type", name.name)
            << QByteArray(name.query) << none << raw(isText ? "image" : "string", isText ? QJsonValue(picture) : "x");
        // The value itself is of a kind that suits the name, except for the two link names, so for
        // the texts and pictures it is the unknown type alone that has to be refused.
        QTest::addRow("%s declared as an unknown type", name.name)
            << QByteArray(name.query) << none << raw("bogus", isText ? QJsonValue("x") : QJsonValue(picture));
    }
    // Members that must be texts, at any depth.
    QTest::newRow("picture address not a text") << QByteArray("dataName=siteLogo&dataScope=projectMetadata") << none
                                                << raw("image", QJsonObject{{QStringLiteral("imageUrl"), 5}});
    QTest::newRow("picture description not a text")
        << QByteArray("blockId=%b&dataName=heroImage&dataScope=templateBlock") << none
        << raw("image", QJsonObject{{QStringLiteral("imageUrl"), QStringLiteral("a.png")},
                                    {QStringLiteral("imageAltText"), QJsonArray{}}});
    // The first link is complete and the second has an object for its text, so the check has to go
    // through the whole list.
    QTest::newRow("link text not a text")
        << QByteArray("dataName=navLinks&dataScope=projectMetadata") << none
        << raw("textLinks", QJsonArray{link, QJsonObject{{QStringLiteral("linkText"), QJsonObject{}}}});
    QTest::newRow("group links not a list")
        << QByteArray("dataName=footerLinkGroups&dataScope=projectMetadata") << none
        << raw("textLinkGroups", QJsonArray{QJsonObject{{QStringLiteral("groupTitle"), QStringLiteral("Read")},
                                                        {QStringLiteral("links"), QStringLiteral("index.html")}}});
    QTest::newRow("group link not an object")
        << QByteArray("dataName=footerLinkGroups&dataScope=projectMetadata") << none
        << raw("textLinkGroups", QJsonArray{QJsonObject{{QStringLiteral("groupTitle"), QStringLiteral("Read")},
                                                        {QStringLiteral("links"), QJsonArray{QStringLiteral("x")}}}});
    // A name of the page's own blocks takes the type of what is stored under it.
    QTest::newRow("own name stored as a text, then an object")
        << QByteArray("dataName=tagline&dataScope=projectMetadata") << raw("string", QStringLiteral("Hello"))
        << raw(nullptr, object);
    QTest::newRow("own name stored as links, then a text")
        << QByteArray("blockId=%b&dataName=moreLinks&dataScope=templateBlock") << raw("textLinks", QJsonArray{link})
        << raw(nullptr, QStringLiteral("x"));
}

// Reads the value through the server as well as from the database, before and after. The error
// must also hold some text, as it is what the designer can show.
void TstDesignerApi::wrongTypesChangeNothing()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, body);
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("types-%1").arg(QTest::currentDataTag()), &ids) > 0);
    query.replace("%b", QByteArray::number(ids[1]));
    if (!first.isEmpty())
        QCOMPARE(call("/__api__/set-data?" + query, first).status, 200);
    // Read after the optional first save, so for the names of a page's own blocks this is the
    // value that the refused one must not replace.
    const QByteArray valueBefore = call("/__api__/get-data?" + query).body;
    const QString before = databaseText(m_project);

    const Reply reply = call("/__api__/set-data?" + query, body);
    QCOMPARE(reply.status, 400);
    QVERIFY2(!QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString().isEmpty(),
             reply.body.constData());
    QCOMPARE(databaseText(m_project), before);
    QCOMPARE(call("/__api__/get-data?" + query).body, valueBefore);
}

// Saving a style replaces the stored fields of that block and selector; it does not merge them.
// After a save of width, text colour and background picture, a save of the text size alone leaves
// one row. The Style dialog therefore has to send back the fields it did not change, which
// styleDialogKeepsTheOtherFields() checks.
void TstDesignerApi::elementStyleIsReplacedAsAWhole()
{
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("styles"), &ids) > 0);
    const QByteArray block = QByteArray::number(ids[0]);
    // The blank at the start of " .site-nav" is part of the selector and is stored with it. That
    // is why the read below sends "%20" before the name; without it another selector would be
    // asked for.
    const QByteArray three = "{\"blockId\":" + block + ",\"cssSelector\":\" .site-nav\",\"styleFields\":"
                             "{\"width\":\"80%\",\"textColor\":\"#334455\",\"backgroundImage\":\"images/wide.png\"}}";
    QCOMPARE(call("/__api__/set-element-style", three).status, 200);
    const QString rows = QStringLiteral("SELECT style_field, field_value FROM page_template_style WHERE block_id = %1 "
                                        "ORDER BY style_field")
                             .arg(ids[0]);
    QCOMPARE(tableText(m_project, rows),
             QStringLiteral("backgroundImage|images/wide.png\ntextColor|#334455\nwidth|80%"));

    const QByteArray one = "{\"blockId\":" + block + ",\"cssSelector\":\" .site-nav\",\"styleFields\":{\"textSize\":\"2rem\"}}";
    QCOMPARE(call("/__api__/set-element-style", one).status, 200);
    QCOMPARE(tableText(m_project, rows), QStringLiteral("textSize|2rem"));

    const Reply read = call("/__api__/get-element-style?blockId=" + block + "&cssSelector=%20.site-nav");
    QCOMPARE(read.status, 200);
    QCOMPARE(read.body, "{\"blockId\":" + block + ",\"cssSelector\":\" .site-nav\",\"styleFields\":{\"textSize\":\"2rem\"}}");
    // A selector without a stored style is not an error: the answer repeats block and selector and
    // has no "styleFields" member. elementStyle() relies on this form.
    const Reply none = call("/__api__/get-element-style?blockId=" + block + "&cssSelector=.other");
    QCOMPARE(none.body, "{\"blockId\":" + block + ",\"cssSelector\":\".other\"}");
}

// The list has to hold the project's own picture and the pictures that come with the site. The
// default avatar is not among the files that initTestCase() writes, so finding it shows that the
// second kind is included.
void TstDesignerApi::projectImages()
{
    const Reply reply = call("/__api__/get-project-images");
    QCOMPARE(reply.status, 200);
    const QJsonArray images = QJsonDocument::fromJson(reply.body).array();
    QJsonObject wide;
    bool siteAsset = false;
    for (const QJsonValue &value : images) {
        const QString path = value.toObject().value(QStringLiteral("imagePath")).toString();
        if (path == QLatin1String("images/wide.png"))
            wide = value.toObject();
        siteAsset = siteAsset || path == QLatin1String("images/default-avatar.jpg");
    }
    QCOMPARE(wide.value(QStringLiteral("groups")).toArray(),
             QJsonArray({QStringLiteral("Large"), QStringLiteral("Size16x9")}));
    QVERIFY2(siteAsset, reply.body.constData());
}

// Saves a settings object through the server and reads it back. Values that were not set, such as
// the code after the start of the head, come back empty. The template lists travel in the same
// object but are only for reading, which the made-up entry proves.
void TstDesignerApi::siteSettingsRoundTrip()
{
    UserSiteSettings settings;
    settings.setDefaultAuthorAvatar(QStringLiteral("images/wide.png"));
    settings.setGlobalContentTemplate(QStringLiteral("content_template_2_docs.html"));
    settings.setGlobalDirectoryTemplate(QStringLiteral("directory_template_2_one_column_list_view.html"));
    settings.setCodeBeforeBodyEnd(QStringLiteral("<script>window.counted = true;</script>"));
    // Lists sent along are not stored: they come from the database.
    PageTemplateInfo bogus;
    bogus.setRelativePath(QStringLiteral("content_template_bogus.html"));
    settings.setContentTemplates({bogus});
    QCOMPARE(call("/__api__/set-site-settings", settings.toJson().toUtf8()).status, 200);

    const Reply reply = call("/__api__/get-site-settings");
    QCOMPARE(reply.status, 200);
    const UserSiteSettings read = UserSiteSettings::fromJson(QString::fromUtf8(reply.body));
    QCOMPARE(read.defaultAuthorAvatar(), settings.defaultAuthorAvatar());
    QCOMPARE(read.globalContentTemplate(), settings.globalContentTemplate());
    QCOMPARE(read.globalDirectoryTemplate(), settings.globalDirectoryTemplate());
    QCOMPARE(read.codeBeforeBodyEnd(), settings.codeBeforeBodyEnd());
    QCOMPARE(read.codeAfterHeadStart(), QString());
    QStringList listed;
    for (const PageTemplateInfo &info : read.contentTemplates())
        listed << info.relativePath();
    // Exactly these two, in this order: neither the made-up one sent along nor the templates that
    // earlier tests put into the database may turn up.
    QCOMPARE(listed, QStringList({QStringLiteral("content_template_1_blog.html"),
                                  QStringLiteral("content_template_2_docs.html")}));
    QCOMPARE(read.directoryTemplates().size(), 5);
}

// Only the word "true", in any letter case, switches something on. Each call sets all three
// switches, and one that is missing is cleared. The first row leaves everything on, so the next,
// which names only one, would show it if missing switches were left alone.
void TstDesignerApi::toolbarState_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("all on") << QByteArray("designing=true&editing=true&styling=true")
                            << QByteArray("{\"designing\":true,\"editing\":true,\"styling\":true}");
    QTest::newRow("capitals") << QByteArray("designing=TRUE")
                              << QByteArray("{\"designing\":true,\"editing\":false,\"styling\":false}");
    QTest::newRow("1 and yes clear") << QByteArray("designing=1&editing=yes&styling=True")
                                     << QByteArray("{\"designing\":false,\"editing\":false,\"styling\":true}");
    QTest::newRow("missing clears") << QByteArray()
                                    << QByteArray("{\"designing\":false,\"editing\":false,\"styling\":false}");
}

void TstDesignerApi::toolbarState()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, expected);
    QCOMPARE(call("/__api__/set-toolbar-state?" + query).body, QByteArray("{}"));
    QCOMPARE(call("/__api__/get-toolbar-state").body, expected);
}

// The folder's choice and the document's choice go into different columns of the same table. A
// line reads path, content template, folder template, so each of the two calls may fill only its
// own column and row.
void TstDesignerApi::templateChoice()
{
    const QString rows = QStringLiteral("SELECT full_path, COALESCE(content_template, ''), "
                                        "COALESCE(directory_template, '') FROM file_metadata "
                                        "WHERE full_path IN ('notes', 'notes/d.md') ORDER BY full_path");
    // No template chosen yet: the export that made the site met the items
    // and recorded when, nothing else.
    QCOMPARE(tableText(m_project, rows), QStringLiteral("notes||\nnotes/d.md||"));
    QCOMPARE(call("/__api__/set-directory-template?sourceFile=notes&directoryTemplate="
                  "directory_template_5_toc_tree_view.html")
                 .status,
             200);
    QCOMPARE(call("/__api__/set-content-template?sourceFile=notes/d.md&contentTemplate=content_template_2_docs.html")
                 .status,
             200);
    QCOMPARE(tableText(m_project, rows),
             QStringLiteral("notes||directory_template_5_toc_tree_view.html\n"
                            "notes/d.md|content_template_2_docs.html|"));
}

// Library blocks carry the id -1, since they are not stored in any template. The number of
// templates is the same as in siteSettingsRoundTrip(): two for documents and five for folders.
void TstDesignerApi::libraryAndTemplateLists()
{
    const Reply library = call("/__api__/get-library-blocks");
    QCOMPARE(library.status, 200);
    QStringList names;
    for (const QJsonValue &value : QJsonDocument::fromJson(library.body).array()) {
        const QJsonObject block = value.toObject();
        QCOMPARE(block.value(QStringLiteral("id")).toInt(), -1);
        names << block.value(QStringLiteral("blockName")).toString();
    }
    QVERIFY(names.contains(HERO));
    QVERIFY(!names.contains(QStringLiteral("_block_01_header_02_hero__preview.html")));

    const Reply content = call("/__api__/get-content-templates?sourceFile=a.md");
    const QJsonArray infos = QJsonDocument::fromJson(content.body).array();
    QCOMPARE(infos.size(), 2);
    const QJsonObject blog = infos.at(0).toObject();
    QCOMPARE(blog.value(QStringLiteral("relativePath")).toString(), QStringLiteral("content_template_1_blog.html"));
    QCOMPARE(blog.value(QStringLiteral("displayName")).toString(), QStringLiteral("Blog page"));
    // The preview is the library previews of its blocks, in order.
    const QString preview = blog.value(QStringLiteral("previewHtml")).toString();
    const QString navPreview = SiteBlocks::loadBlockByName(NAV)->previewHtml();
    const QString titlePreview = SiteBlocks::loadBlockByName(TITLE)->previewHtml();
    QVERIFY(!navPreview.isEmpty());
    QVERIFY(preview.startsWith(navPreview));
    // The nav's preview opens the page and the title's has to come later. This holds the order
    // without fixing which other blocks lie between them.
    QVERIFY(preview.indexOf(titlePreview) > preview.indexOf(navPreview));
    const QJsonArray directories =
        QJsonDocument::fromJson(call("/__api__/get-directory-templates").body).array();
    QCOMPARE(directories.size(), 5);
}

// The name of a call is matched exactly, letter case included, and nothing may follow it.
// "delete-block/1" must not be taken for "delete-block".
void TstDesignerApi::unknownCalls_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("other case") << QByteArray("/__api__/Set-Data");
    QTest::newRow("further segment") << QByteArray("/__api__/delete-block/1");
    QTest::newRow("no such call") << QByteArray("/__api__/drop-tables");
}

void TstDesignerApi::unknownCalls()
{
    QFETCH(QByteArray, target);
    const QString before = databaseText(m_project);
    // Without a body: a name that is no call takes none (see the body limits).
    const Reply reply = call(target);
    QCOMPARE(reply.status, 404);
    // Unlike the errors of known calls, this answer is a plain text and not a JSON object with
    // "error".
    QCOMPARE(reply.body, QByteArray("Unknown API call"));
    QCOMPARE(databaseText(m_project), before);
}

// File names with the characters that have a meaning in a query. Sent as it is, "Q&A/Bread &
// Butter.md" would arrive as "Q", a "#" would cut off the rest, and "%" would be read as the start
// of an escape.
void TstDesignerApi::queryValuesAsThePageSendsThem_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("blank") << QStringLiteral("Recipes/Tomato Soup.md");
    QTest::newRow("plus") << QStringLiteral("Recipes/Salt+Pepper.md");
    QTest::newRow("ampersand") << QStringLiteral("Q&A/Bread & Butter.md");
    QTest::newRow("hash") << QStringLiteral("Lists/#1 Favourites.md");
    QTest::newRow("percent and equals") << QStringLiteral("Notes/100% = done.md");
    QTest::newRow("non-ASCII") << QStringLiteral("Rezepte/Crème brûlée für Jürgen – 東京.md");
}

// The query is built by the page's own script function and not by Qt, so the script's encoding and
// the server's decoding are tested against each other. The document is written first because the
// server refuses a missing one.
void TstDesignerApi::queryValuesAsThePageSendsThem()
{
    QFETCH(QString, document);
    writeFile(QDir(m_project).filePath(document), "# A recipe\n");
    const QString fullPath = QDir(m_project).filePath(document);
    QJsonObject params{{QStringLiteral("sourceFile"), document},
                       {QStringLiteral("contentTemplate"), QStringLiteral("content_template_2_docs.html")}};
    const QByteArray query = helper("queryString", {m_script.toScriptValue(params.toVariantMap())}).toString().toUtf8();
    // Only percent-encoding: no blank turns into "+".
    QVERIFY2(!query.contains('+') && !query.contains(' '), query.constData());

    const Reply chosen = call("/__api__/set-content-template?" + query);
    QVERIFY2(chosen.status == 200, chosen.body.constData());
    // An absolute path finds the record although the table keeps the path relative to the project,
    // as the rows in templateChoice() show.
    const std::shared_ptr<FileMetadata> record = m_database->fileMetadataDao.findByFullPath(fullPath);
    QVERIFY(record);
    QCOMPARE(record->contentTemplate(), QStringLiteral("content_template_2_docs.html"));

    params = QJsonObject{{QStringLiteral("dataName"), QStringLiteral("authorName")},
                         {QStringLiteral("dataScope"), QStringLiteral("fileMetadata")},
                         {QStringLiteral("sourceFile"), document}};
    const QByteArray dataQuery = helper("queryString", {m_script.toScriptValue(params.toVariantMap())}).toString().toUtf8();
    // The same kind of characters in the value, which travels in the body and needs no query
    // encoding.
    const QString author = QStringLiteral("Zoë + Ann & Co #2");
    QCOMPARE(call("/__api__/set-data?" + dataQuery, blockData("string", "fileMetadata", author)).status, 200);
    QCOMPARE(m_database->fileMetadataDao.findByFullPath(fullPath)->authorName(), author);
    QCOMPARE(QString::fromUtf8(call("/__api__/get-data?" + dataQuery).body), author);

    // A "+" that arrives as it is stays a "+": the server decodes
    // percent-encoding and nothing else.
    if (document.contains(QLatin1Char('+'))) {
        // toPercentEncoding() is told to leave "/" and "+" as they are, so a bare "+" goes out. A
        // server that decodes queries like form data would look for "Salt Pepper.md" and not find
        // the author stored above.
        const QByteArray raw = "/__api__/get-data?dataName=authorName&dataScope=fileMetadata&sourceFile="
                               + QUrl::toPercentEncoding(document, "/+");
        QCOMPARE(QString::fromUtf8(call(raw).body), author);
    }
}

void TstDesignerApi::styleDialogKeepsTheOtherFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // the stored fields afterwards; empty: refused
    // The banner's gradient comes with the theme.
    QTest::newRow("text colour") << QStringLiteral("textColor") << QStringLiteral("#ffeeaa")
                                 << QStringLiteral("backgroundLinearGradient=#1d4f8c textColor=#ffeeaa");
    QTest::newRow("colour by name") << QStringLiteral("borderColor") << QStringLiteral("rebeccapurple")
                                    << QStringLiteral("backgroundLinearGradient=#1d4f8c borderColor=rebeccapurple");
    QTest::newRow("a length") << QStringLiteral("minHeight") << QStringLiteral("30rem")
                              << QStringLiteral("backgroundLinearGradient=#1d4f8c minHeight=30rem");
    QTest::newRow("gradient changed") << QStringLiteral("backgroundLinearGradient") << QStringLiteral("rgb(10, 20, 30)")
                                      << QStringLiteral("backgroundLinearGradient=rgb(10, 20, 30)");
    // Emptying a field removes it rather than storing an empty value. The gradient was the only
    // one, so nothing is left; this is written "-" because an empty expectation already means
    // refused.
    QTest::newRow("gradient emptied") << QStringLiteral("backgroundLinearGradient") << QString() << QString("-");
    QTest::newRow("not a colour") << QStringLiteral("backgroundColor") << QStringLiteral("not-a-colour") << QString();
    // Against the site root, as the pictures of blocks are.
    QTest::newRow("background picture")
        << QStringLiteral("backgroundImage") << QStringLiteral("images/wide.png")
        << QStringLiteral("backgroundImage={{outputRootRelativeToCurrent}}/images/wide.png "
                          "backgroundLinearGradient=#1d4f8c");
}

// Follows the Style dialog from opening to saving: read the stored fields, let the script make the
// rows to show, change one as a user would, let the script make the fields to save, send them and
// read the result. As the server replaces the fields as a whole, the gradient survives a change of
// the text colour only if the script sends it back.
void TstDesignerApi::styleDialogKeepsTheOtherFields()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const int banner = homeBannerBlockId();
    QVERIFY(banner > 0);
    // Each row starts from the theme's style of the banner.
    const QByteArray theme = "{\"blockId\":" + QByteArray::number(banner)
                             + ",\"cssSelector\":\"\",\"styleFields\":{\"backgroundLinearGradient\":\"#1d4f8c\"}}";
    QCOMPARE(call("/__api__/set-element-style", theme).status, 200);
    const QJsonObject stored = elementStyle(banner);
    QCOMPARE(stored.value(QStringLiteral("backgroundLinearGradient")).toString(), QStringLiteral("#1d4f8c"));

    // The dialog shows every stored field, also one it does not list by
    // default, with what the theme gives the element as a hint.
    const QJsonObject hints{{QStringLiteral("textColor"), QStringLiteral("rgb(255, 255, 255)")}};
    const QVariantList rows =
        helper("styleFieldsToShow", {m_script.toScriptValue(stored.toVariantMap()),
                                     m_script.toScriptValue(hints.toVariantMap())})
            .toVariant()
            .toList();
    QVariantMap shown;
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        shown.insert(map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("value")));
        if (map.value(QStringLiteral("name")) == QLatin1String("textColor"))
            QCOMPARE(map.value(QStringLiteral("hint")).toString(), QStringLiteral("rgb(255, 255, 255)"));
    }
    QCOMPARE(shown.value(QStringLiteral("backgroundLinearGradient")).toString(), QStringLiteral("#1d4f8c"));
    QVERIFY(shown.contains(QStringLiteral("textColor")));

    // The user changes one field and saves.
    shown.insert(field, typed);
    const QVariantMap result =
        helper("styleFieldsToSave", {m_script.toScriptValue(stored.toVariantMap()), m_script.toScriptValue(shown)})
            .toVariant()
            .toMap();
    const QJsonObject fields = QJsonObject::fromVariantMap(result.value(QStringLiteral("fields")).toMap());
    const QByteArray body = "{\"blockId\":" + QByteArray::number(banner) + ",\"cssSelector\":\"\",\"styleFields\":"
                            + QJsonDocument(fields).toJson(QJsonDocument::Compact) + "}";
    if (expected.isEmpty()) {
        // The script names the field it refuses, and the same fields are then sent anyway, as a
        // page that skips the script's check would do. The server has to refuse them by itself.
        QCOMPARE(result.value(QStringLiteral("refused")).toStringList(), QStringList{field});
        // The server refuses it as well, and keeps the style as it was.
        QCOMPARE(call("/__api__/set-element-style", body).status, 400);
        QCOMPARE(elementStyle(banner), stored);
        return;
    }
    QVERIFY(result.value(QStringLiteral("refused")).toStringList().isEmpty());
    QCOMPARE(call("/__api__/set-element-style", body).status, 200);
    QStringList after;
    const QJsonObject saved = elementStyle(banner);
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
        after << it.key() + QLatin1Char('=') + it.value().toString();
    after.sort();
    QCOMPARE(after.join(QLatin1Char(' ')), expected == QLatin1String("-") ? QString() : expected);
}

// Which library blocks the dialog offers depends on the page. A document page gets the blocks for
// title and article, a folder page the five folder listings, the breadcrumb bar goes to both, and
// the home page, of kind "other", gets none of these. A block added to the library has to be added
// to the rows it fits.
void TstDesignerApi::libraryBlocksOfferedPerPageKind_data()
{
    QTest::addColumn<QString>("pageKind");
    QTest::addColumn<QString>("offered"); // the blocks of the library that fit, by their first letters
    // Blocks that show a document or a folder render nothing on the home page.
    QTest::newRow("home page") << QStringLiteral("other")
                               << QStringLiteral("01_header_01_nav 01_header_02_hero 05_listing_01_cards_view "
                                                 "05_listing_03_toc_tree_view 99_footer_03_info_cols "
                                                 "99_footer_04_powered_by");
    QTest::newRow("document page") << QStringLiteral("content")
                                   << QStringLiteral("01_header_01_nav 01_header_02_hero "
                                                     "03_content_01_or_directory_breadcrumb_bar 03_content_02_title "
                                                     "03_content_03_article 03_content_04_nav_article_toc "
                                                     "05_listing_01_cards_view 05_listing_03_toc_tree_view "
                                                     "99_footer_03_info_cols 99_footer_04_powered_by");
    QTest::newRow("folder page") << QStringLiteral("directory")
                                 << QStringLiteral("01_header_01_nav 01_header_02_hero "
                                                   "03_content_01_or_directory_breadcrumb_bar "
                                                   "04_directory_01_one_column_cards_view "
                                                   "04_directory_02_one_column_list_view "
                                                   "04_directory_03_two_column_cards_view "
                                                   "04_directory_04_two_column_list_view "
                                                   "04_directory_05_toc_tree_view 05_listing_01_cards_view "
                                                   "05_listing_03_toc_tree_view 99_footer_03_info_cols "
                                                   "99_footer_04_powered_by");
}

void TstDesignerApi::libraryBlocksOfferedPerPageKind()
{
    QFETCH(QString, pageKind);
    QFETCH(QString, offered);
    QStringList names;
    for (const QJsonValue &value : QJsonDocument::fromJson(call("/__api__/get-library-blocks").body).array()) {
        const QString name = value.toObject().value(QStringLiteral("blockName")).toString();
        if (helper("blockFitsPage", {name, pageKind}).toBool())
            names << name.mid(int(qstrlen("_block_"))).chopped(int(qstrlen(".html")));
    }
    names.sort();
    QCOMPARE(names.join(QLatin1Char(' ')), offered);
}

// Takes one picture address from the Style dialog through the store and an export to the finished
// pages, and checks there that it names the picture file. An address that works in the root but
// not in a folder would show only on the second page.
void TstDesignerApi::backgroundPictureOnASubFolderPage()
{
    // The picture as the style dialog stores what the user typed.
    const QVariantMap saved = helper("styleFieldsToSave", {m_script.toScriptValue(QVariantMap()),
                                                           m_script.toScriptValue(QVariantMap{
                                                               {QStringLiteral("backgroundImage"),
                                                                QStringLiteral("images/wide.png")}})})
                                  .toVariant()
                                  .toMap();
    const QJsonObject fields = QJsonObject::fromVariantMap(saved.value(QStringLiteral("fields")).toMap());
    QVERIFY(!fields.isEmpty());
    // Whatever content template the documents use: its first block gets it.
    QList<int> styled;
    for (const QString &name : {QStringLiteral("content_template_1_blog.html"), QStringLiteral("content_template_2_docs.html")}) {
        const auto pageTemplate = m_database->pageTemplateDao.findTemplateByRelativePath(name);
        QVERIFY2(pageTemplate, qPrintable(name));
        const auto blocks = m_database->pageTemplateDao.findBlocksByTemplateId(pageTemplate->id());
        QVERIFY(blocks && !blocks->empty());
        const int blockId = blocks->front()->id();
        const QByteArray body = "{\"blockId\":" + QByteArray::number(blockId) + ",\"cssSelector\":\"\",\"styleFields\":"
                                + QJsonDocument(fields).toJson(QJsonDocument::Compact) + "}";
        QCOMPARE(call("/__api__/set-element-style", body).status, 200);
        styled << blockId;
    }
    // The dialog shows it again as the user typed it.
    const QVariantList rows = helper("styleFieldsToShow", {m_script.toScriptValue(fields.toVariantMap()),
                                                           m_script.toScriptValue(QVariantMap())})
                                  .toVariant()
                                  .toList();
    QString shown;
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("name")) == QLatin1String("backgroundImage"))
            shown = row.toMap().value(QStringLiteral("value")).toString();
    }
    QCOMPARE(shown, QStringLiteral("images/wide.png"));

    // Exported to a folder of its own, so the site that the server hands out stays as it is.
    const QString site = TestEnvironment::makeTempDir(QStringLiteral("background-site"));
    {
        ProjectSiteGenerator exporter(m_project, site, QString());
        exporter.setGeneratorMode(SITE_GENERATOR_EXPORT);
        QVERIFY(exporter.generate());
    }
    // Both pages get their address from the same stored text, but they lie at different depths:
    // seen from "notes" it has to lead up one folder, from the root it must not.
    for (const QString &document : {QStringLiteral("a.md"), QStringLiteral("notes/b.md")}) {
        const QString page = site + QLatin1Char('/') + FileNameConverter::toHtmlFileName(document);
        QFile file(page);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
        const QString html = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("background-image:\\s*url\\(\"([^\"]+)\"\\)")).match(html);
        QVERIFY2(match.hasMatch(), qPrintable(page));
        // The address, taken from the page's own folder, names the picture.
        const QString picture = QFileInfo(page).absolutePath() + QLatin1Char('/') + match.captured(1);
        // Has to come before the comparison below: canonicalFilePath() is empty for a file that
        // does not exist, and two empty paths would be equal.
        QVERIFY2(QFileInfo(picture).isFile(), qPrintable(document + QStringLiteral(": ") + match.captured(1)));
        QCOMPARE(QFileInfo(picture).canonicalFilePath(), QFileInfo(site + QStringLiteral("/images/wide.png")).canonicalFilePath());
    }
    // A save without "styleFields" takes the style away again, so the tests that follow find these
    // blocks without the background picture.
    for (const int blockId : styled)
        QCOMPARE(call("/__api__/set-element-style",
                      "{\"blockId\":" + QByteArray::number(blockId) + ",\"cssSelector\":\"\"}")
                     .status,
                 200);
}

// A template serves pages at different depths, so its pictures are stored with a tag in front that
// becomes the way to the site's root. The user should neither see nor type it. A document's cover
// is stored without the tag, so the scope decides which form is used.
void TstDesignerApi::pictureAddressShownRelativeToTheSite_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("storedAfter");
    const QString root = QStringLiteral("{{outputRootRelativeToCurrent}}/");
    QTest::newRow("theme picture") << QStringLiteral("templateBlock") << root + "images/hero.svg"
                                   << QStringLiteral("images/hero.svg") << QStringLiteral("images/wide.png")
                                   << root + "images/wide.png";
    // What is typed is tidied on the way: the leading "./" goes, while the blank in the file name
    // stays a blank and is not encoded.
    QTest::newRow("default of the template") << QStringLiteral("templateGlobal") << root + "images/logo.svg"
                                             << QStringLiteral("images/logo.svg") << QStringLiteral("./images/a b.png")
                                             << root + "images/a b.png";
    QTest::newRow("web address") << QStringLiteral("templateBlock") << QStringLiteral("https://example.org/a.png")
                                 << QStringLiteral("https://example.org/a.png")
                                 << QStringLiteral("https://example.org/b.png")
                                 << QStringLiteral("https://example.org/b.png");
    // Empty has to stay empty in both directions. The tag put before nothing would be an address
    // of the root instead of no picture.
    QTest::newRow("removed") << QStringLiteral("templateBlock") << QString() << QString() << QString() << QString();
    QTest::newRow("document cover") << QStringLiteral("fileMetadata") << QStringLiteral("images/wide.png")
                                    << QStringLiteral("images/wide.png") << QStringLiteral("images/b.png")
                                    << QStringLiteral("images/b.png");
}

// The two script functions undo each other: opening the dialog and saving without a change has to
// leave the stored address as it was, otherwise each such save would count as a change.
void TstDesignerApi::pictureAddressShownRelativeToTheSite()
{
    QFETCH(QString, scope);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, storedAfter);
    QCOMPARE(helper("addressForUser", {stored, scope}).toString(), shown);
    QCOMPARE(helper("addressForStore", {typed, scope}).toString(), storedAfter);
    // What is shown is stored again unchanged.
    QCOMPARE(helper("addressForStore", {shown, scope}).toString(), stored);
}

// A value that ends up as an address is checked whatever it is stored
// under and wherever: the designer refuses it, and one that is in the
// database all the same (an earlier version, another program) reaches
// neither a served nor an exported page.
void TstDesignerApi::storedScriptAddressNeverReachesAPage_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("dataName");
    QTest::addColumn<QByteArray>("value");
    // The banner's links as the designer saves them: one without an address
    // of its own takes a stored "linkUrl" from around it.
    QTest::addColumn<QByteArray>("bannerLinks");
    const QString script = QStringLiteral("javascript:alert(1)");
    const QByteArray withoutAddress =
        blockData("textLinks", "templateBlock", QJsonArray{QJsonObject{{QStringLiteral("linkText"), QStringLiteral("Go")}}});
    // The value is declared as plain text, not as a link, and is refused all the same. The
    // banner's link has no address of its own and takes "linkUrl" from what is stored around it,
    // so this text would end up in an href.
    QTest::newRow("plain text linkUrl for the site")
        << "templateGlobal" << "linkUrl" << blockData("string", "templateGlobal", script) << withoutAddress;
    QTest::newRow("plain text linkUrl for the banner")
        << "templateBlock" << "linkUrl" << blockData("string", "templateBlock", script) << withoutAddress;
    QTest::newRow("plain text linkUrl behind a tag")
        << "templateBlock" << "linkUrl"
        << blockData("string", "templateBlock", QStringLiteral("{{nothing}}JavaScript:alert(1)")) << withoutAddress;
    QTest::newRow("banner link of its own")
        << "templateBlock" << "heroLinks"
        << blockData("textLinks", "templateBlock",
                     QJsonArray{QJsonObject{{QStringLiteral("linkText"), QStringLiteral("Go")},
                                            {QStringLiteral("linkUrl"), QStringLiteral(" javascript:alert(1)")}}})
        << QByteArray();
    QTest::newRow("banner picture") << "templateBlock" << "heroImage"
                                    << blockData("image", "templateBlock", image(script, QStringLiteral("Go")))
                                    << QByteArray();
    QTest::newRow("plain text imageUrl for the site")
        << "templateGlobal" << "imageUrl" << blockData("string", "templateGlobal", script) << QByteArray();
    QTest::newRow("site menu link") << "projectMetadata" << "navLinks"
                                    << blockData("textLinks", "projectMetadata",
                                                 QJsonArray{QJsonObject{{QStringLiteral("linkText"), QStringLiteral("Go")},
                                                                        {QStringLiteral("linkUrl"), script}}})
                                    << QByteArray();
    QTest::newRow("site logo") << "projectMetadata" << "siteLogo"
                               << blockData("image", "projectMetadata", image(script, QStringLiteral("Go")))
                               << QByteArray();
}

// Two lines of defence in turn. First the call has to refuse the value. Then the value is put into
// the database directly, the site is generated for the server and exported once more, and neither
// home page may contain it. The stored values are put back before the checks, as a failing check
// leaves the function at once.
void TstDesignerApi::storedScriptAddressNeverReachesAPage()
{
    QFETCH(QString, scope);
    QFETCH(QString, dataName);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, bannerLinks);
    const int banner = homeBannerBlockId();
    QVERIFY(banner > 0);
    const PageTemplateDao &templates = m_database->pageTemplateDao;
    // Remembered because some rows replace the banner's links. A null result means there were none
    // of its own, and the clean-up then removes the row's links instead of restoring some.
    const auto bannerLinksBefore = templates.findTemplateData(banner, QStringLiteral("heroLinks"));
    const QByteArray target = "/__api__/set-data?dataName=" + dataName.toUtf8() + "&dataScope=" + scope.toUtf8()
                              + (scope == QLatin1String("templateBlock") ? "&blockId=" + QByteArray::number(banner)
                                                                         : QByteArray());

    // The designer refuses it, whatever the value is named.
    const QString before = databaseText(m_project);
    QCOMPARE(call(target, value).status, 400);
    QCOMPARE(databaseText(m_project), before);

    // In the database all the same, beside a banner link without an address.
    if (scope == QLatin1String("templateGlobal")) {
        // Written through the database classes and not over HTTP, because the call has just
        // refused this very value. Each scope has its own table and so its own way in and, further
        // down, its own way out.
        templates.updateDefaultTemplateData(dataName, QString::fromUtf8(value));
    } else if (scope == QLatin1String("templateBlock")) {
        templates.updateTemplateData(banner, dataName, QString::fromUtf8(value));
    } else {
        ProjectMetadata row;
        row.setDataName(dataName);
        row.setDataJson(QString::fromUtf8(value));
        m_database->projectMetadataDao.addOrUpdate(row);
    }
    if (!bannerLinks.isEmpty())
        QCOMPARE(call("/__api__/set-data?dataName=heroLinks&dataScope=templateBlock&blockId=" + QByteArray::number(banner),
                      bannerLinks)
                     .status,
                 200);

    // Earlier tests leave pages in the project that clash with each other:
    // the generation reports them, and the home page is what is looked at.
    m_generator->generate();
    const Reply served = call("/index.html");
    QCOMPARE(served.status, 200);
    const QString exported = TestEnvironment::makeTempDir(QStringLiteral("stored-address-site"));
    {
        ProjectSiteGenerator exporter(m_project, exported, QString());
        exporter.setGeneratorMode(SITE_GENERATOR_EXPORT);
        exporter.generate();
    }
    QFile exportedHome(exported + QStringLiteral("/index.html"));
    QVERIFY(exportedHome.open(QIODevice::ReadOnly));
    // Both pages are read into memory here, since the generation below overwrites the served one.
    const QStringList pages{QString::fromUtf8(served.body), QString::fromUtf8(exportedHome.readAll())};

    // Put back as it was before checking, so that a failure leaves the other
    // tests their site.
    if (scope == QLatin1String("templateGlobal"))
        templates.removeDefaultTemplateData(dataName);
    else if (scope == QLatin1String("templateBlock"))
        templates.removeTemplateDataList(banner, dataName);
    else
        m_database->projectMetadataDao.removeByDataName(dataName);
    if (bannerLinksBefore)
        templates.updateTemplateData(banner, QStringLiteral("heroLinks"), bannerLinksBefore->dataJson());
    else
        templates.removeTemplateDataList(banner, QStringLiteral("heroLinks"));
    // The rebuild that the running site would do by itself is put off for the tests, so the served
    // pages are brought back in line with the restored values here.
    m_generator->generate();

    for (const QString &page : pages) {
        // The banner has to be on the page at all; otherwise the next check would also pass on an
        // empty or broken page.
        QVERIFY2(page.contains(QStringLiteral("hero__title")), qPrintable(page.left(400)));
        QVERIFY2(!page.contains(QStringLiteral("javascript:"), Qt::CaseInsensitive),
                 qPrintable(page.mid(page.indexOf(QStringLiteral("javascript:"), 0, Qt::CaseInsensitive) - 200, 300)));
        // The link itself stays and only its address is dropped: the button is there with an empty
        // href.
        if (!bannerLinks.isEmpty())
            QVERIFY2(page.contains(QStringLiteral("<a class=\"button\" href=\"\">Go</a>")), qPrintable(page));
    }
}

void TstDesignerApi::saveOverAChangedValueIsRefused_data()
{
    QTest::addColumn<QByteArray>("query"); // %b: a block of a fresh template
    QTest::addColumn<QByteArray>("type");
    // The three values are the story of a row: what the page loaded, what another page stored
    // since, and what this page says it started from. The page then saves "My own words", or for
    // pictures wide.png with the text "Mine".
    QTest::addColumn<QJsonValue>("first");   // stored when the edit starts; undefined: nothing stored
    QTest::addColumn<QJsonValue>("meanwhile"); // stored by another page during the edit; undefined: nothing
    QTest::addColumn<QJsonValue>("start");   // the value the edit started from; undefined: not sent
    QTest::addColumn<bool>("refused");

    // Undefined stands for "not there at all", which differs from an empty text: an empty start
    // value is sent and compared, an undefined one is left out of the body.
    const QJsonValue none(QJsonValue::Undefined);
    const QJsonValue hello(QStringLiteral("Hello world"));
    const QJsonValue theirs(QStringLiteral("Their words"));
    const QByteArray block("blockId=%b&dataName=heroTitle&dataScope=templateBlock");
    QTest::newRow("block text, unchanged") << block << QByteArray("string") << hello << none << hello << false;
    QTest::newRow("block text, changed meanwhile") << block << QByteArray("string") << hello << theirs << hello << true;
    // Stored again, but with the same text. The values are compared, not the times of saving, so
    // this is no conflict.
    QTest::newRow("block text, saved again with the same text meanwhile")
        << block << QByteArray("string") << hello << hello << hello << false;
    // Another page stored the very text this one saves: no conflict.
    QTest::newRow("block text, the same text stored by another page")
        << block << QByteArray("string") << hello << QJsonValue(QStringLiteral("My own words")) << hello << false;
    QTest::newRow("block text, the same text with other blanks stored by another page")
        << block << QByteArray("string") << hello << QJsonValue(QStringLiteral(" My  own\nwords ")) << hello << false;
    // The stored text has line breaks, tabs and blanks around and between its words, while a page
    // shows "Hello world". Both sides are compared with their white space reduced; otherwise an
    // edit of such a text would always be refused.
    QTest::newRow("block text, white space as the page shows it")
        << block << QByteArray("string") << QJsonValue(QStringLiteral("  Hello\n\t world \r\n")) << none << hello << false;
    QTest::newRow("block text, other letter case") << block << QByteArray("string") << hello << none
                                                   << QJsonValue(QStringLiteral("hello world")) << true;
    QTest::newRow("block text, other script and emoji")
        << block << QByteArray("string") << QJsonValue(QStringLiteral("東京の庭 🌱")) << none
        << QJsonValue(QStringLiteral("東京の庭 🌱")) << false;
    // A save that names no start replaces whatever is there, even though another page changed it
    // in between.
    QTest::newRow("block text, no start value: stored as before")
        << block << QByteArray("string") << hello << theirs << none << false;
    QTest::newRow("template-wide text, changed meanwhile")
        << QByteArray("dataName=heroText&dataScope=templateGlobal") << QByteArray("string") << hello << theirs << hello
        << true;
    QTest::newRow("template-wide text seen through a block, unchanged")
        << QByteArray("blockId=%b&dataName=heroText&dataScope=templateGlobal") << QByteArray("string") << hello << none
        << hello << false;
    QTest::newRow("project text, changed meanwhile")
        << QByteArray("dataName=footerAbout&dataScope=projectMetadata") << QByteArray("string") << hello << theirs << hello
        << true;
    // Project values outlast a row, so the rows that start with nothing stored use names that
    // occur nowhere else in this file.
    QTest::newRow("project text never stored, started empty")
        << QByteArray("dataName=conflictFresh&dataScope=projectMetadata") << QByteArray("string") << none << none
        << QJsonValue(QString()) << false;
    QTest::newRow("project text stored by another page, started empty")
        << QByteArray("dataName=conflictTaken&dataScope=projectMetadata") << QByteArray("string") << none << theirs
        << QJsonValue(QString()) << true;
    QTest::newRow("document author, changed meanwhile")
        << QByteArray("dataName=authorName&dataScope=fileMetadata&sourceFile=notes/conflict.md") << QByteArray("string")
        << hello << theirs << hello << true;
    // The page showed the system user's name because no author was stored. The start value is
    // therefore compared with what a reader of the value gets, default included, and not with the
    // empty column.
    QTest::newRow("document author never stored, started from the shown user name")
        << QByteArray("dataName=authorName&dataScope=fileMetadata&sourceFile=notes/conflict-fresh.md")
        << QByteArray("string") << none << none << QJsonValue(FileMetadata::getOsUserName()) << false;
    const QJsonValue picture(image(QStringLiteral("images/wide.png"), QStringLiteral("Green")));
    const QJsonValue otherPicture(image(QStringLiteral("images/hero.svg"), QStringLiteral("Hero")));
    QTest::newRow("picture, unchanged")
        << QByteArray("blockId=%b&dataName=heroImage&dataScope=templateBlock") << QByteArray("image") << picture << none
        << picture << false;
    QTest::newRow("picture, changed meanwhile")
        << QByteArray("blockId=%b&dataName=heroImage&dataScope=templateBlock") << QByteArray("image") << picture
        << otherPicture << picture << true;
    // The other page stored exactly the picture that this one is about to save. Nothing would be
    // lost, so the save goes through although the start no longer matches.
    QTest::newRow("picture, the same picture stored by another page")
        << QByteArray("blockId=%b&dataName=heroImage&dataScope=templateBlock") << QByteArray("image") << picture
        << QJsonValue(image(QStringLiteral("images/wide.png"), QStringLiteral("Mine"))) << picture << false;
    QTest::newRow("cover, changed meanwhile")
        << QByteArray("dataName=coverImage&dataScope=fileMetadata&sourceFile=notes/conflict.md") << QByteArray("image")
        << picture << otherPicture << picture << true;
}

// Plays the row's story with plain saves, then sends the save under test. A refusal has to bring
// back the stored value and leave the database alone; an accepted save has to be readable as sent.
void TstDesignerApi::saveOverAChangedValueIsRefused()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, type);
    QFETCH(QJsonValue, first);
    QFETCH(QJsonValue, meanwhile);
    QFETCH(QJsonValue, start);
    QFETCH(bool, refused);
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("conflict-%1").arg(QTest::currentDataTag()), &ids) > 0);
    query.replace("%b", QByteArray::number(ids[0]));
    // Scope and document are read out of the row's query, so they are not repeated in the table
    // and cannot differ from it.
    const QByteArray scope = QUrlQuery(QString::fromUtf8(query)).queryItemValue(QStringLiteral("dataScope")).toUtf8();
    const QString document = QUrlQuery(QString::fromUtf8(query)).queryItemValue(QStringLiteral("sourceFile"));
    if (!document.isEmpty())
        writeFile(QDir(m_project).filePath(document), "# A document\n");
    // These saves carry no start value, so they go through whatever is stored, as setting up
    // needs.
    const auto store = [&](const QJsonValue &value) {
        const Reply reply = call("/__api__/set-data?" + query, blockData(type.constData(), scope.constData(), value));
        QVERIFY2(reply.status == 200, reply.body.constData());
    };
    if (!first.isUndefined())
        store(first);
    if (!meanwhile.isUndefined())
        store(meanwhile);

    const QJsonValue mine = type == "image" ? QJsonValue(image(QStringLiteral("images/wide.png"), QStringLiteral("Mine")))
                                            : QJsonValue(QStringLiteral("My own words"));
    const QString before = databaseText(m_project);
    const Reply reply = call("/__api__/set-data?" + query,
                             start.isUndefined() ? blockData(type.constData(), scope.constData(), mine)
                                                 : blockDataFrom(type.constData(), scope.constData(), mine, start));
    // "get-data" answers a text bare, a picture as a JSON object.
    const QByteArray answered = call("/__api__/get-data?" + query).body;
    const QJsonValue shown = type == "image" ? QJsonValue(QJsonDocument::fromJson(answered).object())
                                             : QJsonValue(QString::fromUtf8(answered));
    if (refused) {
        QCOMPARE(reply.status, 409);
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        const QString dataName = QUrlQuery(QString::fromUtf8(query)).queryItemValue(QStringLiteral("dataName"));
        QVERIFY2(answer.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("conflict: \"") + dataName),
                 reply.body.constData());
        QCOMPARE(answer.value(QStringLiteral("conflict")), QJsonValue(true));
        // The newest stored value: the other page's if there was one, otherwise the first. The
        // latter is the case in the row where only the letter case differs.
        const QJsonValue current = meanwhile.isUndefined() ? first : meanwhile;
        QCOMPARE(answer.value(QStringLiteral("storedValue")), current);
        QCOMPARE(databaseText(m_project), before);
        QCOMPARE(shown, current);
    } else {
        QVERIFY2(reply.status == 200, reply.body.constData());
        QCOMPARE(reply.body, QByteArray("{}"));
        QCOMPARE(shown, mine);
        // What the edit started from is no part of the stored value.
        QVERIFY(!databaseText(m_project).contains(QStringLiteral("startValue")));
    }
}

// Each text takes 900,000 bytes, below one mebibyte, but a save carries the new one and the one it
// started from, about 1,800,000 bytes. The limit for a body has to leave room for both, or a long
// text could be stored once and then not be edited.
void TstDesignerApi::longTextWithItsStartValue()
{
    // 300,000 characters of three UTF-8 bytes, twice in one body: more than
    // one text alone may take, as the designer sends it.
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("conflict-long"), &ids) > 0);
    const QByteArray query = "blockId=" + QByteArray::number(ids[0]) + "&dataName=heroText&dataScope=templateBlock";
    const QString before = QString(300000, QChar(0x6771));
    const QString after = QString(300000, QChar(0x4eac));
    QCOMPARE(call("/__api__/set-data?" + query, blockData("string", "templateBlock", before)).status, 200);
    const QByteArray body = blockDataFrom("string", "templateBlock", after, before);
    QVERIFY(body.size() > 1024 * 1024);
    const Reply reply = call("/__api__/set-data?" + query, body);
    QCOMPARE(reply.status, 200);
    QCOMPARE(QString::fromUtf8(call("/__api__/get-data?" + query).body), after);
    // The next save of another text that started from the old text is
    // refused; the same text again replaces nothing and goes.
    const Reply stale =
        call("/__api__/set-data?" + query, blockDataFrom("string", "templateBlock", QString(300000, QChar(0x90fd)), before));
    QCOMPARE(stale.status, 409);
    QCOMPARE(call("/__api__/set-data?" + query, body).status, 200);
    QCOMPARE(QString::fromUtf8(call("/__api__/get-data?" + query).body), after);
}

void TstDesignerApi::leavingSaveAfterItsOwnEarlierSave_data()
{
    QTest::addColumn<bool>("earlierFirst"); // the earlier save reaches the server first
    QTest::addColumn<bool>("changedElsewhere"); // another page stored a text before both
    QTest::newRow("earlier save stored first") << true << false;
    QTest::newRow("leaving save arrives first") << false << false;
    QTest::newRow("changed elsewhere before both") << true << true;
}

// Both orders, traced. Earlier save first: "Start" becomes "Typed"; the leaving save started from
// "Start" but lists "Typed" among its earlier values, so it goes through. Leaving save first:
// "Typed more" is stored, and the earlier save, which knows only "Start", gets 409. "Theirs"
// matches neither value, so both are refused.
void TstDesignerApi::leavingSaveAfterItsOwnEarlierSave()
{
    // A page saves "Typed" from "Start", and is left with "Typed more" before
    // that save is answered: the leaving save names "Typed" as an earlier
    // value. Whatever the order they arrive in, the last text typed is what
    // is stored, and a text stored by another page is never replaced.
    QFETCH(bool, earlierFirst);
    QFETCH(bool, changedElsewhere);
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("leaving-%1").arg(QTest::currentDataTag()), &ids) > 0);
    const QByteArray target =
        "/__api__/set-data?blockId=" + QByteArray::number(ids[0]) + "&dataName=heroTitle&dataScope=templateBlock";
    const QJsonValue start(QStringLiteral("Start"));
    QCOMPARE(call(target, blockData("string", "templateBlock", start)).status, 200);
    if (changedElsewhere)
        QCOMPARE(call(target, blockData("string", "templateBlock", QStringLiteral("Theirs"))).status, 200);
    const QByteArray earlierSave = blockDataFrom("string", "templateBlock", QStringLiteral("Typed"), start);
    QJsonObject leaving = QJsonDocument::fromJson(
                              blockDataFrom("string", "templateBlock", QStringLiteral("Typed more"), start))
                              .object();
    // Added by hand because blockDataFrom() knows only the start value; this is a list, as a page
    // may have sent several saves that are not answered yet.
    leaving.insert(QStringLiteral("earlierValues"), QJsonArray{QStringLiteral("Typed")});
    const QByteArray leavingSave = QJsonDocument(leaving).toJson(QJsonDocument::Compact);

    const int firstStatus = call(target, earlierFirst ? earlierSave : leavingSave).status;
    const int secondStatus = call(target, earlierFirst ? leavingSave : earlierSave).status;
    const QString stored = QString::fromUtf8(call("/__api__/get-data?" + target.mid(target.indexOf('?') + 1)).body);
    if (changedElsewhere) {
        QCOMPARE(firstStatus, 409);
        QCOMPARE(secondStatus, 409);
        QCOMPARE(stored, QStringLiteral("Theirs"));
        return;
    }
    QCOMPARE(firstStatus, 200);
    // The earlier save, arriving after the newer text, is refused as stale.
    QCOMPARE(secondStatus, earlierFirst ? 200 : 409);
    QCOMPARE(stored, QStringLiteral("Typed more"));
    QVERIFY(!databaseText(m_project).contains(QStringLiteral("earlierValues")));
    // Earlier values go with a start value only, as a list.
    leaving.remove(QStringLiteral("startValue"));
    QCOMPARE(call(target, QJsonDocument(leaving).toJson(QJsonDocument::Compact)).status, 400);
    // The start value now matches what is stored, so the only thing left to refuse is that the
    // earlier values come as a text and not as a list.
    leaving.insert(QStringLiteral("startValue"), QStringLiteral("Typed more"));
    leaving.insert(QStringLiteral("earlierValues"), QStringLiteral("Typed"));
    QCOMPARE(call(target, QJsonDocument(leaving).toJson(QJsonDocument::Compact)).status, 400);
}

void TstDesignerApi::dialogsSaveFromWhatTheyStartedFrom_data()
{
    QTest::addColumn<bool>("settings"); // the Settings dialog; else the Style dialog
    QTest::addColumn<bool>("changedElsewhere");
    QTest::addColumn<bool>("startSent");
    QTest::addColumn<bool>("sameElsewhere"); // the other page stored the very values this one saves
    QTest::newRow("settings, unchanged") << true << false << true << false;
    QTest::newRow("settings, changed by another page") << true << true << true << false;
    QTest::newRow("settings, changed by another page to the same") << true << true << true << true;
    QTest::newRow("settings without a start: replaced as before") << true << true << false << false;
    QTest::newRow("style, unchanged") << false << false << true << false;
    QTest::newRow("style, changed by another page") << false << true << true << false;
    QTest::newRow("style, changed by another page to the same") << false << true << true << true;
    QTest::newRow("style without a start: replaced as before") << false << true << false << false;
}

// One run for two dialogs that save a group of values at once. The second page did not touch the
// value that the first one changed, yet it sends the old one along with its own change, so going
// through would undo the first page's work. The start value is what lets the server see this.
void TstDesignerApi::dialogsSaveFromWhatTheyStartedFrom()
{
    // Two pages open their dialog on the same values; the first saves a
    // change of one value, then the second saves a change of another.
    QFETCH(bool, settings);
    QFETCH(bool, changedElsewhere);
    QFETCH(bool, startSent);
    QFETCH(bool, sameElsewhere);
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("dialogs-%1").arg(QTest::currentDataTag()), &ids) > 0);
    const QByteArray block = QByteArray::number(ids[0]);
    const auto settingsBody = [](const QString &avatar, const QString &code) {
        UserSiteSettings values;
        values.setDefaultAuthorAvatar(avatar);
        values.setCodeBeforeBodyEnd(code);
        return QJsonDocument::fromJson(values.toJson().toUtf8()).array();
    };
    const auto styleFields = [](const QString &colour, const QString &width) {
        QJsonObject fields{{QStringLiteral("textColor"), colour}};
        if (!width.isEmpty())
            fields.insert(QStringLiteral("width"), width);
        return fields;
    };
    // The settings have two body forms: without a start value the bare list, as older pages send
    // it, and with one an object that holds the list under "settings". A style body is an object
    // in both cases and simply gets one more member.
    const auto save = [&](const QJsonValue &values, const QJsonValue &start) {
        QJsonObject body;
        if (settings) {
            if (start.isUndefined())
                return call("/__api__/set-site-settings", QJsonDocument(values.toArray()).toJson(QJsonDocument::Compact));
            body.insert(QStringLiteral("settings"), values);
        } else {
            body.insert(QStringLiteral("blockId"), ids[0]);
            body.insert(QStringLiteral("cssSelector"), QString());
            body.insert(QStringLiteral("styleFields"), values);
        }
        if (!start.isUndefined())
            body.insert(QStringLiteral("startValue"), start);
        return call(settings ? "/__api__/set-site-settings" : "/__api__/set-element-style",
                    QJsonDocument(body).toJson(QJsonDocument::Compact));
    };
    const QJsonValue opened = settings ? QJsonValue(settingsBody(QString(), QStringLiteral("<!-- site code -->")))
                                       : QJsonValue(styleFields(QStringLiteral("#112233"), QString()));
    QCOMPARE(save(opened, QJsonValue(QJsonValue::Undefined)).status, 200);
    const QJsonValue secondPage = settings
        ? QJsonValue(settingsBody(QStringLiteral("images/wide.png"), QStringLiteral("<!-- site code -->")))
        : QJsonValue(styleFields(QStringLiteral("#445566"), QString()));
    // What the first page stores. For settings it changes the code while the second page changes
    // the avatar; for a style it adds a width while the second page changes the colour. When both
    // are to be the same, it stores the second page's values.
    const QJsonValue firstPage = sameElsewhere ? secondPage
        : settings ? QJsonValue(settingsBody(QString(), QStringLiteral("<script>counted()</script>")))
                   : QJsonValue(styleFields(QStringLiteral("#112233"), QStringLiteral("50%")));
    if (changedElsewhere)
        QCOMPARE(save(firstPage, opened).status, 200);
    const QString before = databaseText(m_project);

    const Reply reply = save(secondPage, startSent ? opened : QJsonValue(QJsonValue::Undefined));
    const UserSiteSettings storedSettings =
        UserSiteSettings::fromJson(QString::fromUtf8(call("/__api__/get-site-settings").body));
    if (changedElsewhere && startSent && !sameElsewhere) {
        QCOMPARE(reply.status, 409);
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        // The conflict has to name the value that differs from the start, here the code or the
        // width, and not the one that this page wanted to change.
        const QString changed = settings ? QStringLiteral("codeBeforeBodyEnd") : QStringLiteral("width");
        QVERIFY2(answer.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("conflict: \"%1\"").arg(changed)),
                 reply.body.constData());
        QCOMPARE(answer.value(QStringLiteral("conflict")), QJsonValue(true));
        // The stored values come back, by name, for the dialog to save over.
        QCOMPARE(answer.value(QStringLiteral("storedValue")).toObject().value(changed).toString(),
                 settings ? QStringLiteral("<script>counted()</script>") : QStringLiteral("50%"));
        QCOMPARE(databaseText(m_project), before);
        return;
    }
    QCOMPARE(reply.status, 200);
    if (settings) {
        QCOMPARE(storedSettings.defaultAuthorAvatar(), QStringLiteral("images/wide.png"));
        // The code is the one from when the dialog was opened: the save replaces the settings as a
        // whole, also in the row without a start value, where the first page's script had been
        // stored in between.
        QCOMPARE(storedSettings.codeBeforeBodyEnd(), QStringLiteral("<!-- site code -->"));
    } else {
        QCOMPARE(elementStyle(ids[0]), secondPage.toObject());
    }
}

void TstDesignerApi::templateChoiceFromWhatTheDialogStartedFrom_data()
{
    // Templates by number: 0 and 1 of the kind (content or folder). "-": none.
    QTest::addColumn<bool>("content");
    QTest::addColumn<QString>("storedBefore"); // the choice stored when the dialog saves
    QTest::addColumn<QString>("start");        // the template the dialog's page was built with
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("status");
    // The page was built with the default template although no choice is stored. Naming that
    // default as the start is therefore no conflict with the empty store.
    QTest::newRow("document, nothing chosen yet, started from the default") << true << "-" << "0" << "1" << 200;
    QTest::newRow("document, stored as the page shows it") << true << "0" << "0" << "1" << 200;
    // Template 1 is stored, while this page started from 0 and chooses 0. To the user nothing
    // seems to change, but storing it would undo the other page's choice, so it is refused.
    QTest::newRow("document, chosen by another page meanwhile") << true << "1" << "0" << "0" << 409;
    // Another page stored the very template this one chooses: nothing of theirs is replaced.
    QTest::newRow("document, chosen by another page, this page the same") << true << "1" << "0" << "1" << 200;
    QTest::newRow("folder, chosen by another page, this page the same") << false << "0" << "1" << "0" << 200;
    QTest::newRow("document, older page without a start: stored as before") << true << "1" << "-" << "0" << 200;
    QTest::newRow("folder, stored as the page shows it") << false << "1" << "1" << "0" << 200;
    QTest::newRow("folder, chosen by another page meanwhile") << false << "0" << "1" << "1" << 409;
    QTest::newRow("folder, nothing chosen yet, started from the default") << false << "-" << "1" << "0" << 200;
}

// Stores the row's earlier choice, then sends the dialog's choice with the template it started
// from. After a refusal it saves again from the value that the answer gave, as the dialog does
// when the user insists. The last comparison therefore holds for both outcomes.
void TstDesignerApi::templateChoiceFromWhatTheDialogStartedFrom()
{
    QFETCH(bool, content);
    QFETCH(QString, storedBefore);
    QFETCH(QString, start);
    QFETCH(QString, choice);
    QFETCH(int, status);
    const QStringList templates = content
        ? QStringList{QStringLiteral("content_template_1_blog.html"), QStringLiteral("content_template_2_docs.html")}
        : QStringList{QStringLiteral("directory_template_1_one_column_cards_view.html"),
                      QStringLiteral("directory_template_5_toc_tree_view.html")};
    const auto name = [&](const QString &number) { return number == QLatin1String("-") ? QString() : templates[number.toInt()]; };
    // A document or folder of its own for each row.
    static int rowNumber = 0;
    const QString folder = QStringLiteral("choices/row%1").arg(++rowNumber);
    const QString source = content ? folder + QStringLiteral("/page.md") : folder;
    writeFile(m_project + "/" + folder + "/page.md", "# Page\n\nText.\n");
    // This name hides the member function call() in the rest of the test, which is why the lambda
    // below goes through "this".
    const QByteArray call = content ? "set-content-template" : "set-directory-template";
    const QByteArray item = content ? "contentTemplate" : "directoryTemplate";
    const auto choose = [&](const QString &chosen, const QString &from) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("sourceFile"), source);
        query.addQueryItem(QString::fromLatin1(item), chosen);
        // A null text means that the parameter is not sent, as with older pages. Setting up uses
        // this as well, so those saves cannot be refused as conflicts.
        if (!from.isNull())
            query.addQueryItem(QStringLiteral("startTemplate"), from);
        return this->call("/__api__/" + call + "?" + query.toString(QUrl::FullyEncoded).toUtf8());
    };
    if (!name(storedBefore).isEmpty())
        QCOMPARE(choose(name(storedBefore), QString()).status, 200);
    const QString rows = QStringLiteral("SELECT COALESCE(%1, '') FROM file_metadata WHERE full_path = '%2'")
                             .arg(content ? QStringLiteral("content_template") : QStringLiteral("directory_template"),
                                  source);
    const QString before = databaseText(m_project);

    const Reply reply = choose(name(choice), start == QLatin1String("-") ? QString() : name(start));
    QCOMPARE(reply.status, status);
    if (status == 409) {
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        QVERIFY2(answer.value(QStringLiteral("error")).toString().startsWith(
                     QStringLiteral("conflict: \"%1\"").arg(QString::fromLatin1(item))),
                 reply.body.constData());
        QCOMPARE(answer.value(QStringLiteral("conflict")), QJsonValue(true));
        // The stored choice comes back, for the dialog to save over.
        QCOMPARE(answer.value(QStringLiteral("storedValue")).toString(), name(storedBefore));
        QCOMPARE(databaseText(m_project), before);
        QCOMPARE(tableText(m_project, rows), name(storedBefore));
        // Saved again from the stored choice, the choice is stored.
        QCOMPARE(choose(name(choice), name(storedBefore)).status, 200);
    }
    QCOMPARE(tableText(m_project, rows), name(choice));
}

void TstDesignerApi::typedTextOfAField_data()
{
    // Nodes as the field holds them: "t:" a text, "<br>", "<div>"/"</div>"
    // around a block child editing inserted, "<b>"/"</b>" an inline one.
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QString>("typed");
    const QString nbsp(QChar(0x00a0));
    QTest::newRow("plain text") << QStringList{QStringLiteral("t:Hello world")} << QStringLiteral("Hello world");
    QTest::newRow("template white space") << QStringList{QStringLiteral("t:\n    Hello\n    world  \n")}
                                          << QStringLiteral("Hello world");
    // A no-break space between two other characters was meant by the writer and is kept. In the
    // next row one stands beside a blank and one at the end, where browsers put them in place of
    // typed blanks, so there they count as ordinary white space.
    QTest::newRow("typed no-break space kept") << QStringList{QStringLiteral("t:10") + nbsp + QStringLiteral("km")}
                                               << QStringLiteral("10") + nbsp + QStringLiteral("km");
    QTest::newRow("the browser's no-break space of a typed blank")
        << QStringList{QStringLiteral("t:a") + nbsp + QStringLiteral(" b ") + nbsp} << QStringLiteral("a b");
    QTest::newRow("letter case as typed") << QStringList{QStringLiteral("t:Garden Journal")}
                                          << QStringLiteral("Garden Journal");
    // A break or a block element parts two words even without a blank in the text. An inline
    // element, further down, does not: "bo" and "ld" stay one word.
    QTest::newRow("line break") << QStringList{QStringLiteral("t:one"), QStringLiteral("<br>"), QStringLiteral("t:two")}
                                << QStringLiteral("one two");
    QTest::newRow("block children") << QStringList{QStringLiteral("t:one"), QStringLiteral("<div>"),
                                                   QStringLiteral("t:two"), QStringLiteral("</div>"),
                                                   QStringLiteral("<div>"), QStringLiteral("t:three"),
                                                   QStringLiteral("</div>")}
                                    << QStringLiteral("one two three");
    QTest::newRow("inline child joins its word") << QStringList{QStringLiteral("t:bo"), QStringLiteral("<b>"),
                                                                QStringLiteral("t:ld"), QStringLiteral("</b>"),
                                                                QStringLiteral("t: text")}
                                                 << QStringLiteral("bold text");
    QTest::newRow("emoji and other scripts") << QStringList{QStringLiteral("t:東京の庭 🌱")} << QStringLiteral("東京の庭 🌱");
}

void TstDesignerApi::typedTextOfAField()
{
    QFETCH(QStringList, nodes);
    QFETCH(QString, typed);
    // Builds the nodes as plain objects with the members the helper reads.
    QJSValue script = m_script.evaluate(QStringLiteral(
        "(function (items) {"
        "  var root = { nodeType: 1, tagName: 'H1', firstChild: null, nextSibling: null };"
        "  var stack = [root], last = [null];"
        "  function add(node) {"
        "    var top = stack.length - 1;"
        "    if (last[top]) last[top].nextSibling = node; else stack[top].firstChild = node;"
        "    last[top] = node;"
        "  }"
        "  items.forEach(function (item) {"
        "    if (item.indexOf('t:') === 0) add({ nodeType: 3, data: item.slice(2), nextSibling: null });"
        "    else if (item === '<br>') add({ nodeType: 1, tagName: 'BR', firstChild: null, nextSibling: null });"
        "    else if (item.charAt(1) === '/') { stack.pop(); last.pop(); }"
        "    else { var node = { nodeType: 1, tagName: item.slice(1, -1).toUpperCase(), firstChild: null, nextSibling: null };"
        "      add(node); stack.push(node); last.push(null); }"
        "  });"
        "  return root;"
        "})"));
    // The script keeps a stack of open elements and the last child of each, and links new nodes by
    // firstChild and nextSibling. From "t:one", "<div>", "t:two", "</div>" it makes a root whose
    // first child is the text "one", followed by a DIV that holds "two". These few members are
    // what the helper has to manage with, as there is no browser document here.
    const QJSValue root = script.call({m_script.toScriptValue(nodes)});
    QVERIFY(!root.isError());
    QCOMPARE(helper("typedText", {root}).toString(), typed);
}

// The limit counts characters as a reader sees them, and the ellipsis comes on top of it, only
// when something was cut. With a limit of 3, "abcdef" gives three letters and the ellipsis, and a
// text of exactly three is left alone.
void TstDesignerApi::storedTextShortenedWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("short") << QStringLiteral("Stored") << 80 << QStringLiteral("Stored");
    QTest::newRow("cut") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc") + ellipsis;
    // Each 🌱 is two UTF-16 units: a cut by units would split the third.
    QTest::newRow("emoji at the cut") << QStringLiteral("🌱🌱🌱🌱") << 3 << QStringLiteral("🌱🌱🌱") + ellipsis;
    QTest::newRow("exactly as long") << QStringLiteral("🌱🌱🌱") << 3 << QStringLiteral("🌱🌱🌱");
    // The family is several emoji held together by joiners, and counts as one. With the "a" it
    // makes two, so only the "b" is cut; a cut inside it would leave a smaller family or a stray
    // joiner.
    QTest::newRow("family of joined emoji") << QStringLiteral("a👨‍👩‍👧b") << 2 << QStringLiteral("a👨‍👩‍👧") + ellipsis;
    QTest::newRow("skin tone") << QStringLiteral("👍🏽👍🏽") << 1 << QStringLiteral("👍🏽") + ellipsis;
    QTest::newRow("letter with its accent") << QStringLiteral("e\u0301e\u0301e") << 2
                                            << QStringLiteral("e\u0301e\u0301") + ellipsis;
}

void TstDesignerApi::storedTextShortenedWhole()
{
    QFETCH(QString, text);
    QFETCH(int, most);
    QFETCH(QString, shown);
    QCOMPARE(helper("shortened", {text, most}).toString(), shown);
}


// "Restore removed" is meant for elements that the page shows as removed. An entry tells what the
// page showed, null for nothing, and is reset only if that still agrees with the store. An empty
// stored address is a removed picture.
void TstDesignerApi::restoreRemovedResetsOnlyWhatShowsNothing_data()
{
    QTest::addColumn<QString>("storedUrl"); // the banner's own picture when the page sends; "-": none of its own
    QTest::addColumn<QJsonValue>("start");  // the entry's startValue; undefined: not sent
    QTest::addColumn<int>("status");

    const QJsonValue none(QJsonValue::Undefined);
    const QJsonValue removed(QJsonValue::Null);
    QTest::newRow("removed, the page shows nothing") << QString() << removed << 200;
    QTest::newRow("changed elsewhere since the page showed nothing") << QStringLiteral("images/wide.png") << removed << 409;
    // With no value of its own the block shows its default picture, not nothing. A page that saw
    // nothing is therefore older than the store, and the entry is refused although there would be
    // nothing to delete.
    QTest::newRow("never changed, the page shows nothing") << QStringLiteral("-") << removed << 409;
    QTest::newRow("changed, the page shows that picture")
        << QStringLiteral("images/wide.png") << QJsonValue(image(QStringLiteral("images/wide.png"), QStringLiteral("Alt")))
        << 200;
    QTest::newRow("changed again elsewhere since the page showed it")
        << QStringLiteral("images/other.png") << QJsonValue(image(QStringLiteral("images/wide.png"), QStringLiteral("Alt")))
        << 409;
    QTest::newRow("no start value: reset as before") << QStringLiteral("images/wide.png") << none << 200;
}

// Uses "get-data" as the measure: after a reset it has to answer as it did before anything was
// stored, and after a refusal as it did just before the call.
void TstDesignerApi::restoreRemovedResetsOnlyWhatShowsNothing()
{
    QFETCH(QString, storedUrl);
    QFETCH(QJsonValue, start);
    QFETCH(int, status);
    QList<int> ids;
    QVERIFY(makeTemplate(QStringLiteral("restore-%1").arg(QTest::currentDataTag()), &ids) > 0);
    const QByteArray block = QByteArray::number(ids[1]);
    // The title block is turned into a hero, because the row needs a block that comes with a
    // default picture. The id stays the same, so the later calls can go on using it.
    QCOMPARE(call("/__api__/replace-block?targetBlockId=" + block, libraryBlockJson(HERO)).status, 200);
    const QByteArray query = "blockId=" + block + "&dataName=heroImage&dataScope=templateBlock";
    const QByteArray defaultPicture = call("/__api__/get-data?" + query).body;
    // Makes sure that there is a default to come back to; with an empty one, restored and removed
    // would look alike.
    QVERIFY(!QJsonDocument::fromJson(defaultPicture).object().value(QStringLiteral("imageUrl")).toString().isEmpty());
    if (storedUrl != QLatin1String("-")) {
        const Reply stored = call("/__api__/set-data?" + query,
                                  blockData("image", "templateBlock", image(storedUrl, QStringLiteral("Alt"))));
        QVERIFY2(stored.status == 200, stored.body.constData());
    }
    const QByteArray shownBefore = call("/__api__/get-data?" + query).body;
    const QString before = databaseText(m_project);

    QJsonObject entry{{QStringLiteral("dataName"), QStringLiteral("heroImage")},
                      {QStringLiteral("dataScope"), QStringLiteral("templateBlock")}};
    if (!start.isUndefined())
        entry.insert(QStringLiteral("startValue"), start);
    const Reply reply = call("/__api__/reset-deleted-elements?blockId=" + block,
                             QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact));
    QCOMPARE(reply.status, status);
    if (status == 409) {
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(answer.value(QStringLiteral("conflict")), QJsonValue(true));
        QVERIFY2(answer.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("conflict: \"heroImage\"")),
                 reply.body.constData());
        QCOMPARE(databaseText(m_project), before);
        QCOMPARE(call("/__api__/get-data?" + query).body, shownBefore);
    } else {
        // The block's own value is gone: the default picture shows again.
        QCOMPARE(call("/__api__/get-data?" + query).body, defaultPicture);
    }
}

void TstDesignerApi::pageCodeLeftOpenIsRefused_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    // Browsers read the content of these elements as raw text up to the matching end tag. One left
    // open in a snippet would swallow the rest of the page it is put into. "plaintext" has no end
    // tag that works, so it gets no row for the closed case.
    for (const char *element : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                                "noscript", "plaintext"}) {
        const QString name = QString::fromLatin1(element);
        QTest::addRow("%s left open", element) << QStringLiteral("<%1>").arg(name) << true;
        QTest::addRow("%s, upper case, left open", element)
            << QStringLiteral("<%1 data-x=\"1\">body { }").arg(name.toUpper()) << true;
        if (name != QLatin1String("plaintext"))
            QTest::addRow("%s closed", element) << QStringLiteral("<%1>text</%1>").arg(name) << false;
    }
    // The two halves are joined only when the script runs. In the page's source there is no end
    // tag before the real one, so the snippet is whole.
    QTest::newRow("script holding the words of an end tag")
        << QStringLiteral("<script>var s = '</scr' + 'ipt>';</script>") << false;
    // Inside a comment-like part of a script, a second "<script>" makes the next end tag close
    // only that inner one, by the rules of HTML. The element is still open, although start and end
    // tags seem to match by eye.
    QTest::newRow("script closed inside a comment of its own") << QStringLiteral("<script><!-- <script> </script>") << true;
    QTest::newRow("analytics snippet")
        << QStringLiteral("<script async src=\"https://stats.example/a.js\"></script>\n<script>window.dataLayer = "
                          "window.dataLayer || []; function gtag(){dataLayer.push(arguments);}</script>")
        << false;
    QTest::newRow("noscript holding markup, closed") << QStringLiteral("<noscript><img src=\"x.png\"></noscript>") << false;
    // An end tag of another element does not close this one, so it is not enough to find just any
    // of the names with a slash.
    QTest::newRow("noscript holding a noembed end tag") << QStringLiteral("<noscript></noembed>") << true;
    QTest::newRow("comment left open") << QStringLiteral("<!-- site code") << true;
    QTest::newRow("comment closed") << QStringLiteral("<!-- site code -->") << false;
    QTest::newRow("attribute value left open") << QStringLiteral("<meta name=\"x\" content=\"y>") << true;
    QTest::newRow("tag left open") << QStringLiteral("<link rel=stylesheet href=a.css") << true;
    QTest::newRow("svg left open") << QStringLiteral("<svg width=\"10\">") << true;
    QTest::newRow("svg closed") << QStringLiteral("<svg width=\"10\"><circle r=\"4\"/></svg>") << false;
    QTest::newRow("template left open") << QStringLiteral("<template><p>x") << true;
    // Accepted, since browsers go on reading what follows as markup. It may nest oddly, but the
    // rest of the page is not lost as text.
    QTest::newRow("plain element left open") << QStringLiteral("<div class=\"banner\">Hello") << false;
    QTest::newRow("meta and link") << QStringLiteral("<meta name=\"a\" content=\"b\"><link rel=\"icon\" href=\"i.png\">")
                                   << false;
    QTest::newRow("empty") << QString() << false;
}

// Each code is tried in two places: the dialog stores it before the end of the head, the data save
// after the start of the body. Both ways have to apply the same check, or one of them could be
// used to get around the other.
void TstDesignerApi::pageCodeLeftOpenIsRefused()
{
    // Both ways a snippet is stored: the Settings dialog, and a plain data
    // save of the project value.
    QFETCH(QString, code);
    QFETCH(bool, refused);
    UserSiteSettings values;
    values.setCodeBeforeHeadEnd(code);
    const QByteArray settingsBody = QJsonDocument(QJsonObject{
        {QStringLiteral("settings"), QJsonDocument::fromJson(values.toJson().toUtf8()).array()}}).toJson(QJsonDocument::Compact);
    const QByteArray dataTarget = "/__api__/set-data?dataName=codeAfterBodyStart&dataScope=projectMetadata";
    for (const QByteArray &target : {QByteArray("/__api__/set-site-settings"), dataTarget}) {
        // Emptied first, so that a stored code shows as this row's.
        QCOMPARE(call(dataTarget, blockData("string", "projectMetadata", QString())).status, 200);
        QCOMPARE(call("/__api__/set-site-settings", QJsonDocument(QJsonObject{{QStringLiteral("settings"),
            QJsonDocument::fromJson(UserSiteSettings().toJson().toUtf8()).array()}}).toJson(QJsonDocument::Compact)).status,
                 200);
        const QString before = databaseText(m_project);
        const Reply reply = call(target, target == dataTarget ? blockData("string", "projectMetadata", code) : settingsBody);
        const UserSiteSettings stored = UserSiteSettings::fromJson(QString::fromUtf8(call("/__api__/get-site-settings").body));
        if (refused) {
            QCOMPARE(reply.status, 400);
            const QString error = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString();
            // The refusal has to say that nothing was stored and that something was left open, so
            // that the user knows what to look for in the snippet.
            QVERIFY2(error.contains(QStringLiteral("nothing was stored")) && error.contains(QStringLiteral("open")),
                     qPrintable(error));
            QCOMPARE(databaseText(m_project), before);
        } else {
            QVERIFY2(reply.status == 200, reply.body.constData());
            // Stored exactly as it was given, without trimming or closing tags on the user's
            // behalf.
            QCOMPARE(target == dataTarget ? stored.codeAfterBodyStart() : stored.codeBeforeHeadEnd(), code);
        }
    }
}

// The words "</head>" inside a comment, a script or an attribute are not an end tag, so these
// codes are stored. A base address is refused because it changes where the relative addresses of
// the page lead; a base with only a target changes no address.
void TstDesignerApi::headCodeKeepsTheDesignerRunning_data()
{
    QTest::addColumn<QString>("afterHeadStart");
    QTest::addColumn<QString>("beforeHeadEnd");
    QTest::addColumn<QString>("refusal"); // a word of the refusal; empty: stored
    QTest::newRow("a comment naming the end of the head, at its start")
        << QStringLiteral("<!-- keep this block right before </head> -->") << QString() << QString();
    QTest::newRow("a comment naming the end of the head, at its end")
        << QString() << QStringLiteral("<!-- site statistics (put before </head>) -->") << QString();
    QTest::newRow("a script holding the words")
        << QString() << QStringLiteral("<script>var marker = \"</head>\";</script>") << QString();
    QTest::newRow("an attribute holding the words") << QStringLiteral("<meta content=\"</head>\">") << QString()
                                                    << QString();
    QTest::newRow("a base address") << QStringLiteral("<base href=\"https://elsewhere.example/\">") << QString()
                                    << QStringLiteral("<base>");
    QTest::newRow("a base address at the end")
        << QString() << QStringLiteral("<base href=\"/other/\">") << QStringLiteral("<base>");
    QTest::newRow("a base that only names a target") << QStringLiteral("<base target=\"_blank\">") << QString()
                                                     << QString();
}

// A row fills just one of the two places, and the empty one tells which value the plain data save
// has to name. Each way starts from emptied settings, so what is read back comes from this save
// and not from the one before.
void TstDesignerApi::headCodeKeepsTheDesignerRunning()
{
    QFETCH(QString, afterHeadStart);
    QFETCH(QString, beforeHeadEnd);
    QFETCH(QString, refusal);
    const QByteArray empty = QJsonDocument(QJsonObject{{QStringLiteral("settings"),
        QJsonDocument::fromJson(UserSiteSettings().toJson().toUtf8()).array()}}).toJson(QJsonDocument::Compact);
    UserSiteSettings values;
    values.setCodeAfterHeadStart(afterHeadStart);
    values.setCodeBeforeHeadEnd(beforeHeadEnd);
    const QByteArray settingsBody = QJsonDocument(QJsonObject{
        {QStringLiteral("settings"), QJsonDocument::fromJson(values.toJson().toUtf8()).array()}}).toJson(QJsonDocument::Compact);
    // Through the Settings dialog, and as a plain data save of one value.
    const QString dataName = afterHeadStart.isEmpty() ? QStringLiteral("codeBeforeHeadEnd")
                                                      : QStringLiteral("codeAfterHeadStart");
    const QByteArray dataTarget = "/__api__/set-data?dataName=" + dataName.toUtf8() + "&dataScope=projectMetadata";
    const QString code = afterHeadStart.isEmpty() ? beforeHeadEnd : afterHeadStart;
    for (const bool dialog : {true, false}) {
        QCOMPARE(call("/__api__/set-site-settings", empty).status, 200);
        const QString before = databaseText(m_project);
        const Reply reply = dialog ? call("/__api__/set-site-settings", settingsBody)
                                   : call(dataTarget, blockData("string", "projectMetadata", code));
        const UserSiteSettings stored =
            UserSiteSettings::fromJson(QString::fromUtf8(call("/__api__/get-site-settings").body));
        if (refusal.isEmpty()) {
            QVERIFY2(reply.status == 200, reply.body.constData());
            QCOMPARE(stored.codeAfterHeadStart(), afterHeadStart);
            QCOMPARE(stored.codeBeforeHeadEnd(), beforeHeadEnd);
        } else {
            QCOMPARE(reply.status, 400);
            const QString error = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString();
            QVERIFY2(error.contains(refusal) && error.contains(QStringLiteral("not stored")), qPrintable(error));
            QCOMPARE(databaseText(m_project), before);
        }
    }
    // Leaves the project without head code, so later tests do not build pages with it.
    QCOMPARE(call("/__api__/set-site-settings", empty).status, 200);
}

// A page may still show a title block that another page has since replaced. Its edits carry the
// name of the library block it shows, and are taken only if the stored block is still that one.
// This also covers a template-wide text that is edited through the block.
void TstDesignerApi::changesOfAReplacedBlockAreRefused_data()
{
    QTest::addColumn<QByteArray>("target"); // %1: the title block
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");     // the library block the page shows as it
    const QByteArray text = blockData("string", "templateBlock", QStringLiteral("Typed in the title"));
    const QByteArray style =
        "{\"blockId\":%1,\"cssSelector\":\"h1\",\"styleFields\":{\"textColor\":\"#ff0000\"}}";
    const QByteArray setData = "set-data?blockId=%1&dataName=title&dataScope=templateBlock";
    QTest::newRow("text, the block the page shows") << setData << text << TITLE;
    QTest::newRow("text, replaced elsewhere") << setData << text << QStringLiteral("_block_01_header_02_hero.html");
    QTest::newRow("default text from a block replaced elsewhere")
        << QByteArray("set-data?blockId=%1&dataName=title&dataScope=templateGlobal") << text
        << QStringLiteral("_block_01_header_02_hero.html");
    QTest::newRow("style, the block the page shows") << QByteArray("set-element-style") << style << TITLE;
    QTest::newRow("style, replaced elsewhere") << QByteArray("set-element-style") << style
                                               << QStringLiteral("_block_01_header_02_hero.html");
}

void TstDesignerApi::changesOfAReplacedBlockAreRefused()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QList<int> ids;
    const int templateId = makeTemplate(QStringLiteral("replaced-%1").arg(QTest::currentDataTag()), &ids);
    QVERIFY(templateId > 0);
    const QByteArray id = QByteArray::number(ids[1]);
    target.replace("%1", id);
    body.replace("%1", id);
    const QString before = databaseText(m_project);
    // The name is joined with "&" or "?" depending on whether the target has a query already. It
    // is added after the placeholder was replaced, so a percent escape in it cannot be mistaken
    // for "%1".
    const Reply reply = call("/__api__/" + target + (target.contains('?') ? "&" : "?") + "startBlockName="
                                 + QUrl::toPercentEncoding(shown),
                             body);
    if (shown == TITLE) {
        QVERIFY2(reply.status == 200, reply.body.constData());
        return;
    }
    // Refused with a word that tells what happened, and nothing stored.
    QCOMPARE(reply.status, 409);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(answer.value(QStringLiteral("blockReplaced")), QJsonValue(true));
    QCOMPARE(answer.value(QStringLiteral("storedBlockName")).toString(), TITLE);
    // Kept apart from an ordinary conflict, where the page may save over the stored value. Here
    // the block itself is another one, so the answer has a member of its own and names the stored
    // block.
    QVERIFY(!answer.contains(QStringLiteral("conflict")));
    QVERIFY2(answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("replaced")),
             reply.body.constData());
    QCOMPARE(databaseText(m_project), before);
}

void TstDesignerApi::keptTextsOfferedOnlyAsTheyStand_data()
{
    // A text kept as its page was left: what it started from, whether its
    // save went, and for which site; what is stored and shown at the next load.
    QTest::addColumn<QString>("site");   // of the kept text; the page's is "site-a"
    QTest::addColumn<QVariant>("start"); // null: not known
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("age");        // ms since the page was left
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("offer");
    const QString kept = QStringLiteral("Kept name");
    // The offers, in short: "forget" when the kept text is what is stored, "again" when the store
    // still holds what it started from, "conflict" when the store holds something else, "wait"
    // while its own save may be under way, and "not-here" when it belongs to another site.
    QTest::newRow("stored as the page went") << "site-a" << QVariant("Old name") << true << 500000 << kept << kept
                                             << "forget";
    QTest::newRow("stored, then fixed on another page")
        << "site-a" << QVariant("Old name") << true << 500000 << "Fixed name" << "Fixed name" << "conflict";
    // Only 10 ms old, but not "wait": the store already differs from the start, so waiting for the
    // save would not settle anything.
    QTest::newRow("stored, then fixed elsewhere, the save just gone")
        << "site-a" << QVariant("Old name") << true << 10 << "Fixed name" << "Fixed name" << "conflict";
    QTest::newRow("never stored") << "site-a" << QVariant("Old name") << false << 500000 << "Old name" << "Old name"
                                  << "again";
    QTest::newRow("its save may still be on its way")
        << "site-a" << QVariant("Old name") << true << 10 << "Old name" << "Old name" << "wait";
    QTest::newRow("its save long gone") << "site-a" << QVariant("Old name") << true << 500000 << "Old name"
                                        << "Old name" << "again";
    // Without a known start nobody can tell whether the stored text changed since, so the user is
    // asked instead of the text being saved again.
    QTest::newRow("start not known") << "site-a" << QVariant() << false << 500000 << "Old name" << "Old name"
                                     << "conflict";
    QTest::newRow("another project on the same address")
        << "site-b" << QVariant("Old name") << false << 500000 << "Other hero" << "Other hero" << "not-here";
    // The entry has no site at all. It is not taken for this page's, since other projects may have
    // run at the same address.
    QTest::newRow("a page from before sites were told apart")
        << "" << QVariant("Old name") << false << 500000 << "Old name" << "Old name" << "not-here";
}

void TstDesignerApi::keptTextsOfferedOnlyAsTheyStand()
{
    QFETCH(QString, site);
    QFETCH(QVariant, start);
    QFETCH(bool, sent);
    QFETCH(int, age);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, offer);
    // A fixed moment instead of the clock, so that the ages are exact. With the limit of 60000
    // passed below, an age of 10 is recent and 500000 is long past.
    const double now = 1.7e12;
    QJSValue entry = m_script.newObject();
    entry.setProperty(QStringLiteral("text"), QStringLiteral("Kept name"));
    entry.setProperty(QStringLiteral("start"), start.isNull() ? QJSValue(QJSValue::NullValue) : QJSValue(start.toString()));
    entry.setProperty(QStringLiteral("sent"), sent);
    entry.setProperty(QStringLiteral("token"), QStringLiteral("run-1"));
    entry.setProperty(QStringLiteral("time"), now - age);
    if (!site.isEmpty())
        entry.setProperty(QStringLiteral("site"), site);
    QJSValue page = m_script.newObject();
    page.setProperty(QStringLiteral("site"), QStringLiteral("site-a"));
    page.setProperty(QStringLiteral("token"), QStringLiteral("run-1"));
    page.setProperty(QStringLiteral("time"), now);
    QCOMPARE(helper("keptTextOffer", {entry, stored, shown, page, 60000}).toString(), offer);
}

// After adding blocks a page still holds the old order, so its next move is refused with the
// stored one. The helper accepts that order only if the page's own additions explain it
// completely; otherwise it returns null and the change counts as another page's.
void TstDesignerApi::orderAfterTheAddsOfAPage_data()
{
    QTest::addColumn<QStringList>("order");  // as the page holds it
    QTest::addColumn<QStringList>("stored"); // as the server answered a move
    QTest::addColumn<QString>("adds");       // "<target>:above|below" separated by blanks
    QTest::addColumn<QStringList>("taken");  // empty: the change is another's
    const QStringList order{QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("9")};
    QTest::newRow("one added below") << order << QStringList{"4", "7", "12", "9"} << "7:below"
                                     << QStringList{"4", "7", "12", "9"};
    QTest::newRow("one added above the first") << order << QStringList{"12", "4", "7", "9"} << "4:above"
                                               << QStringList{"12", "4", "7", "9"};
    // Both were put directly below block 4, so the later one, 13, pushed 12 down and stands nearer
    // to it. The helper has to follow that order when it places the new ids.
    QTest::newRow("two added below the same block") << order << QStringList{"4", "13", "12", "7", "9"}
                                                    << "4:below 4:below" << QStringList{"4", "13", "12", "7", "9"};
    QTest::newRow("added elsewhere than the page did") << order << QStringList{"4", "7", "9", "12"} << "4:below"
                                                       << QStringList();
    // Two new ids but a single addition of its own: one of them must come from elsewhere, so the
    // whole order is turned down.
    QTest::newRow("another page added one too") << order << QStringList{"4", "12", "7", "13", "9"} << "4:below"
                                                << QStringList();
    QTest::newRow("another page moved blocks") << order << QStringList{"7", "4", "12", "9"} << "4:below"
                                               << QStringList();
    QTest::newRow("another page deleted one") << order << QStringList{"4", "12", "9"} << "4:below" << QStringList();
    QTest::newRow("no own additions") << order << QStringList{"4", "7", "12", "9"} << "" << QStringList();
}

void TstDesignerApi::orderAfterTheAddsOfAPage()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, stored);
    QFETCH(QString, adds);
    QFETCH(QStringList, taken);
    QJSValue list = m_script.newArray();
    int index = 0;
    // Turns "7:below" into an entry with the target "7" and "before" false. Empty parts are
    // skipped, so the row without additions gives an empty list and not one blank entry.
    for (const QString &add : adds.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QJSValue entry = m_script.newObject();
        entry.setProperty(QStringLiteral("target"), add.section(QLatin1Char(':'), 0, 0));
        entry.setProperty(QStringLiteral("before"), add.endsWith(QLatin1String("above")));
        list.setProperty(quint32(index++), entry);
    }
    const QJSValue result =
        helper("orderAfterOwnAdds", {m_script.toScriptValue(order), m_script.toScriptValue(stored), list});
    if (taken.isEmpty())
        QVERIFY2(result.isNull(), qPrintable(result.toString()));
    else
        QCOMPARE(result.toVariant().toStringList(), taken);
}

// The script has to come to the same order as the server does for a move: two neighbours swap, and
// at either end, or for an id that is not in the list, the order comes back unchanged. A
// difference would make the page's next move be refused.
void TstDesignerApi::orderAfterTheMovesOfAPage_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("moved");
    const QStringList order{QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("9")};
    QTest::newRow("down from the first") << order << "4" << false << QStringList{"7", "4", "9"};
    QTest::newRow("up from the last") << order << "9" << true << QStringList{"4", "9", "7"};
    QTest::newRow("the first cannot go up") << order << "4" << true << order;
    QTest::newRow("the last cannot go down") << order << "9" << false << order;
    QTest::newRow("a block the order lacks") << order << "5" << false << order;
}

void TstDesignerApi::orderAfterTheMovesOfAPage()
{
    // As the page sends its second move before it shows the first: the
    // order after the first, which the server holds by then.
    QFETCH(QStringList, order);
    QFETCH(QString, id);
    QFETCH(bool, up);
    QFETCH(QStringList, moved);
    QCOMPARE(helper("movedOrder", {m_script.toScriptValue(order), id, up}).toVariant().toStringList(), moved);
}

void TstDesignerApi::removableElementsOfABlock_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("entries"); // "name:scope" separated by blanks
    QTest::newRow("one with its scope") << "coverImage:fileMetadata" << "coverImage:fileMetadata";
    // An entry without a scope belongs to the block itself.
    QTest::newRow("without a scope") << "heroImage" << "heroImage:templateBlock";
    QTest::newRow("two, with blanks") << " heroImage:templateBlock , siteLogo:projectMetadata"
                                      << "heroImage:templateBlock siteLogo:projectMetadata";
    // The names are used in selectors, so one with quotes or brackets is dropped. Split at the
    // commas this gives three parts; the first two hold such characters and only "ok" is left,
    // with the default scope.
    QTest::newRow("no data name in a selector") << "a\"],[x=\"y:templateBlock,ok" << "ok:templateBlock";
    QTest::newRow("empty") << "" << "";
}

void TstDesignerApi::removableElementsOfABlock()
{
    QFETCH(QString, attribute);
    QFETCH(QString, entries);
    const QVariantList list = helper("removableEntries", {attribute}).toVariant().toList();
    QStringList shown;
    for (const QVariant &entry : list)
        shown << entry.toMap().value(QStringLiteral("dataName")).toString() + QLatin1Char(':')
                + entry.toMap().value(QStringLiteral("dataScope")).toString();
    QCOMPARE(shown.join(QLatin1Char(' ')), entries);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it is included at the end, where the class is already known.
QUILLORY_TEST_MAIN_CORE(TstDesignerApi)
#include "tst_designerapi.moc"
