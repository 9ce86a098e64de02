/*
 * Shows a bubble with a line edit and a close button, and passes the typed text on through
 * linkEntered(). showWithLink() fills the field and shows the bubble but leaves the focus where it
 * is; setFocus() moves it into the field. Return, Escape and the close button all end in
 * closeToEditor(), and only Return emits the signal afterwards. Colours come from the current
 * Appearance, set on the button and read afresh by each paint.
 */
#include "app/richtext/RichTextLinkPopup.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "ui_RichTextLinkPopup.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextEdit>

RichTextLinkPopup::RichTextLinkPopup(QTextEdit *textEdit, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RichTextLinkPopup)
    , m_textEdit(textEdit)
{
    ui->setupUi(this);
    ui->lineEditLink->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->btnClose->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    ui->btnClose->setIconSize(18, 18);
    initShortcuts();

    connect(ui->lineEditLink, &QLineEdit::returnPressed, this, &RichTextLinkPopup::onLineEditLinkReturnPressed);
    connect(ui->btnClose, &SvgButton::mouseReleased, this, &RichTextLinkPopup::onBtnCloseLinkClicked);
    // The button restyles itself first (it connected in its constructor), so
    // the popup's colours win.
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &RichTextLinkPopup::applyCurrentAppearance);
    applyButtonStyle(ui->btnClose);
    adjustSize();
}

RichTextLinkPopup::~RichTextLinkPopup()
{
    delete ui;
}

void RichTextLinkPopup::showWithLink(const QString &link)
{
    ui->lineEditLink->setText(link);
    show();
}

// Hides QWidget::setFocus(), which is not virtual: a call through a QWidget pointer would focus
// the popup itself and not the field.
void RichTextLinkPopup::setFocus()
{
    ui->lineEditLink->setFocus();
}

QString RichTextLinkPopup::link() const
{
    return ui->lineEditLink->text();
}

SvgButton *RichTextLinkPopup::closeButton() const
{
    return ui->btnClose;
}

void RichTextLinkPopup::applyCurrentAppearance()
{
    applyButtonStyle(ui->btnClose);
    // paintEvent() reads the background itself, so a repaint is enough for the bubble.
    update();
}

void RichTextLinkPopup::closeToEditor()
{
    hide();
    if (m_textEdit)
        m_textEdit->setFocus();
}

void RichTextLinkPopup::onLineEditLinkReturnPressed()
{
    // The text is taken first and the signal sent last, so a receiver finds the popup hidden and
    // the focus already handed back to the editor.
    const QString link = ui->lineEditLink->text();
    closeToEditor();
    emit linkEntered(link);
}

void RichTextLinkPopup::onBtnCloseLinkClicked()
{
    closeToEditor();
}

void RichTextLinkPopup::onEscapeActivated()
{
    closeToEditor();
}

void RichTextLinkPopup::initShortcuts()
{
    auto *escape = new QShortcut(QKeySequence(QKeySequence::Cancel), this);
    // Escape works while the focus is anywhere in the same window, the editor included, not just
    // in the popup.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &RichTextLinkPopup::onEscapeActivated);
}

void RichTextLinkPopup::applyButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    button->setSvgColorNormal(appearance->workspacePopupIconColor);
    button->setSvgColorDisabled(appearance->workspacePopupIconColorDisabled);
    // Border and background share the bubble's colour, so the button stands out only when hovered
    // or pressed.
    button->setBorderColorNormal(appearance->workspacePopupBackground);
    button->setBackgroundColorNormal(appearance->workspacePopupBackground);
    button->setBorderColorHovered(appearance->workspacePopupBackgroundHovered);
    button->setBackgroundColorHovered(appearance->workspacePopupBackgroundHovered);
    button->setBorderColorPressed(appearance->workspacePopupBackgroundPressed);
    button->setBackgroundColorPressed(appearance->workspacePopupBackgroundPressed);
}

void RichTextLinkPopup::paintEvent(QPaintEvent *event)
{
    const QColor background = Appearance::current()->workspacePopupBackground;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(background);
    painter.setBrush(QBrush(background, Qt::SolidPattern));
    // The lowest 6 pixels are left for the arrow. For a popup of 200x46 the bubble ends at y 40
    // and the arrow runs from (94, 40) and (106, 40) to its tip at (100, 46).
    painter.drawRoundedRect(QRectF(0, 0, w, h - 6), 3, 3);
    const int x0 = (w - 12) / 2;
    QPolygon arrow;
    arrow << QPoint(x0, h - 6) << QPoint(x0 + 12, h - 6) << QPoint(w / 2, h);
    painter.drawPolygon(arrow);
    painter.end();
    QWidget::paintEvent(event);
}
