#pragma once

#include "app/widgets/CustomDialog.h"

#include <QStringList>

class ProjectsPage;
class ProjectsTreeModel;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QtBusyIndicator;

// What the copy and move dialogs share: the target folder row with its
// chooser, the checks of the folder and of the names in it, the attachment
// question, and the wait for the worker behind the busy indicator (OK
// disabled until the result arrives).
class FileTransferDialog : public CustomDialog
{
    Q_OBJECT

protected:
    explicit FileTransferDialog(ProjectsPage *page);

    struct TransferWidgets
    {
        QtBusyIndicator *busyIndicator;
        QLineEdit *directory;
        QPushButton *browse;
        QLabel *error;
        QDialogButtonBox *buttons;
    };
    // Call once the form is set up.
    void setUpTransfer(const TransferWidgets &widgets, const QModelIndex &targetIndex);

    // An empty or missing target folder: the error is shown, false returned.
    bool checkTargetFolder(const QString &directory);
    // One of the sources whose name is taken in the folder: the error is
    // shown, false returned.
    bool checkNamesFree(const QStringList &sources, const QString &directory);
    // The sources less the folders the target lies in (a folder never goes
    // into itself or below itself).
    static QStringList sourcesOutside(const QStringList &sources, const QString &directory);
    // Asks once whether the documents' attachments go along when an item
    // leaves its project; otherwise `withinProject`.
    bool attachmentsGoAlong(const QStringList &sources, const QString &directory, bool withinProject);

    void waitForResult();
    void stopWaiting();
    // Stops waiting, enables OK for another try and names the failure.
    void showFailure(const QString &text);
    void showTransferError(const QString &text);

    ProjectsPage *m_page;
    ProjectsTreeModel *m_model;

private:
    TransferWidgets m_widgets{};
};
