#include "FileNameConverter.h"

#include "core/files/ProjectNodeType.h"


namespace {
// Whether a name is one the rules below give back unchanged: lower-case
// letters, digits, ".", "_" and single hyphens inside. Most names of a site's
// links are, and are then neither copied nor looked at again.
bool isSiteOutputName(QStringView text)
{
    const int size = int(text.size());
    for (int i = 0; i < size; ++i) {
        const ushort u = text.at(i).unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_')
            continue;
        if (u == '-' && i > 0 && i + 1 < size && text.at(i - 1) != QLatin1Char('-'))
            continue;
        return false;
    }
    return true;
}

// Site names end up in link addresses, where "#" starts a fragment and "%"
// an escape: neither may stay in the name of a page or output folder.
QString siteOutputName(QString text)
{
    if (isSiteOutputName(text))
        return text;
    text.replace(QLatin1Char('#'), QLatin1Char('-'));
    text.replace(QLatin1Char('%'), QLatin1Char('-'));
    return FileNameConverter::replaceSpecialCharacters(text, true, false, true, QLatin1Char('-'));
}
} // namespace

QString FileNameConverter::replaceSpecialCharacters(const QString &text, bool lowerCase, bool keepBlanks,
                                                    bool keepSlashes, QChar replacement)
{
    const QString source = lowerCase ? text.toLower() : text;
    const auto isSpecial = [keepSlashes, keepBlanks](QChar ch) {
        switch (ch.unicode()) {
        case '?': case '<': case '>': case '\\': case ':': case '*': case '|': case '"': return true;
        case '/': return !keepSlashes;
        case ' ': return !keepBlanks;
        default: return false;
        }
    };
    const auto isBlank = [](QChar ch) {
        const ushort u = ch.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    const auto append = [](QString &out, QChar ch) {
        // A run of hyphens, however it came about, is one hyphen.
        if (ch == QLatin1Char('-') && out.endsWith(QLatin1Char('-')))
            return;
        out += ch;
    };

    // A run of white space becomes one blank or one replacement, the special
    // characters become the replacement, and one replacement is taken off
    // either end.
    QString result;
    result.reserve(source.size());
    const int size = source.size();
    for (int i = 0; i < size; ++i) {
        QChar ch = source.at(i);
        if (isBlank(ch)) {
            while (i + 1 < size && isBlank(source.at(i + 1)))
                ++i;
            ch = keepBlanks ? QLatin1Char(' ') : replacement;
        }
        append(result, isSpecial(ch) ? replacement : ch);
    }
    if (result.startsWith(replacement))
        result.remove(0, 1);
    if (result.endsWith(replacement))
        result.chop(1);
    return result;
}

QString FileNameConverter::getNormalisedFileBaseName(const QString &path)
{
    // A document extension counts only as the final suffix: "notes.mdown" is
    // "notes", and "my.textbook.md" keeps its inner ".text".
    QString base = path.toLower();
    const QStringList extensions = ProjectNodeType::documentFileExtensions();
    for (const QString &ext : extensions) {
        if (base.endsWith(ext)) {
            base.chop(ext.size());
            break;
        }
    }
    return siteOutputName(base);
}

QString FileNameConverter::toHtmlFileName(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The folders follow the folder rule; the file name loses its document
    // suffix, and its dots become hyphens.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QString fileName = getNormalisedFileBaseName(path.mid(slash + 1));
    fileName.replace(QLatin1Char('.'), QLatin1Char('-'));
    if (fileName.isEmpty())
        fileName = QStringLiteral("-");
    const QString folder = slash > 0 ? toOutputFolderPath(path.left(slash)) + QLatin1Char('/') : path.left(slash + 1);
    return folder + fileName + QStringLiteral(".html");
}

QString FileNameConverter::toPdfFileName(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString name = getNormalisedFileBaseName(path);
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    return name;
}

QString FileNameConverter::toProjectPdfFileName(const QString &relativePath)
{
    return replaceSpecialCharacters(toPdfFileName(relativePath), false, false, false, QLatin1Char('-'));
}

QString FileNameConverter::normaliseDirPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return path;
    return toOutputFolderPath(path.left(slash)) + path.mid(slash);
}

QString FileNameConverter::toOutputFolderPath(const QString &folderPath)
{
    // A path whose every folder keeps its name is the path itself.
    bool unchanged = true;
    for (int from = 0; unchanged && from <= folderPath.size();) {
        int slash = folderPath.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            slash = folderPath.size();
        unchanged = isSiteOutputName(QStringView(folderPath).mid(from, slash - from));
        from = slash + 1;
    }
    if (unchanged)
        return folderPath;
    QStringList parts = folderPath.split(QLatin1Char('/'));
    for (QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        const QString name = siteOutputName(part);
        // A name made only of special characters still needs a folder, and
        // one like " .." must not turn into a step out of its parent.
        part = name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ? QStringLiteral("-") : name;
    }
    return parts.join(QLatin1Char('/'));
}
