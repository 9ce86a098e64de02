/*
 * Exercises the page template records: styles, blocks, pages, block data and site block data.
 * Style checks build records through style(), pass them to toStylesheet() and either compare the
 * raw text or let rules() reduce it to a form that ignores order. Block and site data checks go
 * through JSON in both directions, including broken input, and fix which defaults then apply.
 * Functions ending in _data supply rows to the function of the same name, while the others carry
 * their own input. No state is kept between the tests.
 */
#include "core/pagetemplate/HtmlColor.h"
#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/PageTemplateData.h"
#include "core/pagetemplate/PageTemplateStyle.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QtTest>

using StyleVector = QVector<std::shared_ptr<PageTemplateStyle>>;
// QTest carries column values by meta type, so the vector has to be declared as one before
// addColumn and QFETCH can use it in the stylesheet rows.
Q_DECLARE_METATYPE(StyleVector)

namespace {
// Builds a style from the four values that matter for a stylesheet; the id keeps its default. The
// selector is taken as written, so a descendant selector needs its leading space.
std::shared_ptr<PageTemplateStyle> style(int blockId, const QString &selector, PageTemplateStyle::StyleField field,
                                         const QString &value)
{
    auto s = std::make_shared<PageTemplateStyle>();
    s->setBlockId(blockId);
    s->setCssSelector(selector);
    s->setStyleField(field);
    s->setFieldValue(value);
    return s;
}

// Selectors come out in no fixed order: compare as a set of rules with sorted properties.
QStringList rules(const QString &sheet)
{
    QStringList out;
    // Each rule ends in "} ", the last one too, so splitting there leaves an empty tail that
    // SkipEmptyParts drops.
    for (QString rule : sheet.split(QStringLiteral("} "), Qt::SkipEmptyParts)) {
        // For ".b5 {b:2;a:1;" the brace is found at 3: the selector is ".b5", the properties start
        // at 5, and the result is ".b5{a:1;b:2".
        const int brace = rule.indexOf(QStringLiteral(" {"));
        // This cuts at each semicolon, even one inside a value, so expected rows can only use
        // values without a bare semicolon.
        QStringList props = rule.mid(brace + 2).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        props.sort();
        out << rule.left(brace) + QStringLiteral("{") + props.join(QLatin1Char(';'));
    }
    // Expected lists must be written in this sorted order. A space sorts before a brace, so ".b5
    // a{" comes ahead of ".b5{".
    out.sort();
    return out;
}
} // namespace

// Holds no fields: each test creates its own records, so the tests can run singly or in another
// order.
class TstPageTemplateRecords : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests by their private slots and runs a function once per row when a slot with
    // the same name plus _data exists. Renaming one of a pair breaks that link.
    void styleFieldNames();
    void selectors();
    void stylesheet_data();
    void stylesheet();
    void colours_data();
    void colours();
    void stylesFromJson();
    void newBlock();
    void dynamicBlocks_data();
    void dynamicBlocks();
    void blockJson();
    void newRecords();
    void siteBlockDataRoundTrip_data();
    void siteBlockDataRoundTrip();
    void siteBlockDataFromBadJson();
};

void TstPageTemplateRecords::styleFieldNames()
{
    // Going to the name and back for each value also proves that the 24 names differ, since a
    // shared name could map back to only one field.
    for (int i = 1; i <= 24; ++i) {
        const auto field = static_cast<PageTemplateStyle::StyleField>(i);
        const QString name = PageTemplateStyle::toStyleFieldName(field);
        QVERIFY(!name.isEmpty());
        QCOMPARE(PageTemplateStyle::toStyleField(name), field);
    }
    QCOMPARE(PageTemplateStyle::toStyleFieldName(PageTemplateStyle::BackgroundLinearGradient),
             QStringLiteral("backgroundLinearGradient"));
    // A name that matches no field gives Unknown instead of an error.
    QCOMPARE(PageTemplateStyle::toStyleField(QStringLiteral("MinWidth")), PageTemplateStyle::Unknown);
    // 25 lies just past the range looped over above. QString treats null and empty as equal, so
    // this accepts either for a value without a name.
    QCOMPARE(PageTemplateStyle::toStyleFieldName(static_cast<PageTemplateStyle::StyleField>(25)), QString());
    QCOMPARE(PageTemplateStyle::toStyleFieldName(PageTemplateStyle::Unknown), QString());
}

