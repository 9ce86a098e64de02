// The rich-text panel's toolbar: commands turned into format edits, and the
// formats at the caret shown back in the toolbar.
#include "app/richtext/RichTextDocumentEditPanel.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/printpreview/PrintPreviewDialog.h"
#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/toolbar/RichTextToolbar.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/html/HtmlUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextList>
#include <QTextTable>

// Connects both directions: the toolbar's signals change the document, and the editor's signals
// bring the toolbar up to date after the caret or its format changes. The toolbar and the editor
// must both exist before this runs.
void RichTextDocumentEditPanel::connectToolbar()
{
    RichTextToolbar *bar = m_toolbar;
    using Panel = RichTextDocumentEditPanel;
    connect(bar, &RichTextToolbar::undoClicked, this, &Panel::onUndoClicked);
    connect(bar, &RichTextToolbar::redoClicked, this, &Panel::onRedoClicked);
    connect(bar, &RichTextToolbar::spellGrammarCheckClicked, this, &Panel::onSpellGrammarCheckClicked);
    connect(bar, &RichTextToolbar::printPreviewClicked, this, &Panel::onPrintPreviewClicked);
    connect(bar, &RichTextToolbar::fontSelected, this, &Panel::onFontSelected);
    connect(bar, &RichTextToolbar::textColorSelected, this, &Panel::onTextColorSelected);
    connect(bar, &RichTextToolbar::textBackgroundSelected, this, &Panel::onTextBackgroundSelected);
    connect(bar, &RichTextToolbar::textStyleSelected, this, &Panel::onTextStyleSelected);
    connect(bar, &RichTextToolbar::textSizeSelected, this, &Panel::onTextSizeSelected);
    connect(bar, &RichTextToolbar::boldChecked, this, &Panel::onBoldChecked);
    connect(bar, &RichTextToolbar::italicChecked, this, &Panel::onItalicChecked);
    connect(bar, &RichTextToolbar::underlineChecked, this, &Panel::onUnderlineChecked);
    connect(bar, &RichTextToolbar::strikeoutChecked, this, &Panel::onStrikeoutChecked);
    connect(bar, &RichTextToolbar::linkClicked, this, &Panel::onLinkClicked);
    connect(bar, &RichTextToolbar::imageClicked, this, &Panel::onImageClicked);
    connect(bar, &RichTextToolbar::screenshotClicked, this, &Panel::onScreenshotClicked);
    connect(bar, &RichTextToolbar::alignmentSelected, this, &Panel::onAlignmentSelected);
    connect(bar, &RichTextToolbar::unorderedListChecked, this, &Panel::onUnorderedListChecked);
    connect(bar, &RichTextToolbar::orderedListChecked, this, &Panel::onOrderedListChecked);
    connect(bar, &RichTextToolbar::columnsClicked, this, &Panel::onColumnsClicked);
    connect(bar, &RichTextToolbar::tableClicked, this, &Panel::onTableClicked);

    RichTextDocumentEdit *edit = richTextEdit();
    connect(edit, &QTextEdit::currentCharFormatChanged, this, &Panel::onCurrentCharFormatChanged);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &Panel::onCursorPositionChanged);
    connect(edit, &DocumentEdit::mousePressed, bar, &RichTextToolbar::hideTablePopup);
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { update(); });
}

void RichTextDocumentEditPanel::onUndoClicked()
{
    documentEdit()->handleUndo();
}

void RichTextDocumentEditPanel::onRedoClicked()
{
    documentEdit()->handleRedo();
}

void RichTextDocumentEditPanel::onSpellGrammarCheckClicked()
{
    QMessageBox box(QMessageBox::Information, QString(),
                    tr("The intelligent spell & grammar checking is under development, which will be "
                       "available soon. Please stay tuned!"),
                    QMessageBox::NoButton, this);
    // The box is built without standard buttons, so this translated one is its only button; as the
    // default it also answers to Return.
    QPushButton *ok = box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    Appearance::fixPushButtons({ok});
    ModalCallProvider::get()->execMessageBox(box);
}

// Reduces the editor's HTML to the body content, centres paragraphs that begin with a picture, and
// then has the image paths and sizes adjusted for the document's location.
QString RichTextDocumentEditPanel::printPreviewHtml(const QString &editorHtml, const QString &documentPath)
{
    QString html = HtmlUtils::getBodyContent(editorHtml);
    // Matches only a p tag without attributes whose first content, apart from white space, is a
    // picture. The captured group puts that picture and its white space back after the new tag.
    static const QRegularExpression leadingImage(QStringLiteral("<p>(\\s*<img[^<>]+>\\s*)"));
    html.replace(leadingImage, QStringLiteral("<p style='text-align: center;'>\\1"));
    return HtmlUtils::toAbsoluteImgPathsAndAdjustImgSizes(documentPath, 460, html);
}

