/*
 * Checks how the designer's small value types turn into JSON and back: site settings, page
 * templates, removable data names, element styles and toolbar state. Values are written, parsed
 * again and compared, and hand-written texts fix the member names and the handling of malformed
 * input, which has to end in defaults instead of an error. Helpers at the top build filled values
 * and parse output with Qt's own classes, so that writing can be judged without the reader under
 * test. The tests share no state and can run in any order.
 */
#include "publisher/designer/ElementStyle.h"
#include "publisher/designer/PageTemplateInfo.h"
#include "publisher/designer/RemovableDataName.h"
#include "publisher/designer/ToolbarState.h"
#include "publisher/designer/UserSiteSettings.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// Builds a template entry in one expression; it serves both as input and as the expected value in
// templateInfoJson().
PageTemplateInfo info(const QString &path, const QString &name, const QString &preview)
{
    PageTemplateInfo i;
    i.setRelativePath(path);
    i.setDisplayName(name);
    i.setPreviewHtml(preview);
    return i;
}

// Settings with content in each of the four categories. The texts hold quotes, markup, an accented
// letter and closing braces, so they survive a round trip only if escaping and encoding are right
// in both directions.
UserSiteSettings fullSettings()
{
    UserSiteSettings s;
    s.setDefaultAuthorAvatar(QStringLiteral("images/me.png"));
    s.setGlobalContentTemplate(QStringLiteral("content_template_2_docs.html"));
    s.setContentTemplates({info(QStringLiteral("content_template_1_blog.html"), QStringLiteral("Blog page"),
                                QStringLiteral("<div class=\"p\">é</div>")),
                           info(QStringLiteral("content_template_2_docs.html"), QStringLiteral("Docs page"), {})});
    s.setGlobalDirectoryTemplate(QStringLiteral("directory_template_5_toc_tree_view.html"));
    s.setDirectoryTemplates({info(QStringLiteral("directory_template_5_toc_tree_view.html"),
                                  QStringLiteral("Table of contents tree view"), QStringLiteral("<ul></ul>"))});
    s.setCodeAfterHeadStart(QStringLiteral("<meta name=\"a\" content=\"1\">"));
    s.setCodeBeforeHeadEnd(QStringLiteral("<style>body{}</style>"));
    s.setCodeAfterBodyStart(QStringLiteral("<!-- start -->"));
    s.setCodeBeforeBodyEnd(QStringLiteral("<script>var x = \"}}\";</script>"));
    return s;
}

// Parses output without the classes under test. Text that is not an object only causes a warning
// and gives an empty object, so the failure appears in the caller's own comparisons, with the text
// in the log to explain it.
QJsonObject parseObject(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning() << "not a JSON object:" << json;
    return doc.object();
}
} // namespace

// Has no fields and no set-up slot: each test builds the values it needs. Slots ending in _data
// supply the rows for the slot of the same name without that ending.
class TstDesignerRecords : public QObject
{
    Q_OBJECT

private slots:
    void emptySettingsJson();
    void settingsRoundTrip();
    void settingsFromMalformedText_data();
    void settingsFromMalformedText();
    void settingsPartialCategories();
    void settingsWrongTypes();
    void templateInfoJson();
    void removableNames();
    void removableNamesMalformed_data();
    void removableNamesMalformed();
    void removableScope_data();
    void removableScope();
    void elementStyleDefaults();
    void elementStyleRoundTrip();
    void elementStyleFromJson();
    void elementStyleUnknownFields();
    void elementStyleToStyleList();
    void toolbarStateRoundTrip_data();
    void toolbarStateRoundTrip();
    void toolbarStateFromJson_data();
    void toolbarStateFromJson();
};

