/*
 * Builds a toolbar's buttons and separators, styles them from the current appearance and keeps
 * their container only as wide as its children need. The factory methods parent each widget to the
 * container, and the width calculation sums exactly those direct children. Resize and show events
 * both run that calculation and set the result as the container's maximum width. The flow layout
 * starts without a parent, so a derived class has to install it on the container before the
 * children are arranged. Colours are read at the time of each styling or painting call and are not
 * stored here.
 */
#include "app/widgets/CustomFlowToolbar.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"
#include "utils/widgets/CustomFlowLayout.h"
#include "utils/widgets/KeyboardClick.h"
#include "utils/widgets/SvgWidget.h"

#include <QHBoxLayout>
#include <QPainter>

CustomFlowToolbar::CustomFlowToolbar(QWidget *parent)
    : QWidget(parent)
    , m_hLayout(new QHBoxLayout)
    , m_toolbarContainer(new QWidget(this))
    , m_flowLayout(new CustomFlowLayout(8, 6, 6))
{
    m_hLayout->setContentsMargins(0, 0, 0, 0);
    m_hLayout->setSpacing(0);
    m_hLayout->addWidget(m_toolbarContainer);
    setLayout(m_hLayout);
    // The flow layout may grow both ways; the container does not grow in
    // height, so the toolbar takes the height its width needs and leaves the
    // rest of a column to its neighbours.
    m_toolbarContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

CustomFlowToolbar::~CustomFlowToolbar()
{
    // A derived toolbar that never installed the flow layout leaves it to us.
    if (!m_flowLayout->parent())
        delete m_flowLayout;
}

SvgButton *CustomFlowToolbar::newSvgBtn(const QString &svgFilename, bool checkable)
{
    // The container as parent is what makes getChildrenMaxWidth() count the button; being added to
    // the flow layout plays no part in that sum.
    auto *button = new SvgButton(m_toolbarContainer);
    button->setCheckable(checkable);
    button->setFixedSize(22, 22);
    button->setIconSize(22, 22);
    button->setSvgFilename(svgFilename);
    KeyboardClick::install(button);
    return button;
}

SvgWidget *CustomFlowToolbar::newSeparator()
{
    auto *separator = new SvgWidget(m_toolbarContainer);
    separator->setFixedSize(1, 22);
    separator->setIconSize(1, 22);
    separator->setSvgFilename(QStringLiteral(":/icons/toolbar_separator.svg"));
    return separator;
}

// The virtual hook for a derived toolbar with its own button look; the static function behind it
// serves toolbars of other classes.
void CustomFlowToolbar::applyButtonStyle(SvgButton *button)
{
    styleFlatButton(button);
}

void CustomFlowToolbar::applySeparatorStyle(SvgWidget *separator)
{
    styleSeparator(separator);
}

void CustomFlowToolbar::styleFlatButton(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    button->setSvgColorNormal(appearance->foreground);
    button->setSvgColorDisabled(appearance->foregroundDisabled);
    // Outside the pressed state the border has the toolbar's own background colour, so it does not
    // stand out.
    button->setBorderColorNormal(appearance->background);
    button->setBorderColorHovered(appearance->background);
    button->setBorderColorPressed(appearance->workspaceBackground);
    button->setBackgroundColorNormal(appearance->background);
    button->setBackgroundColorHovered(appearance->buttonBackground);
    button->setBackgroundColorPressed(appearance->workspaceBackground);
}

void CustomFlowToolbar::styleSeparator(SvgWidget *separator)
{
    QColor color = Appearance::current()->separatorColor;
    // The colour is a copy, so the appearance's own separator colour keeps its alpha.
    color.setAlphaF(0.8);
    separator->setSvgColorNormal(color);
    separator->setSvgColorHovered(color);
    separator->setSvgColorChecked(color);
    separator->setSvgColorUnchecked(color);
}

QColor CustomFlowToolbar::getBackgroundColor()
{
    return Appearance::current()->background;
}

QColor CustomFlowToolbar::getBottomBorderColor()
{
    return Appearance::current()->separatorColor;
}

int CustomFlowToolbar::getChildrenMaxWidth()
{
    const QMargins margins = m_flowLayout->contentsMargins();
    const int spacing = m_flowLayout->horizontalSpacing();
    // With margins of 8 and a spacing of 6, three buttons of 22 and one separator of 1 give 8 + 8
    // + 6 = 22, then 3 * 28 + 7 = 91, in all 113 pixels.
    int width = margins.left() + margins.right() + spacing;
    const QList<QWidget *> children =
        m_toolbarContainer->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children)
        width += spacing + child->width();
    return width;
}

void CustomFlowToolbar::centerToolbarContainer()
{
    // Only the maximum is set: a wider toolbar centres the container in its layout cell, while a
    // narrower one can still squeeze it so that the buttons wrap.
    m_toolbarContainer->setMaximumWidth(getChildrenMaxWidth());
}

void CustomFlowToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width(), height()), getBackgroundColor());
    // The line goes over the background's last pixel row, so it has to be painted second.
    painter.fillRect(QRect(0, height() - 1, width(), 1), getBottomBorderColor());
}

void CustomFlowToolbar::resizeEvent(QResizeEvent *event)
{
    QtLog::debug() << "CustomFlowToolbar::resizeEvent...";
    QWidget::resizeEvent(event);
    centerToolbarContainer();
}

void CustomFlowToolbar::showEvent(QShowEvent *event)
{
    QtLog::debug() << "CustomFlowToolbar::showEvent...";
    QWidget::showEvent(event);
    // Children may have been added or resized since the last resize event, so the width is worked
    // out again when the toolbar appears.
    centerToolbarContainer();
}
