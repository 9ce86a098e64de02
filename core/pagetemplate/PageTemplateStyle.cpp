/*
 * Turns stored style values into CSS text and reads such values from JSON. Each value names a
 * block, a selector suffix and a field; the field decides which CSS properties it yields.
 * toStylesheet gets its rules from toCssProperties, which merges the values that share a full
 * selector, and that in turn calls toFullCssSelector and toStyleProperties on each value. Text
 * that could break out of its rule is dropped with a warning, except image addresses, which are
 * encoded instead.
 */
#include "PageTemplateStyle.h"

#include "HtmlColor.h"
#include "utils/QtLog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// The position in this table is the numeric value of the StyleField, since both lookups below cast
// between the two. Entries must therefore keep the enum's order, and a new field needs its name at
// the matching place.
const char *const FIELD_NAMES[] = {
    "",
    "width",
    "height",
    "minWidth",
    "minHeight",
    "maxWidth",
    "maxHeight",
    "textColor",
    "textSize",
    "textWeight",
    "backgroundColor",
    "backgroundLinearGradient",
    "backgroundImage",
    "overlayColor",
    "overlayOpacity",
    "borderWidth",
    "borderColor",
    "borderTopWidth",
    "borderTopColor",
    "borderRightWidth",
    "borderRightColor",
    "borderBottomWidth",
    "borderBottomColor",
    "borderLeftWidth",
    "borderLeftColor",
};
// 25 entries, so the usable indexes are 1 to 24; index 0 is a blank that neither lookup accepts.
constexpr int FIELD_COUNT = sizeof(FIELD_NAMES) / sizeof(FIELD_NAMES[0]);

// The CSS property a plain field sets, or null for the fields with more to say.
const char *plainProperty(PageTemplateStyle::StyleField field)
{
    using S = PageTemplateStyle;
    switch (field) {
    case S::Width: return "width";
    case S::Height: return "height";
    case S::MinWidth: return "min-width";
    case S::MinHeight: return "min-height";
    case S::MaxWidth: return "max-width";
    case S::MaxHeight: return "max-height";
    case S::TextColor: return "color";
    case S::TextSize: return "font-size";
    case S::TextWeight: return "font-weight";
    case S::BackgroundColor: return "background-color";
    case S::BorderWidth: return "border-width";
    case S::BorderColor: return "border-color";
    case S::BorderTopWidth: return "border-top-width";
    case S::BorderTopColor: return "border-top-color";
    case S::BorderRightWidth: return "border-right-width";
    case S::BorderRightColor: return "border-right-color";
    case S::BorderBottomWidth: return "border-bottom-width";
    case S::BorderBottomColor: return "border-bottom-color";
    case S::BorderLeftWidth: return "border-left-width";
    case S::BorderLeftColor: return "border-left-color";
    // Null sends toStyleProperties on to its own switch. A field with a case in neither place
    // yields no properties at all.
    default: return nullptr;
    }
}
// A value or selector holding one of these could end its rule, open another or
// close the style element it is written into. A selector may keep ">", its
// child combinator, which can neither end a rule nor close the element.
bool isUnsafeCssText(const QString &text, bool isSelector = false)
{
    static const QString forbidden = QStringLiteral("<>{};\"'\\");
    for (const QChar ch : text) {
        if (forbidden.contains(ch) && !(isSelector && ch == QLatin1Char('>')))
            return true;
    }
    // A comment opener would swallow the rules after it, so the pair is refused while a single
    // slash or asterisk passes.
    return text.contains(QStringLiteral("/*")) || text.contains(QStringLiteral("*/"));
}

