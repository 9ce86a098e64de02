#include "app/editing/editor/DocumentEditChildren.h"

#include "app/editing/editor/DocumentEdit.h"

DocumentLineNumberArea::DocumentLineNumberArea(DocumentEdit *editor)
    : QWidget(editor)
    , m_editor(editor)
{
}

QSize DocumentLineNumberArea::sizeHint() const
{
    return QSize(m_editor->lineNumberAreaWidth(), 0);
}

void DocumentLineNumberArea::paintEvent(QPaintEvent *event)
{
    m_editor->lineNumberAreaPaintEvent(event);
}

void DocumentLineNumberArea::wheelEvent(QWheelEvent *event)
{
    m_editor->handleWheelEvent(event);
}

DocumentEditCanvas::DocumentEditCanvas(DocumentEdit *editor)
    : QWidget(editor)
    , m_editor(editor)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize DocumentEditCanvas::sizeHint() const
{
    return m_editor->contentsRect().size();
}

void DocumentEditCanvas::paintEvent(QPaintEvent *event)
{
    m_editor->editorCanvasPaintEvent(event);
}

DocumentEditCover::DocumentEditCover(DocumentEdit *editor)
    : QWidget(editor)
    , m_editor(editor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DocumentEditCover::sizeHint() const
{
    return m_editor->contentsRect().size();
}

void DocumentEditCover::paintEvent(QPaintEvent *event)
{
    m_editor->editorCoverPaintEvent(event);
}
