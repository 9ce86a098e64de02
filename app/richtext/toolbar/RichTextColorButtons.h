#pragma once

#include "app/widgets/SvgButton.h"

#include <QColor>

// A colour button of the rich-text toolbar: its icon over a bar in the chosen
// colour. A release opens the colour chooser; the result is stored (the
// button's unset colour when the chooser was cancelled) and reported by the
// subclass's signal, an invalid colour meaning "cancelled".
class RichTextColorBarButton : public SvgButton
{
    Q_OBJECT

protected:
    RichTextColorBarButton(const QString &icon, QWidget *parent);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // What an unset or cancelled colour shows.
    virtual QColor unsetColor() const = 0;
    virtual void announceChosenColor(const QColor &chosen) = 0;

    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
};

// The text-colour button: the letter icon, the appearance's foreground when unset.
class RichTextColorButton : public RichTextColorBarButton
{
    Q_OBJECT

public:
    explicit RichTextColorButton(QWidget *parent = nullptr);

    QColor textColor() const { return color(); }
    void setTextColor(const QColor &textColor) { setColor(textColor); }

signals:
    void textColorSelected(QColor textColor);

protected:
    QColor unsetColor() const override;
    void announceChosenColor(const QColor &chosen) override { emit textColorSelected(chosen); }
};

// The text-background button: transparent when unset.
class RichTextBackgroundButton : public RichTextColorBarButton
{
    Q_OBJECT

public:
    explicit RichTextBackgroundButton(QWidget *parent = nullptr);

    QColor textBackground() const { return color(); }
    void setTextBackground(const QColor &textBackground) { setColor(textBackground); }

signals:
    void textBackgroundSelected(QColor textBackground);

protected:
    QColor unsetColor() const override { return Qt::transparent; }
    void announceChosenColor(const QColor &chosen) override { emit textBackgroundSelected(chosen); }
};
