/*
 * Creates the application's dialogs on request and decides which set of them answers. Callers use
 * get(), which gives the set passed to setCurrent() or a built-in default. The exec functions
 * build a new dialog for each call and run it through ModalCallProvider, while showAbout() keeps
 * its dialog and shows it again.
 */
#include "app/toolbar/ToolbarDialogs.h"

#include "app/about/AboutDialog.h"
#include "app/account/AccountDialog.h"
#include "app/account/LoginPromptDialog.h"
#include "app/export/ExportAsPdfFilesDialog.h"
#include "app/export/ExportAsWebsiteDialog.h"
#include "app/feedback/FeedbackDialog.h"
#include "app/publish/PublishWebsiteDialog.h"
#include "core/db/Project.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDialog>
#include <QPointer>

namespace {

// Hands out the static pointer by reference, so setCurrent() writes the same variable that get()
// reads.
ToolbarDialogs *&installed()
{
    static ToolbarDialogs *dialogs = nullptr;
    return dialogs;
}

// Runs a dialog that deletes itself when closed; one that is still there
// after its modal loop (a provider that did not run it) is deleted too.
int execSelfDeletingDialog(QDialog *dialog)
{
    // The guard turns null when the dialog is destroyed during the call; testing the plain pointer
    // afterwards could not tell that.
    QPointer<QDialog> guard(dialog);
    const int result = ModalCallProvider::get()->execDialog(*dialog);
    if (guard)
        guard->deleteLater();
    return result;
}

} // namespace

ToolbarDialogs::~ToolbarDialogs() = default;

ToolbarDialogs *ToolbarDialogs::get()
{
    static ToolbarDialogs fallback;
    return installed() ? installed() : &fallback;
}

// Since the set is not owned, the caller must install null or another set before destroying it, or
// get() would return a dangling pointer.
void ToolbarDialogs::setCurrent(ToolbarDialogs *dialogs)
{
    installed() = dialogs;
}

void ToolbarDialogs::showAbout(QWidget *parent)
{
    // One per owner, hidden (never destroyed) when closed.
    static QPointer<AboutDialog> withoutParent;
    // Only direct children are searched, so an About dialog belonging to a nested widget is not
    // taken for this parent's own. The parentless one is held in a QPointer, which becomes null if
    // it is destroyed, and a new one is then made.
    AboutDialog *dialog = parent ? parent->findChild<AboutDialog *>(QString(), Qt::FindDirectChildrenOnly)
                                 : withoutParent.data();
    if (!dialog) {
        dialog = new AboutDialog(parent);
        if (!parent)
            withoutParent = dialog;
    }
    dialog->adjustAndShow();
}

int ToolbarDialogs::execAccount(QWidget *parent)
{
    return execSelfDeletingDialog(new AccountDialog(parent));
}

int ToolbarDialogs::execLoginPrompt(QWidget *parent)
{
    return execSelfDeletingDialog(new LoginPromptDialog(parent));
}

int ToolbarDialogs::execFeedback(QWidget *parent)
{
    return execSelfDeletingDialog(new FeedbackDialog(parent));
}

int ToolbarDialogs::execPublishWebsite(const Project &project, QWidget *parent)
{
    return execSelfDeletingDialog(new PublishWebsiteDialog(project, parent));
}

int ToolbarDialogs::execExportAsWebsite(const Project &project, QWidget *parent)
{
    return execSelfDeletingDialog(new ExportAsWebsiteDialog(project, parent));
}

int ToolbarDialogs::execExportAsPdfFiles(const Project &project, QWidget *parent)
{
    return execSelfDeletingDialog(new ExportAsPdfFilesDialog(project, parent));
}
