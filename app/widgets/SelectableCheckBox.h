#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class SelectableCheckBox;
}

// A check box in a 30-pixel row, indented, whose background shows whether the
// row is selected.
class SelectableCheckBox : public QWidget
{
    Q_OBJECT

public:
    explicit SelectableCheckBox(QWidget *parent = nullptr);
    ~SelectableCheckBox() override;

    QString text() const;
    void setText(const QString &text);
    bool checked() const;
    void setChecked(bool checked);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::SelectableCheckBox *ui;
    bool m_selected = false;
};
