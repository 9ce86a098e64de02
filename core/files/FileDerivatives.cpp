#include "core/files/FileDerivatives.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace {

struct DerivedSuffix
{
    FileDerivatives::Kind kind = FileDerivatives::NotDerived;
    // Vim and Kate hide their swap files: ".Beta.md.swp" is Beta.md's.
    bool hiddenSource = false;
};

// By the name's last suffix, in lower case.
const QHash<QString, DerivedSuffix> &derivedSuffixes()
{
    using K = FileDerivatives::Kind;
    static const QHash<QString, DerivedSuffix> suffixes = {
        {QStringLiteral(".swp"), {K::EditorFile, true}},       {QStringLiteral(".swo"), {K::EditorFile, true}},
        {QStringLiteral(".swn"), {K::EditorFile, true}},       {QStringLiteral(".kate-swp"), {K::EditorFile, true}},
        {QStringLiteral(".bak"), {K::EditorFile, false}},      {QStringLiteral(".backup"), {K::EditorFile, false}},
        {QStringLiteral(".tmp"), {K::EditorFile, false}},      {QStringLiteral(".save"), {K::EditorFile, false}},
        {QStringLiteral(".autosave"), {K::EditorFile, false}}, {QStringLiteral(".part"), {K::PartialFile, false}},
        {QStringLiteral(".partial"), {K::PartialFile, false}}, {QStringLiteral(".crdownload"), {K::PartialFile, false}},
        {QStringLiteral(".orig"), {K::MergeLeftover, false}},  {QStringLiteral(".rej"), {K::MergeLeftover, false}}};
    return suffixes;
}

// A pattern of a tool that writes its mark into the middle of the name. One
// of the markers, searched first, keeps the pattern from running on ordinary
// names; the pattern's first group is the source's stem, its second the
// source's suffix (the part after the last dot, as the tools take it).
struct DerivedPattern
{
    std::vector<QLatin1String> markers;
    Qt::CaseSensitivity markerCase;
    QRegularExpression pattern;
    FileDerivatives::Kind kind;
};

QRegularExpression derivedExpression(const char *pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression expression(QString::fromLatin1(pattern), options);
    expression.optimize();
    return expression;
}

const std::vector<DerivedPattern> &derivedPatterns()
{
    using K = FileDerivatives::Kind;
    static const std::vector<DerivedPattern> patterns = {
        // git's merge tool: "<stem>_LOCAL_<pid><suffix>" beside "<stem><suffix>".
        {{QLatin1String("_BACKUP_"), QLatin1String("_BASE_"), QLatin1String("_LOCAL_"), QLatin1String("_REMOTE_")},
         Qt::CaseSensitive,
         derivedExpression("^(.+)_(?:BACKUP|BASE|LOCAL|REMOTE|LOCAL_LCONFL|REMOTE_RCONFL)_\\d+(\\.[^.]*)?$"),
         K::MergeSide},
        // Syncthing: "<stem>.sync-conflict-<date>-<time>-<device><suffix>".
        {{QLatin1String(".sync-conflict-")}, Qt::CaseSensitive,
         derivedExpression("^(.+)\\.sync-conflict-\\d{8}-\\d{6}-[A-Za-z0-9]{7}(\\.[^.]*)?$"), K::ConflictCopy},
        // "<stem> (conflicted copy <date> <time>)<suffix>", and with the
        // owner's name: "<stem> (Ann's conflicted copy <date>)<suffix>".
        {{QLatin1String("conflicted copy")}, Qt::CaseInsensitive,
         derivedExpression("^(.+) \\([^()]*conflicted copy[^()]*\\)(\\.[^.]*)?$",
                           QRegularExpression::CaseInsensitiveOption),
         K::ConflictCopy},
        // "<stem>_conflict-<date>-<time><suffix>".
        {{QLatin1String("_conflict-")}, Qt::CaseSensitive,
         derivedExpression("^(.+)_conflict-\\d{8}-\\d{6}(\\.[^.]*)?$"), K::ConflictCopy},
        // "<stem> (SFConflict <owner> <date-time>)<suffix>".
        {{QLatin1String(" (SFConflict ")}, Qt::CaseSensitive,
         derivedExpression("^(.+) \\(SFConflict [^()]*\\)(\\.[^.]*)?$"), K::ConflictCopy}};
    return patterns;
}

