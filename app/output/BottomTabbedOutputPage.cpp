/*
 * Shows a row of tabs over a stack of plain text views, one view per item of the tabs model. The
 * model leads: its insertions, changes and removals are copied to the tab bar and the stack, so a
 * model row, a tab and a page share one number. Requests to close come from the bar, are applied
 * to the model, and reach the widgets through its signals. The tabs the bar reports as clipped are
 * marked in the model, which then supplies the count on the more button and the entries of its
 * menu.
 */
#include "app/output/BottomTabbedOutputPage.h"

#include "app/output/OpenTabsModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomTabBar.h"
#include "app/widgets/CustomTabBarMoreButton.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QFontDatabase>
#include <QIcon>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

BottomTabbedOutputPage::BottomTabbedOutputPage(QWidget *parent)
    : CustomToolPage(parent)
    , m_tabBar(new CustomTabBar(this))
    , m_openTabsModel(new OpenTabsModel(this))
    , m_stack(new QStackedWidget(this))
    , m_moreMenu(new QMenu(this))
{
    setLeftBarVisible(true);
    setToolPagePosition(Bottom);
    m_tabBar->buttonMore()->hide();
    headerContentLayout()->addWidget(m_tabBar, 1);

    QPalette transparent = m_stack->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        transparent.setColor(group, QPalette::Window, Qt::transparent);
    m_stack->setPalette(transparent);
    m_stack->setAutoFillBackground(true);
    containerLayout()->addWidget(m_stack);

    // Rows already in the model are added by hand, before the signals are connected, since no
    // insertion will be reported for them.
    for (int row = 0; row < m_openTabsModel->count(); ++row)
        addTab(m_openTabsModel->getItemByIndex(row));

    connect(m_openTabsModel, &OpenTabsModel::dataChanged, this, &BottomTabbedOutputPage::onDataChanged);
    connect(m_openTabsModel, &OpenTabsModel::rowsInserted, this, &BottomTabbedOutputPage::onRowsInserted);
    connect(m_openTabsModel, &OpenTabsModel::rowsRemoved, this, &BottomTabbedOutputPage::onRowsRemoved);
    connect(m_openTabsModel, &OpenTabsModel::clippedCountChanged, this, &BottomTabbedOutputPage::updateButtonMore);
    connect(m_openTabsModel, &OpenTabsModel::countChanged, this, &BottomTabbedOutputPage::onOpenTabsCountChanged);
    connect(m_tabBar, &CustomTabBar::clippedIndexesChanged, this, &BottomTabbedOutputPage::onClippedIndexesChanged);
    connect(m_tabBar, &CustomTabBar::tabPressed, this, &BottomTabbedOutputPage::onTabPressed);
    connect(m_tabBar, &CustomTabBar::tabClosingRequested, this, &BottomTabbedOutputPage::onTabClosingRequsted);
    connect(m_tabBar, &CustomTabBar::closingOthersRequested, this, &BottomTabbedOutputPage::onClosingOthersRequsted);
    connect(m_tabBar, &CustomTabBar::closingAllRequested, this, &BottomTabbedOutputPage::onClosingAllRequsted);
    connect(m_stack, &QStackedWidget::currentChanged, this, &BottomTabbedOutputPage::onCurrentPageChanged);

    // The stack may have chosen its first page while the tabs were added above, before this
    // connection existed, so the bar is aligned once here and follows later changes by signal.
    m_tabBar->setCurrentIndex(m_stack->currentIndex());
    connect(m_stack, &QStackedWidget::currentChanged, m_tabBar, &CustomTabBar::setCurrentIndex);

    connect(m_tabBar->buttonMore(), &CustomTabBarMoreButton::mousePressed, this,
            &BottomTabbedOutputPage::onButtonMorePressed);
    m_tabBar->buttonMore()->hide();
    // With the page as context object, the delayed call is dropped if the page is destroyed first.
    QTimer::singleShot(500, this, &BottomTabbedOutputPage::initButtonMore);
}

