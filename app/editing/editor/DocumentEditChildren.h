#pragma once

#include <QWidget>

class DocumentEdit;

// The three painted helpers of an editor. Each is a child of the editor and
// hands its painting to it.
class DocumentEditChild : public QWidget
{
public:
    explicit DocumentEditChild(DocumentEdit *editor);

protected:
    DocumentEdit *m_editor;
};

// The line numbers, in the viewport margin beside the text.
class DocumentLineNumberArea : public DocumentEditChild
{
public:
    using DocumentEditChild::DocumentEditChild;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// A layer as large as the editor's contents: under the text or over it.
class DocumentEditLayer : public DocumentEditChild
{
public:
    using DocumentEditChild::DocumentEditChild;
    QSize sizeHint() const override;
};

// Under the text: the current-line band and the full-width selection band.
class DocumentEditCanvas : public DocumentEditLayer
{
public:
    explicit DocumentEditCanvas(DocumentEdit *editor);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Over the text, letting the mouse through: the caret and the focus dimming.
class DocumentEditCover : public DocumentEditLayer
{
public:
    explicit DocumentEditCover(DocumentEdit *editor);

protected:
    void paintEvent(QPaintEvent *event) override;
};
