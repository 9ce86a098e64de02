/*
 * Switches the left column between two views, offers a three-way file filter and asks for collapse
 * or expand, all by emitting signals. The checked states of the two view buttons are the only
 * record of the view on show, and each button's handler keeps the other one opposite. A choice
 * made by the user first updates the buttons and then goes out as a signal. Colours and texts are
 * applied once during construction and again when the matching preference changes.
 */
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "ui_LeftColumnToolbar.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/svg/SvgUtils.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

LeftColumnToolbar::LeftColumnToolbar(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LeftColumnToolbar)
    , m_filterMenu(new QMenu(this))
    , m_actionAllFiles(new QAction(this))
    , m_actionDocFiles(new QAction(this))
    , m_actionResFiles(new QAction(this))
{
    ui->setupUi(this);

    // The order of these calls is the order in the menu, and filterActions() returns the actions
    // in the same order.
    m_filterMenu->addAction(m_actionAllFiles);
    m_filterMenu->addAction(m_actionDocFiles);
    m_filterMenu->addAction(m_actionResFiles);
    connect(m_actionAllFiles, &QAction::triggered, this, &LeftColumnToolbar::onMenuAllFilesSelected);
    connect(m_actionDocFiles, &QAction::triggered, this, &LeftColumnToolbar::onMenuDocFilesSelected);
    connect(m_actionResFiles, &QAction::triggered, this, &LeftColumnToolbar::onMenuResFilesSelected);

    const QList<QPair<SvgButton *, QString>> buttons = {
        {ui->btnProjectsView, QStringLiteral(":/icons/btn_project.svg")},
        {ui->btnOutlineView, QStringLiteral(":/icons/btn_outline.svg")},
        // The icon of the filter the projects page starts with.
        {ui->btnFilter, QStringLiteral(":/icons/btn_filter_doc.svg")},
        {ui->btnCollapseOrExpand, QStringLiteral(":/icons/btn_collapse.svg")}};
    for (const auto &button : buttons) {
        button.first->setFixedSize(24, 24);
        button.first->setIconSize(24, 24);
        button.first->setSvgFilename(button.second);
    }
    ui->btnProjectsView->setCheckable(true);
    ui->btnOutlineView->setCheckable(true);

    // The first pass sets colours and texts directly; the connections below repeat it when a
    // preference changes.
    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &LeftColumnToolbar::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &LeftColumnToolbar::applyCurrentLanguage);

    connect(ui->btnProjectsView, &SvgWidget::checkedChanged, this,
            &LeftColumnToolbar::onBtnProjectsViewCheckedChanged);
    connect(ui->btnOutlineView, &SvgWidget::checkedChanged, this, &LeftColumnToolbar::onBtnOutlineViewCheckedChanged);
    connect(ui->btnFilter, &SvgWidget::mouseReleased, this, &LeftColumnToolbar::onBtnFilterClicked);
    connect(ui->btnCollapseOrExpand, &SvgWidget::mouseReleased, this,
            &LeftColumnToolbar::onBtnCollapseOrExpandClicked);

    // Comes last, so that the handlers are already connected. The request emitted here reaches no
    // page, since nothing outside can have connected yet; a page that connects later has to start
    // in the projects view by itself or ask isCurrentOutlineView().
    showProjectsView();
}

LeftColumnToolbar::~LeftColumnToolbar()
{
    // The ui object is not a QObject and has no parent, so it is deleted by hand; the widgets it
    // points to are children of this one.
    delete ui;
}

SvgButton *LeftColumnToolbar::projectsViewButton() const
{
    return ui->btnProjectsView;
}

SvgButton *LeftColumnToolbar::outlineViewButton() const
{
    return ui->btnOutlineView;
}

SvgButton *LeftColumnToolbar::filterButton() const
{
    return ui->btnFilter;
}

SvgButton *LeftColumnToolbar::collapseOrExpandButton() const
{
    return ui->btnCollapseOrExpand;
}

QList<QAction *> LeftColumnToolbar::filterActions() const
{
    return {m_actionAllFiles, m_actionDocFiles, m_actionResFiles};
}

// Calls the handler directly after checking the button, so the request goes out even when the
// button was checked before. If setChecked() reports a change as well, the request is emitted more
// than once, so receivers have to accept repeats.
void LeftColumnToolbar::showProjectsView()
{
    ui->btnProjectsView->setChecked(true);
    onBtnProjectsViewCheckedChanged(true);
}

void LeftColumnToolbar::showOutlineView()
{
    ui->btnOutlineView->setChecked(true);
    onBtnOutlineViewCheckedChanged(true);
}

bool LeftColumnToolbar::isCurrentOutlineView() const
{
    return ui->btnOutlineView->checked();
}

// Sets the other button to the opposite state, which can call that button's handler in turn. With
// projects checked, the outline is unchecked, and its handler sets projects to checked, the state
// it already has. The chain ends there as long as setChecked() reports real changes only.
void LeftColumnToolbar::onBtnProjectsViewCheckedChanged(bool checked)
{
    ui->btnOutlineView->setChecked(!checked);
    ui->btnFilter->setVisible(checked);
    if (checked)
        emit projectsViewRequested();
    else
        emit outlineViewRequested();
}

