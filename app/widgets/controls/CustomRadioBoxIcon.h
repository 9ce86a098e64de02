#pragma once

#include <QColor>
#include <QWidget>

namespace Ui {
class CustomRadioBoxIcon;
}

// The round indicator of a radio box: an optional filled circle, an optional
// border and, when checked, a 5 × 5 dot. Its owner sets the colours; every
// setter repaints.
class CustomRadioBoxIcon : public QWidget
{
    Q_OBJECT

public:
    explicit CustomRadioBoxIcon(QWidget *parent = nullptr);
    ~CustomRadioBoxIcon() override;

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CustomRadioBoxIcon *ui;
    double m_borderWidth = 0;
    QColor m_borderColor;
    QColor m_foregroundColor;
    QColor m_backgroundColor;
    bool m_checked = false;
};
