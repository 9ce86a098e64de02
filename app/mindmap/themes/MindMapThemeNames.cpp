/*
 * Checks theme names and theme texts, and proposes names that are still free. Each check returns a
 * translated message for the user, or an empty string when it finds nothing wrong. The functions
 * keep no state but build on one another: a name is stripped of its ending before it is checked,
 * and rangeProblem expects text that jsonProblem has passed.
 */
#include "app/mindmap/themes/MindMapThemeNames.h"

#include "app/preview/PreviewStyleNames.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "tidytree/theme/ThemeRanges.h"
#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace {
QString qyThemeNameText(const char *text)
{
    return QCoreApplication::translate("MindMapThemeNames", text);
}

// The format category covers invisible characters such as zero-width joiners and direction marks,
// with which two different names could look the same.
bool qyIsControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
           || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}
} // namespace

namespace MindMapThemeNames {

QString withoutJsonEnding(QString name)
{
    static const QLatin1String ending(".json");
    // Repeats until no ending is left: "x.JSON.json" becomes "x". A bare ".json" becomes empty,
    // which problem then refuses.
    while (name.endsWith(ending, Qt::CaseInsensitive))
        name.chop(ending.size());
    return name;
}

QString problem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return qyThemeNameText("The theme name is empty.");
    // Trimmed for the test only, so " .x" is refused as well, while the name itself keeps its
    // blanks.
    if (name.trimmed().startsWith(QLatin1Char('.')))
        return qyThemeNameText("A theme name cannot start with a dot.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return qyThemeNameText("A theme name cannot contain \"/\", \"\\\" or \"..\".");
    if (std::any_of(name.begin(), name.end(), qyIsControl))
        return qyThemeNameText("A theme name cannot contain control characters.");
    // Whatever the name holds, its file must lie directly in the theme folder.
    const QString folder = QDir(PathUtils::mindMapThemeDir()).absolutePath();
    // absolutePath leaves out the file name, so the two are equal only for a file directly in the
    // folder.
    if (QFileInfo(MindMapThemeFactory::customThemePath(name)).absolutePath() != folder)
        return qyThemeNameText("The theme name does not make a file name in the theme folder.");
    return QString();
}

QString duplicateProposal(const QString &source)
{
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    QString proposal = source + QStringLiteral(" (Copy)");
    // For "Dark" the proposals run "Dark (Copy)", "Dark (Copy 1)", "Dark (Copy 2)" until one is
    // free.
    for (int k = 1; factory->contains(proposal); ++k)
        proposal = source + QStringLiteral(" (Copy ") + QString::number(k) + QLatin1Char(')');
    return proposal;
}

QString newThemeProposal()
{
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    return PreviewStyleNames::firstFree(qyThemeNameText("My Theme"),
                                        [factory](const QString &name) { return factory->contains(name); });
}

QString outsideBuiltIns(QString name)
{
    // A built-in "X" becomes "X 1"; a name that is not built in comes back unchanged.
    for (int j = 1; MindMapThemeFactory::isBuiltIn(name); ++j)
        name += QLatin1Char(' ') + QString::number(j);
    return name;
}

QString jsonProblem(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        // An array is valid JSON too, but a theme has to be an object.
        if (document.isObject())
            return QString();
        return qyThemeNameText("The theme must be a JSON object in braces.");
    }
    // The offset counts UTF-8 bytes; lines and columns count characters.
    const QString before = QString::fromUtf8(bytes.left(error.offset));
    const int line = before.count(QLatin1Char('\n')) + 1;
    const int column = before.size() - (before.lastIndexOf(QLatin1Char('\n')) + 1) + 1;
    return qyThemeNameText("The theme is not valid JSON: %1 at line %2, column %3.")
        .arg(error.errorString())
        .arg(line)
        .arg(column);
}

QString rangeProblem(const QString &text)
{
    // Parse errors are not looked at here: text that is not a JSON object is treated as an empty
    // one.
    const QList<ThemeRanges::OutOfRange> found =
        ThemeRanges::outOfRange(QJsonDocument::fromJson(text.toUtf8()).object());
    QStringList lines;
    for (const ThemeRanges::OutOfRange &field : found) {
        // All four values go into one arg call, so a percent sign and digit inside a field name is
        // not taken for a placeholder.
        lines << qyThemeNameText("\"%1\" is %2; it must lie between %3 and %4.")
                     .arg(field.field, QString::number(field.value), QString::number(field.min),
                          QString::number(field.max));
    }
    // With nothing out of range the list is empty and joins to an empty string, which means no
    // problem.
    return lines.join(QLatin1Char('\n'));
}

} // namespace MindMapThemeNames
