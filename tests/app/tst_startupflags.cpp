/*
 * Writes a flags file where QSettings would keep it, then checks that the flag functions and the
 * system-information log both give what it holds. The file has to be written before the first flag
 * is asked for.
 */
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include "app/startup/Startup.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

// The INI flags file beside the settings: its flags as the process found
// them, and the lines of the system-information block that name them.
class TstStartupFlags : public QObject
{
    Q_OBJECT

private slots:
    void flagsAsTheFileHoldsThem();
};

void TstStartupFlags::flagsAsTheFileHoldsThem()
{
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                                   QStringLiteral("Quillory"))
                             .fileName();
    // Ends the test before anything is written if the path lies outside the test's home.
    QVERIFY(path.startsWith(TestEnvironment::homePath()));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // The inner scope closes the file, so its bytes are written out before the flags are read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\ndebugEnabled=true\nupdateDisabled=false\n");
    }
    QVERIFY(isDebugEnabled());
    QVERIFY(!isUpdateDisabled());

    LogCapture log;
    logSysInfo();
    const QStringList lines = log.texts(QtInfoMsg);
    QVERIFY2(lines.contains(QStringLiteral("INI - file:\t") + path), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("INI - debugEnabled:\ttrue")));
    QVERIFY(lines.contains(QStringLiteral("INI - updateDisabled:\tfalse")));
}

QUILLORY_TEST_MAIN_CORE(TstStartupFlags)
#include "tst_startupflags.moc"