int BottomTabbedOutputPage::currentIndex() const
{
    return m_stack->currentIndex();
}

// The bar is set directly as well, because the stack emits currentChanged only when its page
// really changes; without this the bar could stay on another tab.
void BottomTabbedOutputPage::setCurrentIndex(int index)
{
    m_tabBar->setCurrentIndex(index);
    m_stack->setCurrentIndex(index);
}

int BottomTabbedOutputPage::indexOf(const QString &itemValue) const
{
    return m_openTabsModel->indexOfItemValue(itemValue);
}

// Gives null for an index outside the stack, as QStackedWidget::widget() does, so callers have to
// check the result.
QPlainTextEdit *BottomTabbedOutputPage::textEditAt(int index) const
{
    return qobject_cast<QPlainTextEdit *>(m_stack->widget(index));
}

QPlainTextEdit *BottomTabbedOutputPage::textEditOf(const QString &itemValue) const
{
    const int index = indexOf(itemValue);
    return index >= 0 ? textEditAt(index) : nullptr;
}

QString BottomTabbedOutputPage::currentItemValue() const
{
    return m_openTabsModel->itemValueOfIndex(currentIndex());
}

// The path identifies the tab: opening /work/book twice gives one tab, labelled "book". A new
// tab's view is not made here but by addTab, reached through the model's rowsInserted, which must
// have run before setCurrentIndex can show the page.
int BottomTabbedOutputPage::openProjectTab(const QString &projectPath)
{
    int index = indexOf(projectPath);
    if (index < 0)
        index = m_openTabsModel->addItem(QFileInfo(projectPath).fileName(), projectPath,
                                         QStringLiteral(":/icons/project.svg"));
    setCurrentIndex(index);
    return index;
}

// The button belongs to the left bar as its Qt parent; colours are left to styleBarButton.
SvgButton *BottomTabbedOutputPage::addBarButton(const QString &svgFilename, int iconSize, const QString &toolTip)
{
    auto *button = new SvgButton(leftBar());
    button->setFixedSize(20, 20);
    button->setIconSize(iconSize, iconSize);
    button->setSvgFilename(svgFilename);
    button->setToolTip(toolTip);
    leftBarContentLayout()->addWidget(button);
    leftBarContentLayout()->setAlignment(button, Qt::AlignHCenter);
    return button;
}

// Colours are read from the appearance current at the time of the call, so a later change of
// appearance needs another call. Without withIconColor the normal icon colour is left as it was.
void BottomTabbedOutputPage::styleBarButton(SvgButton *button, bool withIconColor, bool withBorders)
{
    const Appearance *appearance = Appearance::current();
    if (withIconColor)
        button->setSvgColorNormal(appearance->statusBarButtonForeground);
    button->setSvgColorDisabled(appearance->foregroundDisabled);
    button->setBackgroundColorNormal(appearance->statusBarButtonBackground);
    button->setBackgroundColorHovered(appearance->statusBarButtonBackgroundHovered);
    button->setBackgroundColorPressed(appearance->statusBarButtonBackgroundPressed);
    if (withBorders) {
        button->setBorderColorNormal(appearance->statusBarButtonBorderColor);
        button->setBorderColorHovered(appearance->statusBarButtonBorderColorHovered);
        button->setBorderColorPressed(appearance->statusBarButtonBorderColorPressed);
    }
}

// The view goes to the end of the stack, so new items have to join the model at its end for rows
// and pages to keep the same numbers.
int BottomTabbedOutputPage::addTab(const OpenTabItem &item)
{
    auto *view = new QPlainTextEdit(m_stack);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    view->setFont(font);
    m_tabBar->addTab(item.itemIconFile(), item.itemText(), false);
    return m_stack->addWidget(view);
}

