#pragma once

#include "utils/widgets/BorderedPanel.h"

#include <QList>

class CustomTabBarMoreButton;
class CustomTabButton;
class QMenu;
class QScrollArea;

namespace Ui {
class CustomTabBar;
}

// A row of tabs that scrolls sideways when the tabs do not fit, with a more
// button at its right end for the tabs that are cut off. It reports presses,
// close requests and the context-menu commands as tab indexes, and which tabs
// are cut off (clipped) whenever its size or scroll position changes. The
// owner keeps the pages, sets the current index, and shows the more button
// with the number of clipped tabs; the bar never does either itself.
//
// With keyboard focus (reached with Tab), the arrow keys, Home and End report
// a press of the neighbouring, first or last tab, and the menu key (or
// Shift+F10) opens the context menu of the current tab.
class CustomTabBar : public BorderedPanel
{
    Q_OBJECT

public:
    explicit CustomTabBar(QWidget *parent = nullptr);
    ~CustomTabBar() override;

    int addTab(const QString &svgFilename, const QString &text, bool previewMode);
    void updateTab(int index, const QString &svgFilename, const QString &text, bool previewMode);
    // Removes the tabs whose index lies in [from, to]; the current index
    // stays as it is and nothing is emitted.
    void removeTabs(int from, int to);
    int currentIndex() const { return m_currentIndex; }
    int count() const { return m_tabButtons.size(); }
    CustomTabButton *tabAt(int index) const;
    void ensureCurrentTabVisible();
    QList<int> clippedIndexes() const;
    bool isClipped(int index) const;
    CustomTabBarMoreButton *buttonMore() const;
    QScrollArea *scrollArea() const;
    void setNormalHeight();
    // Hides the bar without taking it out of its layout.
    void setZeroHeight();

    // The pause before the current tab is scrolled into view.
    void setScrollDelay(int msec) { m_scrollDelay = msec; }

signals:
    void tabPressed(int index);
    void tabClosingRequested(int index);
    void closingOthersRequested(int index);
    void closingAllRequested(int index);
    void clippedIndexesChanged(const QList<int> &clippedIndexes);

public slots:
    void setCurrentIndex(int currentIndex);

protected slots:
    void applyCurrentAppearance();
    void onScrollBarValueChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void scheduleScrollToCurrent();
    void scrollToCurrent();
    void showContextMenu(CustomTabButton *tab, const QPoint &globalPos);
    void markFocusedTab();
    bool hasValidCurrentIndex() const;

    Ui::CustomTabBar *ui;
    QList<CustomTabButton *> m_tabButtons;
    int m_currentIndex = -1;
    QMenu *m_contextMenu;
    int m_scrollDelay = 50;
};
