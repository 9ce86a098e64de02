#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A small file system of the test's own: a tmpfs of the given size mounted on a
// fresh temporary folder and unmounted when the object goes. fill() takes every
// free byte, so that the next write fails with "No space left on device" while
// creating (empty) files still works; release() gives the space back. Where
// mounting is not permitted, isMounted() is false and error() says why: skip the
// case then.
//
//   SmallFileSystem disk;
//   if (!disk.isMounted())
//       QSKIP(qPrintable(disk.error()));
//   ... put the old files on disk.path() ...
//   QVERIFY(disk.fill());
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes = 1024 * 1024)
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder for the small file system");
            return;
        }
        m_path = m_dir.path();
        const QByteArray target = QFile::encodeName(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", target.constData(), "tmpfs", 0, options.constData()) != 0) {
            m_error = QStringLiteral("cannot mount a small file system on %1 (%2): the full-disk case needs "
                                     "permission to mount")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return QDir(m_path).filePath(name); }

    // Writes a filler file until the file system has no byte left.
    bool fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last partial page, byte by byte.
        while (filler.write("f", 1) == 1) {
        }
        return true;
    }
    void release() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
    bool m_mounted = false;
};