// Image addresses go inside url("…"): characters with a meaning there are
// percent-encoded instead of refusing the address. A picture stored against
// the site root keeps its leading placeholder, which each page replaces with
// its own way up to the root.
QString cssUrl(const QString &address)
{
    static const QString ROOT_PLACEHOLDER = QStringLiteral("{{outputRootRelativeToCurrent}}/");
    // The prefix is split off before encoding because its braces would otherwise become %7B and
    // %7D and the pages could no longer find it. Only a leading placeholder is spared.
    const bool rooted = address.startsWith(ROOT_PLACEHOLDER);
    QString encoded = rooted ? ROOT_PLACEHOLDER : QString();
    for (const QChar ch : rooted ? address.mid(ROOT_PLACEHOLDER.size()) : address) {
        switch (ch.unicode()) {
        case '"': encoded += QStringLiteral("%22"); break;
        case '\'': encoded += QStringLiteral("%27"); break;
        case '\\': encoded += QStringLiteral("%5C"); break;
        case '<': encoded += QStringLiteral("%3C"); break;
        case '>': encoded += QStringLiteral("%3E"); break;
        case '{': encoded += QStringLiteral("%7B"); break;
        case '}': encoded += QStringLiteral("%7D"); break;
        case ';': encoded += QStringLiteral("%3B"); break;
        // A raw line break would end the quoted CSS string, so it is dropped. Percent signs fall
        // through to the default, which keeps an already encoded address from being encoded twice:
        // a%20b;c becomes a%20b%3Bc.
        case '\n': case '\r': break;
        default: encoded += ch;
        }
    }
    return encoded;
}
} // namespace

PageTemplateStyle::PageTemplateStyle()
    : m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(QDateTime::currentDateTime())
{
}