void RichTextDocumentEditPanel::onPrintPreviewClicked()
{
    PrintPreviewDialog dialog(this);
    // The HTML comes from the editor and not from the file, so edits not yet saved appear in the
    // preview.
    dialog.setHtml(printPreviewHtml(richTextEdit()->toHtml(), filePath()));
    ModalCallProvider::get()->execDialog(dialog);
}

void RichTextDocumentEditPanel::onFontSelected(const QString &fontFamily)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onFontSelected - fontFamily=" << fontFamily;
    // The format holds only the property that changes, so merging it leaves the size, the colours
    // and the rest of the text's format alone. The handlers for size, bold, italic, underline and
    // strikeout work the same way.
    QTextCharFormat format;
    format.setFontFamily(fontFamily);
    mergeFormatOnWordOrSelection(format);
}

// Shared by the text and background colours; property is the format key to change, ForegroundBrush
// or BackgroundBrush.
void RichTextDocumentEditPanel::mergeColor(const QColor &color, int property)
{
    if (color.isValid()) {
        QTextCharFormat format;
        // These two keys hold brushes: foreground() and background(), which
        // onCurrentCharFormatChanged() reads, expect a QBrush and not a plain colour.
        format.setProperty(property, QBrush(color));
        mergeFormatOnWordOrSelection(format);
        return;
    }
    // Cancelled: text typed next takes the default colour; what is marked
    // keeps its own.
    QTextCharFormat format = richTextEdit()->currentCharFormat();
    // Leaves the property unset instead of writing a fixed colour, so the default applies even if
    // it changes later.
    format.clearProperty(property);
    richTextEdit()->setCurrentCharFormat(format);
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEditPanel::onTextColorSelected(const QColor &textColor)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onTextColorSelected - textColor=" << textColor;
    mergeColor(textColor, QTextFormat::ForegroundBrush);
}

void RichTextDocumentEditPanel::onTextBackgroundSelected(const QColor &textBackground)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onTextBackgroundSelected - textBackground=" << textBackground;
    mergeColor(textBackground, QTextFormat::BackgroundBrush);
}

void RichTextDocumentEditPanel::onTextStyleSelected(RichTextToolbarWidget::TextStyle textStyle)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onTextStyleSelected - textStyle=" << int(textStyle);
    // The enum's number is passed as the heading level, and onCursorPositionChanged() turns a
    // level back into the enum the same way. The enum values therefore have to stay equal to the
    // levels, 0 to 6.
    richTextEdit()->switchHeading(int(textStyle));
}

