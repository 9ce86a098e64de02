/*
 * Keeps a line-number column beside the text of a QPlainTextEdit. Two things have to agree: the
 * viewport margins, which hold the text clear of the column, and the geometry of the column
 * widget; both take their width from lineNumberAreaWidth(), which grows with the block count.
 * Block count changes set the margins, resizes set the geometry, and update requests scroll or
 * repaint the column. The column calls back into the editor to paint and to scroll, because the
 * block positions and the scroll bar are the editor's.
 */
#include "app/widgets/codeeditor/PlainTextEditor.h"

#include "app/widgets/codeeditor/CodeLineNumberArea.h"
#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"

#include <QCommonStyle>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

PlainTextEditor::PlainTextEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_scrollBarStyle(new QCommonStyle)
    , m_lineNumberArea(new CodeLineNumberArea(this))
{
    m_lineNumberFont.setFamily(QStringLiteral("Monospace"));
    m_lineNumberFont.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
    m_lineNumberFont.setPixelSize(12);

    // setStyle() does not take ownership and both bars share this one style, so the destructor
    // deletes it.
    verticalScrollBar()->setStyle(m_scrollBarStyle);
    horizontalScrollBar()->setStyle(m_scrollBarStyle);
    // A hot spot of -1, -1 makes Qt use the centre of the pixmap.
    viewport()->setCursor(QCursor(QPixmap(QStringLiteral(":/icons/cursor_ibeam.png")), -1, -1));

    connect(this, &QPlainTextEdit::blockCountChanged, this, &PlainTextEditor::onBlockCountChanged);
    connect(this, &QPlainTextEdit::updateRequest, this, &PlainTextEditor::onUpdateRequest);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PlainTextEditor::onCursorPositionChanged);

    setFrameStyle(0);
    setLineWidth(0);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [](int value) {
        QtLog::debug() << "CodeEditor::QScrollBar::valueChanged - value=" << value;
    });
    // Once on screen the column is visible and the margins can be set.
    QTimer::singleShot(MARGINS_UPDATE_DELAY_MS, this, [this] { updateLineNumberAreaWidth(blockCount()); });
}

PlainTextEditor::~PlainTextEditor()
{
    // The scroll bars go with the editor's children, after this destructor:
    // give them their own style back before the shared one is deleted.
    verticalScrollBar()->setStyle(nullptr);
    horizontalScrollBar()->setStyle(nullptr);
    delete m_scrollBarStyle;
}

QWidget *PlainTextEditor::lineNumberArea() const
{
    return m_lineNumberArea;
}

void PlainTextEditor::setLineNumberPosition(CodeLineNumberPosition position)
{
    m_lineNumberPosition = position;
    updateLineNumberAreaGeometry();
}

void PlainTextEditor::setLineNumberVisible(bool visible)
{
    m_lineNumberArea->setVisible(visible);
    updateLineNumberAreaWidth(blockCount());
}

int PlainTextEditor::lineNumberAreaWidth() const
{
    int digits = 1;
    // One digit for each division by ten: 100 blocks go 100, 10, 1 and give 3 digits. With a
    // 7-pixel digit and the padding of 10 on both sides the column is 3 * 7 + 20 = 41 pixels wide.
    for (int count = qMax(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return digits * QFontMetrics(m_lineNumberFont).horizontalAdvance(QLatin1Char('9')) + 2 * m_lineNumberPadding;
}

void PlainTextEditor::onBlockCountChanged(int newBlockCount)
{
    updateLineNumberAreaWidth(newBlockCount);
}

void PlainTextEditor::onUpdateRequest(const QRect &rect, int dy)
{
    updateLineNumberArea(rect, dy);
}

void PlainTextEditor::onCursorPositionChanged()
{
}

void PlainTextEditor::highlightCurrentLine()
{
}

// The count passed in is not used: lineNumberAreaWidth() reads blockCount() itself, which is why
// updateLineNumberArea() can pass 0.
void PlainTextEditor::updateLineNumberAreaWidth(int)
{
    // A hidden column gives its space back to the text. isVisible() is also false while the editor
    // is not yet on screen, so a call made that early sets no margin.
    if (!m_lineNumberArea->isVisible()) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int width = lineNumberAreaWidth();
    if (m_lineNumberPosition == LineNumberOnLeft)
        setViewportMargins(width, 0, 0, 0);
    else
        setViewportMargins(0, 0, width, 0);
}

void PlainTextEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    // A scroll moves the pixels already painted by the same dy as the text; otherwise just the
    // strip beside the changed text is repainted.
    if (dy != 0)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), lineNumberAreaWidth(), rect.height());
    // The whole viewport is being redrawn, so the margin is brought up to date as well.
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void PlainTextEditor::resizeEvent(QResizeEvent *event)
{
    // The base class goes first: it adjusts the scroll bars to the new size, and the geometry
    // below depends on whether the vertical one shows.
    QPlainTextEdit::resizeEvent(event);
    updateLineNumberAreaGeometry();
}

