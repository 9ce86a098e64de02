#pragma once

#include "app/widgets/CustomToolPage.h"

#include <QList>
#include <QModelIndex>

class CustomTabBar;
class OpenTabItem;
class OpenTabsModel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class SvgButton;

// A bottom tool page with one tab and one log view per key (the derived
// pages use project paths). The tabs model is the truth about which tabs
// exist; the page mirrors its rows into the tab bar and the stack of log
// views, and offers the tabs the bar cuts off through its more button.
//
// Closing asks canCloseTab() for every tab that would go, also for "Close
// Others" and "Close All": a tab that may not close stays.
class BottomTabbedOutputPage : public CustomToolPage
{
    Q_OBJECT

public:
    explicit BottomTabbedOutputPage(QWidget *parent = nullptr);

    OpenTabsModel *openTabsModel() const { return m_openTabsModel; }
    CustomTabBar *tabBar() const { return m_tabBar; }
    int currentIndex() const;
    void setCurrentIndex(int index);
    int indexOf(const QString &itemValue) const;
    QPlainTextEdit *textEditAt(int index) const;
    // The log view of the tab with this value, or null.
    QPlainTextEdit *textEditOf(const QString &itemValue) const;
    // The value of the current tab, empty with no tab.
    QString currentItemValue() const;

    // The tab of a project (its folder's name, its path as the key), added
    // at the end when there is none, made current; its index.
    int openProjectTab(const QString &projectPath);

    int addTab(const OpenTabItem &item);
    void updateTab(int index, const OpenTabItem &item);
    void removeTabs(int first, int last);

    // Appends a line to a log view (plain text, or HTML) and shows its end.
    static void appendPlainLine(QPlainTextEdit *view, const QString &text);
    static void appendHtmlLine(QPlainTextEdit *view, const QString &html);
    static void scrollToEnd(QPlainTextEdit *view);

protected:
    // A 20 x 20 button in the left bar, below the ones added before.
    SvgButton *addBarButton(const QString &svgFilename, int iconSize, const QString &toolTip);
    // The bar buttons' colours from the current appearance; the icon colour
    // only where the page asks for it.
    static void styleBarButton(SvgButton *button, bool withIconColor, bool withBorders);

public slots:
    virtual bool canCloseTab(int index);
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void initButtonMore();
    void updateButtonMore();
    void onOpenTabsCountChanged();
    void onClippedIndexesChanged(const QList<int> &clippedIndexes);
    void onButtonMorePressed(const QPoint &globalPos);
    void onTabPressed(int index);
    void onTabClosingRequsted(int index);
    void onClosingOthersRequsted(int index);
    void onClosingAllRequsted(int index);
    void onCurrentPageChanged(int index);

private:
    // Removes the rows whose tabs may close, except the kept one (-1: none).
    void closeTabsExcept(int kept);

    CustomTabBar *m_tabBar;
    OpenTabsModel *m_openTabsModel;
    QStackedWidget *m_stack;
    QMenu *m_moreMenu;
};
