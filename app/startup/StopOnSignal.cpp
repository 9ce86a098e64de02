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
    // Not here, inside the notifier's callback: the closing writes wait in
    // an event loop of their own, which must not run nested in it (the
    // notifiers of the file watcher and of this watcher would be handled
    // there and again after it). The event loop runs them next.
    if (m_loopRunning) {
        QMetaObject::invokeMethod(this, &StopOnSignal::stopNow, Qt::QueuedConnection);
        return;
    }
    // Still starting: a box of the start (a project that cannot be opened,
    // say) would wait for a writer who is not asked any more, and the start
    // could not go on to its end. It is answered as by Escape, and so is
    // every box shown from now on.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        qApp->installEventFilter(this);
    QMetaObject::invokeMethod(this, &StopOnSignal::answerOpenBoxes, Qt::QueuedConnection);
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
    // No one to ask: the documents' text is written where it can be, and
    // each one that cannot is logged.
    ClosingGuard::get()->mayQuit(false);
    emit SignalBus::get()->beforeAppClosing();
    QCoreApplication::quit();
}
