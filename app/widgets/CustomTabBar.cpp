/*
 * Keeps a list of tab widgets parallel to a layout inside a scroll area and turns their signals
 * into index signals for the owner. A press or an arrow key only emits tabPressed(); the selection
 * moves when the owner answers with setCurrentIndex(). That call, a resize and an update of the
 * current tab each start a delayed scroll to the current tab. Any scrolling then comes back
 * through the scroll bar's signal, which reports the clipped tabs anew. The current index is not
 * corrected when tabs are removed, so the owner has to set it again afterwards.
 */
#include "app/widgets/CustomTabBar.h"

#include "ui_CustomTabBar.h"

#include "app/widgets/CustomTabButton.h"
#include "app/widgets/TabBarSupport.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

CustomTabBar::CustomTabBar(QWidget *parent)
    : BorderedPanel(parent)
    , ui(new Ui::CustomTabBar)
    , m_contextMenu(new QMenu(this))
{
    ui->setupUi(this);
    setFixedHeight(28);
    setFocusPolicy(Qt::TabFocus);
    // The style sheets paint the backgrounds under the panels' borders.
    setAttribute(Qt::WA_StyledBackground);
    ui->tabsContainer->setAttribute(Qt::WA_StyledBackground);
    ui->horizontalLayout->setSpacing(0);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->horizontalLayout_2->setSpacing(0);
    ui->horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    // The stretch stays behind the tabs and takes the spare width, which keeps the tabs packed to
    // the left.
    ui->horizontalLayout_2->addStretch();

    ui->scrollArea->setFrameShape(QFrame::NoFrame);
    ui->scrollArea->setFrameShadow(QFrame::Plain);
    ui->scrollArea->setLineWidth(0);
    // The bars are hidden, but the horizontal one still holds the scroll position that isClipped()
    // reads and whose changes are reported.
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollArea->setWidgetResizable(true);
    // The bar takes the keyboard focus, not the area inside it.
    ui->scrollArea->setFocusPolicy(Qt::NoFocus);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomTabBar::applyCurrentAppearance);
    connect(ui->scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &CustomTabBar::onScrollBarValueChanged);
}

CustomTabBar::~CustomTabBar()
{
    delete ui;
}

int CustomTabBar::addTab(const QString &svgFilename, const QString &text, bool previewMode)
{
    auto *tab = new CustomTabButton(svgFilename, text, previewMode, this);
    const int index = m_tabButtons.size();
    // The number of tabs so far is the position just before the stretch: with two tabs at 0 and 1,
    // the new one goes to 2 and the stretch moves on to 3.
    ui->horizontalLayout_2->insertWidget(index, tab);
    m_tabButtons.append(tab);
    // One pixel is left free at the left while there are tabs; removeTabs() takes it back with the
    // last one.
    ui->horizontalLayout->setContentsMargins(1, 0, 0, 0);

    // Positions are looked up when the signal comes, so that they stay right
    // after other tabs were removed.
    connect(tab, &CustomTabButton::tabPressed, this, [this, tab]() { emit tabPressed(m_tabButtons.indexOf(tab)); });
    connect(tab, &CustomTabButton::tabClosingRequested, this,
            [this, tab]() { emit tabClosingRequested(m_tabButtons.indexOf(tab)); });
    connect(tab, &CustomTabButton::contextMenuRequested, this,
            [this, tab](const QPoint &globalPos) { showContextMenu(tab, globalPos); });
    // The current index may have been set before its tab existed, so the new tab can be the one to
    // mark.
    markFocusedTab();
    return index;
}

void CustomTabBar::updateTab(int index, const QString &svgFilename, const QString &text, bool previewMode)
{
    CustomTabButton *tab = tabAt(index);
    if (!tab)
        return;
    tab->setSvgFilename(svgFilename);
    tab->setText(text);
    tab->setPreviewMode(previewMode);
    // The tab's width is fixed, so a new text changes it only through this call.
    tab->adjustWidth();
    // A changed width can push the current tab partly out of view. Other tabs do not cause
    // scrolling.
    if (index == m_currentIndex)
        scheduleScrollToCurrent();
}

void CustomTabBar::removeTabs(int from, int to)
{
    // The tabs are collected first because each removal shifts the later indexes. For A, B, C, D
    // and the range 1 to 2 this picks B and C, whatever happens to the list afterwards. Indexes
    // outside the list simply match nothing.
    QList<CustomTabButton *> removed;
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        if (i >= from && i <= to)
            removed.append(m_tabButtons.at(i));
    }
    for (CustomTabButton *tab : removed) {
        ui->horizontalLayout_2->removeWidget(tab);
        m_tabButtons.removeOne(tab);
        // Without a parent the tab disappears at once. Its deletion waits for the event loop,
        // because the removal may have been started by a signal this very tab is still emitting.
        tab->setParent(nullptr);
        tab->deleteLater();
    }
    if (m_tabButtons.isEmpty())
        ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // The unchanged current index may now stand for a different tab, so the focus mark is set
    // again; the selected look waits for setCurrentIndex().
    markFocusedTab();
}

CustomTabButton *CustomTabBar::tabAt(int index) const
{
    return index >= 0 && index < m_tabButtons.size() ? m_tabButtons.at(index) : nullptr;
}

