/*
 * Picks the program and folder for a publisher child, hands them to a ProcessController and words
 * how a child ended. The program set by setProgram() is shared by the whole process and read at
 * each start(), so a change affects later starts only.
 */
#include "app/output/PublisherChild.h"

#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

namespace {
// The static inside the function is built on first use, so callers do not depend on the order in
// which globals are initialised.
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
    // Nothing is added to the arguments here, so the caller must put "--publisher-cli" first
    // itself.
    return controller->start(executable, arguments, workingFolder(projectPath), input);
}

QString PublisherChild::howItEnded(bool normalExit, int exitCode)
{
    if (normalExit)
        return QCoreApplication::translate("PublisherChild", "exit code %1").arg(exitCode);
    // A process that did not exit was ended by a signal, whose number is the code.
    const char *name = exitCode > 0 ? strsignal(exitCode) : nullptr;
    // A code of 0 or below is not looked up and gives the number alone, as in "signal 0".
    return name ? QCoreApplication::translate("PublisherChild", "signal %1, %2")
                      .arg(exitCode)
                      .arg(QString::fromLocal8Bit(name))
                : QCoreApplication::translate("PublisherChild", "signal %1").arg(exitCode);
}