void RichTextDocumentEditPanel::onTextSizeSelected(int textSize)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onTextSizeSelected - textSize=" << textSize;
    // A point size has to be above zero. QFont reports -1 for a font sized in pixels, and
    // handleFontChange() hands that number to the toolbar.
    if (textSize <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(static_cast<qreal>(textSize));
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEditPanel::onBoldChecked(bool checked)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onBoldChecked - checked=" << checked;
    QTextCharFormat format;
    // Bold and normal on the weight scale of Qt 5. Normal is written out because a merge cannot
    // remove a property: leaving the weight unset would keep bold text bold.
    format.setFontWeight(checked ? 75 : 50);
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEditPanel::onItalicChecked(bool checked)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onItalicChecked - checked=" << checked;
    QTextCharFormat format;
    format.setFontItalic(checked);
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEditPanel::onUnderlineChecked(bool checked)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onUnderlineChecked - checked=" << checked;
    QTextCharFormat format;
    // NoUnderline is set explicitly for the same reason as the normal weight. Qt updates the
    // font's underline flag along with this style, and that flag is what handleFontChange() reads.
    format.setUnderlineStyle(checked ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEditPanel::onStrikeoutChecked(bool checked)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onStrikeoutChecked - checked=" << checked;
    QTextCharFormat format;
    format.setFontStrikeOut(checked);
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEditPanel::onLinkClicked()
{
    richTextEdit()->requestInsertingLink();
}

void RichTextDocumentEditPanel::onImageClicked()
{
    documentEdit()->requestInsertingImage();
}

void RichTextDocumentEditPanel::onScreenshotClicked()
{
    // The editor's address travels as a number that tells which editor asked. It identifies that
    // editor only as long as the editor exists.
    emit SignalBus::get()->takingScreenshotRequested(
        static_cast<qlonglong>(reinterpret_cast<quintptr>(documentEdit())), filePath());
}

void RichTextDocumentEditPanel::onAlignmentSelected(RichTextToolbarWidget::TextAlignment textAlignment)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onAlignmentSelected - textAlignment=" << int(textAlignment);
    switch (textAlignment) {
    case RichTextToolbarWidget::AlignLeft:
        // Without AlignAbsolute, Qt swaps left and right in right-to-left paragraphs; with it, the
        // button means the side it names. Centre and justify have no side and need no such flag.
        documentEdit()->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case RichTextToolbarWidget::AlignCenter:
        documentEdit()->setAlignment(Qt::AlignHCenter);
        break;
    case RichTextToolbarWidget::AlignRight:
        documentEdit()->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case RichTextToolbarWidget::AlignJustify:
        documentEdit()->setAlignment(Qt::AlignJustify);
        break;
    }
}

// Puts the paragraphs at the cursor into a new list, or takes them out of their list and back to
// plain text. The style is a QTextListFormat::Style number, a disc or a decimal here.
void RichTextDocumentEditPanel::checkList(bool checked, int style)
{
    QTextCursor cursor = documentEdit()->textCursor();
    if (checked) {
        // Groups the indent change and the new list into one undo step.
        cursor.beginEditBlock();
        QTextBlockFormat blockFormat = cursor.blockFormat();
        QTextListFormat listFormat;
        // In a list already, its format is the starting point, so switching from bullets to
        // numbers keeps the indent. createList() below still makes a new list, and items outside
        // the cursor's selection stay in the old one.
        if (cursor.currentList()) {
            listFormat = cursor.currentList()->format();
        } else {
            // The paragraph's indent moves into the list. A paragraph with indent 2 gets a list
            // with indent 3 and its own indent drops to 0; otherwise the two would add up.
            listFormat.setIndent(blockFormat.indent() + 1);
            blockFormat.setIndent(0);
            cursor.setBlockFormat(blockFormat);
        }
        listFormat.setStyle(QTextListFormat::Style(style));
        cursor.createList(listFormat);
        cursor.endEditBlock();
        // The two list buttons exclude each other, so checking one has to release the other.
        if (style == QTextListFormat::ListDisc)
            m_toolbar->setOrderedListChecked(false);
        else
            m_toolbar->setUnorderedListChecked(false);
        return;
    }
    QTextBlockFormat blockFormat = cursor.blockFormat();
    // The object index ties a block to its list, and -1 means that it belongs to none. Heading
    // level 0 makes the block an ordinary paragraph.
    blockFormat.setObjectIndex(-1);
    blockFormat.setHeadingLevel(0);
    cursor.setBlockFormat(blockFormat);
    QTextCharFormat plain;
    // A heading's look sits in the characters and not in the block, so clearing the level alone
    // would leave large bold text. Weight 50 and a size adjustment of 0 are the neutral values.
    plain.setFontWeight(50);
    plain.setProperty(QTextFormat::FontSizeAdjustment, 0);
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.mergeCharFormat(plain);
    // The cursor above is a copy, and changing it does not set the format for typing. The editor's
    // own current format needs the same merge, so that text typed next is plain too.
    documentEdit()->mergeCurrentCharFormat(plain);
}

void RichTextDocumentEditPanel::onUnorderedListChecked(bool checked)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onUnorderedListChecked - checked=" << checked;
    checkList(checked, QTextListFormat::ListDisc);
}

void RichTextDocumentEditPanel::onOrderedListChecked(bool checked)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onOrderedListChecked - checked=" << checked;
    checkList(checked, QTextListFormat::ListDecimal);
}

// Two text columns are a borderless table of three cells in a row: 46 % for each text and 8 % as
// the gap between them, 100 % together.
QTextTableFormat RichTextDocumentEditPanel::textColumnsFormat()
{
    QTextTableFormat format;
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 46),
                                      QTextLength(QTextLength::PercentageLength, 8),
                                      QTextLength(QTextLength::PercentageLength, 46)});
    format.setCellPadding(0);
    format.setCellSpacing(0);
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    return format;
}

QTextTableFormat RichTextDocumentEditPanel::tableFormat(int cols)
{
    QTextTableFormat format;
    // The columns share the width evenly: three columns get 33.3 % each. With no columns the
    // constraints are left out, which also avoids dividing by zero.
    if (cols > 0) {
        QVector<QTextLength> widths;
        for (int i = 0; i < cols; ++i)
            widths << QTextLength(QTextLength::PercentageLength, 100.0 / cols);
        format.setColumnWidthConstraints(widths);
    }
    format.setCellPadding(8);
    // Minus one makes neighbouring cells overlap by a pixel, so their one-pixel borders fall
    // together into a single line.
    format.setCellSpacing(-1);
    format.setBorder(1);
    format.setBorderBrush(QBrush(Appearance::current()->foregroundDisabled, Qt::SolidPattern));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    return format;
}

