/*
 * Shows progress sent over SignalBus: the constructor chooses between the indicator and the bar,
 * then connects the slot that updates the bar and message or accepts the dialog. The close button
 * is laid over the form by hand and placed again on resizing.
 */
#include "app/run/ProgressBarPopup.h"
#include "ui_ProgressBarPopup.h"

#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"

#include <QResizeEvent>

ProgressBarPopup::ProgressBarPopup(bool busy, QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::ProgressBarPopup)
    , m_closeButton(new SvgButton(this))
{
    m_ui->setupUi(this);
    const Appearance *appearance = Appearance::current();
    m_closeButton->setFixedSize(18, 18);
    m_closeButton->setIconSize(12, 12);
    m_closeButton->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    m_closeButton->setSvgColorNormal(appearance->foregroundDisabled);
    // The hover colours are read from the current appearance at the time of the event, so a
    // changed scheme shows at the next enter or leave.
    connect(m_closeButton, &SvgButton::mouseEnter, this,
            [this]() { m_closeButton->setSvgColorNormal(Appearance::current()->foreground); });
    connect(m_closeButton, &SvgButton::mouseLeave, this,
            [this]() { m_closeButton->setSvgColorNormal(Appearance::current()->foregroundDisabled); });
    // Closing by the button just hides the window; it stays connected, so later notifications
    // still update it and the final one still accepts it.
    connect(m_closeButton, &SvgButton::mouseReleased, this, &QWidget::hide);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedHeight(100);
    m_ui->busyIndicator->setColor(appearance->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);
    m_ui->progressBar->setTextVisible(false);
    m_ui->progressBar->setFixedHeight(8);
    if (busy) {
        m_ui->busyIndicator->startAnimation();
        m_ui->busyIndicator->show();
        m_ui->progressBar->hide();
    } else {
        m_ui->busyIndicator->hide();
        m_ui->progressBar->show();
    }
    // Comes after one of the two indicators is hidden, so that the layout measures what is left.
    adjustSize();
    connect(SignalBus::get(), &SignalBus::updateProgressNotification, this,
            &ProgressBarPopup::onUpdateProgressNotification);
}

ProgressBarPopup::~ProgressBarPopup()
{
    delete m_ui;
}

void ProgressBarPopup::setMessage(const QString &message)
{
    m_ui->labelMessage->setText(message);
}

QProgressBar *ProgressBarPopup::progressBar() const
{
    return m_ui->progressBar;
}

QLabel *ProgressBarPopup::messageLabel() const
{
    return m_ui->labelMessage;
}

void ProgressBarPopup::onUpdateProgressNotification(const QString &message, int percent, bool done)
{
    if (done) {
        QtLog::debug() << "ProgressBarPopup::onUpdateProgressBar - done";
        accept();
        return;
    }
    // A value at or above the maximum leaves the bar where it was, though the message still
    // changes. With a maximum of 100, 99 moves the bar and 100 does not.
    if (percent < m_ui->progressBar->maximum())
        m_ui->progressBar->setValue(percent);
    setMessage(message);
}

void ProgressBarPopup::resizeEvent(QResizeEvent *event)
{
    CustomDialog::resizeEvent(event);
    // Keeps 5 pixels to the right and top edges: at a width of 300 the 18 pixel button starts at
    // 277. Raising it keeps the form's widgets from covering it.
    m_closeButton->setGeometry(width() - 5 - m_closeButton->width(), 5, m_closeButton->width(),
                               m_closeButton->height());
    m_closeButton->raise();
}
