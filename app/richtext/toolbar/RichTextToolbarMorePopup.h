#pragma once

#include "app/richtext/toolbar/RichTextToolbarWidget.h"

class CustomFlowLayout;

// The overflow popup under the toolbar's More button: a second set of
// controls in a wrapping layout, of which only those that do not fit the
// toolbar are shown, in a bubble whose arrow points at the More button.
class RichTextToolbarMorePopup : public RichTextToolbarWidget
{
    Q_OBJECT

public:
    RichTextToolbarMorePopup(RichTextToolbarWidget *signalOwner, QWidget *btnMore, QWidget *parent = nullptr);

    void adjustGeometry();
    int getChildrenMaxWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    CustomFlowLayout *m_flowLayout;
    int m_arrowWidth = 12;
    int m_arrowHeight = 6;
    QWidget *m_btnMore;
};
