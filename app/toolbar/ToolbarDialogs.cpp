#include "app/toolbar/ToolbarDialogs.h"

#include "core/db/Project.h"
#include "utils/QtLog.h"

#include <QDialog>

namespace {

ToolbarDialogs *&installed()
{
    static ToolbarDialogs *dialogs = nullptr;
    return dialogs;
}

int unavailable(const char *dialog)
{
    QtLog::warning() << "ToolbarDialogs - the " << dialog << " dialog is not part of this build; nothing was done.";
    return QDialog::Rejected;
}

} // namespace

ToolbarDialogs::~ToolbarDialogs() = default;

ToolbarDialogs *ToolbarDialogs::get()
{
    static ToolbarDialogs fallback;
    return installed() ? installed() : &fallback;
}

void ToolbarDialogs::setCurrent(ToolbarDialogs *dialogs)
{
    installed() = dialogs;
}

void ToolbarDialogs::showAbout(QWidget *)
{
    unavailable("About");
}

int ToolbarDialogs::execAccount(QWidget *)
{
    return unavailable("account");
}

int ToolbarDialogs::execLoginPrompt(QWidget *)
{
    return unavailable("login");
}

int ToolbarDialogs::execPublishWebsite(const Project &, QWidget *)
{
    return unavailable("publish");
}

int ToolbarDialogs::execExportAsWebsite(const Project &, QWidget *)
{
    return unavailable("website export");
}

int ToolbarDialogs::execExportAsPdfFiles(const Project &, QWidget *)
{
    return unavailable("PDF export");
}