void TstPageTemplateRecords::selectors()
{
    const auto s = style(7, QStringLiteral(" .title"), PageTemplateStyle::Width, QStringLiteral("1px"));
    // The selector is appended directly to the block class: ".b" + 7 + " .title". Without the
    // leading space it would read ".b7.title" and match the block element itself.
    QCOMPARE(s->toFullCssSelector(PageTemplateStyle::Width), QStringLiteral(".b7 .title"));
    // The field takes part in the selector: overlay fields are drawn on the :before
    // pseudo-element, so they end up in a rule of their own.
    QCOMPARE(s->toFullCssSelector(PageTemplateStyle::OverlayColor), QStringLiteral(".b7 .title:before"));
    s->setCssSelector(QString());
    QCOMPARE(s->toFullCssSelector(PageTemplateStyle::TextColor), QStringLiteral(".b7"));

    // Rules and properties come out sorted, so exports are reproducible.
    const PageTemplateStyle::List list{style(5, QStringLiteral(" a"), PageTemplateStyle::BorderLeftColor, "red"),
                                       style(5, QString(), PageTemplateStyle::Width, "1px"),
                                       style(5, QString(), PageTemplateStyle::BackgroundColor, "#fff")};
    // Compares the raw text without rules(), so it also fixes the layout rules() depends on: a
    // space before the brace, a semicolon after each declaration and "} " after each rule.
    QCOMPARE(PageTemplateStyle::toStylesheet(list),
             QStringLiteral(".b5 {background-color:#fff;width:1px;} .b5 a {border-left-color:red;} "));
}

