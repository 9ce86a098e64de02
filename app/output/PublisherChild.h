#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class ProcessController;

// How the output pages start the command-line publisher: this same program
// with "--publisher-cli" first, in the project folder when it exists, never
// waiting for the start (the window stays responsive; the controller's
// started() or error tells how it went).
class PublisherChild
{
public:
    // The program started: this executable unless another was set.
    static QString program();
    // Another program in its place (a stand-in child); empty goes back.
    static void setProgram(const QString &program);
    // The project folder when it exists, else empty (the child inherits ours).
    static QString workingFolder(const QString &projectPath);
    // False when the controller's child still runs. The input, if any, is
    // what the child reads on its standard input.
    static bool start(ProcessController *controller, const QStringList &arguments, const QString &projectPath,
                      const QByteArray &input = QByteArray());
    // How a child ended, as the output pages say it: "exit code 1", or for a
    // child ended by a signal "signal 9, Killed".
    static QString howItEnded(bool normalExit, int exitCode);
};
