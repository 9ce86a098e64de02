/*
 * Fills the panel with a stacked widget, without margins, and paints the background that shows
 * wherever the current page does not cover it.
 */
#include "app/widgets/RightColumnPanel.h"

#include "ui_RightColumnPanel.h"

#include "appearance/scheme/Appearance.h"

#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

RightColumnPanel::RightColumnPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RightColumnPanel)
{
    ui->setupUi(this);
    m_stackedWidget = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stackedWidget, 1);
}

RightColumnPanel::~RightColumnPanel()
{
    // The Ui object is a plain holder of pointers outside Qt's parent tree, so it needs its own
    // delete; the child widgets are deleted by QWidget.
    delete ui;
}

QWidget *RightColumnPanel::stackWidget() const
{
    return m_stackedWidget;
}

void RightColumnPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width(), height()), Appearance::current()->rightPanelBackground);
}
