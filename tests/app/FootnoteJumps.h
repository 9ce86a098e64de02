#pragma once

#include "utils/PdfTestFiles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The footnotes of a chapter exported to PDF, read back with qpdf and
// poppler: each mark's link jumps to its own note, each note's back link to
// its mark.
namespace FootnoteJumps {

// A chapter named x with two notes: the marks after "river<x>" and
// "mill<x>", the notes "alpha<x>" and "beta<x>", filler between them.
inline QString chapter(const QString &x, const QString &filler)
{
    return QStringLiteral("# Chapter %1\n\nThe river%1[^a] rose and the mill%1[^b] stopped there.\n\n").arg(x) + filler
           + QStringLiteral("[^a]: alpha%1\n[^b]: beta%1\n").arg(x);
}

// Empty when the file's links to its own places are jumps, jumpCount of
// them, each from a mark to its note or back, no two alike, and no link
// goes to an address of the document's own ("#…") or to none; else what
// is wrong.
inline QString check(const QString &pdf, int jumpCount)
{
    QSizeF pageSize;
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf, &pageSize);
    const auto destinations = PdfTestFiles::destinations(pdf);
    // Where each link starts from: the word it is drawn on or right after.
    const auto wordAt = [&](const PdfTestFiles::Link &link) {
        const QRectF box(QPointF(link.rect.left(), pageSize.height() - link.rect.bottom()),
                         QPointF(link.rect.right(), pageSize.height() - link.rect.top()));
        QString best;
        qreal distance = 1e9;
        for (const PdfTestFiles::Word &word : words) {
            // The back link's own sign is no word of the note.
            if (word.page != link.page || word.box.bottom() < box.top() || word.box.top() > box.bottom()
                || word.box.left() > box.left() + 1 || word.text == QStringLiteral("\u21A9"))
                continue;
            const qreal d = qMax<qreal>(0, box.left() - word.box.right());
            if (d < distance) {
                distance = d;
                best = word.text;
            }
        }
        return best;
    };
    const QHash<QString, QString> targets = {{"river", "alpha"}, {"mill", "beta"}, {"alpha", "river"}, {"beta", "mill"}};
    QStringList jumped;
    for (const PdfTestFiles::Link &link : PdfTestFiles::links(pdf)) {
        if (link.uri.contains(QLatin1Char('#')) || (link.destination.isEmpty() && link.uri.isEmpty()))
            return QStringLiteral("a link on page %1 to \"%2\"").arg(link.page).arg(link.uri);
        if (link.destination.isEmpty())
            continue;
        const QString from = wordAt(link);
        QString expected;
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            if (from.startsWith(it.key()))
                expected = it.value() + from.mid(it.key().size(), 1);
        }
        if (expected.isEmpty())
            return QStringLiteral("a link from \"%1\"").arg(from);
        if (!destinations.contains(link.destination))
            return QStringLiteral("no destination named %1").arg(link.destination);
        const QPair<int, double> place = destinations.value(link.destination);
        bool found = false;
        for (const PdfTestFiles::Word &word : words) {
            // The destination is the top of the line the word stands on.
            const double top = pageSize.height() - word.box.top();
            if (word.page == place.first && word.text.startsWith(expected) && top <= place.second + 3
                && top >= place.second - 16)
                found = true;
        }
        if (!found)
            return QStringLiteral("from %1 to %2, page %3 at %4").arg(from, expected).arg(place.first).arg(place.second);
        jumped.append(expected);
    }
    const QSet<QString> distinct(jumped.cbegin(), jumped.cend());
    if (jumped.size() != jumpCount || distinct.size() != jumped.size())
        return QStringLiteral("jumps to %1").arg(jumped.join(QLatin1Char(',')));
    return QString();
}

} // namespace FootnoteJumps
