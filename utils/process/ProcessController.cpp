/*
 * Runs one child process at a time and reports its start, output, errors and end as signals.
 * start() returns at once, exec() waits for the launch and execAndWait() for the end; all of them
 * go through start(), which sets up environment, channels and input. The input waits in m_input
 * until QProcess reports the start, and writeInput then hands it over. The process object is
 * reused from one run to the next.
 */
#include "utils/process/ProcessController.h"

#include "utils/QtLog.h"

#include <QProcessEnvironment>

namespace {
// Text up to the first zero byte, decoded as UTF-8.
QString textUpToZero(const QByteArray &bytes)
{
    // Whatever follows a zero byte in the same chunk is dropped.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}
} // namespace

ProcessController::ProcessController(QObject *parent)
    : QObject(parent)
    , m_process(new QProcess(this))
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    // The input first: a child may wait for it before it writes anything.
    connect(m_process, &QProcess::started, this, &ProcessController::writeInput);
    connect(m_process, &QProcess::started, this, &ProcessController::started);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ProcessController::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ProcessController::readError);
    connect(m_process, &QProcess::errorOccurred, this, &ProcessController::onErrorOccurred);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &ProcessController::onFinished);
}

ProcessController::~ProcessController()
{
    // Destroying a QProcess that still runs would also kill and wait, but with the signals
    // connected. Disconnecting first keeps them from reaching an object that is half destroyed.
    if (m_process->state() != QProcess::NotRunning) {
        // Nobody is left to hear about it: end the child quietly.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool ProcessController::isRunning() const
{
    const QProcess::ProcessState state = m_process->state();
    // Starting counts as running, so a second start() is refused while the first launch is still
    // under way.
    if (state == QProcess::Starting || state == QProcess::Running) {
        QtLog::debug() << "ProcessController::isRunning - yes";
        return true;
    }
    return false;
}

void ProcessController::setEnvironment(const QProcessEnvironment &environment)
{
    // Takes effect at the next start(); a child already running keeps its own.
    m_environment = environment;
}

bool ProcessController::start(const QString &program, const QStringList &arguments, const QString &workingDir,
                              const QByteArray &input)
{
    if (isRunning()) {
        QtLog::debug() << "Process is already running";
        return false;
    }
    if (!workingDir.isEmpty())
        m_process->setWorkingDirectory(workingDir);
    m_process->setProcessEnvironment(m_environment);
    // Merging sends the child's error text through standard output, so it arrives in readOutput in
    // the order written.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_input = input;
    if (input.isEmpty()) {
        // With the null device a child that reads its input sees the end of it at once and does
        // not hang.
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->start(program, arguments, QIODevice::ReadOnly);
    } else {
        // No file in place of the input: the pipe of the previous start's choice goes.
        m_process->setStandardInputFile(QString());
        m_process->start(program, arguments, QIODevice::ReadWrite);
    }
    // True means the launch was requested. A program that cannot be run is reported later, through
    // onErrorOccurred.
    return true;
}

void ProcessController::writeInput()
{
    if (m_input.isEmpty())
        return;
    m_process->write(m_input);
    // A child that reads to the end of its input would wait forever if the channel stayed open. Qt
    // closes it after the pending bytes are written.
    m_process->closeWriteChannel();
    m_input.clear();
}

void ProcessController::exec(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    // Blocks the calling thread for up to 30 seconds; the started signal, and with it writeInput,
    // runs inside this wait.
    if (start(program, arguments, workingDir))
        m_process->waitForStarted(30000);
}

int ProcessController::execAndWait(const QString &program, const QStringList &arguments, const QString &workingDir,
                                   int timeoutMs)
{
    exec(program, arguments, workingDir);
    // Output and finished signals are delivered during the wait, so listeners hear of the end
    // before this method returns. A timeoutMs of -1 waits without limit.
    if (m_process->state() != QProcess::NotRunning && m_process->waitForFinished(timeoutMs))
        return m_process->exitCode();
    // Still running here means that the time ran out, not that the launch failed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        emit errorReceived(tr("Time out"));
    }
    // QProcess sends no finished signal for a program that failed to start, so listeners get it
    // from here, with -1 as the exit code.
    emit finished(false, -1);
    return -1;
}

void ProcessController::stop(bool kill)
{
    if (m_process->state() == QProcess::Starting || m_process->state() == QProcess::Running) {
        // terminate asks the child to end, and it may ignore that; kill forces it. With the flag
        // set, both follow at once and leave no time for a tidy exit. Neither waits, so call
        // waitForStopped() when the end matters.
        m_process->terminate();
        if (kill)
            m_process->kill();
    } else {
        QtLog::debug() << "Process is already stopped";
    }
}

bool ProcessController::waitForStopped(int msecs)
{
    // waitForFinished returns false when no process runs, which would look like a failed stop.
    if (m_process->state() == QProcess::NotRunning)
        return true;
    return m_process->waitForFinished(msecs);
}

void ProcessController::readOutput()
{
    emit outputReceived(textUpToZero(m_process->readAllStandardOutput()));
}

void ProcessController::readError()
{
    emit outputReceived(textUpToZero(m_process->readAllStandardError()));
}

void ProcessController::onErrorOccurred(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: emit errorReceived(tr("Error: FailedToStart")); break;
    // A child ended by a signal, kill() included, counts as crashed, so listeners get this message
    // as well as finished.
    case QProcess::Crashed: emit errorReceived(tr("Error: Crashed")); break;
    case QProcess::Timedout: emit errorReceived(tr("Error: Timedout")); break;
    case QProcess::ReadError: emit errorReceived(tr("Error: ReadError")); break;
    case QProcess::WriteError: emit errorReceived(tr("Error: WriteError")); break;
    default: emit errorReceived(tr("Error: UnknownError")); break;
    }
}

void ProcessController::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The flag tells how the child ended, not whether it succeeded: a normal exit with code 3
    // gives true and 3.
    emit finished(exitStatus == QProcess::NormalExit, exitCode);
}