// Each row gives a list of styles and the rules expected from it, in the sorted form that rules()
// returns: no space before the brace, properties in alphabetical order, no closing brace.
void TstPageTemplateRecords::stylesheet_data()
{
    using S = PageTemplateStyle;
    QTest::addColumn<StyleVector>("styles");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one width") << StyleVector{style(3, "", S::Width, "100px")}
                               << QStringList{".b3{width:100px"};
    // Both styles set color for .b3, so the second overwrites the first. This is the row where the
    // order of the input matters.
    QTest::newRow("later wins") << StyleVector{style(3, "", S::TextColor, "red"),
                                                                style(3, "", S::TextColor, "blue")}
                                << QStringList{".b3{color:blue"};
    // An empty value does not clear what an earlier style set; it is passed over.
    QTest::newRow("empty value keeps earlier") << StyleVector{style(3, "", S::TextColor, "red"),
                                                                               style(3, "", S::TextColor, "")}
                                               << QStringList{".b3{color:red"};
    // The style adds no declaration, yet its selector still gets a rule with an empty body.
    QTest::newRow("unknown field keeps selector") << StyleVector{style(4, " p", S::Unknown, "x")}
                                                  << QStringList{".b4 p{"};
    // The keyword is matched without regard to case and written in lower case, not wrapped in
    // url(). Position, repeat and size come along with a background image in either case.
    QTest::newRow("image none") << StyleVector{style(1, "", S::BackgroundImage, "NONE")}
                                << QStringList{".b1{background-image:none;background-position:center;"
                                               "background-repeat:no-repeat;background-size:cover"};
    // Unlike a colour, an empty image is not passed over: it gives an empty url() and the three
    // companion properties.
    QTest::newRow("empty image") << StyleVector{style(1, "", S::BackgroundImage, "")}
                                 << QStringList{".b1{background-image:url(\"\");background-position:center;"
                                                "background-repeat:no-repeat;background-size:cover"};
    // Any overlay field here brings the whole box that makes the pseudo-element cover the block.
    // The empty opacity itself adds no declaration.
    QTest::newRow("overlay without value")
        << StyleVector{style(2, "", S::OverlayOpacity, "")}
        << QStringList{".b2:before{bottom:0;content:\"\";display:block;left:0;position:absolute;right:0;top:0"};
    QTest::newRow("overlay colour")
        << StyleVector{style(2, "", S::OverlayColor, "#000")}
        << QStringList{".b2:before{background:#000;bottom:0;content:\"\";display:block;left:0;position:absolute;"
                       "right:0;top:0"};
    // The first stop is the colour with 20 added to each channel: 3a becomes 4e, 6b becomes 7f and
    // 9c becomes b0. The second stop is the value as given.
    QTest::newRow("gradient") << StyleVector{style(5, "", S::BackgroundLinearGradient, "#3a6b9c")}
                              << QStringList{".b5{background:linear-gradient(#4e7fb0, #3a6b9c)"};
    // The sheet may stand inside a style element, which this value would close early. The
    // declaration is dropped but the rule stays, as for an unknown field.
    QTest::newRow("value closing the element") << StyleVector{style(3, "", S::TextColor, "red</style><script>")}
                                               << QStringList{".b3{"};
    // A closing brace in a value would end the rule and let the rest start another one, here
    // hiding the body.
    QTest::newRow("value opening a rule") << StyleVector{style(3, "", S::Width, "1px} body{display:none")}
                                          << QStringList{".b3{"};
    // An unclosed comment would swallow the declarations and rules that follow it.
    QTest::newRow("value with comment") << StyleVector{style(3, "", S::Width, "1px /*")} << QStringList{".b3{"};
    QTest::newRow("gradient refused") << StyleVector{style(3, "", S::BackgroundLinearGradient, "#fff;x")}
                                      << QStringList{".b3{"};
    // A selector with braces loses its whole style, leaving no empty rule behind, while the other
    // style in the list is still written.
    QTest::newRow("selector refused") << StyleVector{style(3, " h1{}", S::Width, "1px"), style(3, "", S::Width, "2px")}
                                      << QStringList{".b3{width:2px"};
    // The > sign has a meaning in selectors, so it must not be rejected along with the other
    // special characters.
    QTest::newRow("child combinator kept") << StyleVector{style(3, " > h1", S::Width, "1px")}
                                           << QStringList{".b3 > h1{width:1px"};
    // Addresses are escaped instead of dropped: the quote becomes %22, the semicolon %3B and the
    // angle brackets %3C and %3E. The parenthesis can stay because the address is quoted.
    QTest::newRow("image address encoded")
        << StyleVector{style(1, "", S::BackgroundImage, "a\"); x:y; </style>")}
        << QStringList{".b1{background-image:url(\"a%22)%3B x:y%3B %3C/style%3E\");background-position:center;"
                       "background-repeat:no-repeat;background-size:cover"};
    QTest::newRow("two selectors") << StyleVector{style(5, "", S::BorderTopWidth, "1px"),
                                                                   style(5, " a", S::BorderLeftColor, "red")}
                                   << QStringList{".b5 a{border-left-color:red", ".b5{border-top-width:1px"};
}

void TstPageTemplateRecords::stylesheet()
{
    QFETCH(StyleVector, styles);
    QFETCH(QStringList, expected);
    const PageTemplateStyle::List list(styles.begin(), styles.end());
    const QString sheet = PageTemplateStyle::toStylesheet(list);
    // Holds for rows with an empty body too, since even those keep one rule.
    QVERIFY(sheet.endsWith(QStringLiteral("} ")));
    QCOMPARE(rules(sheet), expected);
    // The same styles in another order give the same text.
    const PageTemplateStyle::List reversed(styles.rbegin(), styles.rend());
    // Reversing can change the meaning: in "later wins" red then comes last and wins. The texts
    // are compared only when the reversed list still yields the expected rules.
    if (rules(PageTemplateStyle::toStylesheet(reversed)) == expected)
        QCOMPARE(PageTemplateStyle::toStylesheet(reversed), sheet);
}

