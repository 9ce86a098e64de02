#pragma once

#include <QString>

// A stable identifier of this machine, derived from the system's machine id.
// The raw machine id never leaves this class: it is hashed with an
// application-specific salt and written as an upper-case UUID.
class MachineUuid
{
public:
    // Empty when the machine has no readable machine id.
    static QString get();
    // The derivation, for a given machine-id text.
    static QString fromMachineId(const QByteArray &machineId);
    // Where the machine id is read from (tests point it elsewhere).
    static void setMachineIdPaths(const QStringList &paths);

    MachineUuid() = delete;
};