void RichTextDocumentEditPanel::onColumnsClicked()
{
    QTextCursor cursor = documentEdit()->textCursor();
    // Inserting the table moves this cursor to its first cell, so the text that follows lands in
    // the left column.
    cursor.insertTable(1, 3, textColumnsFormat());
    cursor.insertText(tr("Column 1"));
    // Two cells on, past the gap in the middle, to the right column.
    cursor.movePosition(QTextCursor::NextCell, QTextCursor::MoveAnchor, 2);
    cursor.insertText(tr("Column 2"));
    // Back over the gap to the left column. The cursor is a copy, so the caret goes there only
    // through setTextCursor().
    cursor.movePosition(QTextCursor::PreviousCell, QTextCursor::MoveAnchor, 2);
    documentEdit()->setTextCursor(cursor);
}

void RichTextDocumentEditPanel::onTableClicked(int rows, int cols)
{
    QtLog::debug() << "RichTextDocumentEditPanel::onTableClicked - rows=" << rows << ", cols=" << cols;
    // Qt needs at least one row and one column for a table.
    if (rows <= 0 || cols <= 0)
        return;
    documentEdit()->textCursor().insertTable(rows, cols, tableFormat(cols));
}

void RichTextDocumentEditPanel::onCurrentCharFormatChanged(const QTextCharFormat &format)
{
    handleFontChange(format.font());
    handleTextColorChange(format.foreground().color());
    handleTextBackgroundChange(format.background().color());
}

// Brings the paragraph's traits, such as heading, list and alignment, to the toolbar. Character
// traits arrive separately through onCurrentCharFormatChanged().
void RichTextDocumentEditPanel::onCursorPositionChanged()
{
    const QTextCursor cursor = documentEdit()->textCursor();
    // A heading level outside 0 to 6 would make no valid style; a level of 7, for example, is
    // shown as 6.
    handleTextStyleChange(RichTextToolbarWidget::TextStyle(qBound(0, cursor.blockFormat().headingLevel(), 6)));
    handleListChange(cursor.currentList());
    handleAlignmentChange(documentEdit()->alignment());
    m_toolbar->hideTablePopup();
}

void RichTextDocumentEditPanel::handleFontChange(const QFont &font)
{
    m_toolbar->setFont(font);
    m_toolbar->setTextSize(font.pointSize());
    // In Qt 5 the medium weight is 57, so the button shows bold from demi-bold (63) upwards and
    // not for medium text.
    m_toolbar->setBoldChecked(font.weight() > 57);
    // Oblique text counts as italic as well.
    m_toolbar->setItalicChecked(font.style() != QFont::StyleNormal);
    m_toolbar->setUnderlineChecked(font.underline());
    m_toolbar->setStrikeoutChecked(font.strikeOut());
}

// A null list means that the caret is in no list, and both buttons go off. Any style other than
// the disc, a circle for instance, shows as the ordered list.
void RichTextDocumentEditPanel::handleListChange(const QTextList *list)
{
    const bool bulleted = list && list->format().style() == QTextListFormat::ListDisc;
    m_toolbar->setUnorderedListChecked(bulleted);
    m_toolbar->setOrderedListChecked(list && !bulleted);
}

void RichTextDocumentEditPanel::handleAlignmentChange(Qt::Alignment alignment)
{
    // Tests single bits because the value can carry further flags, such as the AlignAbsolute set
    // by onAlignmentSelected(); comparing for equality would then fail. If no bit matches, the
    // toolbar keeps what it showed before.
    if (alignment & Qt::AlignLeft)
        m_toolbar->setAlignment(RichTextToolbarWidget::AlignLeft);
    else if (alignment & Qt::AlignHCenter)
        m_toolbar->setAlignment(RichTextToolbarWidget::AlignCenter);
    else if (alignment & Qt::AlignRight)
        m_toolbar->setAlignment(RichTextToolbarWidget::AlignRight);
    else if (alignment & Qt::AlignJustify)
        m_toolbar->setAlignment(RichTextToolbarWidget::AlignJustify);
}

void RichTextDocumentEditPanel::handleTextStyleChange(RichTextToolbarWidget::TextStyle textStyle)
{
    m_toolbar->setTextStyle(textStyle);
}

void RichTextDocumentEditPanel::handleTextColorChange(const QColor &color)
{
    m_toolbar->setTextColor(color);
}

void RichTextDocumentEditPanel::handleTextBackgroundChange(const QColor &color)
{
    m_toolbar->setTextBackground(color);
}
