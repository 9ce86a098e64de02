#include "app/leftcolumn/LeftColumnToolbar.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QSpacerItem>

namespace {
SvgButton *makeLeftToolbarButton(QWidget *parent, const char *objectName, const char *svgFilename)
{
    auto *button = new SvgButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setMinimumSize(24, 24);
    button->setMaximumSize(24, 24);
    button->setFixedSize(24, 24);
    button->setIconSize(24, 24);
    button->setSvgFilename(QLatin1String(svgFilename));
    return button;
}
} // namespace

LeftColumnToolbar::LeftColumnToolbar(QWidget *parent)
    : QWidget(parent)
    , m_filterMenu(new QMenu(this))
    , m_actionAllFiles(new QAction(QIcon(QStringLiteral(":/icons/btn_filter_all.svg")), QString(), this))
    , m_actionDocFiles(new QAction(QIcon(QStringLiteral(":/icons/btn_filter_doc.svg")), QString(), this))
    , m_actionResFiles(new QAction(QIcon(QStringLiteral(":/icons/btn_filter_res.svg")), QString(), this))
{
    setObjectName(QStringLiteral("LeftColumnToolbar"));
    setWindowTitle(tr("Form"));
    resize(600, 52);

    m_btnProjectsView = makeLeftToolbarButton(this, "btnProjectsView", ":/icons/btn_project.svg");
    m_btnOutlineView = makeLeftToolbarButton(this, "btnOutlineView", ":/icons/btn_outline.svg");
    m_btnFilter = makeLeftToolbarButton(this, "btnFilter", ":/icons/btn_filter_doc.svg");
    m_btnCollapseOrExpand = makeLeftToolbarButton(this, "btnCollapseOrExpand", ":/icons/btn_collapse.svg");
    m_btnProjectsView->setCheckable(true);
    m_btnOutlineView->setCheckable(true);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 15, 10);
    layout->addWidget(m_btnProjectsView);
    layout->addWidget(m_btnOutlineView);
    layout->addItem(new QSpacerItem(442, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_btnFilter);
    layout->addWidget(m_btnCollapseOrExpand);

    m_filterMenu->addAction(m_actionAllFiles);
    m_filterMenu->addAction(m_actionDocFiles);
    m_filterMenu->addAction(m_actionResFiles);
    connect(m_actionAllFiles, &QAction::triggered, this, &LeftColumnToolbar::onMenuAllFilesSelected);
    connect(m_actionDocFiles, &QAction::triggered, this, &LeftColumnToolbar::onMenuDocFilesSelected);
    connect(m_actionResFiles, &QAction::triggered, this, &LeftColumnToolbar::onMenuResFilesSelected);

    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &LeftColumnToolbar::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &LeftColumnToolbar::applyCurrentLanguage);

    connect(m_btnProjectsView, &SvgWidget::checkedChanged, this,
            &LeftColumnToolbar::onBtnProjectsViewCheckedChanged);
    connect(m_btnOutlineView, &SvgWidget::checkedChanged, this, &LeftColumnToolbar::onBtnOutlineViewCheckedChanged);
    connect(m_btnFilter, &SvgWidget::mouseReleased, this, &LeftColumnToolbar::onBtnFilterClicked);
    connect(m_btnCollapseOrExpand, &SvgWidget::mouseReleased, this,
            &LeftColumnToolbar::onBtnCollapseOrExpandClicked);

    showProjectsView();
}

QList<QAction *> LeftColumnToolbar::filterActions() const
{
    return {m_actionAllFiles, m_actionDocFiles, m_actionResFiles};
}

void LeftColumnToolbar::showProjectsView()
{
    m_btnProjectsView->setChecked(true);
    onBtnProjectsViewCheckedChanged(true);
}

void LeftColumnToolbar::showOutlineView()
{
    m_btnOutlineView->setChecked(true);
    onBtnOutlineViewCheckedChanged(true);
}

bool LeftColumnToolbar::isCurrentOutlineView() const
{
    return m_btnOutlineView->checked();
}

void LeftColumnToolbar::onBtnProjectsViewCheckedChanged(bool checked)
{
    m_btnOutlineView->setChecked(!checked);
    m_btnFilter->setVisible(checked);
    if (checked)
        emit projectsViewRequested();
    else
        emit outlineViewRequested();
}

void LeftColumnToolbar::onBtnOutlineViewCheckedChanged(bool checked)
{
    m_btnProjectsView->setChecked(!checked);
    m_btnFilter->setVisible(!checked);
    if (checked)
        emit outlineViewRequested();
    else
        emit projectsViewRequested();
}

void LeftColumnToolbar::onBtnFilterClicked(QMouseEvent *event)
{
    const QPoint local = event ? event->localPos().toPoint() : QPoint(0, m_btnFilter->height());
    ModalCallProvider::get()->execMenu(*m_filterMenu, m_btnFilter->mapToGlobal(local));
}

void LeftColumnToolbar::onMenuAllFilesSelected()
{
    m_btnFilter->setSvgFilename(QStringLiteral(":/icons/btn_filter_all.svg"));
    emit filterAllFiles();
}

void LeftColumnToolbar::onMenuDocFilesSelected()
{
    m_btnFilter->setSvgFilename(QStringLiteral(":/icons/btn_filter_doc.svg"));
    emit filterDocFiles();
}

void LeftColumnToolbar::onMenuResFilesSelected()
{
    m_btnFilter->setSvgFilename(QStringLiteral(":/icons/btn_filter_res.svg"));
    emit filterResFiles();
}

void LeftColumnToolbar::onBtnCollapseOrExpandClicked()
{
    m_collapsed = !m_collapsed;
    // The icon and the tooltip show what the next click does.
    m_btnCollapseOrExpand->setSvgFilename(m_collapsed ? QStringLiteral(":/icons/btn_expand.svg")
                                                      : QStringLiteral(":/icons/btn_collapse.svg"));
    m_btnCollapseOrExpand->setToolTip(m_collapsed ? tr("Expand") : tr("Collapse"));
    if (m_collapsed)
        emit collapseRequested();
    else
        emit expandRequested();
}

void LeftColumnToolbar::applyCurrentLanguage()
{
    m_btnFilter->setToolTip(tr("Files Filter"));
    m_actionAllFiles->setText(tr("Show All Files"));
    m_actionDocFiles->setText(tr("Show Document Files Only"));
    m_actionResFiles->setText(tr("Show Resource Files Only"));
    m_btnCollapseOrExpand->setToolTip(m_collapsed ? tr("Expand") : tr("Collapse"));
}

void LeftColumnToolbar::applyCurrentAppearance()
{
    for (SvgButton *button : {m_btnProjectsView, m_btnOutlineView, m_btnFilter, m_btnCollapseOrExpand})
        applyButtonStyle(button);
}

void LeftColumnToolbar::applyButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    QColor disabled = appearance->leftPanelButtonForeground;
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