void PlainTextEditor::updateLineNumberAreaGeometry()
{
    const QRect contents = contentsRect();
    const int width = lineNumberAreaWidth();
    if (m_lineNumberPosition == LineNumberOnLeft) {
        m_lineNumberArea->setGeometry(QRect(contents.left(), contents.top(), width, contents.height()));
        return;
    }
    const QScrollBar *bar = verticalScrollBar();
    // isVisibleTo(): the editor itself may not be on screen yet.
    if (bar->isVisibleTo(this)) {
        // The column ends just left of the scroll bar. With contents 400 wide, a 16-pixel bar and
        // a 41-pixel column, right is 383 and the column covers 343 to 383.
        const int right = contents.width() - 1 - bar->width();
        m_lineNumberArea->setGeometry(QRect(right - width + 1, contents.top(), width, contents.height()));
    } else {
        m_lineNumberArea->setGeometry(
            QRect(contents.right() - width + 1, contents.top(), width, contents.height()));
    }
}

void PlainTextEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    if (!m_lineNumberArea->isVisible())
        return;
    const Appearance *appearance = Appearance::current();
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), appearance->workspaceBackground);
    QColor pen = appearance->workspaceForeground;
    pen.setAlphaF(0.75);
    painter.setPen(pen);
    painter.setFont(m_lineNumberFont);

    // The text's line height comes from the cursor rectangle, as the number font may be smaller;
    // half the difference centres the number, so a 20-pixel line and a 14-pixel font give an
    // offset of 3.
    const int lineHeight = cursorRect(textCursor()).height();
    const int fontHeight = QFontMetrics(m_lineNumberFont).height();
    const int width = lineNumberAreaWidth();
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    // Block geometry is in document coordinates; contentOffset() turns it into viewport
    // coordinates, which change as the text scrolls.
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        // Blocks that are hidden or above the painted area are not drawn but still advance top and
        // number, so the numbers after them stay right. A wrapped block is one block and gets one
        // number, on its first line.
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.drawText(0, top + (lineHeight - fontHeight) / 2, width - m_lineNumberPadding, fontHeight,
                             Qt::AlignRight, QString::number(number));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++number;
    }
}

void PlainTextEditor::handleWheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const int pageStep = qMax(1, bar->pageStep());
    // A pixel delta shorter than a page gives 0 here, and the wheel angle decides instead: one
    // notch of 120 makes 3 steps.
    int steps = event->pixelDelta().y() / pageStep;
    if (steps == 0)
        steps = event->angleDelta().y() / 120 * 3;
    // A positive delta scrolls up, hence the minus: from value 10, two notches up are 6 steps and
    // give 4, while from value 2 the result -4 is held at the minimum.
    const int newValue = qBound(bar->minimum(), bar->value() - steps, bar->maximum());
    bar->setValue(newValue);
    QtLog::debug() << "LineNumberArea::wheelEvent - deltaY=" << steps << ", value=" << bar->value()
                   << ", scrollBar->pageStep()=" << bar->pageStep() << ", newValue=" << newValue
                   << ", minimum=" << bar->minimum() << ", maximum=" << bar->maximum();
    event->accept();
}
