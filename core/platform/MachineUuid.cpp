/*
 * Reads the first usable machine id from a list of paths, hashes it with a fixed salt and formats
 * part of the hash like a UUID. The same machine id therefore gives the same result on each run.
 */
#include "MachineUuid.h"

#include "utils/QtLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

namespace {
// Part of the hash input: changing even one character gives every installation a new identifier.
const QByteArray SALT = QByteArrayLiteral("Quillory installation id v1:");

QStringList &machineIdPaths()
{
    static QStringList paths{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
    return paths;
}
} // namespace

void MachineUuid::setMachineIdPaths(const QStringList &paths)
{
    machineIdPaths() = paths;
}

QString MachineUuid::fromMachineId(const QByteArray &machineId)
{
    const QByteArray id = machineId.trimmed();
    if (id.isEmpty())
        return {};
    // Keeps 32 of the 64 hex digits, enough for the 8-4-4-4-12 groups.
    const QByteArray hex = QCryptographicHash::hash(SALT + id, QCryptographicHash::Sha256).toHex().left(32).toUpper();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4)
                               + '-' + hex.mid(20, 12));
}

QString MachineUuid::get()
{
    QString uuid;
    for (const QString &path : machineIdPaths()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            uuid = fromMachineId(file.readAll());
            // A file that opens but is blank does not end the search; the next path is tried.
            if (!uuid.isEmpty())
                break;
        }
    }
    // The identifier names this installation (update feed, uploads): the log,
    // which goes out with feedback, only says whether there is one.
    QtLog::debug() << "MachineUuid::get - serialNumber=" << ", platformUUID="
                   << (uuid.isEmpty() ? "" : "<withheld>");
    return uuid;
}
