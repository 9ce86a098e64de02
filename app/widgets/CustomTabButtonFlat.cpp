/*
 * Keeps one tab's look in step with three things: whether it is selected, the current appearance
 * and where the pointer is. The constructor, setSelected() and the preferences signal all lead to
 * applyCurrentAppearance(), which derives the colours from m_selected; the enter and leave events
 * then change only the close icon's colour. The focus mark is separate state, read at paint time.
 * Mouse input leaves as signals, and a press does not select the tab here: the receiver has to
 * call setSelected().
 */
#include "app/widgets/CustomTabButtonFlat.h"

#include "ui_CustomTabButtonFlat.h"

#include "app/widgets/TabBarSupport.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QMouseEvent>

CustomTabButtonFlat::CustomTabButtonFlat(const QString &svgFilename, const QString &text, QWidget *parent)
    : BorderedPanel(parent)
    , ui(new Ui::CustomTabButtonFlat)
{
    ui->setupUi(this);
    setRightBorderWidth(1);
    setBottomBorderWidth(1);

    // Qt emits customContextMenuRequested only under this policy, so without it the connection
    // below would stay silent.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CustomTabButtonFlat::showCustomContextMenu);

    ui->icon->setFixedSize(16, 16);
    ui->icon->setIconSize(16, 16);
    ui->icon->setSvgFilename(svgFilename);
    // A press on the icon falls through to the tab, so mousePressEvent() reports it like a press
    // beside the icon.
    ui->icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    ui->label->setText(text);

    ui->closeIcon->setFixedSize(14, 14);
    ui->closeIcon->setIconSize(14, 14);
    ui->closeIcon->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    // The close icon keeps the press to itself: closing does not also press the tab.
    connect(ui->closeIcon, &SvgWidget::mousePressed, this, [this](QMouseEvent *) {
        QtLog::debug() << "Close icon pressed...";
        emit tabClosingRequested();
    });

    ui->horizontalLayout->setContentsMargins(5, 5, 5, 5);
    ui->horizontalLayout->setSpacing(3);
    setFixedHeight(28);

    // The signal connected next reports later changes only, so the first colours have to be set
    // here.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomTabButtonFlat::applyCurrentAppearance);
}

CustomTabButtonFlat::~CustomTabButtonFlat()
{
    delete ui;
}

void CustomTabButtonFlat::setSelected(bool selected)
{
    m_selected = selected;
    applyCurrentAppearance();
}

void CustomTabButtonFlat::setSvgFilename(const QString &svgFilename)
{
    ui->icon->setSvgFilename(svgFilename);
}

QString CustomTabButtonFlat::text() const
{
    return ui->label->text();
}

void CustomTabButtonFlat::setText(const QString &text)
{
    ui->label->setText(text);
}

SvgWidget *CustomTabButtonFlat::closeIcon() const
{
    return ui->closeIcon;
}

// The mark is drawn in paintEvent() and changes no stored colour, so a repaint is enough and
// applyCurrentAppearance() is not needed.
void CustomTabButtonFlat::setFocusMarked(bool marked)
{
    if (m_focusMarked == marked)
        return;
    m_focusMarked = marked;
    update();
}

void CustomTabButtonFlat::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor foreground = m_selected ? appearance->tabBarForegroundSelected : appearance->tabBarForeground;
    const QColor background = m_selected ? appearance->tabBarBackgroundSelected : appearance->tabBarBackground;
    const QColor border = m_selected ? appearance->tabBarBorderColorSelected : appearance->tabBarBorderColor;

    setBottomBorderWidth(1);
    setBackgroundColor(background);
    setBackgroundColorHovered(appearance->tabBarBackgroundHovered);
    // Hovering changes only the background.
    setTopBorderColor(border);
    setRightBorderColor(border);
    setBottomBorderColor(border);
    setTopBorderColorHovered(border);
    setRightBorderColorHovered(border);
    setBottomBorderColorHovered(border);

    // QColor::name() gives the form #rrggbb, so an alpha value in either colour does not reach the
    // label.
    ui->label->setStyleSheet(QStringLiteral("color: %1;background-color: %2;").arg(foreground.name(), background.name()));
    ui->label->setColor(foreground);
    ui->closeIcon->setSvgColorHovered(appearance->tabBarCloseIconColor);
    // At rest the close icon is made transparent rather than hidden, so it keeps its place in the
    // layout and the label does not shift when the icon appears.
    ui->closeIcon->setSvgColorNormal(Qt::transparent);
    // The document's icon in the tab's text colour.
    ui->icon->setSvgColorNormal(foreground);
    ui->icon->setSvgColorDisabled(foreground);
    ui->icon->setSvgColorHovered(foreground);
    update();
}

// The position arrives in the tab's own coordinates, while the signal carries screen coordinates.
void CustomTabButtonFlat::showCustomContextMenu(const QPoint &pos)
{
    emit contextMenuRequested(mapToGlobal(pos));
}

void CustomTabButtonFlat::enterEvent(QEvent *event)
{
    BorderedPanel::enterEvent(event);
    ui->closeIcon->setSvgColorNormal(Appearance::current()->tabBarCloseIconColor);
}

void CustomTabButtonFlat::leaveEvent(QEvent *event)
{
    BorderedPanel::leaveEvent(event);
    ui->closeIcon->setSvgColorNormal(Qt::transparent);
}

// The button is not checked, so a right or middle press emits tabPressed() too. Accepting the
// event keeps it from travelling on to the parent widget.
void CustomTabButtonFlat::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit tabPressed();
}

void CustomTabButtonFlat::paintEvent(QPaintEvent *event)
{
    // The base paints first; in the other order its background would cover the mark.
    BorderedPanel::paintEvent(event);
    if (!m_focusMarked)
        return;
    const Appearance *appearance = Appearance::current();
    TabBarSupport::paintFocusMark(this,
                                  m_selected ? appearance->tabBarForegroundSelected : appearance->tabBarForeground, 4);
}
