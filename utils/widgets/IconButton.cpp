/*
 * Wraps the generated form of an icon and a label: setters pass values on to the two child
 * widgets, and the event handlers turn mouse events into signals without keeping any state.
 */
#include "utils/widgets/IconButton.h"

#include "ui_IconButton.h"

IconButton::IconButton(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::IconButton)
{
    // Creates the child widgets, so it must run before any use of ui->iconSvg or ui->labelText.
    ui->setupUi(this);
    ui->iconSvg->setFixedSize(16, 16);
    ui->iconSvg->setIconSize(16, 16);
    // A press on the icon is a press on the button.
    ui->iconSvg->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
}

IconButton::~IconButton()
{
    delete ui;
}

QLabel *IconButton::labelText() const
{
    return ui->labelText;
}

void IconButton::setIconVisible(bool visible)
{
    ui->iconSvg->setVisible(visible);
}

void IconButton::setSvgFilename(const QString &fileName)
{
    ui->iconSvg->setSvgFilename(fileName);
}

void IconButton::setSvgColor(const QColor &color)
{
    ui->iconSvg->setSvgColorNormal(color);
}

void IconButton::setSvgSize(int width, int height)
{
    ui->iconSvg->setIconSize(width, height);
}

void IconButton::setText(const QString &text)
{
    ui->labelText->setText(text);
}

// Replaces the label's whole style sheet. name() yields the form #rrggbb, so an alpha value is
// dropped: half-transparent red becomes "color: #ff0000;".
void IconButton::setTextColor(const QColor &color)
{
    ui->labelText->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void IconButton::enterEvent(QEvent *)
{
    emit mouseEnter();
}

void IconButton::leaveEvent(QEvent *)
{
    emit mouseLeave();
}

// Reports any mouse button. As the base handler is not called, the event stays accepted and does
// not go on to the parent widget.
void IconButton::mousePressEvent(QMouseEvent *)
{
    emit mousePressed();
}

void IconButton::mouseReleaseEvent(QMouseEvent *)
{
    emit mouseReleased();
}
