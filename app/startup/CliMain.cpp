#include "CliMain.h"

#include "Migration.h"
#include "NetworkProgram.h"
#include "QyVersion.h"
#include "Startup.h"
#include "core/settings/PreferencesData.h"
#include "publisher/cli/ArgumentsParser.h"
#include "publisher/cli/PublisherCommandLine.h"
#include "utils/QtLog.h"

#include <QCoreApplication>

int cliMain(int argc, char *argv[])
{
    // The publisher serves the local site from its one thread; Qt's own event
    // dispatcher answers requests markedly faster than the GLib one, and
    // nothing in this mode needs GLib's loop.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillory"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(getQyAppVersion()));

    registerMetaTypes();
    migrateOldAppData();
    QtLog::init(QCoreApplication::applicationName() + QStringLiteral("Cli.log"), isDebugEnabled());
    PreferencesData::get()->initTranslator();

    ArgumentsParser parser(&app);
    const InputArguments args = parser.parseCommandLine();
    if (!args.isValid())
        return -1;
    // Run and publish need the server and upload code: the program that has
    // them takes over before any task is begun, and describes the system in
    // the log and watches for crashes itself.
    if (PublisherCommandLine::needsNetworkTasks(args))
        return NetworkProgram::handOver(argc, argv);
    // What the tasks wait for gets under way while the system is described.
    // The command line, and the page model of its export with it, lasts
    // until the process ends: the system takes that memory back at once,
    // where freeing the model object by object kept the end of a large
    // export waiting on one thread. Held here, it stays reachable to the
    // end (no leak to a checker).
    static PublisherCommandLine *const commandLine = new PublisherCommandLine;
    commandLine->prepare(args);
    logSysInfo();
    initCrashpad();

    return commandLine->execute(args);
}
