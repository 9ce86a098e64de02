/*
 * Maintains a row of tab widgets in a plain horizontal layout, without scrolling, and reports what
 * the user does with them as indexes. The list and the layout hold the tabs in the same order, so
 * an index means the same in both. Mouse and keyboard presses end in tabPressed(), and the look
 * changes only when the owner calls setCurrentIndex(). The focus mark depends on both the keyboard
 * focus and the current index, so it is worked out again when either changes. After removeTabs()
 * the owner must set the current index, which also renews the mark.
 */
#include "app/widgets/CustomTabBarFlat.h"

#include "app/widgets/CustomTabButtonFlat.h"
#include "app/widgets/TabBarSupport.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>

CustomTabBarFlat::CustomTabBarFlat(QWidget *parent)
    : BorderedPanel(parent)
    , m_layout(new QHBoxLayout(this))
    , m_contextMenu(new QMenu(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(28);
    setBottomBorderWidth(1);
    setFocusPolicy(Qt::TabFocus);
    // The style sheet paints the background under the panel's borders.
    setAttribute(Qt::WA_StyledBackground);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomTabBarFlat::applyCurrentAppearance);
}

int CustomTabBarFlat::addTab(const QString &svgFilename, const QString &text)
{
    auto *tab = new CustomTabButtonFlat(svgFilename, text, this);
    const int index = m_tabs.size();
    // New tabs go to the end, at the same position in the layout as in the list.
    m_layout->insertWidget(index, tab);
    m_tabs.append(tab);

    // Positions are looked up when the event comes, so that they stay right
    // after other tabs were removed.
    connect(tab, &CustomTabButtonFlat::tabPressed, tab, [this, tab]() { emit tabPressed(m_tabs.indexOf(tab)); });
    // The tab itself is the context of these connections, so they end with it and the captured
    // pointer is not used after its deletion.
    connect(tab, &CustomTabButtonFlat::tabClosingRequested, tab,
            [this, tab]() { emit tabClosingRequested(m_tabs.indexOf(tab)); });
    connect(tab, &CustomTabButtonFlat::contextMenuRequested, tab,
            [this, tab](const QPoint &globalPos) { showContextMenu(tab, globalPos); });
    // Without focus no tab is marked, so there is nothing to renew.
    if (hasFocus())
        markFocusedTab();
    return index;
}

void CustomTabBarFlat::updateTab(int index, const QString &svgFilename, const QString &text)
{
    CustomTabButtonFlat *tab = tabAt(index);
    // An index without a tab is ignored, -1 included.
    if (!tab)
        return;
    tab->setSvgFilename(svgFilename);
    tab->setText(text);
}

void CustomTabBarFlat::removeTabs(int first, int last)
{
    // Collecting first keeps the indexes valid while they are compared. Removing during the loop
    // would shift them: after taking out tab 1, the former tab 2 would be at 1 and be skipped.
    QList<CustomTabButtonFlat *> removed;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (i >= first && i <= last)
            removed.append(m_tabs.at(i));
    }
    for (CustomTabButtonFlat *tab : removed) {
        m_layout->removeWidget(tab);
        m_tabs.removeOne(tab);
        // Taking away the parent hides the tab at once, while deleteLater() keeps the object alive
        // until a signal handler of its own that led here has returned.
        tab->setParent(nullptr);
        tab->deleteLater();
    }
}

CustomTabButtonFlat *CustomTabBarFlat::tabAt(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs.at(index) : nullptr;
}

void CustomTabBarFlat::setCurrentIndex(int currentIndex)
{
    // No range check is made: an index without a tab leaves all tabs deselected and unmarked.
    m_currentIndex = currentIndex;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setSelected(i == currentIndex);
    markFocusedTab();
}

void CustomTabBarFlat::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setStyleSheet(QStringLiteral("background-color: %1;").arg(appearance->tabBarBackground.name()));
    setTopBorderColor(appearance->separatorColor);
    setBottomBorderColor(appearance->separatorColor);
}

void CustomTabBarFlat::showContextMenu(CustomTabButtonFlat *tab, const QPoint &globalPos)
{
    const int index = m_tabs.indexOf(tab);
    // A tab that is no longer in the list gets no menu.
    if (index < 0)
        return;
    TabBarSupport::runContextMenu(this, m_contextMenu, index, m_tabs.size(), globalPos);
}

void CustomTabBarFlat::keyPressEvent(QKeyEvent *event)
{
    // The arguments are the state the key is judged by; the callbacks run only for a key that is
    // handled, and other keys go on to the base class.
    const bool handled = TabBarSupport::handleKey(
        event, m_currentIndex, m_tabs.size(), [this](int index) { emit tabPressed(index); },
        [this]() {
            CustomTabButtonFlat *tab = tabAt(m_currentIndex);
            showContextMenu(tab, tab->mapToGlobal(tab->rect().bottomLeft()));
        });
    if (!handled)
        BorderedPanel::keyPressEvent(event);
}

void CustomTabBarFlat::focusInEvent(QFocusEvent *event)
{
    BorderedPanel::focusInEvent(event);
    markFocusedTab();
}

void CustomTabBarFlat::focusOutEvent(QFocusEvent *event)
{
    BorderedPanel::focusOutEvent(event);
    markFocusedTab();
}

void CustomTabBarFlat::markFocusedTab()
{
    // At most one tab passes both tests, and none does while the focus is elsewhere.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setFocusMarked(hasFocus() && i == m_currentIndex);
}