void TstPageTemplateRecords::colours_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("gradient");
    // 255 plus 20 is held at 255, so both stops are white. The computed stop is written in lower
    // case; the second keeps the case it was given.
    QTest::newRow("white stays") << "#FFFFFF" << "linear-gradient(#ffffff, #FFFFFF)";
    QTest::newRow("black lightens") << "#000000" << "linear-gradient(#141414, #000000)";
    // The colour is found inside longer text and only its first six digits count: 0a, 0b, 0c
    // become 1e, 1f, 20, and the trailing 80 is ignored.
    QTest::newRow("inside a declaration") << "color: #0a0b0c80;" << "linear-gradient(#1e1f20, color: #0a0b0c80;)";
    // A named colour is not looked up. The computation starts from black, and 0 plus 20 is 14 in
    // hex.
    QTest::newRow("no colour starts black") << "red" << "linear-gradient(#141414, red)";
}

void TstPageTemplateRecords::colours()
{
    QFETCH(QString, value);
    QFETCH(QString, gradient);
    QCOMPARE(PageTemplateStyle::buildLinearGradient(value), gradient);
    // Single-digit channels are padded to two digits; otherwise the text would not have six.
    QCOMPARE(HtmlColor(10, 11, 12).toHex(), QStringLiteral("#0a0b0c"));
    // The constructor limits each channel to 0 to 255: -5 becomes 00, 300 becomes ff and 128 stays
    // as 80. The setter below does the same.
    HtmlColor clamped(-5, 300, 128);
    QCOMPARE(clamped.toHex(), QStringLiteral("#00ff80"));
    clamped.setRed(999);
    QCOMPARE(clamped.red(), 255);
}

