/*
 * Builds the fixed bar at the top of the main window and keeps a list of ToolbarItem objects that
 * describes its parts in bar order. The constructor lays out the widgets, wraps them in items,
 * hides two of them and then connects the signals. Later changes arrive from the preferences
 * (colours, language) and from the SignalBus (columns, mind map). Project actions and state are
 * left to the right toolbar, mind-map state to the left one. Hidden items stay in the list, so a
 * place in the list and a place among the visible items can differ.
 */
#include "app/toolbar/CustomMacToolbarPrivate.h"

#include "QyVersion.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/CustomButtonSignals.h"
#include "app/toolbar/LayoutSwitcherButton.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "app/toolbar/ToolbarItem.h"
#include "app/toolbar/TopLeftToolbar.h"
#include "app/toolbar/TopRightToolbar.h"
#include "app/toolbar/TopToolbarStyle.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"
#include "utils/widgets/ResizableElidedLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolBar>

// Members are initialized in the order of their declaration, so m_toolBar and m_barWidget must be
// declared before the widgets that take them as parent.
CustomMacToolbarPrivate::CustomMacToolbarPrivate(ProjectsTreeModel *projectsTreeModel,
                                                 QAbstractItemModel *openFilesModel, QMainWindow *mainWindow,
                                                 QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_toolBar(new QToolBar(mainWindow))
    , m_barWidget(new QWidget(m_toolBar))
    , m_logoButton(new SvgButton(m_barWidget))
    , m_leftToolbar(new TopLeftToolbar(m_barWidget))
    , m_titleLabel(new ResizableElidedLabel(m_barWidget))
    , m_rightToolbar(new TopRightToolbar(projectsTreeModel, openFilesModel, m_barWidget))
{
    MacUtils::hideWindowTitleBar(m_mainWindow);

    // A fixed bar: not movable, not floating, not offered in the window's
    // tool-bar menu.
    m_toolBar->setObjectName(QStringLiteral("windowTopBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolBar->toggleViewAction()->setVisible(false);
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);

    // This name and "windowTopBar" are selectors in the style sheet of applyCurrentAppearance(); a
    // rename on one side only loses the background.
    m_barWidget->setObjectName(QStringLiteral("windowTopBarContent"));
    // Lets the widget paint the background that the style sheet gives it.
    m_barWidget->setAttribute(Qt::WA_StyledBackground, true);
    m_logoButton->setObjectName(QStringLiteral("btnLogo"));
    m_logoButton->setFixedSize(30, 30);
    m_logoButton->setIconSize(24, 24);
    m_logoButton->setSvgFilename(QStringLiteral(":/icons/mac_toolbar_logo.svg"));
    m_titleLabel->setObjectName(QStringLiteral("windowTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // An explicit minimum replaces the widget's own minimum size hint, so the layout may squeeze
    // the title down to 40 pixels whatever its text.
    m_titleLabel->setMinimumWidth(40);
    m_titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *leadingSpace = new QWidget(m_barWidget);
    auto *trailingSpace = new QWidget(m_barWidget);
    for (QWidget *space : {leadingSpace, trailingSpace})
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QHBoxLayout(m_barWidget);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_logoButton);
    layout->addWidget(m_leftToolbar);
    // The stretch factors 1, 4 and 1 share the free width: 600 pixels go as 100, 400 and 100 if no
    // size limit interferes. Equal spaces centre the title between the two button groups, not in
    // the window, as the groups may differ in width.
    layout->addWidget(leadingSpace, 1);
    layout->addWidget(m_titleLabel, 4);
    layout->addWidget(trailingSpace, 1);
    layout->addWidget(m_rightToolbar);
    m_barWidget->setFixedHeight(34);
    m_toolBar->addWidget(m_barWidget);
    m_mainWindow->addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The items in bar order. The gap before the account button is the right
    // toolbar's own spacer.
    addItem(ToolbarItem::Button, QStringLiteral("logo"), m_logoButton);
    addItem(ToolbarItem::Button, QStringLiteral("search"), m_leftToolbar->searchBtn());
    addItem(ToolbarItem::Button, QStringLiteral("mindMapSwitcher"), m_leftToolbar->mindMapSwitcherBtn());
    addItem(ToolbarItem::Button, QStringLiteral("layoutSwitcher"), m_leftToolbar->layoutSwitcherBtn());
    addItem(ToolbarItem::FlexibleSpace, QStringLiteral("flexibleSpace"), leadingSpace);
    addItem(ToolbarItem::Title, QStringLiteral("title"), m_titleLabel);
    addItem(ToolbarItem::FlexibleSpace, QStringLiteral("flexibleSpace"), trailingSpace);
    addItem(ToolbarItem::Button, QStringLiteral("run"), m_rightToolbar->runBtn());
    addItem(ToolbarItem::Button, QStringLiteral("stop"), m_rightToolbar->stopBtn());
    addItem(ToolbarItem::Button, QStringLiteral("publish"), m_rightToolbar->publishBtn());
    addItem(ToolbarItem::Button, QStringLiteral("export"), m_rightToolbar->exportBtn());
    // Has no widget, as this gap is laid out elsewhere, but it keeps its place in the list.
    addItem(ToolbarItem::Space, QStringLiteral("space"), nullptr);
    addItem(ToolbarItem::Button, QStringLiteral("account"), m_rightToolbar->accountBtn());

    // Looks items up, so it has to follow the addItem() calls. Stop starts hidden while Run is
    // shown.
    hideToolbarItem(item(Search));
    hideToolbarItem(item(Stop));

    connect(m_logoButton, &SvgWidget::mouseReleased, this, &CustomMacToolbarPrivate::onBtnLogoClicked);
    connect(m_leftToolbar->searchBtn(), &SvgWidget::mouseReleased, this,
            &CustomMacToolbarPrivate::onBtnSearchClicked);
    // The signals object belongs to the item, not to the button, so it can be asked for only once
    // the item exists. Entering and leaving the run button tell the right toolbar whether to show
    // the hovered state.
    CustomButtonSignals *runSignals = item(Run)->qtSignals();
    connect(runSignals, &CustomButtonSignals::mouseEntered, this, [this]() { updateRunStopButtons(true); });
    connect(runSignals, &CustomButtonSignals::mouseExited, this, [this]() { updateRunStopButtons(false); });

    // The signals connected below report changes only, so the first colours and texts are applied
    // by hand. All widgets and items must exist by now.
    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &CustomMacToolbarPrivate::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this,
            &CustomMacToolbarPrivate::applyCurrentLanguage);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::layoutSwitcherChanged, this, &CustomMacToolbarPrivate::onLayoutSwitcherChanged);
    connect(bus, &SignalBus::mindMapViewToggled, this, &CustomMacToolbarPrivate::onMindMapViewToggled);
}

// The tool bar is a child of the main window, not of this object, so it would outlive it without
// the delete. Everything parented to m_barWidget goes with it, the title and both side toolbars
// included.
CustomMacToolbarPrivate::~CustomMacToolbarPrivate()
{
    // The bar goes with this object.
    delete m_toolBar.data();
}

// The kind is cast without a check, so it must be a ToolbarItem::Kind value. Items are appended,
// so the order of the calls is the bar order on which visibleItems() and visibleIndexOf() rely.
ToolbarItem *CustomMacToolbarPrivate::addItem(int kind, const QString &identifier, QWidget *widget)
{
    auto *item = new ToolbarItem(ToolbarItem::Kind(kind), identifier, widget, this);
    m_items.append(item);
    return item;
}

LayoutSwitcherButton *CustomMacToolbarPrivate::layoutSwitcher() const
{
    return m_leftToolbar->layoutSwitcherBtn();
}

// Built anew at each call, in bar order; a list kept by a caller does not follow later changes.
QList<ToolbarItem *> CustomMacToolbarPrivate::visibleItems() const
{
    QList<ToolbarItem *> shown;
    for (ToolbarItem *each : m_items) {
        if (each->isShown())
            shown.append(each);
    }
    return shown;
}

// Counts the shown items before this one. With only search and stop hidden, publish stands at 9 in
// the list and gets 7. A hidden item gets the index it would have if shown: search gets 1, just
// after the logo. An item that is not in the list, or null, gives -1.
int CustomMacToolbarPrivate::visibleIndexOf(ToolbarItem *item) const
{
    const int position = m_items.indexOf(item);
    if (position < 0)
        return -1;
    int index = 0;
    for (int i = 0; i < position; ++i) {
        if (m_items.at(i)->isShown())
            ++index;
    }
    return index;
}

// Null is accepted, and an item already hidden is left alone, so repeated calls have no further
// effect. showToolbarItem() mirrors this.
void CustomMacToolbarPrivate::hideToolbarItem(ToolbarItem *item)
{
    if (item && item->isShown())
        item->setShown(false);
}

void CustomMacToolbarPrivate::showToolbarItem(ToolbarItem *item)
{
    if (item && !item->isShown())
        item->setShown(true);
}

void CustomMacToolbarPrivate::setWindowTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

QString CustomMacToolbarPrivate::windowTitle() const
{
    return m_titleLabel->text();
}

void CustomMacToolbarPrivate::changeTitleBarColor(double red, double green, double blue)
{
    MacUtils::changeTitleBarColor(m_mainWindow, red, green, blue);
}

// isHidden() tells whether the bar itself was hidden. isVisible() is also false while the main
// window is not on screen, and a toggle at that time would then fail to hide the bar.
void CustomMacToolbarPrivate::toggleToolbarShown()
{
    m_toolBar->setVisible(m_toolBar->isHidden());
}

bool CustomMacToolbarPrivate::isMindMapOn() const
{
    return m_leftToolbar->isMindMapOn();
}

void CustomMacToolbarPrivate::setLeftColumnVisible(bool visible)
{
    layoutSwitcher()->setLeftColumnVisible(visible);
}

void CustomMacToolbarPrivate::setCenterColumnVisible(bool visible)
{
    layoutSwitcher()->setCenterColumnVisible(visible);
}

void CustomMacToolbarPrivate::setRightColumnVisible(bool visible)
{
    layoutSwitcher()->setRightColumnVisible(visible);
}

// Reached from the hover signals of the run button and from the main window's calls alike.
void CustomMacToolbarPrivate::updateRunStopButtons(bool hovered)
{
    m_rightToolbar->updateStatusOfButtons(hovered);
}

bool CustomMacToolbarPrivate::isProjectRunning() const
{
    return m_rightToolbar->isProjectRunning();
}

QString CustomMacToolbarPrivate::currentProjectPath() const
{
    return m_rightToolbar->currentProjectPath();
}

// Names the view a click leads to, not the present one: with the mind map off it reads "Go to Mind
// Map" and Ctrl+Shift+M in the platform's notation. The keys are only displayed here, so they must
// be kept equal to the shortcuts that are really bound.
void CustomMacToolbarPrivate::updateMindMapButtonTooltip()
{
    const bool on = isMindMapOn();
    const QKeySequence keys(on ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)
                               : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    const QString text = on ? tr("Go to Document") : tr("Go to Mind Map");
    m_leftToolbar->mindMapSwitcherBtn()->setToolTip(
        text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QStringLiteral(")"));
}

void CustomMacToolbarPrivate::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    // One arg() call fills both places marked %1. name() gives the form #rrggbb, so any
    // transparency of the colour is lost.
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar#windowTopBar { background: %1; border: none; "
                                            "padding: 0px; spacing: 0px; } "
                                            "QWidget#windowTopBarContent { background: %1; }")
                                 .arg(appearance->topToolbarBackground.name()));
    m_titleLabel->setColor(appearance->topToolbarForeground);

    TopToolbarStyle::applyButtonFrame(m_logoButton);
    // The logo keeps its own colours.
    m_logoButton->setSvgColorNormal(QColor());
    // A default QColor is invalid, so no tint is given for any of the four states.
    m_logoButton->setSvgColorHovered(QColor());
    m_logoButton->setSvgColorUnchecked(QColor());
    m_logoButton->setSvgColorChecked(QColor());

    // The title bar takes parts from 0 to 1, which redF() and its siblings give: a red of 128
    // becomes about 0.5.
    const QColor background = appearance->topToolbarBackground;
    changeTitleBarColor(background.redF(), background.greenF(), background.blueF());
}