void CustomTabBar::setCurrentIndex(int currentIndex)
{
    // The index is stored unchecked. With -1, or any index without a tab, every tab is deselected
    // and no scrolling is scheduled.
    m_currentIndex = currentIndex;
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons.at(i)->setSelected(i == currentIndex);
    if (hasValidCurrentIndex())
        scheduleScrollToCurrent();
    markFocusedTab();
}

void CustomTabBar::ensureCurrentTabVisible()
{
    scheduleScrollToCurrent();
}

QList<int> CustomTabBar::clippedIndexes() const
{
    QList<int> indexes;
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        if (isClipped(i))
            indexes.append(i);
    }
    return indexes;
}

bool CustomTabBar::isClipped(int index) const
{
    const CustomTabButton *tab = tabAt(index);
    if (!tab)
        return false;
    const QRect tabRect = tab->geometry();
    const QRect areaRect = ui->scrollArea->geometry();
    const int value = ui->scrollArea->horizontalScrollBar()->value();
    // Subtracting the scroll value gives the tab's visible position, and one pixel of overhang on
    // either side is tolerated. In an area from 0 to 299, a tab from 250 to 349 is clipped at
    // scroll value 0, since 350 > 301, but not at 50, since 300 is within the limit.
    return tabRect.left() - value < areaRect.left() - 1 || tabRect.right() - value + 1 > areaRect.right() + 2;
}

CustomTabBarMoreButton *CustomTabBar::buttonMore() const
{
    return ui->btnMore;
}

QScrollArea *CustomTabBar::scrollArea() const
{
    return ui->scrollArea;
}

void CustomTabBar::setNormalHeight()
{
    setFixedHeight(28);
}

void CustomTabBar::setZeroHeight()
{
    setFixedHeight(0);
}

void CustomTabBar::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setLeftBorderWidth(1.0);
    setLeftBorderColor(appearance->separatorColor);
    // HexArgb keeps the colour's alpha, which the plain name() would drop.
    const QString styleSheet =
        QStringLiteral("background-color: %1;").arg(appearance->background.name(QColor::HexArgb));
    setStyleSheet(styleSheet);
    ui->scrollArea->setStyleSheet(styleSheet);
    ui->tabsContainer->setStyleSheet(styleSheet);
}

void CustomTabBar::onScrollBarValueChanged(int)
{
    emit clippedIndexesChanged(clippedIndexes());
}

void CustomTabBar::resizeEvent(QResizeEvent *event)
{
    BorderedPanel::resizeEvent(event);
    if (!hasValidCurrentIndex())
        return;
    scheduleScrollToCurrent();
    // This reports the state before the delayed scroll; if that moves the bar,
    // onScrollBarValueChanged() reports again.
    emit clippedIndexesChanged(clippedIndexes());
}

void CustomTabBar::scheduleScrollToCurrent()
{
    // The delay lets the layout place new or resized tabs before their geometry is used. Calls are
    // not merged, so several may fire in a row, each for the tab that is current by then.
    // Destroying the bar cancels them.
    QTimer::singleShot(m_scrollDelay, this, &CustomTabBar::scrollToCurrent);
}

void CustomTabBar::scrollToCurrent()
{
    CustomTabButton *tab = tabAt(m_currentIndex);
    if (!tab)
        return;
    // The margin of 50 pixels also brings part of the neighbouring tab into view where there is
    // one.
    ui->scrollArea->ensureWidgetVisible(tab, 50, 50);
    // An over-wide tab shows at least its close icon.
    if (ui->scrollArea->width() < tab->width())
        ui->scrollArea->ensureWidgetVisible(tab->closeIcon(), 50, 50);
}

void CustomTabBar::showContextMenu(CustomTabButton *tab, const QPoint &globalPos)
{
    const int index = m_tabButtons.indexOf(tab);
    if (index < 0)
        return;
    TabBarSupport::runContextMenu(this, m_contextMenu, index, m_tabButtons.size(), globalPos);
}

void CustomTabBar::keyPressEvent(QKeyEvent *event)
{
    // The first callback only reports the wanted index; the second opens the menu at the current
    // tab's lower left corner, as there is no mouse position to use.
    const bool handled = TabBarSupport::handleKey(
        event, m_currentIndex, m_tabButtons.size(), [this](int index) { emit tabPressed(index); },
        [this]() {
            CustomTabButton *tab = tabAt(m_currentIndex);
            showContextMenu(tab, tab->mapToGlobal(tab->rect().bottomLeft()));
        });
    if (!handled)
        BorderedPanel::keyPressEvent(event);
}

void CustomTabBar::focusInEvent(QFocusEvent *event)
{
    BorderedPanel::focusInEvent(event);
    markFocusedTab();
}

void CustomTabBar::focusOutEvent(QFocusEvent *event)
{
    BorderedPanel::focusOutEvent(event);
    markFocusedTab();
}

void CustomTabBar::markFocusedTab()
{
    // Tabs whose mark does not change return early from setFocusMarked(), so running through all
    // of them repaints only those that differ.
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons.at(i)->setFocusMarked(hasFocus() && i == m_currentIndex);
}

bool CustomTabBar::hasValidCurrentIndex() const
{
    return m_currentIndex >= 0 && m_currentIndex < m_tabButtons.size();
}
