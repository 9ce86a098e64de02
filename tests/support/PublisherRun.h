/*
 * Starts the built program as a child, feeds it any given input, waits for its end and returns the
 * exit code, the whole output and the JSON progress objects found in it. The calling thread is
 * blocked throughout, and its event loop does not run meanwhile.
 */
#pragma once

// Runs the real program in publisher mode, as the graphical application
// does, and collects its output and progress lines.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct PublisherRun
{
    // Also stays -2 when the program cannot be started; in both cases out and messages are empty.
    int exitCode = -2; // -2: did not end in time, -3: crashed
    QString out;
    QList<QJsonObject> messages;

    static QString program() { return QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"); }

    struct Options
    {
        QString workingDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QByteArray input;
        // When false, a child that reads its input to the end keeps waiting, until the time limit
        // kills it.
        bool closeInput = true;
    };

    static PublisherRun run(const QStringList &args, const Options &options)
    {
        QProcess process;
        process.setProgram(program());
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(options.environment);
        if (!options.workingDir.isEmpty())
            process.setWorkingDirectory(options.workingDir);
        process.start();
        PublisherRun result;
        if (!process.waitForStarted(10000))
            return result;
        if (!options.input.isEmpty())
            process.write(options.input);
        // Takes effect after the input queued above is written, so the child gets all of it and
        // then end of file.
        if (options.closeInput)
            process.closeWriteChannel();
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(5000);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
        result.out = QString::fromUtf8(process.readAll());
        for (const QString &line : result.out.split(QLatin1Char('\n'))) {
            // Plain log lines do not parse as JSON objects and are skipped; {"progressPercent":
            // 40} is kept.
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
            if (doc.isObject() && doc.object().contains(QStringLiteral("progressPercent")))
                result.messages << doc.object();
        }
        return result;
    }

    static PublisherRun run(const QStringList &args, const QString &workingDir = {})
    {
        Options options;
        options.workingDir = workingDir;
        return run(args, options);
    }
};