void TstPageTemplateRecords::stylesFromJson()
{
    // The third entry is a number, not an object, and is skipped, which is why two styles come out
    // of three entries.
    auto list = PageTemplateStyle::fromJson(QStringLiteral(
        R"([{"cssSelector":" h1","styleField":"textColor","fieldValue":"#fff"},{"styleField":"width"},3])"));
    QCOMPARE(int(list->size()), 2);
    QCOMPARE(list->at(0)->cssSelector(), QStringLiteral(" h1"));
    QCOMPARE(list->at(0)->styleField(), PageTemplateStyle::TextColor);
    QCOMPARE(list->at(0)->fieldValue(), QStringLiteral("#fff"));
    QCOMPARE(list->at(0)->id(), -1);
    QCOMPARE(list->at(1)->cssSelector(), QString());
    // A lone object is read like an array with one entry. Text that cannot be parsed gives an
    // empty list, not a null pointer.
    QCOMPARE(int(PageTemplateStyle::fromJson(QStringLiteral(R"({"styleField":"height"})"))->size()), 1);
    QCOMPARE(int(PageTemplateStyle::fromJson(QStringLiteral("nonsense"))->size()), 0);
}

void TstPageTemplateRecords::newBlock()
{
    PageTemplateBlock block;
    QCOMPARE(block.id(), -1);
    QCOMPARE(block.pageTemplateId(), -1);
    QCOMPARE(block.positionId(), 0);
    // The list exists from the start, so callers can read it or append to it without a null check.
    QVERIFY(block.blockStyleList());
    QVERIFY(block.blockStyleList()->empty());
    QVERIFY(!block.isDynamic());
    // A new block tells an unset name (null) from HTML that is merely empty. QCOMPARE would not
    // see the difference, hence the isNull() checks.
    QVERIFY(block.blockName().isNull());
    QVERIFY(!block.blockHtml().isNull());
    QVERIFY(block.blockHtml().isEmpty());

    const QJsonObject json = block.toJsonObject();
    QCOMPARE(json.value("id").toInt(), -1);
    QCOMPARE(json.value("pageTemplateId").toInt(), -1);
    QCOMPARE(json.value("blockName").toString(), QString(""));
    QCOMPARE(json.value("previewHtml").toString(), QString(""));
    // The fallback passed here is the opposite of the expected value, so a missing key fails the
    // test. The same holds for -1 in the positionId check.
    QCOMPARE(json.value("isDynamic").toBool(true), false);
    QCOMPARE(json.value("positionId").toInt(-1), 0);

    // The style list is shared, not copied.
    auto shared = std::make_shared<PageTemplateStyle::List>();
    block.setBlockStyleList(shared);
    shared->push_back(std::make_shared<PageTemplateStyle>());
    QCOMPARE(int(block.blockStyleList()->size()), 1);
}

// Rows for the name pattern that makes a block dynamic: "_block_", a digit, then content,
// directory or listing, with further text allowed behind it.
void TstPageTemplateRecords::dynamicBlocks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dynamic");
    QTest::newRow("content") << "_block_03_content_03_article.html" << true;
    QTest::newRow("directory") << "_block_04_directory_05_toc_tree_view.html" << true;
    QTest::newRow("listing") << "_block_05_listing_03_toc_tree_view.html" << true;
    QTest::newRow("further letters") << "_block_1_contentsxyz" << true;
    QTest::newRow("header") << "_block_01_header_01_nav.html" << false;
    QTest::newRow("footer") << "_block_99_footer_04_powered_by.html" << false;
    // The pattern has to match from the first character on.
    QTest::newRow("prefix") << "x_block_03_content.html" << false;
    QTest::newRow("no digit") << "_block__content.html" << false;
}

void TstPageTemplateRecords::dynamicBlocks()
{
    QFETCH(QString, name);
    QFETCH(bool, dynamic);
    PageTemplateBlock block;
    block.setBlockName(name);
    // Nothing but the name was set, so the flag must follow from setBlockName().
    QCOMPARE(block.isDynamic(), dynamic);
}

void TstPageTemplateRecords::blockJson()
{
    // The JSON says isDynamic is false, but the name is that of a content block. The name wins, so
    // a stale flag in stored data has no effect.
    auto block = PageTemplateBlock::fromJson(
        QStringLiteral(R"({"blockName":"_block_03_content_02_title.html","isDynamic":false})"));
    QCOMPARE(block->blockName(), QStringLiteral("_block_03_content_02_title.html"));
    QCOMPARE(block->id(), -1);
    QCOMPARE(block->pageTemplateId(), -1);
    QCOMPARE(block->positionId(), 0);
    QVERIFY(block->isDynamic());

    // The id is a string, not a number, and reads as 0. Only a missing id gives -1, as in the
    // block above.
    block = PageTemplateBlock::fromJson(QStringLiteral(R"({"id":"12","positionId":3,"blockHtml":"<p>"})"));
    QCOMPARE(block->id(), 0);
    QCOMPARE(block->positionId(), 3);
    QCOMPARE(block->blockHtml(), QStringLiteral("<p>"));

    // An array, no text and broken text each give a block with defaults, not a null pointer.
    for (const QString &bad : {QStringLiteral("[1,2]"), QString(), QStringLiteral("not json")}) {
        block = PageTemplateBlock::fromJson(bad);
        QCOMPARE(block->id(), -1);
        QVERIFY(block->blockName().isNull());
    }
}

void TstPageTemplateRecords::newRecords()
{
    PageTemplate page(QStringLiteral("index.html"), QStringLiteral("Home"));
    QCOMPARE(page.id(), -1);
    QCOMPARE(page.relativePath(), QStringLiteral("index.html"));
    QVERIFY(page.creationTime().isValid());
    PageTemplateData data;
    QCOMPARE(data.blockId(), -1);
    // Text fields of new data are empty but not null.
    QVERIFY(!data.dataName().isNull());
    QVERIFY(!data.dataJson().isNull());
}

void TstPageTemplateRecords::siteBlockDataRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scope");
    QTest::addColumn<QVariant>("value");
    QVariantMap link{{"text", "Home"}, {"url", "/"}, {"level", 2.0}, {"newTab", true}};
    // Scope repeats every 4 types and the kind of value every 3, so types 0 to 11 already meet
    // each pairing once. Type 4, for example, has scope 0 and a list with a nested map.
    for (int type = 0; type <= 16; ++type) {
        const int scope = type % 4;
        QVariant value;
        switch (type % 3) {
        case 0: value = QStringLiteral("text %1").arg(type); break;
        case 1: value = QVariantList{link, QStringLiteral("b")}; break;
        default: value = link; break;
        }
        QTest::newRow(qPrintable(SiteBlockData::typeName(static_cast<SiteBlockData::DataType>(type))))
            << type << scope << value;
    }
}

