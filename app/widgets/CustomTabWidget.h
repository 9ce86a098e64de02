#pragma once

#include <QWidget>

class CustomTabBar;
class CustomTabBarMoreButton;
class QStackedWidget;

namespace Ui {
class CustomTabWidget;
}

// A tab widget made of a CustomTabBar above a stack of pages. The bar shows
// only while there is a page. Removed pages are taken out of the stack, not
// deleted: they belong to the caller.
class CustomTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomTabWidget(QWidget *parent = nullptr);
    ~CustomTabWidget() override;

    int addTab(QWidget *page, const QString &svgFilename, const QString &text, bool previewMode);
    void removeTabs(int from, int to);
    int currentIndex() const;
    void setCurrentIndex(int index);
    CustomTabBar *tabBar() const;
    QStackedWidget *stackedWidget() const;
    CustomTabBarMoreButton *buttonMore() const;

protected slots:
    virtual void onTabPressed(int index);

private:
    void updateTabBarVisibility();

    Ui::CustomTabWidget *ui;
};
