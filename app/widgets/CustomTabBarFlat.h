#pragma once

#include "utils/widgets/BorderedPanel.h"

#include <QList>

class CustomTabButtonFlat;
class QHBoxLayout;
class QMenu;

// The row of tabs of the open documents above the central column. It holds
// no document data: its owner adds, updates and removes tabs in step with the
// open files and tells it which tab is current. Presses, close requests and
// the commands of the context menu are reported as tab indexes; the bar never
// selects a tab by itself.
//
// With keyboard focus (reached with Tab), the arrow keys, Home and End report
// a press of the neighbouring, first or last tab, and the menu key (or
// Shift+F10) opens the context menu of the current tab.
class CustomTabBarFlat : public BorderedPanel
{
    Q_OBJECT

public:
    explicit CustomTabBarFlat(QWidget *parent = nullptr);

    int addTab(const QString &svgFilename, const QString &text);
    void updateTab(int index, const QString &svgFilename, const QString &text);
    // Removes the tabs whose index lies in [first, last]; the current index
    // stays as it is, for the owner to set again.
    void removeTabs(int first, int last);
    int currentIndex() const { return m_currentIndex; }
    int count() const { return m_tabs.size(); }
    CustomTabButtonFlat *tabAt(int index) const;

signals:
    void tabPressed(int index);
    void tabClosingRequested(int index);
    void closingOthersRequested(int index);
    void closingAllRequested(int index);

public slots:
    void setCurrentIndex(int currentIndex);

protected slots:
    void applyCurrentAppearance();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showContextMenu(CustomTabButtonFlat *tab, const QPoint &globalPos);
    void markFocusedTab();

    QHBoxLayout *m_layout;
    QList<CustomTabButtonFlat *> m_tabs;
    int m_currentIndex = -1;
    QMenu *m_contextMenu;
};
