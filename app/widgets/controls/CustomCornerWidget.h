#pragma once

#include <QColor>
#include <QWidget>

namespace Ui {
class CustomCornerWidget;
}

// The corner between two scroll bars, filled with one colour that its owner
// sets from the appearance.
class CustomCornerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomCornerWidget(QWidget *parent = nullptr);
    ~CustomCornerWidget() override;

    QColor background() const { return m_background; }
    void setBackground(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CustomCornerWidget *ui;
    QColor m_background = Qt::red;
};
