/*
 * Passes size hints, painting and the wheel over the line numbers on to the editor, which is also
 * the Qt parent of these widgets and so deletes them.
 */
#include "app/editing/editor/DocumentEditChildren.h"

#include "app/editing/editor/DocumentEdit.h"

DocumentEditChild::DocumentEditChild(DocumentEdit *editor)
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

QSize DocumentEditLayer::sizeHint() const
{
    return m_editor->contentsRect().size();
}

DocumentEditCanvas::DocumentEditCanvas(DocumentEdit *editor)
    : DocumentEditLayer(editor)
{
    // Qt fills no background here, so whatever the editor's handler leaves unpainted stays
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void DocumentEditCanvas::paintEvent(QPaintEvent *event)
{
    m_editor->editorCanvasPaintEvent(event);
}

DocumentEditCover::DocumentEditCover(DocumentEdit *editor)
    : DocumentEditLayer(editor)
{
    // Without this the cover, lying on top, would receive the clicks meant for the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DocumentEditCover::paintEvent(QPaintEvent *event)
{
    m_editor->editorCoverPaintEvent(event);
}