void TstDesignerRecords::emptySettingsJson()
{
    // Default settings still have to give the complete structure, so a reader of the JSON finds
    // each category and member without testing for its presence.
    const QString json = UserSiteSettings().toJson();
    // Indented form: one member per line.
    QVERIFY(json.contains(QLatin1Char('\n')));
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    QVERIFY(doc.isArray());
    const QJsonArray array = doc.array();
    // Four category objects in a fixed order; the checks below address them by position 0 to 3 and
    // then confirm the category name.
    QCOMPARE(array.size(), 4);

    const QJsonObject general = array.at(0).toObject();
    QCOMPARE(general.value("category").toString(), QStringLiteral("General"));
    // toString() gives an empty text for an absent or null member too, so only isString() proves
    // that the member was written as a text.
    QVERIFY(general.value("defaultAuthorAvatar").isString());
    QCOMPARE(general.value("defaultAuthorAvatar").toString(), QString());

    const QJsonObject content = array.at(1).toObject();
    QCOMPARE(content.value("category").toString(), QStringLiteral("Content Template"));
    QVERIFY(content.value("globalContentTemplate").isString());
    QVERIFY(content.value("contentTemplates").isArray());
    // toArray() is empty for a member that is no array as well, which is why the type is checked
    // first.
    QVERIFY(content.value("contentTemplates").toArray().isEmpty());

    const QJsonObject directory = array.at(2).toObject();
    QCOMPARE(directory.value("category").toString(), QStringLiteral("Directory Template"));
    QVERIFY(directory.value("globalDirectoryTemplate").isString());
    QVERIFY(directory.value("directoryTemplates").isArray());

    const QJsonObject code = array.at(3).toObject();
    QCOMPARE(code.value("category").toString(), QStringLiteral("Page Code Injection"));
    for (const char *key : {"codeAfterHeadStart", "codeBeforeHeadEnd", "codeAfterBodyStart", "codeBeforeBodyEnd"})
        QVERIFY2(code.value(key).isString(), key);
}

void TstDesignerRecords::settingsRoundTrip()
{
    const UserSiteSettings original = fullSettings();
    // Writer and reader are tested together here, so a member name misspelt alike in both would
    // pass; settingsPartialCategories() covers that with literal names.
    const UserSiteSettings copy = UserSiteSettings::fromJson(original.toJson());
    QCOMPARE(copy.defaultAuthorAvatar(), original.defaultAuthorAvatar());
    QCOMPARE(copy.globalContentTemplate(), original.globalContentTemplate());
    QCOMPARE(copy.globalDirectoryTemplate(), original.globalDirectoryTemplate());
    QCOMPARE(copy.contentTemplates().size(), 2);
    // Quotes and a letter outside ASCII have to come back unchanged.
    QCOMPARE(copy.contentTemplates().at(0).previewHtml(), QStringLiteral("<div class=\"p\">é</div>"));
    QCOMPARE(copy.directoryTemplates().size(), 1);
    QCOMPARE(copy.codeBeforeBodyEnd(), original.codeBeforeBodyEnd());
    // Compares the whole objects, including the fields not named above. A failure here says only
    // that something differs, so the single comparisons before it help to find out what.
    QVERIFY(copy == original);
    // Writing the copy has to give the same text, so order and layout do not depend on how the
    // object was filled.
    QCOMPARE(copy.toJson(), original.toJson());
}

void TstDesignerRecords::settingsFromMalformedText_data()
{
    QTest::addColumn<QString>("json");
    // Valid JSON, but the settings are an array of categories; an object at the top is ignored.
    QTest::newRow("object") << QStringLiteral("{}");
    QTest::newRow("empty") << QString();
    QTest::newRow("not JSON") << QStringLiteral("General: yes");
    // Cuts proper output after 120 characters, long before the closing bracket, so the text as a
    // whole no longer parses.
    QTest::newRow("truncated") << fullSettings().toJson().left(120);
    QTest::newRow("empty array") << QStringLiteral("[]");
    // Category names are case-sensitive: if "general" were accepted, a.png would appear as the
    // avatar and the comparison with the defaults would fail.
    QTest::newRow("lower-case category") << QStringLiteral(R"([{"category":"general","defaultAuthorAvatar":"a.png"}])");
    // An object without a category, a number and a text are each passed over; none of them may set
    // a field or stop the reading.
    QTest::newRow("no category") << QStringLiteral(R"([{"defaultAuthorAvatar":"a.png"}, 5, "x"])");
}

void TstDesignerRecords::settingsFromMalformedText()
{
    QFETCH(QString, json);
    // Malformed input has to equal a default object, which also rules out half-filled results.
    QVERIFY(UserSiteSettings::fromJson(json) == UserSiteSettings());
}

