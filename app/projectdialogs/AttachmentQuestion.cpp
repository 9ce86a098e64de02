/*
 * Asks a modal Copy or Don't Copy question with a standard message box and turns the clicked
 * button into a bool.
 */
#include "app/projectdialogs/AttachmentQuestion.h"

#include "appearance/scheme/Appearance.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool AttachmentQuestion::ask(QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    Appearance::fixPushButtons({box.button(QMessageBox::Ok), box.button(QMessageBox::Cancel)});
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("AttachmentQuestion", "Copy"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("AttachmentQuestion", "Don't Copy"));
    box.setText(QCoreApplication::translate("AttachmentQuestion",
                                            "Do you want to copy images and files associated to this document?"));
    ModalCallProvider::get()->execMessageBox(box);
    // Comparing the buttons rather than their texts keeps the answer independent of the translated
    // labels. Escape acts as the Cancel button and so gives false.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}
