/*
 * Reads the Markdown source and the shown words side by side, one index in each; a step consumes
 * an escape, an entity or a plain character, and the first mismatch gives -1.
 */
#include "core/markdown/WrittenTextRun.h"

#include "core/text/HtmlEntities.h"

#include <QRegularExpression>

int WrittenTextRun::end(const QString &text, int start, int limit, const QString &words)
{
    static const QRegularExpression entity(
        QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    limit = qMin(limit, int(text.size()));
    if (start < 0 || start > limit)
        return -1;
    int i = start;
    int j = 0;
    while (j < words.size()) {
        if (i >= limit)
            return -1;
        const QChar c = text.at(i);
        // When the words show the backslash itself, this fails and the plain comparison below
        // takes it.
        if (c == QLatin1Char('\\') && i + 1 < limit && punctuation.contains(text.at(i + 1))
            && words.at(j) == text.at(i + 1)) {
            i += 2;
            ++j;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // Anchored, so that an entity further on is not taken for one at i.
            const QRegularExpressionMatch match =
                entity.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
            if (match.hasMatch() && match.capturedEnd() <= limit) {
                const QString shown = HtmlEntities::decodeAll(match.captured(0));
                // "&amp;" for "&" moves i by 5 and j by 1; an entity that decodes to itself is
                // compared character by character.
                if (shown != match.captured(0) && words.midRef(j, shown.size()) == shown) {
                    i = match.capturedEnd();
                    j += shown.size();
                    continue;
                }
            }
        }
        if (c != words.at(j))
            return -1;
        ++i;
        ++j;
    }
    // Exclusive end: "a\*b" read from 0 for the words "a*b" gives 4.
    return i;
}