// Sets again each tooltip that this class owns, since tr() gives the text for the language in
// force at the call. The mind-map tooltip also depends on the current view, so it is worked out in
// its own method.
void CustomMacToolbarPrivate::applyCurrentLanguage()
{
    m_logoButton->setToolTip(tr("Quillory") + QLatin1Char(' ') + QString::fromLatin1(getQyAppVersion()));
    m_leftToolbar->searchBtn()->setToolTip(tr("Search"));
    updateMindMapButtonTooltip();
    layoutSwitcher()->setToolTip(tr("Layout Columns Switcher"));
}

// Only ever shows the switcher; hiding it is left to onMindMapViewToggled(). When neither side
// column is shown, the switcher stays as it was. The centre column's state plays no part.
void CustomMacToolbarPrivate::onLayoutSwitcherChanged(bool leftColumnShown, bool, bool rightColumnShown)
{
    // Showing a side column leaves the mind map, so the switcher comes back.
    if (leftColumnShown || rightColumnShown)
        showToolbarItem(item(LayoutSwitcher));
    updateMindMapButtonTooltip();
}

void CustomMacToolbarPrivate::onMindMapViewToggled(bool on)
{
    if (on)
        hideToolbarItem(item(LayoutSwitcher));
    else
        showToolbarItem(item(LayoutSwitcher));
    // The text comes from isMindMapOn(), not from the argument, so the left toolbar must have
    // changed its state before the signal is sent.
    updateMindMapButtonTooltip();
}

