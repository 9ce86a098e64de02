/*
 * Builds the two message boxes on the stack and runs them through ModalCallProvider, with button
 * labels translated in the RemovalQuestions context.
 */
#include "app/widgets/RemovalQuestions.h"

#include "appearance/scheme/Appearance.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QPushButton>
#include <QCoreApplication>
#include <QMessageBox>

namespace RemovalQuestions {

void inform(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    QAbstractButton *ok = box.addButton(QCoreApplication::translate("RemovalQuestions", "OK"),
                                        QMessageBox::AcceptRole);
    Appearance::fixPushButtons({ok});
    ModalCallProvider::get()->execMessageBox(box);
}

bool confirm(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Only the label changes; the button keeps its standard identity Ok, by which the result is
    // looked up below.
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("RemovalQuestions", "Remove"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("RemovalQuestions", "Cancel"));
    box.setDefaultButton(QMessageBox::Cancel);
    Appearance::fixPushButtons({box.button(QMessageBox::Ok), box.button(QMessageBox::Cancel)});
    ModalCallProvider::get()->execMessageBox(box);
    // Closing the box or pressing Escape does not click Ok, so any way out other than "Remove"
    // counts as a refusal.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

} // namespace RemovalQuestions
