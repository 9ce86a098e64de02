#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A session bus of a test's own: a dbus-daemon that activates no service, so
// nothing answers on it but what the test puts there (no keyring, no file
// manager, no tray of the machine the tests run on). The daemon ends with
// this object. Where dbus-daemon cannot be started, address() is the test
// process's own, where no bus answers at all: either way the outcome does
// not depend on the machine's desktop.
class PrivateSessionBus : public QObject
{
public:
    explicit PrivateSessionBus(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    ~PrivateSessionBus() override
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // Starts the daemon, its configuration in a fresh folder of the test's
    // home; whether it runs and told its address.
    bool start()
    {
        if (!m_address.isEmpty())
            return true;
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return false;
        const QString config = TestEnvironment::makeTempDir(QStringLiteral("session-bus")) + QStringLiteral("/bus.conf");
        if (!TestEnvironment::writeFile(
                config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"))
            return false;
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return false;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    // The daemon's address; without one, the test process's own, where
    // nothing answers (see TestEnvironment).
    QString address() const
    {
        return m_address.isEmpty() ? QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")) : m_address;
    }
    bool isRunning() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
};
