#pragma once

#include "utils/widgets/BorderedPanel.h"

// One 20 x 20 cell of the table size popup's grid; reports the pointer
// entering and leaving it and the mouse button going down and up on it.
class SampleTableCell : public BorderedPanel
{
    Q_OBJECT

public:
    explicit SampleTableCell(QWidget *parent = nullptr);

    void setSelected(bool selected);

signals:
    void mouseEnter();
    void mouseLeave();
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
