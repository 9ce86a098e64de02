#pragma once

#include <QColor>
#include <QWidget>

// A one-line label that paints its text elided to whatever width it has.
class ResizableElidedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ResizableElidedLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The text as it is painted at the current width.
    QString elidedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    QColor m_color;
};
