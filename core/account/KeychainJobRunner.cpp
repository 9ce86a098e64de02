#include "KeychainJobRunner.h"

#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

#include <memory>

void quillory_keychain_run(int kind, const QString &service, const QString &key, const QString &text, int timeoutMs,
                           KeychainJobOutcome *outcome)
{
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
