#include "app/worker/PdfTallPictures.h"

#include "app/worker/PdfListMarks.h"
#include "app/worker/PdfWideTables.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QVector>

namespace {

struct TallPicture
{
    int position;
    int length;
    QTextImageFormat format;
    qreal room;
};

// What a line of the block can be at most and still fit on one page: the
// page's text less the document's margins, the block's own margins and, in
// a table, the padding and borders of its cell.
qreal tallPicturesRoom(const QTextDocument &body, const QTextBlock &block, const QTextCharFormat &format,
                       qreal pageHeight)
{
    qreal room = pageHeight - 2 * body.documentMargin() - block.blockFormat().topMargin()
                 - block.blockFormat().bottomMargin();
    // Below the picture the line keeps the font's descent.
    room -= QFontMetricsF(format.font()).descent() + 1;
    for (QTextFrame *frame = QTextCursor(block).currentFrame(); frame && frame != body.rootFrame();
         frame = frame->parentFrame()) {
        const QTextFrameFormat frameFormat = frame->frameFormat();
        room -= frameFormat.topMargin() + frameFormat.bottomMargin() + 2 * frameFormat.border()
                + 2 * frameFormat.padding();
        if (QTextTable *table = qobject_cast<QTextTable *>(frame)) {
            room -= 2 * (table->format().cellPadding() + table->format().cellSpacing());
            // A table's header rows stand again above its rows on each page.
            const int headerRows = table->format().headerRowCount();
            if (headerRows > 0 && headerRows < table->rows()) {
                QAbstractTextDocumentLayout *layout = body.documentLayout();
                const QTextBlock below = body.findBlock(table->cellAt(headerRows, 0).firstPosition());
                room -= layout->blockBoundingRect(below).top() - layout->frameBoundingRect(table).top();
            }
            // A list item's mark is set level with the picture's line, a
            // little lower and in a larger font: it reaches below the line.
            if (table->rows() == 1 && table->columns() == 2) {
                for (int column = 0; column < 2; ++column) {
                    const QTextBlock mark = body.findBlock(table->cellAt(0, column).firstPosition());
                    const QString text = mark.text().trimmed();
                    if (mark != block && (text == QStringLiteral("\u2022") || text == QStringLiteral("\u2610")
                                          || text == QStringLiteral("\u2611") || text.endsWith(QLatin1Char('.'))))
                        room -= PdfListMarks::MARK_BASELINE_BELOW_TEXT
                                + QFontMetricsF(mark.charFormat().font()).descent() + 1;
                }
            }
        }
    }
    return room;
}

// The height the headings right above the block take (with their margins),
// when the picture at position stands on the block's first line and the
// block opens what follows them (or the tables it opens do, a list item's):
// a heading goes to the next page with what follows it, so the picture must
// leave room for them on its page.
qreal tallPicturesHeadingsAbove(const QTextDocument &body, const QTextBlock &block, int position)
{
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0 || lines->lineForTextPosition(position - block.position()).lineNumber() != 0)
        return 0;
    // Out through the tables it opens (a list item's, its mark beside it).
    int start = block.position();
    QTextFrame *frame = QTextCursor(block).currentFrame();
    while (frame && frame != body.rootFrame()) {
        QTextTable *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            return 0;
        const QTextTableCell cell = table->cellAt(start);
        if (cell.row() != 0 || cell.firstPosition() != start)
            return 0;
        start = table->firstPosition();
        frame = table->parentFrame();
    }
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    qreal height = 0;
    QTextBlock above = start == block.position() ? block.previous() : body.findBlock(start - 1);
    // A table stands after an empty block of its own.
    if (start != block.position() && above.isValid() && above.length() <= 1 && above.blockFormat().headingLevel() <= 0)
        above = above.previous();
    for (; above.isValid() && above.blockFormat().headingLevel() > 0
         && QTextCursor(above).currentFrame() == body.rootFrame();
         above = above.previous()) {
        height += layout->blockBoundingRect(above).height() + above.blockFormat().topMargin()
                  + above.blockFormat().bottomMargin();
    }
    return height;
}

} // namespace

int PdfTallPictures::fitToPage(QTextDocument &body, qreal pageHeight)
{
    if (pageHeight <= 0)
        return 0;
    QVector<TallPicture> pictures;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (!piece.isValid() || !piece.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = piece.charFormat().toImageFormat();
            const qreal room = tallPicturesRoom(body, block, format, pageHeight)
                               - tallPicturesHeadingsAbove(body, block, piece.position());
            const QSizeF size = PdfWideTables::pictureSize(body, format);
            if (room > 1 && size.height() > room && size.width() > 0)
                pictures.append({piece.position(), piece.length(), format, room});
        }
    }
    if (pictures.isEmpty())
        return 0;
    // One change of the document for all of them.
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (const TallPicture &picture : qAsConst(pictures)) {
        const QSizeF size = PdfWideTables::pictureSize(body, picture.format);
        QTextImageFormat format = picture.format;
        format.setHeight(picture.room);
        format.setWidth(size.width() * picture.room / size.height());
        QTextCursor cursor(&body);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    edit.endEditBlock();
    return pictures.size();
}
