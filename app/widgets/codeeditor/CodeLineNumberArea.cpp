/*
 * The column keeps no text, font or scroll state: each override calls the editor, its parent,
 * which also sets its geometry, so the hinted height is 0.
 */
#include "app/widgets/codeeditor/CodeLineNumberArea.h"

#include "app/widgets/codeeditor/PlainTextEditor.h"

CodeLineNumberArea::CodeLineNumberArea(PlainTextEditor *editor)
    : QWidget(editor)
    , m_editor(editor)
{
}

QSize CodeLineNumberArea::sizeHint() const
{
    return QSize(m_editor->lineNumberAreaWidth(), 0);
}

void CodeLineNumberArea::paintEvent(QPaintEvent *event)
{
    m_editor->lineNumberAreaPaintEvent(event);
}

void CodeLineNumberArea::wheelEvent(QWheelEvent *event)
{
    m_editor->handleWheelEvent(event);
}
