#pragma once

#include "support/FileSizeLimit.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

// A folder where the next write fails, in one of two ways: a small file system
// of the test's own filled to the last byte ("No space left on device"), or a
// lowered file size limit, a failing device that takes the first bytes of a file
// and refuses the rest ("File too large"). Either way a new file gets room for
// its first `room` bytes at most (0: none; the full file system gives whole
// pages of 4 KB). Put the old files into path() first, then arm(); the failure
// lasts while the object lives (or until disarm()).
// Where the way cannot be set up here, error() says why: skip the case then.
//
//   FailingDisk disk(kind);
//   if (!disk.error().isEmpty())
//       QSKIP(qPrintable(disk.error()));
//   ... write the old files into disk.path() ...
//   QVERIFY(disk.arm());
class FailingDisk
{
public:
    enum Kind { FullFileSystem, SizeLimit };

    // Old files may be larger than the room: they exist already.
    explicit FailingDisk(Kind kind, qint64 room = 0)
        : m_kind(kind)
        , m_room(room)
    {
        if (kind == FullFileSystem) {
            m_fileSystem = std::make_unique<SmallFileSystem>(4 * 1024 * 1024);
            if (!m_fileSystem->isMounted())
                m_error = m_fileSystem->error();
            else
                m_path = m_fileSystem->path();
        } else {
            m_path = TestEnvironment::makeTempDir(QStringLiteral("limited"));
        }
    }

    QString error() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return QDir(m_path).filePath(name); }

    bool arm()
    {
        if (m_kind == FullFileSystem) {
            // The room is kept free by a file that goes once the rest is full.
            QFile room(filePath(QStringLiteral(".room")));
            if (!room.open(QIODevice::WriteOnly) || room.write(QByteArray(int(m_room), 'r')) != m_room || !room.flush())
                return false;
            room.close();
            return m_fileSystem->fill() && room.remove();
        }
        m_limit = std::make_unique<FileSizeLimit>(rlim_t(m_room));
        return m_limit->isActive();
    }
    void disarm()
    {
        if (m_fileSystem)
            m_fileSystem->release();
        m_limit.reset();
    }

    // The names in the folder (hidden ones too, the filler left out): a failed
    // write leaves no temporary file behind.
    QStringList entries() const
    {
        QStringList names = QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    Kind m_kind;
    qint64 m_room;
    QString m_path;
    QString m_error;
    std::unique_ptr<SmallFileSystem> m_fileSystem;
    std::unique_ptr<FileSizeLimit> m_limit;
};

Q_DECLARE_METATYPE(FailingDisk::Kind)