void TstDesignerRecords::settingsPartialCategories()
{
    // One category alone is a legal input. Its four members hold different letters, so a mix-up
    // between the injection points shows at once; the categories left out keep their defaults.
    const UserSiteSettings code = UserSiteSettings::fromJson(QStringLiteral(
        R"([{"category":"Page Code Injection","codeAfterHeadStart":"a","codeBeforeHeadEnd":"b",)"
        R"("codeAfterBodyStart":"c","codeBeforeBodyEnd":"d"}])"));
    QCOMPARE(code.codeAfterHeadStart(), QStringLiteral("a"));
    QCOMPARE(code.codeBeforeHeadEnd(), QStringLiteral("b"));
    QCOMPARE(code.codeAfterBodyStart(), QStringLiteral("c"));
    QCOMPARE(code.codeBeforeBodyEnd(), QStringLiteral("d"));
    QVERIFY(code.defaultAuthorAvatar().isEmpty());
    QVERIFY(code.globalContentTemplate().isEmpty());
    QVERIFY(code.contentTemplates().isEmpty());
    QVERIFY(code.directoryTemplates().isEmpty());

    // A later element of one category overwrites what an earlier one set,
    // while a list that is not an array keeps the list read before.
    const UserSiteSettings twice = UserSiteSettings::fromJson(QStringLiteral(
        R"([{"category":"Content Template","globalContentTemplate":"first.html",)"
        R"("contentTemplates":[{"relativePath":"content_template_a.html","displayName":"A"}]},)"
        R"({"category":"Content Template","globalContentTemplate":"second.html","contentTemplates":"oops"}])"));
    // Traced through both elements: the first sets first.html and one template, the second
    // replaces the name with second.html but brings the text "oops" as its list, so the size stays
    // 1.
    QCOMPARE(twice.globalContentTemplate(), QStringLiteral("second.html"));
    QCOMPARE(twice.contentTemplates().size(), 1);
    QCOMPARE(twice.contentTemplates().at(0).relativePath(), QStringLiteral("content_template_a.html"));
    // An entry without previewHtml reads as an empty text. QCOMPARE treats null and empty QStrings
    // as equal, so the test does not tell these apart.
    QCOMPARE(twice.contentTemplates().at(0).previewHtml(), QString());
}

void TstDesignerRecords::settingsWrongTypes()
{
    // Values of the wrong type are not converted: the number 12 gives an empty text, not "12", and
    // null gives the same.
    const UserSiteSettings s = UserSiteSettings::fromJson(QStringLiteral(
        R"([{"category":"General","defaultAuthorAvatar":12},)"
        R"({"category":"Directory Template","globalDirectoryTemplate":null,"directoryTemplates":[3,{"displayName":7}]}])"));
    QCOMPARE(s.defaultAuthorAvatar(), QString());
    QCOMPARE(s.globalDirectoryTemplate(), QString());
    // Elements that are not objects still give an (empty) entry each.
    QCOMPARE(s.directoryTemplates().size(), 2);
    // Comes from the number 3. The list keeps its length, so positions still match those in the
    // JSON.
    QVERIFY(s.directoryTemplates().at(0) == PageTemplateInfo());
    // Comes from an object whose displayName is the number 7, which is dropped like any other
    // wrong type.
    QCOMPARE(s.directoryTemplates().at(1).displayName(), QString());
}

void TstDesignerRecords::templateInfoJson()
{
    const QJsonObject empty = PageTemplateInfo().toJsonObject();
    // Exactly three members, written even when empty, so no extra field slips into the output
    // unnoticed.
    QCOMPARE(empty.size(), 3);
    for (const char *key : {"relativePath", "displayName", "previewHtml"})
        QVERIFY2(empty.value(key).isString(), key);

    PageTemplateInfo read;
    read.fromJsonObject(info(QStringLiteral("a/b.html"), QStringLiteral("B"), QStringLiteral("<p>")).toJsonObject());
    QVERIFY(read == info(QStringLiteral("a/b.html"), QStringLiteral("B"), QStringLiteral("<p>")));

    // Reading fills every field, so a stale value does not survive.
    read.fromJsonObject(parseObject(QStringLiteral(R"({"relativePath":"c.html","displayName":42})")));
    // The same object is read a second time on purpose: it still holds B and <p> from before. The
    // new text has a number as displayName and no previewHtml, and both fields must end up empty.
    QCOMPARE(read.relativePath(), QStringLiteral("c.html"));
    QCOMPARE(read.displayName(), QString());
    QCOMPARE(read.previewHtml(), QString());
}

