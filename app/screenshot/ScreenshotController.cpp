/*
 * Links the screenshot signals of the bus to the visibility of the windows. A request hides them
 * and hands over to the session; finishing and cancelling both lead to showWindowsAgain(), and so
 * does a failed grab, because the session reports it as a cancel on the same bus. The dialog is
 * asked for anew each time instead of being stored, and the window is checked before use since it
 * may be gone.
 */
#include "app/screenshot/ScreenshotController.h"

#include "app/helpers/AppHelper.h"
#include "app/screenshot/ScreenCaptureSession.h"
#include "app/shell/SignalBus.h"

#include <QWidget>

ScreenshotController::ScreenshotController(QWidget *window, AppHelper *appHelper, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_appHelper(appHelper)
    , m_session(new ScreenCaptureSession(this))
{
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::takingScreenshotRequested, this, &ScreenshotController::onTakingScreenshotRequested);
    connect(bus, &SignalBus::takingScreenshotFinished, this, &ScreenshotController::onTakingScreenshotFinished);
    connect(bus, &SignalBus::takingScreenshotCancelled, this, &ScreenshotController::onTakingScreenshotCancelled);
}

ScreenshotController::~ScreenshotController() = default;

void ScreenshotController::setMindMapDialogHooks(MindMapDialogHooks hooks)
{
    m_hooks = std::move(hooks);
}

QWidget *ScreenshotController::mindMapDialog() const
{
    // Without a hook there is simply no dialog, and the callers go on with the window alone.
    return m_hooks.dialog ? m_hooks.dialog() : nullptr;
}

void ScreenshotController::markTakingScreenshot(QWidget *dialog, bool taking)
{
    if (dialog && m_hooks.setTakingScreenshot)
        m_hooks.setTakingScreenshot(dialog, taking);
}

void ScreenshotController::onTakingScreenshotRequested(qlonglong editorId, const QString &docFilePath)
{
    QWidget *dialog = mindMapDialog();
    // Marked before anything is hidden, because hiding can deactivate the dialog, and also when
    // Ctrl keeps it visible.
    markTakingScreenshot(dialog, true);
    // With no helper to ask, Ctrl counts as not held and the windows are hidden.
    if (!m_appHelper || !m_appHelper->isCtrlKeyDown()) {
        if (dialog)
            dialog->hide();
        if (m_window)
            m_window->hide();
    }
    m_session->start(editorId, docFilePath);
}

void ScreenshotController::onTakingScreenshotFinished(qlonglong, const QString &, const QString &)
{
    if (QWidget *dialog = showWindowsAgain())
        markTakingScreenshot(dialog, true);
}

void ScreenshotController::onTakingScreenshotCancelled()
{
    showWindowsAgain();
}

QWidget *ScreenshotController::showWindowsAgain()
{
    // The window comes first so that the dialog, raised after it, ends up on top with the
    // activation; the window is activated only when there is no dialog.
    if (m_window)
        m_window->show();
    QWidget *dialog = mindMapDialog();
    if (dialog) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    } else if (m_window) {
        m_window->activateWindow();
    }
    return dialog;
}
