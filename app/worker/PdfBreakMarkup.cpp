#include "app/worker/PdfBreakMarkup.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Whether the block holds text or an object (a picture).
bool breakMarkupHasContent(const QTextBlock &block)
{
    const QString text = block.text();
    for (const QChar c : text) {
        if (!c.isSpace() || c == QChar::ObjectReplacementCharacter)
            return true;
    }
    return false;
}

} // namespace

QString PdfBreakMarkup::rewrite(const QString &html)
{
    // The level 3 names, in a style attribute or sheet, not inside the
    // CSS 2 names themselves.
    static const QRegularExpression level3(
        QStringLiteral("(?<![-\\w])break-(before|after)\\s*:\\s*(?:page|left|right|recto|verso|always)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = html;
    result.replace(level3, QStringLiteral("page-break-\\1: always"));

    // An empty div or paragraph whose break follows it: the break goes
    // before what follows, where the engine puts the empty block's format.
    static const QRegularExpression emptyBreak(
        QStringLiteral("<(div|p)(\\s[^>]*?)page-break-after(\\s*:\\s*always[^>]*)>(\\s*)</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    result.replace(emptyBreak, QStringLiteral("<\\1\\2page-break-before\\3>\\4</\\1>"));
    return result;
}

int PdfBreakMarkup::dropBreaksAtTheEnd(QTextDocument &body)
{
    int dropped = 0;
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (QTextBlock block = body.lastBlock(); block.isValid(); block = block.previous()) {
        const bool content = breakMarkupHasContent(block);
        QTextBlockFormat format = block.blockFormat();
        QTextFormat::PageBreakFlags breaks = format.pageBreakPolicy();
        // The last block with text keeps a break before itself.
        const QTextFormat::PageBreakFlags droppedFlags =
            content ? QTextFormat::PageBreakFlags(QTextFormat::PageBreak_AlwaysAfter)
                    : (QTextFormat::PageBreak_AlwaysAfter | QTextFormat::PageBreak_AlwaysBefore);
        if (breaks & droppedFlags) {
            format.setPageBreakPolicy(breaks & ~droppedFlags);
            QTextCursor(block).setBlockFormat(format);
            ++dropped;
        }
        if (content)
            break;
    }
    edit.endEditBlock();
    return dropped;
}
