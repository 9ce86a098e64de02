#include "app/leftcolumn/LeftColumnPanel.h"
#include "ui_LeftColumnPanel.h"

#include "appearance/scheme/Appearance.h"

#include <QPainter>

LeftColumnPanel::LeftColumnPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LeftColumnPanel)
{
    ui->setupUi(this);
    // The name the main style sheet's rules for the column are written against.
    setObjectName(QStringLiteral("leftColumnPanel"));
}

LeftColumnPanel::~LeftColumnPanel()
{
    delete ui;
}

void LeftColumnPanel::paintEvent(QPaintEvent *)
{
    // Read at every paint, so an appearance change shows at the next repaint.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), Appearance::current()->leftPanelBackground);
}
