#pragma once

#include <QWidget>

namespace Ui {
class CustomRadioBox;
}

// The flat radio box: a round indicator, an optional icon and a text label in
// the current appearance's colours. A press (mouse, or Space/Return once
// reached with Tab) checks it and reports clicked(), also when it was checked
// already; CustomRadioBoxGroup makes a set of boxes exclusive. setChecked()
// reports nothing; a read-only box ignores presses.
class CustomRadioBox : public QWidget
{
    Q_OBJECT

public:
    explicit CustomRadioBox(QWidget *parent = nullptr);
    ~CustomRadioBox() override;

    QString text() const;
    void setText(const QString &text);
    void setIcon(const QString &svgPath);

    bool checked() const;
    void setChecked(bool checked);

    bool readonly() const { return m_readonly; }
    void setReadonly(bool readonly);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void applyCurrentAppearance();

private:
    void press();

    Ui::CustomRadioBox *ui;
    bool m_readonly = false;
};
