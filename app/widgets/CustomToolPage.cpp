/*
 * Lays out the frame of a tool page and paints the ground behind it. The position set by
 * setToolPagePosition() serves twice: it picks the hide button's icon and goes out with the hiding
 * request. Colours and the tooltip are applied once during construction and again whenever the
 * preferences report a change. Pages fill the frame through the layouts handed out by the
 * accessors.
 */
#include "app/widgets/CustomToolPage.h"

#include "ui_CustomToolPage.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/widgets/KeyboardClick.h"

#include <QMouseEvent>
#include <QPainter>

CustomToolPage::CustomToolPage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomToolPage)
{
    ui->setupUi(this);
    ui->header->setFixedHeight(29);
    ui->header->setBottomBorderWidth(1.0);

    ui->btnHide->setFixedSize(20, 20);
    ui->btnHide->setIconSize(16, 16);
    ui->btnHide->setSvgFilename(QStringLiteral(":/icons/hide_pane_left.svg"));
    KeyboardClick::install(ui->btnHide);

    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomToolPage::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &CustomToolPage::applyCurrentLanguage);

    ui->leftBar->hide();
    // Uses the setter although Left is already the member's default, so that icon and position are
    // set in one place.
    setToolPagePosition(Left);

    // The event's position is relative to the button, whose rectangle covers 0 to 19 both ways: a
    // release at (19, 19) hides the page, one at (20, 5) does not. A null event has no position to
    // test and counts as a click.
    connect(ui->btnHide, &SvgWidget::mouseReleased, this, [this](QMouseEvent *event) {
        // A release away from the button cancels the click, as on any button.
        if (!event || ui->btnHide->rect().contains(event->pos()))
            requestHiding();
    });
}

CustomToolPage::~CustomToolPage()
{
    delete ui;
}

// The layout puts the title into the page's widget tree, so it is deleted along with the page
// unless it is taken out first.
void CustomToolPage::setPageTitle(QWidget *title)
{
    ui->titleContentLayout->addWidget(title);
}

QWidget *CustomToolPage::header() const
{
    return ui->header;
}

QHBoxLayout *CustomToolPage::headerContentLayout() const
{
    return ui->headerContentLayout;
}

QWidget *CustomToolPage::btnHide() const
{
    return ui->btnHide;
}

QHBoxLayout *CustomToolPage::containerLayout() const
{
    return ui->containerLayout;
}

QWidget *CustomToolPage::leftBar() const
{
    return ui->leftBar;
}

QLayout *CustomToolPage::leftBarContentLayout() const
{
    return ui->leftBarContentLayout;
}

void CustomToolPage::setLeftBarVisible(bool visible)
{
    if (visible) {
        // The width is fixed before showing, so the bar does not first appear at another width.
        ui->leftBar->setFixedWidth(25);
        ui->leftBar->show();
    } else {
        ui->leftBar->hide();
    }
}

void CustomToolPage::setToolPagePosition(ToolPagePosition position)
{
    m_toolPagePosition = position;
    switch (position) {
    case Left:
        ui->btnHide->setSvgFilename(QStringLiteral(":/icons/hide_pane_left.svg"));
        break;
    case Right:
        ui->btnHide->setSvgFilename(QStringLiteral(":/icons/hide_pane_right.svg"));
        break;
    // Bottom lands here together with values outside the enum. Only the icon falls back:
    // m_toolPagePosition keeps the value as given, and requestHiding() sends it on.
    default:
        ui->btnHide->setSvgFilename(QStringLiteral(":/icons/hide_pane_bottom.svg"));
        break;
    }
}

void CustomToolPage::setEmptyMessage(const QString &message)
{
    m_emptyMessage = message;
    update();
}

void CustomToolPage::clearEmptyMessage()
{
    m_emptyMessage.clear();
    update();
}

void CustomToolPage::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    ui->header->setBackgroundColor(appearance->background);
    // Same colour as at rest, so the header does not react to the pointer.
    ui->header->setBackgroundColorHovered(appearance->background);
    ui->header->setBottomBorderColor(appearance->separatorColor);
    ui->leftBar->setBackgroundColor(appearance->background);
    ui->btnHide->setSvgColorNormal(appearance->statusBarButtonForeground);
    ui->btnHide->setBackgroundColorHovered(appearance->statusBarButtonBackgroundHovered);
}

void CustomToolPage::applyCurrentLanguage()
{
    // tr() translates at the moment of the call, so the tooltip has to be set again after each
    // language change.
    ui->btnHide->setToolTip(tr("Hide Pane"));
}

// Child widgets paint over their parent, so the message can be seen only where the body leaves the
// page uncovered. The text is not wrapped to the width.
void CustomToolPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(0, 0, width(), height());
    painter.fillRect(area, Appearance::current()->workspaceBackground);
    if (!m_emptyMessage.isEmpty()) {
        painter.setPen(Appearance::current()->foregroundDisabled);
        painter.drawText(area, Qt::AlignCenter, m_emptyMessage);
    }
}


void CustomToolPage::requestHiding()
{
    emit SignalBus::get()->hidingToolPageRequested(m_toolPagePosition);
}