void BottomTabbedOutputPage::updateTab(int index, const OpenTabItem &item)
{
    m_tabBar->updateTab(index, item.itemIconFile(), item.itemText(), false);
}

void BottomTabbedOutputPage::removeTabs(int first, int last)
{
    m_tabBar->removeTabs(first, last);
    // Goes from the end because each removal shifts the pages after it: for 1 to 2, removing 1
    // first would make the former page 3 the next one taken.
    for (int index = last; index >= first; --index) {
        QWidget *view = m_stack->widget(index);
        if (!view)
            continue;
        m_stack->removeWidget(view);
        // removeWidget() only takes the page out of the stack and leaves it alive, so it is
        // deleted here; pointers obtained earlier from textEditAt or textEditOf are invalid from
        // now on.
        delete view;
    }
}

// A null view is ignored, so the result of textEditOf can be passed straight in. The view jumps to
// the end even when the user had scrolled up.
void BottomTabbedOutputPage::appendPlainLine(QPlainTextEdit *view, const QString &text)
{
    if (!view)
        return;
    view->appendPlainText(text);
    scrollToEnd(view);
}

// The text is read as markup, so literal characters such as < must be escaped by the caller.
void BottomTabbedOutputPage::appendHtmlLine(QPlainTextEdit *view, const QString &html)
{
    if (!view)
        return;
    view->appendHtml(html);
    scrollToEnd(view);
}

void BottomTabbedOutputPage::scrollToEnd(QPlainTextEdit *view)
{
    if (view)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

// Agrees for every tab. An answer of false would make onTabClosingRequsted ignore the request and
// closeTabsExcept leave the row in place.
bool BottomTabbedOutputPage::canCloseTab(int)
{
    return true;
}

void BottomTabbedOutputPage::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    QtLog::debug() << "BottomTabbedOutputPage::onDataChanged - first=" << topLeft.row()
                   << ", last=" << bottomRight.row();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        updateTab(row, m_openTabsModel->getItemByIndex(row));
}

void BottomTabbedOutputPage::onRowsInserted(const QModelIndex &, int first, int last)
{
    QtLog::debug() << "BottomTabbedOutputPage::onRowsInserted - first=" << first << ", last=" << last;
    for (int row = first; row <= last; ++row)
        addTab(m_openTabsModel->getItemByIndex(row));
}

// The model has already dropped these rows, but the bar and the stack still hold them under the
// same numbers, so the range can be used as it is.
void BottomTabbedOutputPage::onRowsRemoved(const QModelIndex &, int first, int last)
{
    QtLog::debug() << "BottomTabbedOutputPage::onRowsRemoved - first=" << first << ", last=" << last;
    removeTabs(first, last);
}

void BottomTabbedOutputPage::initButtonMore()
{
    onClippedIndexesChanged(m_tabBar->clippedIndexes());
    updateButtonMore();
}

void BottomTabbedOutputPage::updateButtonMore()
{
    const int clipped = m_openTabsModel->clippedCount();
    m_tabBar->buttonMore()->setCount(clipped);
    m_tabBar->buttonMore()->setVisible(clipped > 0);
    // Comes after the button is shown or hidden, as that can change the room left for the tabs.
    m_tabBar->ensureCurrentTabVisible();
}

void BottomTabbedOutputPage::onOpenTabsCountChanged()
{
    if (m_openTabsModel->count() <= 0)
        emit SignalBus::get()->hidingToolPageRequested(Bottom);
}

void BottomTabbedOutputPage::onClippedIndexesChanged(const QList<int> &clippedIndexes)
{
    // Every row is set, not just the clipped ones, so that tabs which fit again lose their mark:
    // with five tabs and 3 and 4 clipped, rows 0 to 2 are set to false.
    for (int row = 0; row < m_openTabsModel->count(); ++row)
        m_openTabsModel->setItemClipped(row, clippedIndexes.contains(row));
}

