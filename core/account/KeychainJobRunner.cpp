#include "KeychainJobRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

#include <memory>

namespace {
// The names under which a credential store answers on the session bus: the
// Secret Service, and the desktop wallet that QtKeychain may use instead.
const char *const CREDENTIAL_SERVICE_NAMES[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                                "org.kde.kwalletd"};

QDBusMessage askTheBus(const QDBusConnection &bus, const QString &method, const QVariantList &arguments,
                       const QDeadlineTimer &deadline)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
}

// Why no credential store can answer, found at once: no session bus, or a bus
// on which no credential store runs or can be started. Empty when one can (it
// may still be slow: the job then waits its time limit for it). A bus that
// does not answer its own questions in time counts as none.
QString whyNoCredentialStore(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString error = bus.lastError().message();
        return error.isEmpty() ? QStringLiteral("no session bus") : QStringLiteral("no session bus: ") + error;
    }
    for (const char *name : CREDENTIAL_SERVICE_NAMES) {
        const QDBusMessage reply =
            askTheBus(bus, QStringLiteral("NameHasOwner"), {QString::fromLatin1(name)}, deadline);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("the session bus did not answer: ") + reply.errorMessage();
        if (reply.arguments().value(0).toBool())
            return QString();
    }
    const QDBusMessage reply = askTheBus(bus, QStringLiteral("ListActivatableNames"), {}, deadline);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("the session bus did not answer: ") + reply.errorMessage();
    const QStringList startable = reply.arguments().value(0).toStringList();
    for (const char *name : CREDENTIAL_SERVICE_NAMES) {
        if (startable.contains(QString::fromLatin1(name)))
            return QString();
    }
    return QStringLiteral("no secret service on the session bus");
}
} // namespace

void quillory_keychain_run(int kind, const QString &service, const QString &key, const QString &text, int timeoutMs,
                           KeychainJobOutcome *outcome)
{
    // Where nothing can answer, the job would only wait for its time limit.
    const QString unreachable = whyNoCredentialStore(timeoutMs);
    if (!unreachable.isEmpty()) {
        *outcome = KeychainJobOutcome();
        outcome->finished = true;
        outcome->failed = true;
        outcome->errorString = unreachable;
        return;
    }
    QKeychain::Job *job = nullptr;
    switch (static_cast<KeychainJobKind>(kind)) {
    case KeychainJobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case KeychainJobKind::Write: {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setTextData(text);
        job = write;
        break;
    }
    case KeychainJobKind::Delete:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    *outcome = KeychainJobOutcome();
    if (!job) {
        outcome->finished = true;
        outcome->failed = true;
        outcome->errorString = QStringLiteral("unknown credential store operation");
        return;
    }
    // Never a plain-text copy in the settings when the keychain fails.
    job->setInsecureFallback(false);
    // A job that outlives the wait below deletes itself when it ends; the
    // result lives in shared storage so a late answer writes nowhere stale.
    job->setAutoDelete(true);
    job->setKey(key);
    auto shared = std::make_shared<KeychainJobOutcome>();
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [shared, &loop](QKeychain::Job *done) {
        shared->finished = true;
        shared->entryNotFound = done->error() == QKeychain::EntryNotFound;
        shared->failed = done->error() != QKeychain::NoError;
        shared->errorString = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            shared->text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!shared->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    *outcome = *shared;
}
