#pragma once

#include <QFont>
#include <QPlainTextEdit>

class QCommonStyle;
class CodeLineNumberArea;

// The plain-text code editor of the dialogs that edit JSON, CSS or HTML
// source: a QPlainTextEdit with a line-number column painted in the current
// appearance's workspace colours, an I-beam cursor, scroll bars drawn by a
// common style, and wheel scrolling over the line numbers.
class PlainTextEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    enum CodeLineNumberPosition {
        LineNumberOnLeft = 0,
        LineNumberOnRight = 1,
    };
    Q_ENUM(CodeLineNumberPosition)

    static const int MARGINS_UPDATE_DELAY_MS = 200;

    explicit PlainTextEditor(QWidget *parent = nullptr);
    ~PlainTextEditor() override;

    void setLineNumberPosition(CodeLineNumberPosition position);
    CodeLineNumberPosition lineNumberPosition() const { return m_lineNumberPosition; }
    void setLineNumberVisible(bool visible);
    int lineNumberAreaWidth() const;
    QWidget *lineNumberArea() const;
    QFont lineNumberFont() const { return m_lineNumberFont; }

    void lineNumberAreaPaintEvent(QPaintEvent *event);
    void handleWheelEvent(QWheelEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onBlockCountChanged(int newBlockCount);
    void onUpdateRequest(const QRect &rect, int dy);
    void onCursorPositionChanged();
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect &rect, int dy);
    void updateLineNumberAreaGeometry();

private:
    QCommonStyle *m_scrollBarStyle;
    CodeLineNumberArea *m_lineNumberArea;
    CodeLineNumberPosition m_lineNumberPosition = LineNumberOnLeft;
    QFont m_lineNumberFont;
    int m_lineNumberPadding = 10;
};