void BottomTabbedOutputPage::onButtonMorePressed(const QPoint &globalPos)
{
    QtLog::debug() << "BottomTabbedOutputPage::onButtonMorePressed - clipped=" << m_openTabsModel->clippedCount();
    // Clearing also deletes the actions the menu owns, and their connections with them, so entries
    // do not pile up from one press to the next.
    m_moreMenu->clear();
    for (const OpenTabItem &item : m_openTabsModel->clippedItems()) {
        QAction *action = m_moreMenu->addAction(QIcon(item.itemIconFile()), item.itemText());
        action->setShortcut(QKeySequence());
        // The value is captured rather than the row, which may have shifted by the time the entry
        // is chosen; if the item is gone by then, nothing happens.
        const QString value = item.itemValue();
        connect(action, &QAction::triggered, this, [this, value]() {
            const int row = m_openTabsModel->indexOfItemValue(value);
            if (row >= 0)
                setCurrentIndex(row);
        });
    }
    ModalCallProvider::get()->execMenu(*m_moreMenu, globalPos);
}

// Only the stack is switched; the bar follows through currentChanged.
void BottomTabbedOutputPage::onTabPressed(int index)
{
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
}

void BottomTabbedOutputPage::onTabClosingRequsted(int index)
{
    if (!canCloseTab(index))
        return;
    // Read before the removal, which changes the stack's own index through onRowsRemoved.
    const int current = m_stack->currentIndex();
    m_openTabsModel->removeByIndex(index);
    if (m_openTabsModel->count() <= 0)
        return;
    // Closing the current tab shows its left neighbour, or the new first tab if it was the first.
    // Closing one before it keeps the same page, now one lower: with 3 current, closing 1 leads to
    // 2. Closing one after it changes nothing.
    int next = current;
    if (index == current)
        next = index > 0 ? index - 1 : 0;
    else if (index < current)
        next = current - 1;
    else
        return;
    setCurrentIndex(next);
}

// Passing -1 keeps no particular tab, as it matches no row. The kept row itself is never asked
// whether it can close.
void BottomTabbedOutputPage::closeTabsExcept(int kept)
{
    QList<int> staying;
    for (int row = 0; row < m_openTabsModel->count(); ++row) {
        if (row == kept || !canCloseTab(row))
            staying.append(row);
    }
    if (staying.isEmpty()) {
        m_openTabsModel->clearItems();
        return;
    }
    // Holds only when the kept tab is the sole one to stay, so the model can drop the rest in a
    // single call.
    if (staying == QList<int>{kept}) {
        m_openTabsModel->removeOthersExceptIndex(kept);
        return;
    }
    // Some tab asked to stay (its child still runs): remove the others one by
    // one, from the end so the rows still to go keep their numbers.
    for (int row = m_openTabsModel->count() - 1; row >= 0; --row) {
        // With five rows, 1 kept and 3 refusing, rows 4, 2 and 0 go in that order, and the numbers
        // in staying remain valid throughout.
        if (!staying.contains(row))
            m_openTabsModel->removeByIndex(row);
    }
}

void BottomTabbedOutputPage::onClosingOthersRequsted(int index)
{
    if (index < 0 || index >= m_openTabsModel->count())
        return;
    // The value is noted first because the row may move: keeping row 3 alone makes it row 0.
    const QString keptValue = m_openTabsModel->itemValueOfIndex(index);
    closeTabsExcept(index);
    if (m_openTabsModel->count() > 0) {
        const int kept = m_openTabsModel->indexOfItemValue(keptValue);
        setCurrentIndex(kept >= 0 ? kept : 0);
    }
}

// Tabs that refuse to close remain, and the first of them is then shown.
void BottomTabbedOutputPage::onClosingAllRequsted(int)
{
    closeTabsExcept(-1);
    if (m_openTabsModel->count() > 0)
        setCurrentIndex(0);
}

void BottomTabbedOutputPage::onCurrentPageChanged(int)
{
}
