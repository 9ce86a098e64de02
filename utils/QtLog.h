#pragma once

#include <QDebug>
#include <QFileInfoList>
#include <QString>

class QtLogConf;

// Process-wide logging: installs the message handler that writes every line to
// the log file and standard output, rotates the file by size and hands out the
// four log streams. Streams add neither quotes nor blanks: callers write their
// own separators ("Class::method - key=value, other=value").
class QtLog
{
public:
    static void init(const QString &fileName, bool debugEnabled);
    static void init();
    static QtLogConf *getConf();
    static bool debugEnabled();

    static QDebug debug();
    static QDebug info();
    static QDebug warning();
    static QDebug critical();
    static QDebug debug(const QString &text);
    static QDebug info(const QString &text);
    static QDebug warning(const QString &text);
    static QDebug critical(const QString &text);

    static void logMsgHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    static QString timestamp();

    static void rotateWhenNeeded();
    static void backupAndCreateNew();
    static void rollingBackupFiles();
    static QFileInfoList getBackupFiles();

private:
    static void setUp(const QString *fileName, bool debugEnabled);
};