QHash<QString, QString> PageTemplateStyle::toStyleProperties() const
{
    QHash<QString, QString> properties;
    // Image addresses skip this check because cssUrl encodes the characters it looks for.
    const bool unsafeValue = m_styleField != BackgroundImage && isUnsafeCssText(m_fieldValue);
    if (unsafeValue)
        QtLog::warning() << "PageTemplateStyle::toStyleProperties - value refused, blockId=" << m_blockId
                         << ", styleField=" << toStyleFieldName(m_styleField);
    // A refused value becomes an empty string. Plain and overlay fields still insert their
    // property with it, and toCssProperties leaves empty values out, so a direct caller must
    // expect them.
    const QString value = unsafeValue ? QString() : m_fieldValue;
    if (const char *property = plainProperty(m_styleField)) {
        properties.insert(QLatin1String(property), value);
        return properties;
    }
    switch (m_styleField) {
    case BackgroundLinearGradient:
        // The gradient text would not be empty even for a blanked value and so would pass the
        // filter in toCssProperties; the property has to be left out here.
        if (!unsafeValue)
            properties.insert(QStringLiteral("background"), buildLinearGradient(value));
        break;
    case BackgroundImage:
        // The keyword must stay outside url(), where it would be taken for an address.
        if (m_fieldValue.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            properties.insert(QStringLiteral("background-image"), QStringLiteral("none"));
        else
            properties.insert(QStringLiteral("background-image"), QStringLiteral("url(\"%1\")").arg(cssUrl(m_fieldValue)));
        properties.insert(QStringLiteral("background-size"), QStringLiteral("cover"));
        properties.insert(QStringLiteral("background-position"), QStringLiteral("center"));
        properties.insert(QStringLiteral("background-repeat"), QStringLiteral("no-repeat"));
        break;
    // Both overlay fields give the same full-size box, so either one works alone and together they
    // merge into one :before rule.
    case OverlayColor:
    case OverlayOpacity:
        properties.insert(QStringLiteral("position"), QStringLiteral("absolute"));
        properties.insert(QStringLiteral("top"), QStringLiteral("0"));
        properties.insert(QStringLiteral("right"), QStringLiteral("0"));
        properties.insert(QStringLiteral("bottom"), QStringLiteral("0"));
        properties.insert(QStringLiteral("left"), QStringLiteral("0"));
        // The value is two quote characters, not an empty string, so it survives the empty-value
        // filter. Without a content property the browser would not create the :before box.
        properties.insert(QStringLiteral("content"), QStringLiteral("\"\""));
        properties.insert(QStringLiteral("display"), QStringLiteral("block"));
        properties.insert(m_styleField == OverlayColor ? QStringLiteral("background") : QStringLiteral("opacity"),
                          value);
        break;
    default:
        break;
    }
    return properties;
}

QString PageTemplateStyle::toFullCssSelector(StyleField field) const
{
    // Nothing is put between the block class and the suffix, so a leading space matters: for block
    // 7, " .title" gives ".b7 .title", an element inside the block, while ".title" gives
    // ".b7.title", the block itself.
    QString selector = QStringLiteral(".b%1%2").arg(m_blockId).arg(m_cssSelector);
    if (field == OverlayColor || field == OverlayOpacity)
        selector += QStringLiteral(":before");
    return selector;
}

QString PageTemplateStyle::toStyleFieldName(StyleField field)
{
    const int index = static_cast<int>(field);
    if (index <= 0 || index >= FIELD_COUNT)
        return QString();
    return QLatin1String(FIELD_NAMES[index]);
}

PageTemplateStyle::StyleField PageTemplateStyle::toStyleField(const QString &name)
{
    for (int i = 1; i < FIELD_COUNT; ++i) {
        if (name == QLatin1String(FIELD_NAMES[i]))
            return static_cast<StyleField>(i);
    }
    return Unknown;
}

QString PageTemplateStyle::buildLinearGradient(const QString &fieldValue)
{
    // Runs from a lighter shade to the stored colour by adding 20 to each channel: 16, 32, 48
    // becomes 36, 52, 68. The second stop is the stored text unchanged.
    const HtmlColor color(fieldValue);
    const HtmlColor lighter(color.red() + 20, color.green() + 20, color.blue() + 20);
    return QStringLiteral("linear-gradient(%1, %2)").arg(lighter.toHex(), fieldValue);
}

QHash<QString, QHash<QString, QString>> PageTemplateStyle::toCssProperties(const List &styles)
{
    QHash<QString, QHash<QString, QString>> result;
    for (const auto &style : styles) {
        if (!style)
            continue;
        if (isUnsafeCssText(style->cssSelector(), true)) {
            QtLog::warning() << "PageTemplateStyle::toCssProperties - selector refused, blockId=" << style->blockId();
            continue;
        }
        const QString selector = style->toFullCssSelector(style->styleField());
        // Starts from what earlier values gave this selector, so for the same property the later
        // one in the list wins.
        QHash<QString, QString> properties = result.value(selector);
        const QHash<QString, QString> own = style->toStyleProperties();
        for (auto it = own.cbegin(); it != own.cend(); ++it) {
            // An empty value never erases an earlier one: "red" followed by "" for the same text
            // colour stays "red".
            if (!it.value().isEmpty())
                properties.insert(it.key(), it.value());
        }
        result.insert(selector, properties);
    }
    return result;
}

QString PageTemplateStyle::toStylesheet(const List &styles)
{
    // Selectors and properties in sorted order, so the same styles always give
    // the same stylesheet.
    const auto selectors = toCssProperties(styles);
    QStringList selectorNames = selectors.keys();
    selectorNames.sort();
    QString sheet;
    for (const QString &selector : qAsConst(selectorNames)) {
        const QHash<QString, QString> properties = selectors.value(selector);
        QStringList names = properties.keys();
        // Sorting also writes the background shorthand before background-color and
        // background-image, which it would reset if it came after them.
        names.sort();
        sheet += selector + QStringLiteral(" {");
        for (const QString &name : qAsConst(names))
            sheet += name + QLatin1Char(':') + properties.value(name) + QLatin1Char(';');
        sheet += QStringLiteral("} ");
    }
    return sheet;
}

std::shared_ptr<PageTemplateStyle> PageTemplateStyle::fromJsonObject(const QJsonObject &json)
{
    // The block id is not read from the JSON, so it must be set before a selector is built. A
    // missing or non-string member reads as empty: the number 12 is lost, "12" is kept. A name
    // outside the table gives Unknown.
    auto style = std::make_shared<PageTemplateStyle>();
    style->setCssSelector(json.value(QStringLiteral("cssSelector")).toString());
    style->setStyleField(toStyleField(json.value(QStringLiteral("styleField")).toString()));
    style->setFieldValue(json.value(QStringLiteral("fieldValue")).toString());
    return style;
}

PageTemplateStyle::ListPtr PageTemplateStyle::fromJson(const QString &json)
{
    // The result is never null. Malformed JSON gives a document that is neither object nor array,
    // hence an empty list, and array elements that are not objects are skipped.
    auto list = std::make_shared<List>();
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (doc.isObject()) {
        list->push_back(fromJsonObject(doc.object()));
    } else if (doc.isArray()) {
        const QJsonArray array = doc.array();
        for (const QJsonValue &value : array) {
            if (value.isObject())
                list->push_back(fromJsonObject(value.toObject()));
        }
    }
    return list;
}
