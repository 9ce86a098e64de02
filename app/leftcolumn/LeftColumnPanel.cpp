#include "app/leftcolumn/LeftColumnPanel.h"

#include "appearance/scheme/Appearance.h"

#include <QPainter>

LeftColumnPanel::LeftColumnPanel(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(400, 300);
    setObjectName(QStringLiteral("leftColumnPanel"));
}

void LeftColumnPanel::paintEvent(QPaintEvent *)
{
    // Read at every paint, so an appearance change shows at the next repaint.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), Appearance::current()->leftPanelBackground);
}
