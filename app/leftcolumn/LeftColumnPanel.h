#pragma once

#include <QWidget>

namespace Ui {
class LeftColumnPanel;
}

// The left column of the main window: the container of the column's toolbar
// and its page stack. It paints the column background; the main style sheet
// addresses the trees inside it through its object name "leftColumnPanel".
class LeftColumnPanel : public QWidget
{
    Q_OBJECT

public:
    explicit LeftColumnPanel(QWidget *parent = nullptr);
    ~LeftColumnPanel() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::LeftColumnPanel *ui;
};
