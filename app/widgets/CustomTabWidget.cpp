/*
 * Keeps the tabs of the bar and the pages of the stack matched index for index. The stack holds
 * the current index: a press on a tab goes to the stack, and the stack's change signal brings the
 * bar along.
 */
#include "app/widgets/CustomTabWidget.h"

#include "ui_CustomTabWidget.h"

#include "app/widgets/CustomTabBar.h"
#include "utils/QtLog.h"

#include <QStackedWidget>

CustomTabWidget::CustomTabWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomTabWidget)
{
    ui->setupUi(this);
    updateTabBarVisibility();
    ui->tabBar->setAutoFillBackground(false);
    ui->stackedWidget->setAutoFillBackground(false);
    connect(ui->tabBar, &CustomTabBar::tabPressed, this, &CustomTabWidget::onTabPressed);
    // Set by hand because the connection below passes on only later changes.
    ui->tabBar->setCurrentIndex(ui->stackedWidget->currentIndex());
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, ui->tabBar, &CustomTabBar::setCurrentIndex);
}

CustomTabWidget::~CustomTabWidget()
{
    delete ui;
}

int CustomTabWidget::addTab(QWidget *page, const QString &svgFilename, const QString &text, bool previewMode)
{
    // The tab comes before the page: the first page added to an empty stack becomes current at
    // once, and the signal sends index 0 to the bar, which needs that tab by then.
    ui->tabBar->addTab(svgFilename, text, previewMode);
    const int index = ui->stackedWidget->addWidget(page);
    updateTabBarVisibility();
    return index;
}

// Both ends are included: with four pages, removeTabs(1, 2) leaves the former pages 0 and 3.
void CustomTabWidget::removeTabs(int from, int to)
{
    ui->tabBar->removeTabs(from, to);
    // The pages are collected first, since each removal shifts the indexes of those behind it.
    QList<QWidget *> pages;
    for (int i = 0; i < ui->stackedWidget->count(); ++i) {
        if (i >= from && i <= to)
            pages.append(ui->stackedWidget->widget(i));
    }
    for (QWidget *page : pages)
        ui->stackedWidget->removeWidget(page);
    // Removing pages before the current one moves it to a lower index without
    // a change signal; the bar follows the page that stays current.
    ui->tabBar->setCurrentIndex(ui->stackedWidget->currentIndex());
    updateTabBarVisibility();
}

void CustomTabWidget::onTabPressed(int index)
{
    QtLog::debug() << "CustomTabWidget::onTabPressed - index: " << index;
    // The bar is not told here; it follows through currentChanged.
    ui->stackedWidget->setCurrentIndex(index);
}

int CustomTabWidget::currentIndex() const
{
    return ui->stackedWidget->currentIndex();
}

void CustomTabWidget::setCurrentIndex(int index)
{
    ui->tabBar->setCurrentIndex(index);
    ui->stackedWidget->setCurrentIndex(index);
}

CustomTabBar *CustomTabWidget::tabBar() const
{
    return ui->tabBar;
}

QStackedWidget *CustomTabWidget::stackedWidget() const
{
    return ui->stackedWidget;
}

CustomTabBarMoreButton *CustomTabWidget::buttonMore() const
{
    return ui->tabBar->buttonMore();
}

void CustomTabWidget::updateTabBarVisibility()
{
    ui->tabBar->setVisible(ui->stackedWidget->count() > 0);
}
