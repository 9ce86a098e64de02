#pragma once

#include "app/widgets/SvgButton.h"

#include <QColor>

// The text-colour button of the rich-text toolbar: the letter icon over a bar
// in the chosen colour. A release opens the colour chooser; the result is
// stored (the appearance's foreground when the chooser was cancelled) and
// reported as chosen, an invalid colour meaning "cancelled".
class RichTextColorButton : public SvgButton
{
    Q_OBJECT

public:
    explicit RichTextColorButton(QWidget *parent = nullptr);

    QColor textColor() const { return m_color; }
    void setTextColor(const QColor &color);

signals:
    void textColorSelected(QColor textColor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
};

// The text-background button: as the colour button, transparent when unset.
class RichTextBackgroundButton : public SvgButton
{
    Q_OBJECT

public:
    explicit RichTextBackgroundButton(QWidget *parent = nullptr);

    QColor textBackground() const { return m_color; }
    void setTextBackground(const QColor &color);

signals:
    void textBackgroundSelected(QColor textBackground);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
};
