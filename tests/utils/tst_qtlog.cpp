/*
 * Checks the logger by what it leaves on disk: the JSON configuration, the current log file and
 * its numbered backups. A typical case calls QtLog::init with a log name of its own and a mode
 * flag, writes messages, then reads the file back as text. Limits and levels are changed on the
 * live object from QtLog::getConf, and the next message is expected to obey them. Cases about the
 * configuration alone build a separate QtLogConf, which works from the same stored file.
 */
#include "support/TestEnvironment.h"
#include "utils/QtLog.h"
#include "utils/QtLogConf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

// Logging installs a process-wide handler, so the cases run in order on one
// shared logs folder and each starts from the state it needs.
class TstQtLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in declaration order, and this one has to stay first: it expects the
    // built-in defaults, while a constructor that finds a stored configuration reads that instead.
    void constructorWritesDefaults();
    void initStoresModeValues();
    void initRewritesConfigOnlyWhenItChanges();
    void lineFormatAndLevels();
    void unknownTypeHasNoTag();
    void messageStaysOnOneLine();
    void emptyFileNameUsesApplicationName();
    void rotationKeepsTwoBackups();
    void strayBackupIsReplaced();
    void unreadableConfigReadsZeros();
    void logsFolderIsRecreated();

private:
    static QString readAll(const QString &path);
    static QStringList backupNames(const QString &fileName);
};

// A file that cannot be opened gives an empty string, so a missing file and an empty one look the
// same to the caller.
QString TstQtLog::readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The pattern needs a dot after the full log name, so "Rotate.log.1" matches and the current
// "Rotate.log" does not. Sorting by name lets callers compare against a fixed list.
QStringList TstQtLog::backupNames(const QString &fileName)
{
    QDir dir(QtLog::getConf()->getLogsDir());
    return dir.entryList({fileName + QStringLiteral(".*")}, QDir::Files, QDir::Name);
}

void TstQtLog::constructorWritesDefaults()
{
    QtLogConf conf;
    const QString path = conf.getConfigPath();
    QVERIFY(QFile::exists(path));
    const QString text = readAll(path);
    QVERIFY(text.endsWith(QStringLiteral("}\n\n")));
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    // QJsonObject returns its keys sorted, so this checks which keys exist, not their order in the
    // file.
    QCOMPARE(json.keys(), QStringList({"fileName", "logLevel", "maxBackupCount", "maxFileSize"}));
    QCOMPARE(json.value("fileName").toString(), QString());
    QCOMPARE(json.value("logLevel").toInt(), 0);
    QCOMPARE(json.value("maxBackupCount").toInt(), 5);
    QCOMPARE(json.value("maxFileSize").toDouble(), 10485760.0);
    QVERIFY(path.startsWith(TestEnvironment::homePath()));
}

void TstQtLog::initStoresModeValues()
{
    QtLog::init(QStringLiteral("QuilloryGui.log"), false);
    QtLogConf *conf = QtLog::getConf();
    QVERIFY(conf);
    const QJsonObject json = QJsonDocument::fromJson(readAll(conf->getConfigPath()).toUtf8()).object();
    QCOMPARE(json.value("fileName").toString(), QStringLiteral("QuilloryGui.log"));
    // In Qt's numbering 1 is QtWarningMsg but QtInfoMsg is 4, so info messages still pass at this
    // level and only debug (0) falls below it.
    QCOMPARE(json.value("logLevel").toInt(), 1);
    QCOMPARE(json.value("maxBackupCount").toInt(), 2);
    QCOMPARE(json.value("maxFileSize").toDouble(), 10485760.0);
    QVERIFY(!QtLog::debugEnabled());
}

