#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs one child process at a time, with standard error merged into standard
// output and the system environment, and reports its life as signals. The
// program is started directly with its argument list, never through a shell.
// A controller destroyed while its child runs ends the child first.
class ProcessController : public QObject
{
    Q_OBJECT

public:
    explicit ProcessController(QObject *parent = nullptr);
    ~ProcessController() override;

    // Starts the program unless one is already starting or running (then it
    // only logs "Process is already running"). An empty working folder keeps
    // the previous one.
    void exec(const QString &program, const QStringList &arguments, const QString &workingDir);
    // As exec(), but returns at once: started() or errorReceived() tells how
    // the start went. False when a child is already starting or running.
    // Without input the child's standard input is the null device; with it,
    // the child reads these bytes and then the end of its input.
    bool start(const QString &program, const QStringList &arguments, const QString &workingDir,
               const QByteArray &input = QByteArray());
    // Starts the program and waits up to timeoutMs for it to end: its exit code,
    // or -1 when it did not run or did not end in time ("Time out", killed).
    int execAndWait(const QString &program, const QStringList &arguments, const QString &workingDir, int timeoutMs);
    // Asks the child to terminate, and kills it right after when kill is true.
    void stop(bool kill);
    bool isRunning() const;
    // Waits up to msecs for a stopped child to be gone; true when none runs.
    bool waitForStopped(int msecs);
    // The environment of the children started from now on; the system
    // environment until set.
    void setEnvironment(const QProcessEnvironment &environment);

signals:
    void started();
    void outputReceived(QString output);
    void errorReceived(QString error);
    void finished(bool normalExit, int exitCode);

public slots:
    void readOutput();
    void readError();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void writeInput();

    QProcess *m_process;
    // What the starting child is still to read (held in memory only).
    QByteArray m_input;
    QProcessEnvironment m_environment;
};
