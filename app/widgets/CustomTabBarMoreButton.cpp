/*
 * Shows a count between two icons and emits one signal for a mouse or a keyboard press. The signal
 * carries a global position, the pointer's for the mouse and the button's lower left corner for a
 * key, so the receiver can open its list there without knowing the source. The button's size
 * follows the text of the count, and its colours follow the current appearance. The focus mark is
 * painted over the finished panel.
 */
#include "app/widgets/CustomTabBarMoreButton.h"

#include "ui_CustomTabBarMoreButton.h"

#include "app/widgets/TabBarSupport.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QKeyEvent>
#include <QMouseEvent>

CustomTabBarMoreButton::CustomTabBarMoreButton(QWidget *parent)
    : BorderedPanel(parent)
    , ui(new Ui::CustomTabBarMoreButton)
{
    ui->setupUi(this);
    setFixedHeight(28);
    setLeftBorderWidth(1.0);
    setFocusPolicy(Qt::TabFocus);
    // The style sheet paints the background under the panel's border.
    setAttribute(Qt::WA_StyledBackground);
    ui->horizontalLayout->setContentsMargins(3, 3, 3, 3);
    ui->horizontalLayout->setSpacing(0);

    ui->iconDownArrow->setFixedSize(10, 10);
    ui->iconDownArrow->setIconSize(10, 10);
    ui->iconDownArrow->setSvgFilename(QStringLiteral(":/icons/arrow_drop_down.svg"));
    ui->iconListIndicator->setFixedSize(16, 16);
    ui->iconListIndicator->setIconSize(16, 16);
    ui->iconListIndicator->setSvgFilename(QStringLiteral(":/icons/menu.svg"));
    // Every press on the button reaches it.
    ui->iconDownArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->iconListIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->labelCount->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The small font is set before the first adjustSize(), which measures the label with it.
    QFont font = ui->labelCount->font();
    font.setPixelSize(9);
    ui->labelCount->setFont(font);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomTabBarMoreButton::applyCurrentAppearance);
    adjustSize();
}

CustomTabBarMoreButton::~CustomTabBarMoreButton()
{
    delete ui;
}

void CustomTabBarMoreButton::setCount(int count)
{
    ui->labelCount->setText(QString::number(count));
    // The text's width varies with the number of digits, so going from 9 to 10 needs a new size.
    adjustSize();
}

QString CustomTabBarMoreButton::countText() const
{
    return ui->labelCount->text();
}

void CustomTabBarMoreButton::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setStyleSheet(QStringLiteral("background-color: %1;").arg(appearance->background.name()));
    setLeftBorderColor(appearance->separatorColor);
    ui->iconDownArrow->setSvgColorNormal(appearance->foreground);
    ui->iconListIndicator->setSvgColorNormal(appearance->foreground);
    // A transparent label lets the button's own background show through, so that colour is set in
    // one place only.
    ui->labelCount->setStyleSheet(QStringLiteral("background-color: transparent; color: ")
                                  + appearance->foreground.name() + QStringLiteral(";"));
}

void CustomTabBarMoreButton::mousePressEvent(QMouseEvent *event)
{
    QtLog::debug() << "CustomTabBarMoreButton::mousePressEvent...";
    // An accepted press goes no further and does not reach the parent widget.
    event->accept();
    emit mousePressed(event->screenPos().toPoint());
}

void CustomTabBarMoreButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Return and the keypad's Enter are different key codes in Qt, so both are tested. Any other
    // key goes to the base class, which leaves it to the parent if unused.
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        BorderedPanel::keyPressEvent(event);
        return;
    }
    event->accept();
    // The owner's list opens below the button.
    emit mousePressed(mapToGlobal(QPoint(0, height())));
}

void CustomTabBarMoreButton::paintEvent(QPaintEvent *event)
{
    // The base class paints first; in the other order its painting could cover the mark.
    BorderedPanel::paintEvent(event);
    if (!hasFocus())
        return;
    TabBarSupport::paintFocusMark(this, Appearance::current()->foreground, 3);
}
