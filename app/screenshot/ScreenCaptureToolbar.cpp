/*
 * Sets up two icon buttons on a translucent dark bar and paints the bar behind them. The icon
 * colours come from the current appearance and are applied again whenever it changes, while the
 * bar and the button highlights keep one grey in three opacities chosen at construction. Clicks
 * are not handled here: the owner reaches the buttons through btnOk() and btnCancel().
 */
#include "app/screenshot/ScreenCaptureToolbar.h"
#include "ui_ScreenCaptureToolbar.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QPainter>

namespace {
QColor captureBarColor(double alpha)
{
    QColor color(QStringLiteral("#313131"));
    color.setAlphaF(alpha);
    return color;
}
} // namespace

ScreenCaptureToolbar::ScreenCaptureToolbar(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::ScreenCaptureToolbar)
    , m_backgroundColor(captureBarColor(0.8))
    , m_hoveredColor(captureBarColor(0.9))
    , m_pressedColor(captureBarColor(0.7))
{
    // This creates the buttons, so the two accessors may be used only after it.
    m_ui->setupUi(this);
    btnOk()->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    btnCancel()->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    btnOk()->setSvgFilename(QStringLiteral(":/icons/checked.svg"));
    btnOk()->setIconSize(ICON_SIZE, ICON_SIZE);
    btnCancel()->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    btnCancel()->setIconSize(ICON_SIZE - 2, ICON_SIZE - 2);
    // Runs after the buttons have their fixed sizes, so that the bar's size takes them into
    // account.
    adjustSize();

    // The signal reports only later changes, so the first colours are applied directly.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ScreenCaptureToolbar::applyCurrentAppearance);
}

ScreenCaptureToolbar::~ScreenCaptureToolbar()
{
    // Frees only the form object; the widgets it set up are children of the bar and go with it.
    delete m_ui;
}

SvgWidget *ScreenCaptureToolbar::btnOk() const
{
    // The form's names don't tell the roles: button2 is OK and button1 is cancel, and the rest of
    // the class relies on these accessors.
    return m_ui->button2;
}

SvgWidget *ScreenCaptureToolbar::btnCancel() const
{
    return m_ui->button1;
}

void ScreenCaptureToolbar::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    // The icon keeps its colour under the cursor; only the background and border change, from
    // transparent to the bar's grey.
    const auto style = [this](SvgWidget *button, const QColor &iconColor) {
        button->setSvgColorNormal(iconColor);
        button->setSvgColorHovered(iconColor);
        button->setBorderColorNormal(Qt::transparent);
        button->setBackgroundColorNormal(Qt::transparent);
        button->setBorderColorHovered(m_hoveredColor);
        button->setBackgroundColorHovered(m_hoveredColor);
        button->setBorderColorPressed(m_pressedColor);
        button->setBackgroundColorPressed(m_pressedColor);
    };
    style(btnOk(), appearance->colorGreen);
    style(btnCancel(), appearance->colorRed);
    update();
}

void ScreenCaptureToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_backgroundColor);
}