// Mirrors the projects handler: unchecking the outline asks for the projects view, so both
// handlers name the same view for the same pair of states.
void LeftColumnToolbar::onBtnOutlineViewCheckedChanged(bool checked)
{
    ui->btnProjectsView->setChecked(!checked);
    ui->btnFilter->setVisible(!checked);
    if (checked)
        emit outlineViewRequested();
    else
        emit projectsViewRequested();
}

void LeftColumnToolbar::onBtnFilterClicked(QMouseEvent *event)
{
    // Without an event the menu opens at the button's lower left corner, (0, 24) with the fixed
    // height of 24. The point is relative to the button, so it is mapped to the screen.
    const QPoint local = event ? event->localPos().toPoint() : QPoint(0, ui->btnFilter->height());
    ModalCallProvider::get()->execMenu(*m_filterMenu, ui->btnFilter->mapToGlobal(local));
}

void LeftColumnToolbar::onMenuAllFilesSelected()
{
    // The button takes the icon of the chosen filter. Appearance and language changes do not set
    // this file name again, so the choice stays visible through them.
    ui->btnFilter->setSvgFilename(QStringLiteral(":/icons/btn_filter_all.svg"));
    emit filterAllFiles();
}

void LeftColumnToolbar::onMenuDocFilesSelected()
{
    ui->btnFilter->setSvgFilename(QStringLiteral(":/icons/btn_filter_doc.svg"));
    emit filterDocFiles();
}

void LeftColumnToolbar::onMenuResFilesSelected()
{
    ui->btnFilter->setSvgFilename(QStringLiteral(":/icons/btn_filter_res.svg"));
    emit filterResFiles();
}

void LeftColumnToolbar::onBtnCollapseOrExpandClicked()
{
    // Flipped before it is read: the first click turns false into true, shows the expand icon and
    // emits collapseRequested(). A connected slot that asks isCollapsed() already gets the new
    // state.
    m_collapsed = !m_collapsed;
    // The icon and the tooltip show what the next click does.
    ui->btnCollapseOrExpand->setSvgFilename(m_collapsed ? QStringLiteral(":/icons/btn_expand.svg")
                                                      : QStringLiteral(":/icons/btn_collapse.svg"));
    ui->btnCollapseOrExpand->setToolTip(m_collapsed ? tr("Expand") : tr("Collapse"));
    if (m_collapsed)
        emit collapseRequested();
    else
        emit expandRequested();
}

void LeftColumnToolbar::applyCurrentLanguage()
{
    ui->btnFilter->setToolTip(tr("Files Filter"));
    m_actionAllFiles->setText(tr("Show All Files"));
    m_actionDocFiles->setText(tr("Show Document Files Only"));
    m_actionResFiles->setText(tr("Show Resource Files Only"));
    // Chosen by the state, so a language change while collapsed keeps the tooltip for expanding.
    ui->btnCollapseOrExpand->setToolTip(m_collapsed ? tr("Expand") : tr("Collapse"));
}

void LeftColumnToolbar::applyCurrentAppearance()
{
    for (SvgButton *button : {ui->btnProjectsView, ui->btnOutlineView, ui->btnFilter, ui->btnCollapseOrExpand})
        applyButtonStyle(button);
    // The filter menu's icons in the menu's text colour.
    const QColor foreground = Appearance::current()->foreground;
    // The icons are made with the colour read just above, so they have to be made again for each
    // appearance.
    m_actionAllFiles->setIcon(SvgUtils::recoloredIcon(QStringLiteral(":/icons/btn_filter_all.svg"), foreground));
    m_actionDocFiles->setIcon(SvgUtils::recoloredIcon(QStringLiteral(":/icons/btn_filter_doc.svg"), foreground));
    m_actionResFiles->setIcon(SvgUtils::recoloredIcon(QStringLiteral(":/icons/btn_filter_res.svg"), foreground));
}

void LeftColumnToolbar::applyButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    QColor disabled = appearance->leftPanelButtonForeground;
    // Changes a local copy to half opacity; the shared appearance keeps its colour.
    disabled.setAlphaF(0.5);
    button->setSvgColorNormal(appearance->leftPanelButtonForeground);
    button->setSvgColorUnchecked(appearance->leftPanelButtonForeground);
    button->setSvgColorChecked(appearance->leftPanelButtonForegroundDefault);
    button->setSvgColorHovered(appearance->leftPanelButtonForegroundDefault);
    button->setSvgColorDisabled(disabled);
    button->setBorderColorNormal(appearance->leftPanelButtonBorderColor);
    button->setBorderColorHovered(appearance->leftPanelButtonBorderColorHovered);
    button->setBorderColorPressed(appearance->leftPanelButtonBorderColorPressed);
    button->setBackgroundColorNormal(Qt::transparent);
    button->setBackgroundColorHovered(appearance->leftPanelButtonBackgroundHovered);
    button->setBackgroundColorPressed(appearance->leftPanelButtonBackgroundPressed);
    button->update();
}
