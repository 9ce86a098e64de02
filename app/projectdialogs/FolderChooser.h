#pragma once

class QLineEdit;
class QString;
class QWidget;

// The folder chooser of the item dialogs: it starts in the folder the line
// edit names, and a chosen folder replaces the line edit's text.
class FolderChooser
{
public:
    static void choose(QWidget *parent, const QString &title, QLineEdit *lineEdit);

    FolderChooser() = delete;
};