// Every start stores its mode's values; a start that finds them already
// stored leaves the file as it is.
void TstQtLog::initRewritesConfigOnlyWhenItChanges()
{
    QtLog::init(QStringLiteral("QuilloryCli.log"), false);
    const QString path = QtLog::getConf()->getConfigPath();
    const QString stored = readAll(path);
    // A whole-second time far in the past survives the round trip through the file system and
    // cannot be mistaken for a fresh write.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(path);
        // ReadWrite keeps the content; WriteOnly alone would truncate the file before its time is
        // set.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    QtLog::init(QStringLiteral("QuilloryCli.log"), false);
    // The time is what proves that nothing was written, since rewriting identical bytes would pass
    // the content check below.
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), old);
    QCOMPARE(readAll(path), stored);

    QtLog::init(QStringLiteral("QuilloryCli.log"), true);
    QVERIFY(QFileInfo(path).lastModified().toUTC() != old);
    QCOMPARE(QJsonDocument::fromJson(readAll(path).toUtf8()).object().value("logLevel").toInt(), 0);

    // The same values laid out otherwise are written out in the usual form.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Compact form holds equal values in different bytes, so a start that compared only parsed
        // values would leave it and fail the check below.
        file.write(QJsonDocument::fromJson(stored.toUtf8()).toJson(QJsonDocument::Compact));
    }
    QtLog::init(QStringLiteral("QuilloryCli.log"), false);
    QCOMPARE(readAll(path), stored);
}

void TstQtLog::lineFormatAndLevels()
{
    // A log name used by no other case lets the line counts below start from zero.
    QtLog::init(QStringLiteral("LevelTest.log"), false);
    const QString path = QtLog::getConf()->getLogFilePath();
    QtLog::debug() << "TstQtLog::levels - dropped=" << 1;
    QtLog::info() << "TstQtLog::levels - kept=" << 2;
    QtLog::warning() << "TstQtLog::levels - warned=" << 3;
    QStringList lines = readAll(path).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression head(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[[DIWCF]\\] "));
    QVERIFY(head.match(lines.at(0)).hasMatch());
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" [I] TstQtLog::levels - kept=2")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" [W] TstQtLog::levels - warned=3")));

    // The level is changed on the live configuration without another init, and the very next debug
    // message must already be written.
    QtLog::getConf()->setLogLevel(QtDebugMsg);
    QVERIFY(QtLog::debugEnabled());
    QtLog::debug() << "TstQtLog::levels - now=" << "written";
    lines = readAll(path).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).endsWith(QStringLiteral(" [D] TstQtLog::levels - now=written")));
}

void TstQtLog::unknownTypeHasNoTag()
{
    QtLog::init(QStringLiteral("Untagged.log"), true);
    const QString path = QtLog::getConf()->getLogFilePath();
    // QtMsgType ends at 4, so 7 has no tag letter. The handler is called directly because Qt's own
    // logging calls do not produce such a type.
    QtLog::logMsgHandler(static_cast<QtMsgType>(7), QMessageLogContext(), QStringLiteral("plain"));
    const QString line = readAll(path).trimmed();
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} plain$"))
                .match(line).hasMatch());
}

void TstQtLog::messageStaysOnOneLine()
{
    QtLog::init(QStringLiteral("OneLine.log"), true);
    const QString path = QtLog::getConf()->getLogFilePath();
    // The text has two line feeds and would fill three lines if written raw. They must come out as
    // visible backslash sequences, with the quotes unchanged.
    QtLog::warning() << "TstQtLog::oneLine - file=a\n{\"done\":true,\"message\":\"x\",\"progressPercent\":0}\r\nb";
    const QStringList lines = readAll(path).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(
        QStringLiteral("file=a\\n{\"done\":true,\"message\":\"x\",\"progressPercent\":0}\\r\\nb")));
}

void TstQtLog::emptyFileNameUsesApplicationName()
{
    QtLogConf conf;
    conf.setFileName(QString());
    QCOMPARE(conf.fileName(), QCoreApplication::applicationName() + QStringLiteral(".log"));
    QCOMPARE(QFileInfo(conf.getLogFilePath()).fileName(), QStringLiteral("Quillory.log"));
}