void TstDesignerRecords::removableNames()
{
    const QList<RemovableDataName> names = RemovableDataNameList::fromJson(QStringLiteral(
        R"([{"dataName":"authorName","dataScope":"fileMetadata"},{"dataName":"heroTitle"},)"
        R"({"dataName":"menu","dataScope":"projectMetadata"},{"dataName":"x","dataScope":"templateBlock"}])"));
    // The four entries keep the order of the JSON; the checks below rely on it.
    QCOMPARE(names.size(), 4);
    QCOMPARE(names.at(0).dataName(), QStringLiteral("authorName"));
    QCOMPARE(names.at(0).dataScope(), SiteBlockData::FileMetadataScope);
    QCOMPARE(names.at(1).dataName(), QStringLiteral("heroTitle"));
    // heroTitle comes without a dataScope and falls back to the template-wide scope.
    QCOMPARE(names.at(1).dataScope(), SiteBlockData::TemplateGlobalScope);
    QCOMPARE(names.at(2).dataScope(), SiteBlockData::ProjectMetadataScope);
    QCOMPARE(names.at(3).dataScope(), SiteBlockData::TemplateBlockScope);
}

void TstDesignerRecords::removableNamesMalformed_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("empty") << QString();
    // Broken off inside the array, so nothing can be read from it.
    QTest::newRow("not JSON") << QStringLiteral("[{dataName:");
    // A well-formed entry that is not wrapped in an array gives no names; it is not taken as a
    // list of one.
    QTest::newRow("object") << QStringLiteral(R"({"dataName":"a","dataScope":"fileMetadata"})");
    QTest::newRow("empty array") << QStringLiteral("[]");
}

void TstDesignerRecords::removableNamesMalformed()
{
    QFETCH(QString, json);
    QVERIFY(RemovableDataNameList::fromJson(json).isEmpty());
}

void TstDesignerRecords::removableScope_data()
{
    QTest::addColumn<QString>("text");
    // The scope is carried as an int, so the enum needs no registration as a column type and a
    // failure prints a number.
    QTest::addColumn<int>("scope");
    QTest::newRow("templateGlobal") << QStringLiteral("templateGlobal") << int(SiteBlockData::TemplateGlobalScope);
    QTest::newRow("templateBlock") << QStringLiteral("templateBlock") << int(SiteBlockData::TemplateBlockScope);
    QTest::newRow("projectMetadata") << QStringLiteral("projectMetadata") << int(SiteBlockData::ProjectMetadataScope);
    QTest::newRow("fileMetadata") << QStringLiteral("fileMetadata") << int(SiteBlockData::FileMetadataScope);
    // Scope names are case-sensitive; a wrong case counts as unknown and gives the template-wide
    // scope, not an error.
    QTest::newRow("other case") << QStringLiteral("FileMetadata") << int(SiteBlockData::TemplateGlobalScope);
    QTest::newRow("empty") << QString() << int(SiteBlockData::TemplateGlobalScope);
    QTest::newRow("unknown") << QStringLiteral("page") << int(SiteBlockData::TemplateGlobalScope);
}

void TstDesignerRecords::removableScope()
{
    QFETCH(QString, text);
    QFETCH(int, scope);
    RemovableDataName name;
    // Starts from a scope other than the fallback. Otherwise a setter that ignored unknown texts
    // and kept the old value could pass the last three rows.
    name.setDataScope(QStringLiteral("fileMetadata"));
    name.setDataScope(text);
    QCOMPARE(int(name.dataScope()), scope);
}

void TstDesignerRecords::elementStyleDefaults()
{
    const ElementStyle style;
    // -1 marks a style that belongs to no block; 0 is not used for this, see
    // elementStyleFromJson().
    QCOMPARE(style.blockId(), -1);
    const QString json = style.toJson();
    // The compact form is expected, unlike the indented settings. Looking for blanks works only
    // because the default values contain none; a selector such as " a" would bring its own.
    QVERIFY(!json.contains(QLatin1Char(' ')));
    const QJsonObject object = parseObject(json);
    QCOMPARE(object.size(), 2);
    QCOMPARE(object.value("blockId").toInt(), -1);
    QVERIFY(object.value("cssSelector").isString());
    QCOMPARE(object.value("cssSelector").toString(), QString());
    // Without fields the member is left out entirely, which is why the object above has two
    // members and not three.
    QVERIFY(!object.contains("styleFields"));
}

