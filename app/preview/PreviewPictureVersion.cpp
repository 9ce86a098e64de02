#include "app/preview/PreviewPictureVersion.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// The longest a file system's time stamps round to (FAT's two seconds): a
// file whose last change is more recent than this may change again with no
// stamp of it changing.
const qint64 PPV_STAMP_GRAIN_NS = 2LL * 1000 * 1000 * 1000;
// Pictures whose digest is kept; past this many the store starts over.
const int PPV_KEPT_MAX = 4096;

struct PpvStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const PpvStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!=(const PpvStamp &other) const { return !(*this == other); }
};

struct PpvKept
{
    PpvStamp stamp;
    QString query;
};

bool ppvStamp(const QString &path, PpvStamp *stamp)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    stamp->device = quint64(status.st_dev);
    stamp->inode = quint64(status.st_ino);
    stamp->size = qint64(status.st_size);
    stamp->modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    stamp->changedNs = qint64(status.st_ctim.tv_sec) * 1000000000LL + status.st_ctim.tv_nsec;
    return true;
}

QMutex &ppvMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, PpvKept> &ppvKept()
{
    static QHash<QString, PpvKept> kept;
    return kept;
}

} // namespace

QString PreviewPictureVersion::query(const QString &path)
{
    PpvStamp before;
    if (!ppvStamp(path, &before))
        return QString();
    {
        QMutexLocker lock(&ppvMutex());
        const auto kept = ppvKept().constFind(path);
        if (kept != ppvKept().constEnd() && kept->stamp == before)
            return kept->query;
    }
    const qint64 readAtNs = QDateTime::currentMSecsSinceEpoch() * 1000000LL;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash digest(QCryptographicHash::Md5);
    if (!digest.addData(&file))
        return QString();
    const QString query = QStringLiteral("?version=%1-%2")
                              .arg(before.size)
                              .arg(QString::fromLatin1(digest.result().toHex()));
    // Kept only for a file that did not change while it was read, and whose
    // last change lies clearly before the read: a change within the same
    // grain of time would leave every stamp as it is.
    PpvStamp after;
    if (ppvStamp(path, &after) && after == before && readAtNs - before.changedNs > PPV_STAMP_GRAIN_NS
        && readAtNs - before.modifiedNs > PPV_STAMP_GRAIN_NS) {
        QMutexLocker lock(&ppvMutex());
        if (ppvKept().size() >= PPV_KEPT_MAX)
            ppvKept().clear();
        ppvKept().insert(path, PpvKept{before, query});
    }
    return query;
}

QString PreviewPictureVersion::withoutVersions(const QString &html)
{
    // Only where this class put it: at the end of a file address in a src
    // attribute, as the engine writes attributes out.
    static const QRegularExpression versioned(
        QStringLiteral("(\\ssrc=\"file:[^\"?#]*)\\?version=\\d+-[0-9a-f]{32}(?=\")"));
    QString plain = html;
    plain.replace(versioned, QStringLiteral("\\1"));
    return plain;
}
