#include "app/shell/SignalBus.h"

#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QPointer>

SignalBus *SignalBus::get()
{
    // Not guarded: the first call happens on the GUI thread, before any
    // other thread exists that could call it.
    static QPointer<SignalBus> instance;
    if (!instance) {
        instance = new SignalBus(QCoreApplication::instance());
        QtLog::debug() << "SignalBus::get - created new SignalBus instance.";
    }
    return instance;
}

SignalBus::SignalBus(QObject *parent)
    : QObject(parent)
{
}