void TstDesignerRecords::elementStyleRoundTrip()
{
    ElementStyle style;
    style.setBlockId(12);
    style.setCssSelector(QStringLiteral(" .hero__title"));
    style.addStyleField(PageTemplateStyle::TextColor, QStringLiteral("#102030"));
    style.addStyleField(PageTemplateStyle::MinWidth, QStringLiteral("10rem"));
    // TextColor is added a second time and has to replace #102030, so three calls leave two
    // fields.
    style.addStyleField(PageTemplateStyle::TextColor, QStringLiteral("#ffffff"));

    const QJsonObject fields = parseObject(style.toJson()).value("styleFields").toObject();
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.value("textColor").toString(), QStringLiteral("#ffffff"));
    QCOMPARE(fields.value("minWidth").toString(), QStringLiteral("10rem"));

    // Reads back what was just written; the leading blank of the selector must survive, since it
    // makes the selector a descendant one.
    const ElementStyle copy = ElementStyle::fromJson(style.toJson());
    QCOMPARE(copy.blockId(), 12);
    QCOMPARE(copy.cssSelector(), QStringLiteral(" .hero__title"));
    QCOMPARE(copy.styleFields(), style.styleFields());
}

void TstDesignerRecords::elementStyleFromJson()
{
    // An empty text returns the default style with -1. The cases below go through the reader and
    // come out as 0.
    QCOMPARE(ElementStyle::fromJson(QString()).blockId(), -1);
    // A non-empty text without a block id reads as 0, not as "not set".
    QCOMPARE(ElementStyle::fromJson(QStringLiteral("{}")).blockId(), 0);
    QCOMPARE(ElementStyle::fromJson(QStringLiteral("not json")).blockId(), 0);
    // A number inside quotes is not converted.
    QCOMPARE(ElementStyle::fromJson(QStringLiteral(R"({"blockId":"7"})")).blockId(), 0);
    // QJsonValue::toInt() gives its default for a number that is not whole, so 2.5 becomes 0 and
    // not 2.
    QCOMPARE(ElementStyle::fromJson(QStringLiteral(R"({"blockId":2.5})")).blockId(), 0);

    // One text with three cases: width is known and has a text, textSize is known but holds a
    // number, and MinWidth differs from the known minWidth in case.
    const ElementStyle style = ElementStyle::fromJson(
        QStringLiteral(R"({"blockId":3,"styleFields":{"width":"50%","textSize":14,"MinWidth":"1px"}})"));
    QCOMPARE(style.blockId(), 3);
    QCOMPARE(style.cssSelector(), QString());
    const ElementStyle::StyleFields fields = style.styleFields();
    QCOMPARE(fields.value(PageTemplateStyle::Width), QStringLiteral("50%"));
    // value() returns an empty text for an absent key too, so contains() is needed to show that
    // the field was kept with an empty value.
    QVERIFY(fields.contains(PageTemplateStyle::TextSize));
    QCOMPARE(fields.value(PageTemplateStyle::TextSize), QString());
    // Names are case-sensitive: MinWidth is no known field.
    QVERIFY(!fields.contains(PageTemplateStyle::MinWidth));
    // Fields that are not recognised are not dropped; their value is stored under Unknown.
    QCOMPARE(fields.value(PageTemplateStyle::Unknown), QStringLiteral("1px"));

    // An array in place of the object gives no fields, while the rest of the style is still read.
    QVERIFY(ElementStyle::fromJson(QStringLiteral(R"({"blockId":1,"styleFields":[1,2]})")).styleFields().isEmpty());
}

void TstDesignerRecords::elementStyleUnknownFields()
{
    // Both names are unknown and share the one key Unknown, so the later value wins. QJsonObject
    // goes through its members in sorted order, aaa before zzz, so "last" remains although it
    // stands first in the text.
    const ElementStyle style
        = ElementStyle::fromJson(QStringLiteral(R"({"blockId":4,"styleFields":{"zzz":"last","aaa":"first"}})"));
    QCOMPARE(style.styleFields().size(), 1);
    QCOMPARE(style.styleFields().value(PageTemplateStyle::Unknown), QStringLiteral("last"));
    const QJsonObject fields = parseObject(style.toJson()).value("styleFields").toObject();
    QCOMPARE(fields.size(), 1);
    // An unknown field is written under an empty name: its value survives, the original name does
    // not.
    QCOMPARE(fields.value(QString()).toString(), QStringLiteral("last"));
}

