/*
 * Converts folder paths between their full and displayed forms and fills a list model with the
 * displayed one. fill() stores the result of displayPath() as the item value, so a reader of the
 * model needs fullPath() to get a usable path.
 */
#include "app/projectlist/ProjectListEntries.h"

#include "core/model/CustomListModel.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>

QString ProjectListEntries::displayPath(const QString &fullPath)
{
    const QString home = QDir::homePath();
    if (fullPath == home)
        return QStringLiteral("~");
    // The added slash makes the match end at a folder boundary: with the home /home/u,
    // /home/u/work becomes ~/work, but /home/u2/work stays as it is.
    if (home != QLatin1String("/") && fullPath.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + fullPath.mid(home.size());
    return fullPath;
}

QString ProjectListEntries::fullPath(const QString &displayPath)
{
    if (displayPath == QLatin1String("~"))
        return QDir::homePath();
    // Only the "~" is cut off; the slash after it joins the rest to the home path.
    if (displayPath.startsWith(QLatin1String("~/")))
        return QDir::homePath() + displayPath.mid(1);
    return displayPath;
}

int ProjectListEntries::fill(CustomListModel *model, const QList<Project> &projects, const char *caller)
{
    model->clearItems();
    int leftOut = 0;
    for (const Project &project : projects) {
        if (project.fullPath().isEmpty() || !QFileInfo(project.fullPath()).isDir()) {
            QtLog::debug() << caller << " - folder not found, not listed: " << project.fullPath();
            ++leftOut;
            continue;
        }
        const QString shown = displayPath(project.fullPath());
        QtLog::debug() << caller << " - projectName=" << project.name() << ", displayFullPath=" << shown;
        model->addItem(project.name(), shown, QString());
    }
    return leftOut;
}
