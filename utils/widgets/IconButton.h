#pragma once

#include <QWidget>

class QLabel;

namespace Ui {
class IconButton;
}

// A link-like button: an SVG icon and a text label side by side with a
// pointing-hand cursor. It reports the mouse and leaves colours to its owner.
class IconButton : public QWidget
{
    Q_OBJECT

public:
    explicit IconButton(QWidget *parent = nullptr);
    ~IconButton() override;

    QLabel *labelText() const;
    void setIconVisible(bool visible);
    void setSvgFilename(const QString &fileName);
    void setSvgColor(const QColor &color);
    // The size the icon is drawn at; the icon widget stays 16 × 16.
    void setSvgSize(int width, int height);
    void setText(const QString &text);
    void setTextColor(const QColor &color);

signals:
    void mouseEnter();
    void mouseLeave();
    void mousePressed();
    void mouseReleased();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Ui::IconButton *ui;
};
