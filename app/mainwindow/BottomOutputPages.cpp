/*
 * Keeps a widget stack, its pages and the bottom bar's toggles in step. Requests from the signal
 * bus and clicks on the toggles end in showPage() or hideStack(); the signals that follow run
 * syncToggles(), which sets the toggles from what the stack shows. Until connectBottomBar() is
 * called there is no bar, and the pages work without one.
 */
#include "app/mainwindow/BottomOutputPages.h"

#include "app/bottombar/BottomBar.h"
#include "app/publish/BottomBuildPage.h"
#include "app/publish/BottomPublishPage.h"
#include "app/run/BottomRunStatusPage.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomToolPage.h"

#include <QStackedWidget>

BottomOutputPages::BottomOutputPages(QStackedWidget *stack, std::function<QString()> currentFilePath,
                                     QObject *parent)
    : QObject(parent)
    , m_stack(stack)
    , m_buildPage(new BottomBuildPage(stack))
    , m_publishPage(new BottomPublishPage(stack))
    , m_runStatusPage(new BottomRunStatusPage(std::move(currentFilePath), stack))
{
    m_buildPage->setObjectName(QStringLiteral("bottomBuildPage"));
    m_publishPage->setObjectName(QStringLiteral("bottomPublishPage"));
    m_runStatusPage->setObjectName(QStringLiteral("bottomRunStatusPage"));
    for (QWidget *page : {static_cast<QWidget *>(m_buildPage), static_cast<QWidget *>(m_publishPage),
                          static_cast<QWidget *>(m_runStatusPage)})
        m_stack->addWidget(page);

    // After the page's own reaction (connected first), which opens the tab.
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::projectBuildRequested, this, [this]() { showPage(m_buildPage); });
    connect(bus, &SignalBus::projectPublishRequested, this, [this]() { showPage(m_publishPage); });
    connect(bus, &SignalBus::projectRunRequested, this, [this]() { showPage(m_runStatusPage); });
    connect(bus, &SignalBus::hidingToolPageRequested, this, [this](int position) {
        if (position == CustomToolPage::Bottom)
            hideToolPage();
    });
}

void BottomOutputPages::hideToolPage()
{
    if (m_bar)
        m_bar->collapseToolPage();
    hideStack();
}

// The find page is not added to the stack here, so it has to be put there before its toggle is
// used. Each call adds connections; a second one would double the reactions.
void BottomOutputPages::connectBottomBar(BottomBar *bar, QWidget *findPage)
{
    m_bar = bar;
    m_findPage = findPage;
    const QList<QPair<void (BottomBar::*)(bool), QWidget *>> toggles = {
        {&BottomBar::btnFindStateChanged, findPage},
        {&BottomBar::btnRunStateChanged, m_runStatusPage},
        {&BottomBar::btnBuildStateChanged, m_buildPage},
        {&BottomBar::btnPublishStateChanged, m_publishPage},
    };
    for (const auto &toggle : toggles) {
        // Copied out of the list, which is gone by the time the lambda runs.
        QWidget *page = toggle.second;
        connect(bar, toggle.first, this, [this, page](bool checked) {
            if (checked)
                showPage(page);
            else
                hideStack();
        });
    }
    // Both signals are needed: switching pages in an open stack changes only the current widget,
    // and reopening the stack on the same page changes only its visibility.
    connect(m_stack, &QStackedWidget::currentChanged, this, &BottomOutputPages::syncToggles);
    connect(this, &BottomOutputPages::stackVisibilityChanged, this, &BottomOutputPages::syncToggles);
    connect(m_buildPage, &BottomBuildPage::websiteExported, bar,
            [bar](const QString &folder) { bar->insertFileButton(BottomBarFileButton::WebsiteFolder, folder); });
}

void BottomOutputPages::hideStack()
{
    // A repeated hide emits nothing, which also ends the round trip if unchecking a toggle calls
    // back here.
    if (m_stack->isHidden())
        return;
    m_stack->hide();
    emit stackVisibilityChanged(false);
}

void BottomOutputPages::syncToggles()
{
    if (!m_bar)
        return;
    // After show() this holds even while the window is still off screen, where isVisible() would
    // not be true yet.
    const bool shown = !m_stack->isHidden();
    QWidget *current = m_stack->currentWidget();
    m_bar->btnRun()->setChecked(shown && current == m_runStatusPage);
    m_bar->btnExport()->setChecked(shown && current == m_buildPage);
    m_bar->btnPublish()->setChecked(shown && current == m_publishPage);
    m_bar->btnFind()->setChecked(shown && current == m_findPage);
}

void BottomOutputPages::showPage(QWidget *page)
{
    // The page is set before the stack is shown, so the stack opens on it. From a hidden stack, a
    // page change first syncs the toggles to unchecked, and the visibility signal then checks the
    // right one.
    m_stack->setCurrentWidget(page);
    if (!m_stack->isHidden())
        return;
    m_stack->show();
    emit stackVisibilityChanged(true);
}