void TstDesignerRecords::elementStyleToStyleList()
{
    ElementStyle style;
    style.setBlockId(9);
    style.setCssSelector(QStringLiteral(" a"));
    style.addStyleField(PageTemplateStyle::Width, QStringLiteral("1px"));
    style.addStyleField(PageTemplateStyle::BackgroundColor, QStringLiteral("red"));
    style.addStyleField(PageTemplateStyle::OverlayOpacity, QStringLiteral("0.4"));

    // Turns the one element into separate style records, one for each field.
    const PageTemplateStyle::ListPtr list = style.toStyleList();
    QVERIFY(list);
    QCOMPARE(int(list->size()), 3);
    // Collects the records into a map again, so the comparison below does not depend on the order
    // of the list.
    ElementStyle::StyleFields seen;
    for (const auto &s : *list) {
        // Each record repeats the block and selector of the element and carries no id of its own
        // yet.
        QCOMPARE(s->id(), -1);
        QCOMPARE(s->blockId(), 9);
        QCOMPARE(s->cssSelector(), QStringLiteral(" a"));
        QVERIFY(s->creationTime().isValid());
        QVERIFY(s->lastModified().isValid());
        seen.insert(s->styleField(), s->fieldValue());
    }
    QCOMPARE(seen, style.styleFields());
    // The list turns into the stylesheet of the element.
    const QString sheet = PageTemplateStyle::toStylesheet(*list);
    // The rule name is put together from .b, the block number 9 and the selector " a" with its
    // leading blank, so it addresses links inside the block.
    QVERIFY(sheet.contains(QStringLiteral(".b9 a {")));
    // The three fields do not end up in one rule: part of them goes into a second rule for the
    // :before element.
    QVERIFY(sheet.contains(QStringLiteral(".b9 a:before {")));

    // A style without fields gives an empty list and not a null pointer, so callers can loop over
    // it directly.
    QVERIFY(ElementStyle().toStyleList()->empty());
}

void TstDesignerRecords::toolbarStateRoundTrip_data()
{
    QTest::addColumn<bool>("designing");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("styling");
    QTest::newRow("none") << false << false << false;
    QTest::newRow("designing") << true << false << false;
    QTest::newRow("editing") << false << true << false;
    QTest::newRow("styling") << false << false << true;
    // The flags are independent of each other: setting one must not clear another.
    QTest::newRow("all") << true << true << true;
}

void TstDesignerRecords::toolbarStateRoundTrip()
{
    QFETCH(bool, designing);
    QFETCH(bool, editing);
    QFETCH(bool, styling);
    ToolbarState state;
    state.setDesigning(designing);
    state.setEditing(editing);
    state.setStyling(styling);
    const QString json = state.toJson();
    // Compact form without blanks; names and booleans contain none themselves, so the check holds
    // for each row.
    QVERIFY(!json.contains(QLatin1Char(' ')));
    const QJsonObject object = parseObject(json);
    // All three flags are written even when false, so a reader can tell "off" from "not given".
    QCOMPARE(object.size(), 3);
    QCOMPARE(object.value("designing").toBool(), designing);
    // toBool() returns false for an absent member too, so the type is checked to prove that it was
    // written as a boolean.
    QVERIFY(object.value("editing").isBool());

    const ToolbarState copy = ToolbarState::fromJson(json);
    QCOMPARE(copy.isDesigning(), designing);
    QCOMPARE(copy.isEditing(), editing);
    QCOMPARE(copy.isStyling(), styling);
}

void TstDesignerRecords::toolbarStateFromJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("designing");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("styling");
    // Empty and unreadable texts give a toolbar with all flags off.
    QTest::newRow("empty") << QString() << false << false << false;
    QTest::newRow("not JSON") << QStringLiteral("designing") << false << false << false;
    QTest::newRow("only designing") << QStringLiteral(R"({"designing":true})") << true << false << false;
    // Only real booleans count: neither the text "true" nor the number 1 switches a flag on.
    // styling is still read, so a member of the wrong type does not spoil the others.
    QTest::newRow("texts are no booleans") << QStringLiteral(R"({"designing":"true","editing":1,"styling":true})")
                                           << false << false << true;
    // Values are found by name only; their position in an array means nothing.
    QTest::newRow("array") << QStringLiteral("[true,true,true]") << false << false << false;
}

void TstDesignerRecords::toolbarStateFromJson()
{
    QFETCH(QString, json);
    QFETCH(bool, designing);
    QFETCH(bool, editing);
    QFETCH(bool, styling);
    const ToolbarState state = ToolbarState::fromJson(json);
    QCOMPARE(state.isDesigning(), designing);
    QCOMPARE(state.isEditing(), editing);
    QCOMPARE(state.isStyling(), styling);
}

QUILLORY_TEST_MAIN_CORE(TstDesignerRecords)
#include "tst_designerrecords.moc"
