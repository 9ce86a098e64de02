/*
 * Draws one tab from an icon, a label and a close icon, and reports a press, a close request or a
 * context menu request without acting on it. Selection, preview mode and appearance changes all
 * lead to applyCurrentAppearance(), which works out every colour from the stored flags, so the
 * order of those calls does not matter. The focus mark is kept apart from this and only triggers a
 * repaint. The width is fixed to the content and has to be renewed with adjustWidth() after the
 * text changes.
 */
#include "app/widgets/CustomTabButton.h"

#include "ui_CustomTabButton.h"

#include "app/widgets/TabBarSupport.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QMouseEvent>

CustomTabButton::CustomTabButton(const QString &svgFilename, const QString &text, bool previewMode,
                                 QWidget *parent)
    : BorderedPanel(parent)
    , ui(new Ui::CustomTabButton)
    , m_previewMode(previewMode)
{
    ui->setupUi(this);
    setRightBorderWidth(1.0);

    // This policy makes Qt send a signal for a context menu request instead of calling
    // contextMenuEvent().
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CustomTabButton::showCustomContextMenu);

    ui->icon->setFixedSize(16, 16);
    ui->icon->setIconSize(16, 16);
    ui->icon->setSvgFilename(svgFilename);
    // The icon lets mouse events through, so a press on it counts as a press on the tab.
    ui->icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    ui->label->setText(text);

    ui->closeIcon->setFixedSize(14, 14);
    ui->closeIcon->setIconSize(14, 14);
    ui->closeIcon->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    // The appearance is looked up when the lambda runs, so the colour is right after a change of
    // appearance too.
    const auto restoreCloseIconColor = [this]() {
        ui->closeIcon->setSvgColorNormal(Appearance::current()->foreground);
        ui->closeIcon->setSvgColorHovered(Appearance::current()->foreground);
    };
    connect(ui->closeIcon, &SvgWidget::mouseEnter, this, restoreCloseIconColor);
    connect(ui->closeIcon, &SvgWidget::mouseLeave, this, restoreCloseIconColor);
    // The close icon keeps the press to itself: closing does not also press the tab.
    connect(ui->closeIcon, &SvgWidget::mousePressed, this, [this](QMouseEvent *) {
        QtLog::debug() << "Close icon pressed...";
        emit tabClosingRequested();
    });

    ui->horizontalLayout->setContentsMargins(5, 5, 5, 5);
    ui->horizontalLayout->setSpacing(3);
    // The width is measured only now, when the text, the icon sizes and the margins that make it
    // up are set.
    adjustWidth();
    setFixedHeight(28);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomTabButton::applyCurrentAppearance);
    QtLog::debug() << "CustomTabButton::CustomTabButton - width=" << width();
}

CustomTabButton::~CustomTabButton()
{
    delete ui;
}

void CustomTabButton::setSelected(bool selected)
{
    m_selected = selected;
    applyCurrentAppearance();
}

void CustomTabButton::setPreviewMode(bool previewMode)
{
    m_previewMode = previewMode;
    applyCurrentAppearance();
}

void CustomTabButton::setSvgFilename(const QString &svgFilename)
{
    ui->icon->setSvgFilename(svgFilename);
}

QString CustomTabButton::text() const
{
    return ui->label->text();
}

void CustomTabButton::setText(const QString &text)
{
    // The width stays as it was; CustomTabBar::updateTab() calls adjustWidth() once after changing
    // the text and the preview mode.
    ui->label->setText(text);
}

QWidget *CustomTabButton::closeIcon() const
{
    return ui->closeIcon;
}

QLabel *CustomTabButton::label() const
{
    return ui->label;
}

void CustomTabButton::adjustWidth()
{
    // The earlier fixed width is both minimum and maximum, so it must be lifted before measuring.
    // A tab fixed at 120 whose new text needs 80 would otherwise stay at 120.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    adjustSize();
    setFixedWidth(width());
}

void CustomTabButton::setFocusMarked(bool marked)
{
    // The bar calls this for every tab whenever the focus or the current tab changes, so an
    // unchanged mark costs no repaint.
    if (m_focusMarked == marked)
        return;
    m_focusMarked = marked;
    update();
}

void CustomTabButton::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setRightBorderColor(appearance->separatorColor);
    const QColor background = m_selected ? appearance->tabBarBackgroundSelected : appearance->tabBarBackground;
    const QColor foreground = m_selected ? appearance->tabBarForegroundSelected : appearance->tabBarForeground;
    setBackgroundColor(background);
    // The hovered colour equals the normal one, so the tab does not change under the pointer.
    setBackgroundColorHovered(background);
    // The string ends in a semicolon so that the italic rule can follow. It is built anew each
    // time, so leaving preview mode drops the italics.
    QString styleSheet = QStringLiteral("color: %1;background-color: %2;").arg(foreground.name(), background.name());
    if (m_previewMode)
        styleSheet += QStringLiteral("font-style: italic");
    ui->label->setStyleSheet(styleSheet);
    ui->closeIcon->setSvgColorNormal(appearance->foreground);
    ui->closeIcon->setSvgColorHovered(appearance->foreground);
    // The document's icon in the tab's text colour.
    ui->icon->setSvgColorNormal(foreground);
    ui->icon->setSvgColorDisabled(foreground);
    update();
}

void CustomTabButton::showCustomContextMenu(const QPoint &pos)
{
    // The position arrives relative to the tab, while the menu is opened in screen coordinates.
    emit contextMenuRequested(mapToGlobal(pos));
}

void CustomTabButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // The mouse button is not checked, so a right click also reports a press besides asking for
    // the context menu.
    emit tabPressed();
}

void CustomTabButton::paintEvent(QPaintEvent *event)
{
    BorderedPanel::paintEvent(event);
    if (!m_focusMarked)
        return;
    const Appearance *appearance = Appearance::current();
    // The mark uses the same colour as the tab's text, so it follows the selected state.
    TabBarSupport::paintFocusMark(this,
                                  m_selected ? appearance->tabBarForegroundSelected : appearance->tabBarForeground, 3);
}
