#pragma once

// An RSA key pair made with openssl for tests of login tokens.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

struct TestKeyPair
{
    QString privateKeyPath;
    QString publicKeyPath;
    QByteArray publicKeyPem;

    bool isValid() const { return publicKeyPem.contains("PUBLIC KEY"); }

    // Writes key.pem and key.pub into the folder; an invalid pair when openssl
    // is missing or fails.
    static TestKeyPair make(const QString &dir)
    {
        TestKeyPair pair;
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return pair;
        auto run = [](const QStringList &args) {
            QProcess process;
            process.start(QStringLiteral("openssl"), args);
            return process.waitForFinished(60000) && process.exitCode() == 0;
        };
        pair.privateKeyPath = dir + QStringLiteral("/key.pem");
        pair.publicKeyPath = dir + QStringLiteral("/key.pub");
        if (!run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pair.privateKeyPath})
            || !run({"pkey", "-in", pair.privateKeyPath, "-pubout", "-out", pair.publicKeyPath}))
            return pair;
        QFile file(pair.publicKeyPath);
        if (file.open(QIODevice::ReadOnly))
            pair.publicKeyPem = file.readAll();
        return pair;
    }
};
