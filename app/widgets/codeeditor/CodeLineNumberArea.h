#pragma once

#include <QWidget>

class PlainTextEditor;

// The line-number column of a PlainTextEditor; it hands painting and the
// mouse wheel to its editor.
class CodeLineNumberArea : public QWidget
{
public:
    explicit CodeLineNumberArea(PlainTextEditor *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    PlainTextEditor *m_editor;
};
