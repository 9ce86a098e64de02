#pragma once

#include "utils/files/FileVersion.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct stat;

// What a document's file held when its editor last read or wrote it: whether
// it existed, its size, its modification time and a digest of its bytes.
// Before the editor writes again it asks whether the file on disk is still
// that one, so that a change another program made meanwhile is never
// written over unseen. Size and time are compared first; where both match
// (a change within the same clock tick, a tool that keeps times), the bytes
// are read and compared too.
class DiskFileState
{
public:
    enum Check { Unchanged, Changed, Missing };

    // A state that matches no file: the next check reads the file.
    DiskFileState() = default;

    // Reads the whole file once and records it. On failure *bytes is empty
    // and the state records a missing file.
    static DiskFileState read(const QString &path, QByteArray *bytes);
    // Reads the whole file once, in pieces of at most pieceBytes, each handed
    // to consume as soon as it is read (and digested), and records it: a
    // long file needs no buffer of its whole size. On failure, where pieces
    // may have been handed on already, the state records a missing file.
    using PieceConsumer = std::function<void(const char *data, int size)>;
    static constexpr int DEFAULT_PIECE_BYTES = 256 * 1024;
    static DiskFileState read(const QString &path, const PieceConsumer &consume,
                              int pieceBytes = DEFAULT_PIECE_BYTES);
    // The state of a file this program has just written with these bytes.
    // Should another program have changed it since, the next check finds the
    // bytes differ.
    static DiskFileState written(const QString &path, const QByteArray &bytes);

    bool isKnown() const { return m_known; }
    bool exists() const { return m_exists; }
    // Whether the file at the path is still the recorded one. Where it is
    // not and still exists, *current (when given) receives its bytes and
    // *now its state, so the caller need not read it again. Where it is,
    // *now receives the state of the very version just read: its version
    // is the one a write over it expects.
    Check check(const QString &path, QByteArray *current = nullptr, DiskFileState *now = nullptr) const;
    // Which version of the file this state was taken from (a missing file's
    // for a missing or unknown state).
    FileVersion version() const { return m_version; }
    // Whether both states are of existing files with the same bytes (their
    // status may differ).
    bool sameBytes(const DiskFileState &other) const
    {
        return m_exists && other.m_exists && !m_digest.isEmpty() && m_digest == other.m_digest;
    }
    // Whether the file at the path is the recorded one under another name
    // (the same file on the same device, moved or renamed, its size and time
    // kept) or a file with the same bytes put there since the recorded
    // version was written (copied, then the original deleted). Only a file
    // of the recorded size is read.
    bool isSameFileAs(const QString &path) const;

private:
    static DiskFileState existing(const struct stat &info, const QByteArray &digest);

    bool m_known = false;
    bool m_exists = false;
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    FileVersion m_version;
    QByteArray m_digest;
};
