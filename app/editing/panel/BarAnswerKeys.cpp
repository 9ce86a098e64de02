/*
 * Compares a key press with the bars' six shortcuts as a whole sequence, so an extra modifier, as
 * in Alt+Shift+K, makes it no answer key.
 */
#include "app/editing/panel/BarAnswerKeys.h"

#include <QKeyEvent>

bool BarAnswerKeys::isAnswerKey(const QKeyEvent &event)
{
    // The key as a sequence, without the keypad's mark.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(int(modifiers) | event.key());
    for (const QKeySequence &key :
         {keepMine(), takeTheFiles(), saveAgain(), makeWritable(), leaveReadOnly(), dismissFailure()}) {
        if (key == pressed)
            return true;
    }
    return false;
}
