/*
 * Sets up the left half of the bar and keeps the mind map toggle in step with SignalBus. A press
 * flips m_mindMapOn and emits mindMapViewToggled; the toolbar receives that signal itself and
 * changes the icon there, so a toggle sent from elsewhere has the same effect. A layout
 * announcement that shows a side column resets the toggle.
 */
#include "app/toolbar/TopLeftToolbar.h"

#include "app/shell/SignalBus.h"
#include "app/toolbar/LayoutSwitcherButton.h"
#include "app/toolbar/TopToolbarStyle.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "ui_TopLeftToolbar.h"

#include <QMouseEvent>

namespace {
const QString MIND_MAP_ICON = QStringLiteral(":/icons/toolbar_mindmap_view.svg");
const QString TEXT_EDITOR_ICON = QStringLiteral(":/icons/toolbar_texteditor.svg");
} // namespace

TopLeftToolbar::TopLeftToolbar(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TopLeftToolbar)
{
    ui->setupUi(this);
    setFixedHeight(30);

    ui->btnMindMapSwitcher->setIconSize(22, 22);
    ui->btnMindMapSwitcher->setSvgFilename(MIND_MAP_ICON);
    ui->btnSearch->setIconSize(22, 22);
    ui->btnSearch->setSvgFilename(QStringLiteral(":/icons/search.svg"));
    ui->btnSearch->hide();
    applyButtonStyle(ui->btnSearch);
    applyButtonStyle(ui->btnMindMapSwitcher);
    // The connections below report only later changes, so the current language and style have to
    // be applied once here.
    applyCurrentLanguage();

    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &TopLeftToolbar::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &TopLeftToolbar::applyCurrentLanguage);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::layoutSwitcherChanged, this, &TopLeftToolbar::onLayoutSwitcherChanged);
    connect(bus, &SignalBus::mindMapViewToggled, this, &TopLeftToolbar::onMindMapViewToggled);
    // The press, not the release, switches the view.
    connect(ui->btnMindMapSwitcher, &SvgWidget::mousePressed, this, &TopLeftToolbar::onBtnMindMapSwitcherClicked);
}

TopLeftToolbar::~TopLeftToolbar()
{
    // The form object is a plain struct and not a child of the widget, so it is deleted by hand;
    // the buttons in it are children and go with the widget.
    delete ui;
}

LayoutSwitcherButton *TopLeftToolbar::layoutSwitcherBtn() const
{
    return ui->layoutSwitcherBtn;
}

SvgButton *TopLeftToolbar::mindMapSwitcherBtn() const
{
    return ui->btnMindMapSwitcher;
}

SvgButton *TopLeftToolbar::searchBtn() const
{
    return ui->btnSearch;
}

void TopLeftToolbar::applyButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    TopToolbarStyle::applyButtonFrame(button);
    button->setSvgColorNormal(appearance->topToolbarButtonForeground);
    // The border and checked colours are set only for a checkable button.
    if (button->checkable()) {
        button->setBorderColorNormal(appearance->topToolbarBackground);
        button->setBorderColorHovered(appearance->topToolbarButtonBackgroundHovered);
        button->setBorderColorPressed(appearance->topToolbarButtonBackgroundPressed);
        button->setSvgColorChecked(appearance->colorOrange);
    }
}

void TopLeftToolbar::applyCurrentAppearance()
{
    applyButtonStyle(ui->btnSearch);
    applyButtonStyle(ui->btnMindMapSwitcher);
}

void TopLeftToolbar::applyCurrentLanguage()
{
    ui->btnSearch->setToolTip(tr("Search"));
}

void TopLeftToolbar::onLayoutSwitcherChanged(bool leftColumnShown, bool, bool rightColumnShown)
{
    // A layout with the centre alone leaves the toggle as it is. For example, (false, true, false)
    // returns here, while (true, true, false) sets m_mindMapOn to false and brings the mind map
    // icon back.
    if (!leftColumnShown && !rightColumnShown)
        return;
    m_mindMapOn = false;
    ui->btnMindMapSwitcher->setSvgFilename(MIND_MAP_ICON);
}

void TopLeftToolbar::onMindMapViewToggled(bool on)
{
    // The state is taken from the signal and not flipped, so receiving the toolbar's own emission
    // sets the same value again and does no harm.
    m_mindMapOn = on;
    // While the mind map shows, the button leads back to the text editor.
    ui->btnMindMapSwitcher->setSvgFilename(on ? TEXT_EDITOR_ICON : MIND_MAP_ICON);
}

void TopLeftToolbar::onBtnMindMapSwitcherClicked()
{
    // The flag changes before the signal, so slots that ask isMindMapOn() get the new state.
    // Starting from false, the first press emits true, which hides the layout switcher; the next
    // emits false, which shows it and makes it announce the columns.
    m_mindMapOn = !m_mindMapOn;
    emit SignalBus::get()->mindMapViewToggled(m_mindMapOn);
}