bool holdsMarker(const QString &fileName, const DerivedPattern &entry)
{
    for (const QLatin1String &marker : entry.markers) {
        if (fileName.contains(marker, entry.markerCase))
            return true;
    }
    return false;
}

FileDerivatives::Derivation fileDerivation(FileDerivatives::Kind kind, const QString &sourceName)
{
    FileDerivatives::Derivation derivation;
    derivation.kind = kind;
    derivation.sourceName = sourceName;
    return derivation;
}

} // namespace

FileDerivatives::Derivation FileDerivatives::of(const QString &fileName)
{
    if (fileName.isEmpty())
        return {};
    // Backups: "Beta.md~", and numbered ones, "Beta.md.~2~".
    if (fileName.endsWith(QLatin1Char('~'))) {
        static const QRegularExpression numbered(QStringLiteral("^(.+)\\.~\\d+~$"));
        const QRegularExpressionMatch match = numbered.match(fileName);
        return fileDerivation(EditorFile, match.hasMatch() ? match.captured(1) : fileName.chopped(1));
    }
    // Autosaves: "#Beta.md#".
    if (fileName.size() > 1 && fileName.startsWith(QLatin1Char('#')) && fileName.endsWith(QLatin1Char('#')))
        return fileDerivation(EditorFile, fileName.mid(1, fileName.size() - 2));
    // Lock links ".#Beta.md"; the owner files of office programs, "~$Beta.docx".
    if (fileName.startsWith(QLatin1String(".#")) || fileName.startsWith(QLatin1String("~$")))
        return fileDerivation(EditorFile, fileName.mid(2));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const auto suffix = derivedSuffixes().constFind(fileName.mid(dot).toLower());
        if (suffix != derivedSuffixes().constEnd()) {
            QString source = fileName.left(dot);
            if (suffix->hiddenSource && source.size() > 1 && source.startsWith(QLatin1Char('.')))
                source.remove(0, 1);
            return fileDerivation(suffix->kind, source);
        }
    }
    // Further copies of an emergency save: "Beta.md.save.1".
    if (dot > 0 && fileName.at(fileName.size() - 1).isDigit()
        && fileName.contains(QLatin1String(".save."), Qt::CaseInsensitive)) {
        static const QRegularExpression saved(QStringLiteral("^(.+)\\.save\\.\\d+$"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = saved.match(fileName);
        if (match.hasMatch())
            return fileDerivation(EditorFile, match.captured(1));
    }
    // Every pattern's marker holds one of these.
    if (!fileName.contains(QLatin1Char('_')) && !fileName.contains(QLatin1Char('('))
        && !fileName.contains(QLatin1String(".sync-conflict-")))
        return {};
    for (const DerivedPattern &entry : derivedPatterns()) {
        if (!holdsMarker(fileName, entry))
            continue;
        const QRegularExpressionMatch match = entry.pattern.match(fileName);
        if (match.hasMatch())
            return fileDerivation(entry.kind, match.captured(1) + match.captured(2));
    }
    return {};
}

bool FileDerivatives::isDerived(const QString &fileName)
{
    return of(fileName).kind != NotDerived;
}

bool FileDerivatives::isStandaloneCopy(const QString &fileName)
{
    const Kind kind = of(fileName).kind;
    return kind == MergeSide || kind == ConflictCopy;
}

bool FileDerivatives::isLeftover(const QString &fileName)
{
    const Kind kind = of(fileName).kind;
    return kind != NotDerived && kind != MergeSide && kind != ConflictCopy;
}

QStringList FileDerivatives::sourceNames(const QString &fileName)
{
    QStringList names;
    QString name = fileName;
    // Each step takes something off the name, so the chain ends.
    for (;;) {
        const Derivation derivation = of(name);
        if (derivation.kind == NotDerived || derivation.sourceName.isEmpty()
            || derivation.sourceName.size() >= name.size())
            break;
        names << derivation.sourceName;
        name = derivation.sourceName;
    }
    return names;
}
