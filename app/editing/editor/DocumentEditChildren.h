#pragma once

#include <QWidget>

class DocumentEdit;

// The three painted helpers of an editor. Each is a child of the editor and
// hands its painting to it.

// The line numbers, in the viewport margin beside the text.
class DocumentLineNumberArea : public QWidget
{
public:
    explicit DocumentLineNumberArea(DocumentEdit *editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    DocumentEdit *m_editor;
};

// Under the text: the current-line band and the full-width selection band.
class DocumentEditCanvas : public QWidget
{
public:
    explicit DocumentEditCanvas(DocumentEdit *editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DocumentEdit *m_editor;
};

// Over the text, letting the mouse through: the caret and the focus dimming.
class DocumentEditCover : public QWidget
{
public:
    explicit DocumentEditCover(DocumentEdit *editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DocumentEdit *m_editor;
};
