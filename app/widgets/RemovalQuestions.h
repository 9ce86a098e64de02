#pragma once

#include <QString>

class QWidget;

// The two boxes of a remove command in the customise dialogs, run through
// the modal-call provider.
namespace RemovalQuestions {

// An information box with its single "OK" button, for what cannot be removed.
void inform(QWidget *parent, const QString &title, const QString &text);
// A warning box with "Remove" and "Cancel", Cancel the default; true when
// the user chose "Remove".
bool confirm(QWidget *parent, const QString &title, const QString &text);

} // namespace RemovalQuestions
