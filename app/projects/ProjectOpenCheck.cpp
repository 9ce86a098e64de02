/*
 * Lets a folder be opened as a project when the check of its database file finds no problem.
 * mayOpen() asks refusal() for a message and shows it; an empty message stands for consent.
 */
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
    // The sentence holds markup, so the folder and the problem are escaped. One arg() call fills
    // the three places in a single pass, so a "%2" in a folder name stays as it is.
    return tr("The project \"<em>%1</em>\" cannot be opened: its database file \"%2\" %3.<br><br>"
              "Nothing was changed. That file holds the project's settings: the order of its documents, their "
              "draft and unlisted marks, their covers and templates. Put a sound copy of it in its place (from a "
              "backup), then open the project again. Moving the file out of the folder lets the project open "
              "too, but with all of these settings made anew.")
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
