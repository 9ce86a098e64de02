#pragma once

#include <QWidget>

class QStackedWidget;

namespace Ui {
class RightColumnPanel;
}

// The container of the right column: a stack whose pages (the preview) the
// main window adds, on the right panel's background colour.
class RightColumnPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RightColumnPanel(QWidget *parent = nullptr);
    ~RightColumnPanel() override;

    QWidget *stackWidget() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::RightColumnPanel *ui;
    QStackedWidget *m_stackedWidget;
};
