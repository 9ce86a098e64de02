/*
 * Turns links within a document into jumps to named places in the PDF, in two steps around the
 * layout. The first rewrites the character formats: it collects the ids, renames them with the
 * prefix, points matching links at the new names and strips links that lead nowhere. The second
 * reads those names from the laid-out body and turns each into a page and a height. It must follow
 * the first, or the destinations would lack the names the links use.
 */
#include "app/worker/PdfInnerLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace {

// One format to set on a range of characters, noted during the walk and applied after it.
struct InnerLinksChange
{
    int position;
    int length;
    QTextCharFormat format;
};

// The id a link names, percent escapes read; empty for any other address.
QString innerLinksTarget(const QString &href)
{
    // "#caf%C3%A9" gives "café"; a web address and a bare "#" both give an empty string.
    return href.startsWith(QLatin1Char('#')) ? QUrl::fromPercentEncoding(href.mid(1).toUtf8()) : QString();
}

} // namespace

int PdfInnerLinks::prepare(QTextDocument &body, const QString &prefix)
{
    // A full pass of its own, since a link may come before its target, as a footnote's mark does
    // before the note.
    QSet<QString> ids;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            for (const QString &name : it.fragment().charFormat().anchorNames())
                ids.insert(name);
        }
    }
    // Changes are gathered first because setting a format can split or merge fragments and upset
    // the iterators.
    QVector<InnerLinksChange> changes;
    int links = 0;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const QStringList names = format.anchorNames();
            const QString href = format.anchorHref();
            const QString target = innerLinksTarget(href);
            // An anchor without an address is an element's id alone. A web address has no target
            // and is not "#", so it stays a link.
            const bool toNowhere = format.isAnchor() && (href.isEmpty() || (!target.isEmpty() && !ids.contains(target)) || href == QLatin1String("#"));
            const bool inner = format.isAnchor() && !target.isEmpty() && ids.contains(target);
            if (!toNowhere && !inner && (names.isEmpty() || prefix.isEmpty()))
                continue;
            if (toNowhere) {
                // Only the link is taken away; the anchor names stay in the format for
                // addDestinations to find.
                format.setAnchor(false);
                format.clearProperty(QTextFormat::AnchorHref);
            } else if (inner) {
                // Must match the prefixed anchor name once decoded: with prefix "c2-", "#fn-1"
                // becomes "#c2-fn-1".
                format.setAnchorHref(QLatin1Char('#') + QString::fromLatin1(QUrl::toPercentEncoding(prefix + target)));
                ++links;
            }
            if (!names.isEmpty() && !prefix.isEmpty()) {
                QStringList prefixed;
                for (const QString &name : names)
                    prefixed.append(prefix + name);
                format.setAnchorNames(prefixed);
            }
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    if (changes.isEmpty())
        return links;
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (const InnerLinksChange &change : qAsConst(changes)) {
        QTextCursor cursor(&body);
        // Formats change but no characters do, so the positions noted earlier stay valid
        // throughout.
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    edit.endEditBlock();
    return links;
}

void PdfInnerLinks::addDestinations(QVector<PdfNamedDestination> &destinations, const QTextDocument &body,
                                    qreal bodyHeight, qreal bodyTopY, int topOffset)
{
    // Cut to whole units; a height below 1 becomes 0 and must not reach the division below.
    const int pageBodyHeight = int(bodyHeight);
    if (pageBodyHeight <= 0)
        return;
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    // An id whose element spans several fragments, say around bold text, keeps the place of its
    // first one.
    QSet<QString> placed;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList names = fragment.charFormat().anchorNames();
            if (names.isEmpty())
                continue;
            // The top of the line the fragment starts on.
            qreal top = layout->blockBoundingRect(block).top();
            if (lines && lines->lineCount() > 0) {
                // The layout counts characters from the start of the block, the fragment from the
                // start of the document.
                const QTextLine line = lines->lineForTextPosition(fragment.position() - block.position());
                top += line.isValid() ? line.y() : lines->lineAt(0).y();
            }
            // With a body height of 700, an offset of 300 and a top of 950, the place is 1250 in
            // the flow: page 2, 550 down. PDF heights grow upwards, so a body top of 780 gives y
            // 230.
            const int inFlow = topOffset + int(top);
            const int page = inFlow / pageBodyHeight + 1;
            const int y = qRound(bodyTopY) - inFlow % pageBodyHeight;
            for (const QString &name : names) {
                if (placed.contains(name))
                    continue;
                placed.insert(name);
                destinations.append({name, page, y});
            }
        }
    }
}
