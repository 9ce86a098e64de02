/*
 * Sends the application's messages to standard output and to a log file that is rotated by size.
 * setUp has to run first: it builds the configuration, opens the file and installs logMsgHandler.
 * The debug, info, warning and critical functions then go through Qt's logging and arrive in that
 * handler, which filters by level, rotates when needed and writes the line to both outputs.
 * Configuration, file and size live in one LogState, whose mutex the handler holds from before the
 * rotation until the line is written.
 */
#include "QtLog.h"

#include "QtLogConf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

namespace {

struct LogState
{
    std::unique_ptr<QtLogConf> conf;
    std::unique_ptr<QFile> file;
    // The open file's size, counted as lines are written rather than asked
    // of the file system before each one; asked again now and then, for what
    // other processes may have appended.
    qint64 size = 0;
    int linesSinceSized = 0;
    QMutex mutex;
};

// Lines after which the log file's real size is read again.
constexpr int LINES_BETWEEN_SIZE_CHECKS = 256;

LogState &state()
{
    static LogState s;
    return s;
}

// Diagnostics of the logger itself never go through Qt: the handler's
// non-recursive mutex may be held.
void printLine(const QString &text)
{
    // One write per line, so other writers of standard output cannot land inside it.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Flushed per line, because standard output going to a pipe is block-buffered and would hold
    // lines back.
    std::fflush(stdout);
}

// Every message stays on its one line: standard output also carries the
// publisher's progress lines, and a message holding a line break (a file
// name, say) must not start a line of its own.
QString oneLine(QString msg)
{
    msg.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    msg.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return msg;
}

const char *levelTag(QtMsgType type)
{
    switch (static_cast<int>(type)) {
    case QtDebugMsg: return " [D]";
    case QtWarningMsg: return " [W]";
    case QtCriticalMsg: return " [C]";
    case QtFatalMsg: return " [F]";
    case QtInfoMsg: return " [I]";
    default: return "";
    }
}

// Takes no lock itself; setUp and logMsgHandler already hold the mutex when it is reached. Append
// keeps what the file holds, which is why size starts from the file's own size and not from 0.
bool openLogFile(const QString &path)
{
    LogState &s = state();
    s.file = std::make_unique<QFile>(path);
    const bool opened = s.file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    s.size = opened ? s.file->size() : 0;
    s.linesSinceSized = 0;
    return opened;
}

// The message is sent when the last copy of the returned QDebug is destroyed, normally at the end
// of the caller's statement. With nospace() set, callers put their own blanks between the parts.
QDebug stream(QtMsgType type)
{
    QMessageLogger logger;
    const QLoggingCategory &category = *QLoggingCategory::defaultCategory();
    QDebug dbg = [&]() {
        switch (type) {
        case QtInfoMsg: return logger.info(category);
        case QtWarningMsg: return logger.warning(category);
        case QtCriticalMsg: return logger.critical(category);
        default: return logger.debug(category);
        }
    }();
    dbg.noquote().nospace();
    return dbg;
}

} // namespace

void QtLog::setUp(const QString *fileName, bool debugEnabled)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.conf = std::make_unique<QtLogConf>();
    if (fileName)
        s.conf->setModeValues(10485760, 2, *fileName, debugEnabled ? QtDebugMsg : QtWarningMsg);
    const QString path = s.conf->getLogFilePath();
    if (openLogFile(path)) {
        // Released before the handler is installed: the handler locks the same non-recursive
        // mutex, so a message from this thread would block forever.
        locker.unlock();
        qInstallMessageHandler(&QtLog::logMsgHandler);
    } else {
        printLine(QStringLiteral("Error opening log file '") + path
                  + QStringLiteral("'. All debug output redirected to console."));
    }
}

void QtLog::init(const QString &fileName, bool debugEnabled)
{
    setUp(&fileName, debugEnabled);
}

void QtLog::init()
{
    setUp(nullptr, false);
}

// Null before setUp; a later setUp replaces the object, so the pointer must not be kept. No lock
// is taken, because getBackupFiles calls this while the handler holds the mutex.
QtLogConf *QtLog::getConf()
{
    return state().conf.get();
}

bool QtLog::debugEnabled()
{
    QtLogConf *conf = getConf();
    return conf && conf->logLevel() == QtDebugMsg;
}

QDebug QtLog::debug() { return stream(QtDebugMsg); }
QDebug QtLog::info() { return stream(QtInfoMsg); }
QDebug QtLog::warning() { return stream(QtWarningMsg); }
QDebug QtLog::critical() { return stream(QtCriticalMsg); }
QDebug QtLog::debug(const QString &text) { return stream(QtDebugMsg) << text; }
QDebug QtLog::info(const QString &text) { return stream(QtInfoMsg) << text; }
QDebug QtLog::warning(const QString &text) { return stream(QtWarningMsg) << text; }
QDebug QtLog::critical(const QString &text) { return stream(QtCriticalMsg) << text; }

