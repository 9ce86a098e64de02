/*
 * Checks what the designer sends before it is stored, written to a file or shown in a page: data
 * names, source paths, addresses, CSS text and block names. Most checks are independent tests that
 * return yes or no; projectPath instead returns the cleaned path, or an empty string when it
 * refuses. For addresses, hasSafeAddresses and withSafeAddresses walk nested values the same way
 * and judge each single value by the name it stands under, through isSafeScalar, which picks the
 * link or the image rules. The first reports a bad address, the second blanks it.
 */
#include "publisher/server/DesignerInput.h"

#include "publisher/site/SiteBlocks.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {
// The slash added to the folder keeps siblings out: "/p/site2" starts with "/p/site" but is not
// inside it. The folder itself counts as inside.
bool isInside(const QString &folder, const QString &path)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

// The nearest existing ancestor of the path (the path itself when it exists),
// with its links resolved, followed by the rest of the path.
QString resolvedPath(const QString &path)
{
    QString existing = path;
    QString rest;
    // Moves one name at a time from the end of the path to rest until something exists. For
    // "/p/new/a.md" with only "/p" present, rest grows to "/new/a.md" and is put behind the
    // resolved "/p". This lets a file that is yet to be created be checked too.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return path;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical + rest;
}

// The colour names of CSS and "transparent", lower-case and sorted.
const char *const DESIGNER_COLOR_NAMES[] = {
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black", "blanchedalmond",
    "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse", "chocolate", "coral",
    "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan", "darkgoldenrod", "darkgray",
    "darkgreen", "darkgrey", "darkkhaki", "darkmagenta", "darkolivegreen", "darkorange", "darkorchid",
    "darkred", "darksalmon", "darkseagreen", "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise",
    "darkviolet", "deeppink", "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick", "floralwhite",
    "forestgreen", "fuchsia", "gainsboro", "ghostwhite", "gold", "goldenrod", "gray", "green", "greenyellow",
    "grey", "honeydew", "hotpink", "indianred", "indigo", "ivory", "khaki", "lavender", "lavenderblush",
    "lawngreen", "lemonchiffon", "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgray",
    "lightgreen", "lightgrey", "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray",
    "lightslategrey", "lightsteelblue", "lightyellow", "lime", "limegreen", "linen", "magenta", "maroon",
    "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple", "mediumseagreen", "mediumslateblue",
    "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue", "mintcream", "mistyrose",
    "moccasin", "navajowhite", "navy", "oldlace", "olive", "olivedrab", "orange", "orangered", "orchid",
    "palegoldenrod", "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru", "pink",
    "plum", "powderblue", "purple", "rebeccapurple", "red", "rosybrown", "royalblue", "saddlebrown", "salmon",
    "sandybrown", "seagreen", "seashell", "sienna", "silver", "skyblue", "slateblue", "slategray", "slategrey",
    "snow", "springgreen", "steelblue", "tan", "teal", "thistle", "tomato", "transparent", "turquoise",
    "violet", "wheat", "white", "whitesmoke", "yellow", "yellowgreen",
};

// The only tag an address may hold: the theme's own placeholder of the path
// from the page to the site root, at its start. Pages render addresses as
// templates, where any other tag could turn a harmless-looking text into
// another address ("{{x}}javascript:…" becomes "javascript:…").
const QString ROOT_PLACEHOLDER = QStringLiteral("{{outputRootRelativeToCurrent}}");

// The address as a page shows it, below the site root: the placeholder at its
// start becomes the root itself ("{{outputRootRelativeToCurrent}}/a.html" is
// "/a.html"). False when the address holds any other tag, or text that would
// run into the placeholder's path ("{{outputRootRelativeToCurrent}}x").
bool withoutRootPlaceholder(const QString &address, QString *resolved)
{
    QString text = address;
    if (text.startsWith(ROOT_PLACEHOLDER)) {
        text = text.mid(ROOT_PLACEHOLDER.size());
        // The placeholder must be followed by a slash or by nothing, as other text would join the
        // last name of the path it stands for.
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('/')))
            return false;
        if (text.isEmpty())
            text = QStringLiteral("/");
    }
    // Looked for after the leading placeholder is cut off, so a second placeholder further on is
    // refused as well.
    if (text.contains(QLatin1String("{{")))
        return false;
    *resolved = text;
    return true;
}

// Videos share the image rules, so a "data:" address under "videoUrl" passes only when it holds an
// image. Names are compared with case.
enum class AddressKind { None, Link, Image };

