#include "app/projects/ProjectOpenCheck.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMessageBox>

QString ProjectOpenCheck::refusal(const QString &projectFolder)
{
    const QString problem = ProjectConfigDatabase::checkDatabaseFile(projectFolder);
    if (problem.isEmpty())
        return QString();
    QtLog::warning() << "ProjectOpenCheck - not opened: " << projectFolder << ": " << problem;
    return tr("The project \"<em>%1</em>\" cannot be opened: its database file \"%2\" %3.<br><br>"
              "Nothing was changed. Move that file out of the folder (the project's settings start anew) "
              "or put a sound copy in its place, then open the project again.")
        .arg(FileUtils::shortenHomeDir(projectFolder).toHtmlEscaped(), ProjectConfigDatabase::DB_FILE_NAME,
             problem.toHtmlEscaped());
}

bool ProjectOpenCheck::mayOpen(QWidget *parent, const QString &projectFolder)
{
    const QString message = refusal(projectFolder);
    if (message.isEmpty())
        return true;
    ModalCallProvider::get()->messageBox(QMessageBox::Warning, parent, tr("Project Not Opened"), message,
                                         QMessageBox::Ok, QMessageBox::Ok);
    return false;
}
