/*
 * An empty answer from the chooser leaves the line edit's text as it was, so a typed path
 * survives.
 */
#include "app/projectdialogs/FolderChooser.h"

#include "utils/dialogs/ModalCallProvider.h"

#include <QLineEdit>

void FolderChooser::choose(QWidget *parent, const QString &title, QLineEdit *lineEdit)
{
    const QString folder = ModalCallProvider::get()->getExistingDirectory(parent, title, lineEdit->text());
    if (!folder.isEmpty())
        lineEdit->setText(folder);
}
