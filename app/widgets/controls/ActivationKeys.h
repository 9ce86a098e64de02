#pragma once

#include <QKeyEvent>

// The keys that press a focused flat control, as a click would: Space and
// Return (also the keypad's Enter).
inline bool isActivationKey(const QKeyEvent *event)
{
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}