void TstQtLog::rotationKeepsTwoBackups()
{
    QtLog::init(QStringLiteral("Rotate.log"), true);
    QtLogConf *conf = QtLog::getConf();
    const QString path = conf->getLogFilePath();
    const QString line = QString(40, QLatin1Char('x'));
    // One line is written first to measure its size, timestamp and tag included, which then serves
    // as the limit.
    QtLog::info(line);
    const qint64 oneLine = QFileInfo(path).size();
    // A file of exactly the limit is not rotated.
    conf->setMaxFileSize(oneLine);
    QtLog::info(line);
    QVERIFY(backupNames("Rotate.log").isEmpty());

    // Over the limit: the next line starts the new file.
    QtLog::info(QStringLiteral("first of new file"));
    QCOMPARE(backupNames("Rotate.log"), QStringList({"Rotate.log.1"}));
    QVERIFY(readAll(path).contains(QStringLiteral("first of new file")));
    QVERIFY(!readAll(path + ".1").contains(QStringLiteral("first of new file")));

    // The new file's only line has a 17-character text, shorter than the 40 measured, so it is
    // under the limit and this line is appended. That takes it over, and the next message rotates.
    QtLog::info(line);
    QtLog::info(QStringLiteral("second rotation"));
    QCOMPARE(backupNames("Rotate.log"), QStringList({"Rotate.log.1", "Rotate.log.2"}));
    // Taken before the third rotation, which moves this content to ".1"; the higher number is the
    // newer backup.
    const QString newerBefore = readAll(path + ".2");

    QtLog::info(line);
    QtLog::info(QStringLiteral("third rotation"));
    QCOMPARE(backupNames("Rotate.log"), QStringList({"Rotate.log.1", "Rotate.log.2"}));
    // The former newer backup became the older one.
    QCOMPARE(readAll(path + ".1"), newerBefore);
    QVERIFY(readAll(path).contains(QStringLiteral("third rotation")));
    conf->setMaxFileSize(10485760);
}

void TstQtLog::strayBackupIsReplaced()
{
    QtLog::init(QStringLiteral("Stray.log"), true);
    QtLogConf *conf = QtLog::getConf();
    const QString path = conf->getLogFilePath();
    // Leaves a gap at ".2", and each file holds its own suffix so that it can be recognised after
    // the rotation.
    for (const char *suffix : {".1", ".3"}) {
        QFile f(path + QLatin1String(suffix));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(suffix);
    }
    QtLog::info(QString(40, QLatin1Char('y')));
    // With a limit of one byte, the line already written is enough to make the next message
    // rotate.
    conf->setMaxFileSize(1);
    QtLog::info(QStringLiteral("after"));
    conf->setMaxFileSize(10485760);
    // The candidate ".3" was taken, so it was deleted and the file became ".2".
    QCOMPARE(backupNames("Stray.log"), QStringList({"Stray.log.1", "Stray.log.2"}));
    QVERIFY(readAll(path + ".2").contains(QStringLiteral("yyyy")));
    QCOMPARE(readAll(path + ".1"), QStringLiteral(".1"));
}

void TstQtLog::unreadableConfigReadsZeros()
{
    // Gives the path of the configuration; the second object below is the one that reads the
    // damaged text.
    QtLogConf probe;
    {
        QFile f(probe.getConfigPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{ not json");
    }
    QtLogConf conf;
    QCOMPARE(int(conf.logLevel()), 0);
    // Damaged JSON gives zeros, not the defaults of 5 backups and 10485760 bytes, while the empty
    // name still falls back to the application's.
    QCOMPARE(conf.maxBackupCount(), 0);
    QCOMPARE(conf.maxFileSize(), qint64(0));
    QCOMPARE(conf.fileName(), QStringLiteral("Quillory.log"));
}

void TstQtLog::logsFolderIsRecreated()
{
    QtLogConf conf;
    const QString dir = conf.getLogsDir();
    QtLog::init(QStringLiteral("Recreate.log"), true);
    QVERIFY(QDir(dir).removeRecursively());
    QVERIFY(!QDir(dir).exists());
    // This call itself recreates the folder, so the check that it is gone must come before it and
    // the check that it exists after.
    QCOMPARE(conf.getLogsDir(), dir);
    QVERIFY(QDir(dir).exists());
}

QUILLORY_TEST_MAIN_CORE(TstQtLog)
#include "tst_qtlog.moc"
