#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

// Which version of a file stands at a path, told without reading it: the
// device and inode it lies on, its size, and the times of its last write and
// of its last change of status. Any write, a rename over the path, a new
// link or a change of mode makes another version; only reading keeps it. A
// path where nothing stands holds the version of a missing file.
class FileVersion
{
public:
    // A missing file.
    FileVersion() = default;

    static FileVersion of(const struct stat &info);
    // The file at the path now, following a symbolic link.
    static FileVersion at(const QString &path);
    // Reads the whole file at the path into *bytes and returns the version
    // it was read from, taken from the opened file before its first byte: a
    // write made while it is read gives the file another version than this
    // one. Missing (and *bytes empty) where it cannot be read whole.
    static FileVersion read(const QString &path, QByteArray *bytes);

    bool exists() const { return m_exists; }
    quint64 device() const { return m_device; }
    quint64 inode() const { return m_inode; }
    qint64 size() const { return m_size; }

    bool operator==(const FileVersion &other) const;
    bool operator!=(const FileVersion &other) const { return !(*this == other); }

    // "device:inode size=… modified=… changed=…", or "missing", for logs.
    QString toString() const;

private:
    bool m_exists = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
};