QString QtLog::timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void QtLog::logMsgHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    LogState &s = state();
    QtLogConf *conf = s.conf.get();
    if (!conf || !s.file)
        return;
    // Dropped before the lock, so filtered messages don't wait for it. The numeric values of
    // QtMsgType are compared: debug is 0 and warning 1, so at level QtWarningMsg a debug message
    // ends here.
    if (static_cast<int>(type) < static_cast<int>(conf->logLevel()))
        return;

    QMutexLocker locker(&s.mutex);
    const QString head = timestamp() + QLatin1String(levelTag(type));
    // Rotation comes before the write: a line may carry the file past the limit, and the next
    // message then starts the new file.
    rotateWhenNeeded();

    const QString line = oneLine(msg);
    printLine(head + QLatin1Char(' ') + line);

    if (s.file) {
        const QByteArray bytes = (head + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8();
        const qint64 written = s.file->write(bytes);
        s.file->flush();
        // write() returns -1 on failure, which must not be counted.
        if (written > 0)
            s.size += written;
    }
}

void QtLog::rotateWhenNeeded()
{
    LogState &s = state();
    if (!s.conf || !s.file)
        return;
    // The counted size alone does not start a rotation: once it passes the limit, or after 256
    // lines without a check, the real size is read, and that decides below.
    if (s.size > s.conf->maxFileSize() || ++s.linesSinceSized >= LINES_BETWEEN_SIZE_CHECKS) {
        s.size = s.file->size();
        s.linesSinceSized = 0;
    }
    const qint64 size = s.size;
    if (size <= s.conf->maxFileSize())
        return;
    printLine(QStringLiteral("Need to rotate log files: fileSize=") + QString::number(size)
              + QStringLiteral(", maxSize=") + QString::number(s.conf->maxFileSize()));
    // The backup is made first, so that it is counted when the old ones are trimmed.
    backupAndCreateNew();
    rollingBackupFiles();
}

QFileInfoList QtLog::getBackupFiles()
{
    QtLogConf *conf = getConf();
    if (!conf)
        return {};
    QDir dir(conf->getLogsDir());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    // The closing dot keeps the live log itself out of the list.
    const QString prefix = conf->fileName() + QLatin1Char('.');
    QFileInfoList result;
    for (const QFileInfo &info : entries) {
        if (info.fileName().startsWith(prefix, Qt::CaseSensitive)) {
            printLine(QStringLiteral("Found backup file: ") + info.fileName());
            result << info;
        }
    }
    return result;
}

void QtLog::backupAndCreateNew()
{
    LogState &s = state();
    if (!s.conf || !s.file)
        return;
    const QString path = s.conf->getLogFilePath();
    // With .1 and .2 present the next is .3. With only .2 present the count leads to .2, which is
    // deleted, and the recount gives .1.
    QString candidate = path + QLatin1Char('.') + QString::number(getBackupFiles().size() + 1);
    while (QFile::exists(candidate)) {
        if (!QFile::remove(candidate)) {
            printLine(QStringLiteral("Failed to delete old backup log: ") + candidate);
            // Without this the loop would spin on a file that cannot be removed.
            break;
        }
        candidate = path + QLatin1Char('.') + QString::number(getBackupFiles().size() + 1);
    }
    // rename() closes the open file first and does not overwrite an existing one; openLogFile then
    // opens the old path with a new QFile.
    s.file->rename(candidate);
    if (openLogFile(path))
        printLine(QStringLiteral("Need to rotate log files"));
    else
        printLine(QStringLiteral("Error opening log file '") + path
                  + QStringLiteral("'. All debug output redirected to console."));
}

void QtLog::rollingBackupFiles()
{
    QtLogConf *conf = getConf();
    if (!conf)
        return;
    const QString path = conf->getLogFilePath();
    const QFileInfoList backups = getBackupFiles();
    if (backups.size() <= conf->maxBackupCount())
        return;
    const int prefixLength = conf->fileName().size() + 1;
    // With a limit of 2 and backups .1, .2 and .3, .1 is deleted, then .2 becomes .1 and .3
    // becomes .2. Going upwards frees each target name before it is needed, as QFile::rename()
    // does not overwrite.
    for (int i = 0; i < backups.size(); ++i) {
        const QFileInfo &info = backups.at(i);
        if (i == 0) {
            QFile::remove(info.absoluteFilePath());
            printLine(QStringLiteral("Deleted log file: ") + info.absoluteFilePath());
            continue;
        }
        const int number = info.fileName().mid(prefixLength).toInt();
        const QString newPath = path + QLatin1Char('.') + QString::number(number - 1);
        QFile::rename(info.absoluteFilePath(), newPath);
        printLine(QStringLiteral("Renamed log file: ") + info.fileName() + QStringLiteral("=>") + newPath);
    }
}