void CustomMacToolbarPrivate::onBtnLogoClicked()
{
    QtLog::debug() << "CustomMacToolbarPrivate::onBtnLogoClicked...";
    ToolbarDialogs::get()->showAbout(m_mainWindow);
}

void CustomMacToolbarPrivate::onBtnSearchClicked()
{
    QtLog::debug() << "CustomMacToolbarPrivate::onBtnSearchClicked...";
}

// Changes nothing here directly: the tooltip and the layout switcher follow when the SignalBus
// reports the new view.
void CustomMacToolbarPrivate::onBtnMindMapClicked()
{
    QtLog::debug() << "CustomMacToolbarPrivate::onBtnMindMapClicked...";
    m_leftToolbar->onBtnMindMapSwitcherClicked();
}

// This and the project and account actions below go to the right toolbar, which also answers
// isProjectRunning() and currentProjectPath(); no copy of that state is kept here.
void CustomMacToolbarPrivate::onBtnRunClicked()
{
    m_rightToolbar->onBtnRunClicked();
}

void CustomMacToolbarPrivate::onBtnStopClicked()
{
    m_rightToolbar->onBtnStopClicked();
}

void CustomMacToolbarPrivate::onBtnPublishClicked()
{
    m_rightToolbar->onBtnPublishClicked();
}

void CustomMacToolbarPrivate::onBtnAccountClicked()
{
    m_rightToolbar->onBtnAccountClicked();
}

void CustomMacToolbarPrivate::onExportAsWebsite()
{
    m_rightToolbar->onExportAsWebsite();
}

void CustomMacToolbarPrivate::onExportAsPdfFiles()
{
    m_rightToolbar->onExportAsPdfFiles();
}
