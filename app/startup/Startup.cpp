#include "Startup.h"

#include "QyVersion.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "core/markdown/OutlineHeading.h"
#include "core/platform/AppUtils.h"
#include "utils/QtLog.h"
#include "utils/platform/QCrashpad.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QMap>
#include <QNetworkProxyFactory>
#include <QPageLayout>
#include <QSettings>
#include <QSysInfo>

#include <limits>
#include <memory>
#include <vector>

namespace {
// The INI flags as the process found them at its start: read once, since
// each opening of a settings file looks for it in every place it may lie.
struct StartupIniFlags
{
    QString fileName;
    bool debugEnabled = false;
    bool updateDisabled = false;
};

const StartupIniFlags &iniFlags()
{
    static const StartupIniFlags flags = [] {
        const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                                 QStringLiteral("Quillory"));
        StartupIniFlags read;
        read.fileName = settings.fileName();
        read.debugEnabled = settings.value(QStringLiteral("debugEnabled"), false).toBool();
        read.updateDisabled = settings.value(QStringLiteral("updateDisabled"), false).toBool();
        return read;
    }();
    return flags;
}

// The crash-report service's submission address is configuration, not code.
const char *CRASH_SUBMISSION_URL_KEY = "crash.submissionUrl";
} // namespace

void configNetwork()
{
    // The bearer poll is not wanted, but its timer takes the value as it is:
    // -1 made it log "Timers cannot have negative intervals" at every start.
    // The longest interval a timer takes keeps it off in practice.
    qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(std::numeric_limits<int>::max()));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void logArguments(int argc, char *argv[])
{
    QString line = QStringLiteral("argc=") + QString::number(argc) + QStringLiteral(", argv=");
    for (int i = 0; i < argc; ++i)
        line += QString::fromUtf8(argv[i]) + QLatin1Char(' ');
    QtLog::debug() << line;
}

void initCrashpad()
{
    auto *crashpad = new QCrashpad(QCoreApplication::instance());
    QMap<QString, QString> annotations;
    annotations.insert(QStringLiteral("appVersion"), QString::fromLatin1(getQyAppVersion()));
    annotations.insert(QStringLiteral("buildAbi"), QSysInfo::buildAbi());
    annotations.insert(QStringLiteral("buildCpuArch"), QSysInfo::buildCpuArchitecture());
    annotations.insert(QStringLiteral("currentOsName"), QSysInfo::prettyProductName());
    annotations.insert(QStringLiteral("currentCpuArch"), QSysInfo::currentCpuArchitecture());
    const QString url = QSettings().value(QLatin1String(CRASH_SUBMISSION_URL_KEY)).toString();
    crashpad->startCrashHandler(url, annotations);
}

bool isDebugEnabled()
{
    return iniFlags().debugEnabled;
}

bool isUpdateDisabled()
{
    return iniFlags().updateDisabled;
}

void logSysInfo()
{
    AppUtils::logSysInfo(QString::fromLatin1(getQyAppVersion()));
    QtLog::info() << "INI - file:\t" << iniFlags().fileName;
    QtLog::info() << "INI - debugEnabled:\t" << (isDebugEnabled() ? "true" : "false");
    QtLog::info() << "INI - updateDisabled:\t" << (isUpdateDisabled() ? "true" : "false");
    QtLog::info() << QString(51, QLatin1Char('-'));
    QtLog::info() << "Settings file: " << QSettings().fileName();
}

void registerMetaTypes()
{
    qRegisterMetaType<QList<Project>>("QList<Project>");
    qRegisterMetaType<QList<ProjectFile>>("QList<ProjectFile>");
}

void registerDesktopMetaTypes()
{
    qRegisterMetaType<QPageLayout>("QPageLayout");
    qRegisterMetaType<QFontDatabase::WritingSystem>("QFontDatabase::WritingSystem");
    qRegisterMetaType<QList<QFontDatabase::WritingSystem>>("QList<QFontDatabase::WritingSystem>");
    qRegisterMetaType<std::shared_ptr<OutlineHeading>>("std::shared_ptr<OutlineHeading>");
    qRegisterMetaType<std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>>>(
        "std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
}
