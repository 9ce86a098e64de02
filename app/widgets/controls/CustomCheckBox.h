#pragma once

#include <QColor>
#include <QWidget>

namespace Ui {
class CustomCheckBox;
}

// The flat check box of dialogs and toolbars: a square indicator with a check
// mark and a text label, drawn in the current appearance's colours. A press
// (mouse, or Space/Return once reached with Tab) flips the state and reports
// it with pressed(); setChecked() reports nothing. A read-only box ignores
// presses.
class CustomCheckBox : public QWidget
{
    Q_OBJECT

public:
    explicit CustomCheckBox(QWidget *parent = nullptr);
    ~CustomCheckBox() override;

    QString text() const;
    void setText(const QString &text);

    bool checked() const { return m_checked; }
    void setChecked(bool checked);

    bool readonly() const { return m_readonly; }
    void setReadonly(bool readonly);

    void setIndicatorBorderWidth(int width);
    void setIndicatorBorderColor(const QColor &color);
    void setIndicatorBackgroundColor(const QColor &color);

signals:
    void pressed(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void applyCurrentAppearance();

private:
    void press();
    void showIndicatorBorder();

    Ui::CustomCheckBox *ui;
    bool m_checked = false;
    bool m_readonly = false;
    QColor m_indicatorBorderColor;
};
