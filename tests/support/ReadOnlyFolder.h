#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// Makes a folder (or a single file) read-only for everyone, root included, by
// bind-mounting it read-only over itself; the mount is undone when the object
// goes. Tests run
// as root, for whom permission bits mean nothing. Where mounting is not
// permitted, isActive() is false and error() says why: skip the case then.
//
//   ReadOnlyFolder readOnly(folder);
//   if (!readOnly.isActive())
//       QSKIP(qPrintable(readOnly.error()));
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path.toLocal8Bit())
    {
        if (::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = QStringLiteral("cannot bind-mount %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::mount(nullptr, m_path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            m_error = QStringLiteral("cannot remount %1 read-only: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::umount2(m_path.constData(), MNT_DETACH);
            return;
        }
        m_active = true;
    }
    ~ReadOnlyFolder()
    {
        if (m_active)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool isActive() const { return m_active; }
    QString error() const { return m_error; }

private:
    QByteArray m_path;
    QString m_error;
    bool m_active = false;
};
