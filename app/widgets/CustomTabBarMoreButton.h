#pragma once

#include "utils/widgets/BorderedPanel.h"

namespace Ui {
class CustomTabBarMoreButton;
}

// The button at the right end of CustomTabBar for the tabs that are cut off:
// a down arrow, a list sign and the number of those tabs. It only reports
// presses; the bar's owner sets the number, shows the button and opens its
// list. Reachable with Tab; Space or Return press it.
class CustomTabBarMoreButton : public BorderedPanel
{
    Q_OBJECT

public:
    explicit CustomTabBarMoreButton(QWidget *parent = nullptr);
    ~CustomTabBarMoreButton() override;

    void setCount(int count);
    QString countText() const;

signals:
    void mousePressed(const QPoint &globalPos);

private slots:
    void applyCurrentAppearance();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CustomTabBarMoreButton *ui;
};
