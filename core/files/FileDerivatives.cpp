#include "core/files/FileDerivatives.h"

#include <QRegularExpression>

#include <vector>

namespace {

struct DerivedSuffix
{
    QLatin1String suffix;
    FileDerivatives::Kind kind;
    // Vim and Kate hide their swap files: ".Beta.md.swp" is Beta.md's.
    bool hiddenSource;
};

const std::vector<DerivedSuffix> &derivedSuffixes()
{
    using K = FileDerivatives::Kind;
    static const std::vector<DerivedSuffix> suffixes = {
        {QLatin1String(".swp"), K::EditorFile, true},           {QLatin1String(".swo"), K::EditorFile, true},
        {QLatin1String(".swn"), K::EditorFile, true},           {QLatin1String(".kate-swp"), K::EditorFile, true},
        {QLatin1String(".bak"), K::EditorFile, false},          {QLatin1String(".backup"), K::EditorFile, false},
        {QLatin1String(".tmp"), K::EditorFile, false},          {QLatin1String(".save"), K::EditorFile, false},
        {QLatin1String(".autosave"), K::EditorFile, false},     {QLatin1String(".part"), K::PartialFile, false},
        {QLatin1String(".partial"), K::PartialFile, false},     {QLatin1String(".crdownload"), K::PartialFile, false},
        {QLatin1String(".orig"), K::MergeLeftover, false},      {QLatin1String(".rej"), K::MergeLeftover, false}};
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

FileDerivatives::Derivation derived(FileDerivatives::Kind kind, const QString &sourceName)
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
        return derived(EditorFile, match.hasMatch() ? match.captured(1) : fileName.chopped(1));
    }
    // Autosaves: "#Beta.md#".
    if (fileName.size() > 1 && fileName.startsWith(QLatin1Char('#')) && fileName.endsWith(QLatin1Char('#')))
        return derived(EditorFile, fileName.mid(1, fileName.size() - 2));
    // Lock links ".#Beta.md"; the owner files of office programs, "~$Beta.docx".
    if (fileName.startsWith(QLatin1String(".#")) || fileName.startsWith(QLatin1String("~$")))
        return derived(EditorFile, fileName.mid(2));
    for (const DerivedSuffix &entry : derivedSuffixes()) {
        if (!fileName.endsWith(entry.suffix, Qt::CaseInsensitive))
            continue;
        QString source = fileName.chopped(entry.suffix.size());
        if (entry.hiddenSource && source.size() > 1 && source.startsWith(QLatin1Char('.')))
            source.remove(0, 1);
        return derived(entry.kind, source);
    }
    // Further copies of an emergency save: "Beta.md.save.1".
    if (fileName.contains(QLatin1String(".save."), Qt::CaseInsensitive)) {
        static const QRegularExpression saved(QStringLiteral("^(.+)\\.save\\.\\d+$"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = saved.match(fileName);
        if (match.hasMatch())
            return derived(EditorFile, match.captured(1));
    }
    for (const DerivedPattern &entry : derivedPatterns()) {
        if (!holdsMarker(fileName, entry))
            continue;
        const QRegularExpressionMatch match = entry.pattern.match(fileName);
        if (match.hasMatch())
            return derived(entry.kind, match.captured(1) + match.captured(2));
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