void TstPageTemplateRecords::siteBlockDataRoundTrip()
{
    // The enums travel as int and are cast back here, so they need no meta type declaration.
    QFETCH(int, type);
    QFETCH(int, scope);
    QFETCH(QVariant, value);
    SiteBlockData data;
    data.setDataType(static_cast<SiteBlockData::DataType>(type));
    data.setDataScope(static_cast<SiteBlockData::DataScope>(scope));
    data.setDataValue(value);
    const QString json = data.toJson();
    // The JSON is written indented, with each key on its own line behind four spaces.
    QVERIFY(json.contains(QStringLiteral("\n    \"dataType\"")));
    const SiteBlockData back = SiteBlockData::fromJson(json);
    QCOMPARE(int(back.dataType()), type);
    QCOMPARE(int(back.dataScope()), scope);
    QCOMPARE(back.dataValue(), value);
}

void TstPageTemplateRecords::siteBlockDataFromBadJson()
{
    SiteBlockData data = SiteBlockData::fromJson(QStringLiteral("{ broken"));
    QCOMPARE(data.dataType(), SiteBlockData::StringType);
    QCOMPARE(data.dataScope(), SiteBlockData::TemplateGlobalScope);
    QVERIFY(!data.dataValue().isValid());

    // A null value discards the whole record: the type and scope in the text are ignored too, and
    // the result equals that of broken input.
    data = SiteBlockData::fromJson(QStringLiteral(R"({"dataType":"Image","dataScope":"ProjectMetadata","dataValue":null})"));
    QCOMPARE(data.dataType(), SiteBlockData::StringType);
    QCOMPARE(data.dataScope(), SiteBlockData::TemplateGlobalScope);
    QVERIFY(!data.dataValue().isValid());

    // Values without a JSON form become null; the type and scope stay out when unknown.
    SiteBlockData odd;
    // 40 and 9 lie outside the values used in the round trip and have no name to write.
    odd.setDataType(static_cast<SiteBlockData::DataType>(40));
    odd.setDataScope(static_cast<SiteBlockData::DataScope>(9));
    odd.setDataValue(QDateTime::currentDateTime());
    const QJsonObject object = QJsonDocument::fromJson(odd.toJson().toUtf8()).object();
    QCOMPARE(object.keys(), QStringList{"dataValue"});
    QVERIFY(object.value("dataValue").isNull());
    // A 64-bit integer is among the values without a JSON form here, while a plain int, as in the
    // hash below, is kept.
    QVERIFY(SiteBlockData::toJsonValue(QVariant::fromValue(qint64(5))).isNull());
    QCOMPARE(SiteBlockData::toJsonValue(QVariantHash{{"a", 1}}).toObject().value("a").toInt(), 1);
}

// The class is declared in a .cpp file, so the moc output has to be included after it.
QUILLORY_TEST_MAIN_CORE(TstPageTemplateRecords)
#include "tst_pagetemplaterecords.moc"
