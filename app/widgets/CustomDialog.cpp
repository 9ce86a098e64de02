/*
 * Gives derived dialogs a common frame: window icon, least width, title bar colour, window menu
 * actions and closing through SignalBus. The actions come from one list shared by all dialogs,
 * which must be set before a dialog is constructed, as the constructor reads it once. The message
 * helpers show or hide a widget and adapt the dialog's height to it.
 */
#include "app/widgets/CustomDialog.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "utils/platform/MacUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPointer>

namespace {
// QPointer does not own the actions and turns null when one is deleted, which is why
// windowMenuActions skips null entries.
QList<QPointer<QAction>> &customDialogWindowMenuActions()
{
    static QList<QPointer<QAction>> actions;
    return actions;
}
} // namespace

void CustomDialog::setWindowMenuActions(const QList<QAction *> &actions)
{
    customDialogWindowMenuActions().clear();
    for (QAction *action : actions)
        customDialogWindowMenuActions().append(action);
}

QList<QAction *> CustomDialog::windowMenuActions()
{
    QList<QAction *> actions;
    for (const QPointer<QAction> &action : qAsConst(customDialogWindowMenuActions())) {
        if (action)
            actions.append(action);
    }
    return actions;
}

CustomDialog::CustomDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));
    setMinimumWidth(320);
    const QColor background = Appearance::current()->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::windowCloseMenuSelected, this, &CustomDialog::onWindowCloseMenuSelected);
    connect(bus, &SignalBus::windowCloseAllMenuSelected, this, &CustomDialog::onWindowCloseAllMenuSelected);
    addActions(windowMenuActions());
}

CustomDialog::~CustomDialog() = default;

void CustomDialog::done(int r)
{
    // A false from doBeforeAccepted leaves the dialog open. Other results, such as the rejection
    // that close() leads to, are passed on without asking it.
    if (r == QDialog::Accepted && !doBeforeAccepted())
        return;
    QDialog::done(r);
}

bool CustomDialog::doBeforeAccepted()
{
    return true;
}

void CustomDialog::adjustButtonsWidthAndStyle(const QList<QAbstractButton *> &buttons)
{
    int widest = 0;
    for (QAbstractButton *button : buttons) {
        // Lifts the fixed width set by an earlier call, so that new texts are measured afresh:
        // widths of 70, 95 and 80 then give each button 95.
        button->setMinimumWidth(0);
        button->setMaximumWidth(QWIDGETSIZE_MAX);
        // Measured with the style and font it will be shown with.
        button->ensurePolished();
        button->adjustSize();
        widest = qMax(widest, button->width());
    }
    for (QAbstractButton *button : buttons)
        button->setFixedWidth(widest);
    Appearance::fixPushButtons(buttons);
}

void CustomDialog::showMessage(QLabel *label, const QString &text, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    label->setText(text);
    // Read before show() clears it: a message that replaces another on a label already shown
    // leaves the height as it is.
    const bool wasHidden = label->testAttribute(Qt::WA_WState_Hidden);
    const int heightBefore = height();
    label->show();
    if (!wasHidden)
        return;
    // The layout may already have made room for the label (a dialog at its
    // smallest size grows to its new minimum): grow by what the label needs,
    // measured now that its text is set, and never twice.
    if (layout())
        layout()->activate();
    const int needed = label->hasHeightForWidth() && label->width() > 0 ? label->heightForWidth(label->width())
                                                                         : label->sizeHint().height();
    // A text of several wrapped lines may need more than the label's first
    // measure: the whole layout at this width decides.
    const int whole = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : 0;
    // With a height of 200 before and a label needing 40, a dialog the layout has grown to 220
    // goes to 240, and one already at 240 stays there; a whole layout of 260 wins over both.
    resize(width(), qMax(qMax(height(), heightBefore + needed), whole));
}

void CustomDialog::showSuccess(QLabel *label, const QString &text)
{
    showMessage(label, text, Appearance::current()->colorLightGreen);
}

void CustomDialog::showWarning(QLabel *label, const QString &text)
{
    showMessage(label, text, Appearance::current()->foregroundWarning);
}

void CustomDialog::showError(QLabel *label, const QString &text)
{
    showMessage(label, text, Appearance::current()->foregroundError);
}

void CustomDialog::hideWidgetAdjustHeight(QWidget *widget)
{
    // Asked before hide(), after which it would be false. A second call thus takes no height off
    // again.
    const bool wasVisible = widget->isVisible();
    widget->hide();
    if (wasVisible)
        resize(width(), height() - widget->height());
}

void CustomDialog::onWindowCloseMenuSelected()
{
    // Each open dialog gets the signal, so only the active one may react.
    if (isActiveWindow())
        close();
}

void CustomDialog::onWindowCloseAllMenuSelected()
{
    close();
}