// What a value of the name becomes in the pages.
AddressKind addressKindOf(const QString &name)
{
    if (name == QLatin1String("linkUrl"))
        return AddressKind::Link;
    if (name == QLatin1String("imageUrl") || name == QLatin1String("videoUrl"))
        return AddressKind::Image;
    return AddressKind::None;
}

// A single value (no map or list) stored under the name.
bool isSafeScalar(const QString &name, const QVariant &value)
{
    // Names that hold no address accept any value. For the others the value is judged as text,
    // whatever its variant type.
    switch (addressKindOf(name)) {
    case AddressKind::Link: return DesignerInput::isLinkAddress(value.toString());
    case AddressKind::Image: return DesignerInput::isImageAddress(value.toString());
    case AddressKind::None: break;
    }
    return true;
}

// Maps and lists are walked; the items of a list stand under the list's name.
template<typename Map>
Map mapWithSafeAddresses(Map map)
{
    // Works on its own copy of the map, so the caller's value stays as it was. Each entry is
    // judged under its own key, not under the name of the map around it.
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = DesignerInput::withSafeAddresses(it.key(), it.value());
    return map;
}

bool isCssColorName(const QString &word)
{
    const QByteArray key = word.toLower().toLatin1();
    const auto end = std::end(DESIGNER_COLOR_NAMES);
    // The binary search needs the table in sorted order and lower case; a name added out of place
    // could be missed, or hide others. lower_bound stops at the first name not below the word, so
    // equality must still be tested afterwards.
    const auto found = std::lower_bound(std::begin(DESIGNER_COLOR_NAMES), end, key,
                                        [](const char *name, const QByteArray &wanted) { return wanted > name; });
    return found != end && key == *found;
}
} // namespace

bool DesignerInput::isDataName(const QString &name)
{
    // Allows 1 to 128 characters, beginning with a letter: "hero-title_2" passes, "2hero" and
    // "a.b" do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]{0,127}$"));
    return pattern.match(name).hasMatch();
}

QString DesignerInput::projectPath(const QString &projectFolder, const QString &outputFolder,
                                   const QString &sourceFile)
{
    if (sourceFile.isEmpty() || sourceFile.contains(QChar(0)) || sourceFile.contains(QLatin1Char('\\')))
        return QString();
    const QString folder = QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath());
    // Cleaning resolves ".." before the test that follows: in "/p", "docs/../a.md" becomes
    // "/p/a.md" and stays, while "../a.md" becomes "/a.md" and is refused.
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(sourceFile) ? sourceFile
                                                                          : folder + QLatin1Char('/') + sourceFile);
    if (!isInside(folder, path))
        return QString();
    // The text test alone would miss a link inside the project that points elsewhere, so the test
    // is repeated on resolved paths. The folder is resolved as well; otherwise a project reached
    // through a link would refuse its own files.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (!canonicalFolder.isEmpty() && !isInside(canonicalFolder, resolvedPath(path)))
        return QString();
    if (QFileInfo(path).fileName() == QLatin1String(".qyconfig"))
        return QString();
    // Files below the output folder are refused even when that folder lies within the project.
    if (!outputFolder.isEmpty() && isInside(QFileInfo(outputFolder).absoluteFilePath(), path))
        return QString();
    return path;
}

bool DesignerInput::isImageAddress(const QString &given)
{
    // An empty address and "none" both mean no picture, so they pass before any other test.
    if (given.isEmpty() || given.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return true;
    if (given.contains(QChar(0)) || given.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : given) {
        if (c.unicode() < 0x20)
            return false;
    }
    QString address;
    if (!withoutRootPlaceholder(given, &address))
        return false;
    // A scheme is looked for only after the placeholder is gone, so the text tested is the one the
    // page will show. A colon behind a slash, as in "img/a:b.png", does not make a scheme, because
    // the pattern allows no slash before it.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(address);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("http") || name == QLatin1String("https"))
            return QUrl(address, QUrl::StrictMode).isValid();
        return name == QLatin1String("data") && address.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive);
    }
    // Two leading slashes name another host, not a path of the site.
    if (address.startsWith(QLatin1String("//")))
        return false;
    // The path part, decoded, must stay below the site root.
    QString path = address.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    // Query and fragment are cut off before decoding, so an encoded "?" or "#" stays part of the
    // path. Decoding comes before the ".." check, so "%2e%2e/a.png" is treated like "../a.png";
    // backslashes and null characters are looked for again because decoding can bring them in.
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.contains(QLatin1Char('\\')) || path.contains(QChar(0)))
        return false;
    const QString rooted = QDir::cleanPath(QLatin1String("/site/") + path);
    return rooted.startsWith(QLatin1String("/site/")) || rooted == QLatin1String("/site");
}

