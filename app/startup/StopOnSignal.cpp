#include "app/startup/StopOnSignal.h"

#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "utils/QtLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

StopOnSignal::StopOnSignal(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &UnixSignalWatcher::signalReceived, this, &StopOnSignal::onSignalReceived);
}

int StopOnSignal::exec()
{
    if (m_stopRequested) {
        QtLog::info() << "guiMain - told to stop while starting, the event loop does not run";
        ClosingGuard::get()->mayQuit(false);
        emit SignalBus::get()->beforeAppClosing();
        return 0;
    }
    if (ClosingGuard::get()->quitRequested()) {
        // Quit while the program was still starting, its closing writes done.
        QtLog::info() << "guiMain - asked to end while starting, the event loop does not run";
        return 0;
    }
    m_loopRunning = true;
    const int result = QCoreApplication::exec();
    m_loopRunning = false;
    return result;
}

void StopOnSignal::onSignalReceived(int signalNumber)
{
    QtLog::info() << "guiMain - quitting on signal " << signalNumber;
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    // A box the program raised by itself (a project that cannot be opened,
    // a backup copy found, a read-only file, a file changed by another
    // program) would wait for a writer who is not asked any more, and hold
    // the stop in its own event loop. Each one open is answered as by
    // Escape, and so is every box shown from now on.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        qApp->installEventFilter(this);
    QMetaObject::invokeMethod(this, &StopOnSignal::answerOpenBoxes, Qt::QueuedConnection);
    // Not here, inside the notifier's callback: the closing writes wait in
    // an event loop of their own, which must not run nested in it (the
    // notifiers of the file watcher and of this watcher would be handled
    // there and again after it). The event loop runs them next. While the
    // program is still starting, exec() stops instead, and a long pass that
    // serves events before it stops at once.
    if (m_loopRunning)
        QMetaObject::invokeMethod(this, &StopOnSignal::stopNow, Qt::QueuedConnection);
    else
        ClosingGuard::get()->setQuitRequested();
}

bool StopOnSignal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isModal())
        QMetaObject::invokeMethod(this, &StopOnSignal::answerOpenBoxes, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void StopOnSignal::answerOpenBoxes()
{
    while (QWidget *box = QApplication::activeModalWidget()) {
        QtLog::info() << "guiMain - told to stop, the box \"" << box->windowTitle() << "\" is not waited for";
        auto *messageBox = qobject_cast<QMessageBox *>(box);
        if (messageBox && messageBox->escapeButton())
            messageBox->escapeButton()->click();
        else if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
        else
            box->close();
        // A box that refuses to close is left to the stop at the end.
        if (QApplication::activeModalWidget() == box && box->isVisible())
            return;
    }
}

void StopOnSignal::stopNow()
{
    // A box's own event loop still runs beneath: it ends first (its caller
    // goes on as after Escape), then the stop runs from the loop below.
    if (QApplication::activeModalWidget() && m_stopTries < MAX_STOP_TRIES) {
        ++m_stopTries;
        answerOpenBoxes();
        QTimer::singleShot(0, this, &StopOnSignal::stopNow);
        return;
    }
    // No one to ask: the documents' text is written where it can be, and
    // each one that cannot is logged.
    ClosingGuard::get()->mayQuit(false);
    emit SignalBus::get()->beforeAppClosing();
    ClosingGuard::get()->quit();
}
