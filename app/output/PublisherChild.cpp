#include "app/output/PublisherChild.h"

#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString &publisherChildProgramOverride()
{
    static QString program;
    return program;
}
} // namespace

QString PublisherChild::program()
{
    const QString &chosen = publisherChildProgramOverride();
    return chosen.isEmpty() ? QCoreApplication::applicationFilePath() : chosen;
}

void PublisherChild::setProgram(const QString &program)
{
    publisherChildProgramOverride() = program;
}

QString PublisherChild::workingFolder(const QString &projectPath)
{
    return QFileInfo(projectPath).isDir() ? projectPath : QString();
}

bool PublisherChild::start(ProcessController *controller, const QStringList &arguments, const QString &projectPath,
                           const QByteArray &input)
{
    const QString executable = program();
    QtLog::debug() << "PublisherChild::start - program=" << executable << ", arguments=" << arguments.join(' ');
    return controller->start(executable, arguments, workingFolder(projectPath), input);
}