bool DesignerInput::isLinkAddress(const QString &address)
{
    if (address.trimmed().isEmpty())
        return true;
    // A browser drops control characters and blanks inside a scheme, and
    // reads a backslash as a slash ("/\\host" is another host).
    for (const QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\'))
            return false;
    }
    QString text;
    if (!withoutRootPlaceholder(address.trimmed(), &text))
        return false;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(text);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("http") || name == QLatin1String("https"))
            return QUrl(text, QUrl::StrictMode).isValid();
        // Schemes other than http, https and mailto are refused, "javascript:" and "data:" among
        // them.
        return name == QLatin1String("mailto");
    }
    // Without a scheme: an anchor, a root-relative or a relative path, never
    // an address of another host.
    return !text.startsWith(QLatin1String("//"));
}

bool DesignerInput::hasSafeAddresses(const QString &name, const QVariant &value)
{
    // Maps and hashes pass on each entry's own key, lists pass on the name they stand under. So a
    // list under "linkUrl" has each item tested as a link, and one failing item refuses the whole
    // value. Empty containers pass.
    switch (value.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!hasSafeAddresses(it.key(), it.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            if (!hasSafeAddresses(it.key(), it.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(),
                           [&name](const QVariant &item) { return hasSafeAddresses(name, item); });
    }
    default: return isSafeScalar(name, value);
    }
}

// Keeps the shape of the value: keys and list positions stay, and only a refused address turns
// into an empty text. That text passes both address rules, so a second run changes nothing.
QVariant DesignerInput::withSafeAddresses(const QString &name, const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QVariantMap: return mapWithSafeAddresses(value.toMap());
    case QMetaType::QVariantHash: return mapWithSafeAddresses(value.toHash());
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withSafeAddresses(name, item);
        return list;
    }
    default:
        if (isSafeScalar(name, value))
            return value;
        // The log gets the name only, not the refused address.
        QtLog::warning() << "DesignerInput::withSafeAddresses - an address a page may not show was left out: name="
                         << name;
        return QString();
    }
}

bool DesignerInput::isCssSelector(const QString &selector)
{
    // Up to 200 characters, and an empty selector passes. Commas, braces, quotes and square
    // brackets are outside the set, so lists of selectors and attribute selectors are refused.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9 _.#>:+~()*-]{0,200}$"));
    return pattern.match(selector).hasMatch();
}

bool DesignerInput::isCssValue(const QString &value)
{
    // Refuses characters that could end the declaration or its block, open a string, start an
    // escape or begin a tag. The value's meaning is not checked; an empty one passes, and the
    // limit is 2000 characters.
    static const QRegularExpression unsafe(QStringLiteral("[;{}<>\"'\\\\\\r\\n]"));
    return value.size() <= 2000 && !unsafe.match(value).hasMatch();
}

bool DesignerInput::isCssColor(const QString &value)
{
    // Hex colours have 3, 4, 6 or 8 digits, so "#12345" matches no branch.
    static const QRegularExpression hex(QStringLiteral("^#(?:[0-9A-Fa-f]{3,4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    static const QString number = QStringLiteral("\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)%?\\s*");
    // arg puts the number pattern in all four places. "rgba(0, 0, 0, .5)" matches as two numbers
    // with commas, a third, and the optional fourth. Only the form is tested: "rgb(999, 0, 0)"
    // passes, and the form without commas does not.
    static const QRegularExpression function(
        QStringLiteral("^(?:rgba?|hsla?)\\((?:%1,){2}%1(?:,%1)?\\)$").arg(number),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("^[A-Za-z]+$"));
    const QString text = value.trimmed();
    if (hex.match(text).hasMatch() || function.match(text).hasMatch())
        return true;
    return word.match(text).hasMatch() && isCssColorName(text);
}

bool DesignerInput::isLibraryBlockName(const QString &blockName)
{
    // The name is tested before the library is asked, so no path separator reaches the lookup.
    // Preview files also end in ".html" and therefore need their own exclusion: "_block_a.html"
    // goes on, "_block_a__preview.html" does not.
    if (!blockName.startsWith(QLatin1String("_block_"), Qt::CaseInsensitive)
        || !blockName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
        || blockName.endsWith(QLatin1String("__preview.html"), Qt::CaseInsensitive) || blockName.contains(QLatin1Char('/'))
        || blockName.contains(QLatin1Char('\\')))
        return false;
    // A well-formed name is not enough; the library must also have a regular file for it.
    const QFileInfo file = SiteBlocks::getBlockFileInfo(blockName);
    return !file.filePath().isEmpty() && file.isFile();
}
