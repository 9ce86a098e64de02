/*
 * Ages cached HTML by a generation number and moves it between a mutex-guarded hash and one
 * checksummed file. The constructor loads the file and sets the current generation one above the
 * stored one; lookups and inserts stamp entries with it, and saving sorts by that stamp to decide
 * what to drop. Callers make a key first, try to find it, and insert under the same key after a
 * miss. Nothing reaches the disk until save() is called.
 */
#include "core/text/CodeBlockCache.h"

#include "core/text/CodeHighlightingEngine.h"
#include "utils/QtLog.h"
#include "utils/platform/ProgramModule.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The file: this magic, the format version, the entries as a data stream,
// then the SHA-1 of all bytes before it.
const QByteArray FILE_MAGIC("QYCODEBLOCKS");
constexpr quint32 FILE_VERSION = 1;
constexpr int CHECKSUM_SIZE = 20;
// Pinned so that the file and the hashed key heads keep the same encoding whichever Qt version is
// running.
constexpr QDataStream::Version STREAM_VERSION = QDataStream::Qt_5_15;

// The closing semicolon keeps two identities apart once joined: a missing file followed by one of
// 120 bytes gives "none;120:" and then its time in milliseconds.
QByteArray fileIdentity(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArrayLiteral("none;");
    return QByteArray::number(info.size()) + ':' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ';';
}

// Shared by all caches of the process, so repeated failures log one warning.
std::atomic<bool> saveFailureLogged{false};

} // namespace

CodeBlockCache::CodeBlockCache(const QString &filePath, const QByteArray &libraryIdentity)
    : m_filePath(filePath)
    , m_identity(libraryIdentity)
{
    // Entries made under another library identity are loaded too; their keys just never match, and
    // they age out through the bounds in save().
    load();
}

QString CodeBlockCache::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("code-blocks.cache"));
}

QByteArray CodeBlockCache::installedLibraryIdentity()
{
    std::string error;
    const std::string module = ProgramModule::locate(QUILLORY_HIGHLIGHTER_MODULE_FILE, &error);
    return fileIdentity(QString::fromStdString(module)) + fileIdentity(QStringLiteral(QY_SYNTAX_LIBRARY_FILE));
}

bool CodeBlockCache::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.isEmpty();
}

QByteArray CodeBlockCache::key(const QString &code, const QString &language, bool dark) const
{
    QByteArray head;
    {
        QDataStream stream(&head, QIODevice::WriteOnly);
        stream.setVersion(STREAM_VERSION);
        // The stream writes the variable-length fields with their lengths, so different inputs
        // cannot run together into the same bytes.
        stream << qint32(CODE_HIGHLIGHTING_OUTPUT_VERSION) << m_identity << quint8(dark ? 1 : 0) << language
               << quint32(code.size());
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(head);
    hash.addData(reinterpret_cast<const char *>(code.constData()), code.size() * int(sizeof(QChar)));
    return hash.result();
}

bool CodeBlockCache::find(const QByteArray &key, QString *html)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    // A hit renews the entry's age but does not set m_changed, so a run with hits alone leaves the
    // file as it was.
    it->generation = m_generation;
    *html = it->html;
    return true;
}

void CodeBlockCache::insert(const QByteArray &key, const QString &html)
{
    QMutexLocker lock(&m_mutex);
    m_entries.insert(key, Entry{html, m_generation});
    m_changed = true;
}

void CodeBlockCache::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const int headSize = FILE_MAGIC.size() + 4;
    // The smallest size let through is 12 + 4 + 20 = 36 bytes. Generation and count may still be
    // missing then, which the stream status catches below.
    if (bytes.size() < headSize + CHECKSUM_SIZE || !bytes.startsWith(FILE_MAGIC))
        return;
    const int bodySize = bytes.size() - CHECKSUM_SIZE;
    if (QCryptographicHash::hash(QByteArray::fromRawData(bytes.constData(), bodySize), QCryptographicHash::Sha1)
        != bytes.mid(bodySize))
        return;
    // The raw data is not copied, so `bytes` must outlive the stream.
    QDataStream stream(QByteArray::fromRawData(bytes.constData() + FILE_MAGIC.size(), bodySize - FILE_MAGIC.size()));
    stream.setVersion(STREAM_VERSION);
    quint32 version = 0;
    quint32 generation = 0;
    quint32 count = 0;
    stream >> version >> generation >> count;
    if (stream.status() != QDataStream::Ok || version != FILE_VERSION)
        return;
    QHash<QByteArray, Entry> entries;
    // The reservation is capped because count comes from the file; the loop still reads more
    // entries than that, since save() may exceed the bound.
    entries.reserve(int(std::min<quint32>(count, MAX_ENTRIES)));
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QByteArray key;
        Entry entry;
        stream >> key >> entry.generation >> entry.html;
        if (key.size() != CHECKSUM_SIZE)
            return;
        entries.insert(key, entry);
    }
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return;
    // Members change only after the whole body has parsed, so a rejected file leaves the cache
    // empty at generation 1. A file saved at generation 7 makes this run 8.
    QMutexLocker lock(&m_mutex);
    m_entries = std::move(entries);
    m_generation = generation + 1;
}

bool CodeBlockCache::save()
{
    // Held until the file is written: lookups and inserts from other threads wait, and the
    // iterators collected below stay valid.
    QMutexLocker lock(&m_mutex);
    if (!m_changed)
        return true;
    // Newest first; the bounds cut the oldest.
    std::vector<QHash<QByteArray, Entry>::const_iterator> order;
    order.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.push_back(it);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a->generation > b->generation; });
    size_t kept = 0;
    qint64 chars = 0;
    for (const auto &it : order) {
        // Current entries come first and are exempt, but they count towards both bounds: with
        // 20500 of them, all stay and the first older one ends the loop. Entries cut here remain
        // in memory.
        if (it->generation != m_generation && (kept >= size_t(MAX_ENTRIES) || chars + it->html.size() > MAX_HTML_CHARS))
            break;
        ++kept;
        chars += it->html.size();
    }

    QByteArray bytes = FILE_MAGIC;
    {
        QDataStream stream(&bytes, QIODevice::Append);
        stream.setVersion(STREAM_VERSION);
        stream << FILE_VERSION << m_generation << quint32(kept);
        for (size_t i = 0; i < kept; ++i)
            stream << order[i].key() << order[i]->generation << order[i]->html;
    }
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);

    // A temporary file beside it, renamed over the old one: an export running
    // at the same time reads the old file or the new one, never a part. The
    // export does not wait for the disk to hold it: a file cut short by a
    // crash fails its checksum and counts as empty.
    QString error;
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        error = QStringLiteral("its folder cannot be made");
    } else {
        // Being in the same folder keeps the rename within one file system, where it can replace
        // the old file in one step.
        QTemporaryFile file(m_filePath + QStringLiteral(".XXXXXX"));
        // The flush empties Qt's write buffer before the rename, so readers do not meet a partly
        // written file under the final name.
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
            error = file.errorString();
        } else if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(m_filePath).constData())
                   != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            // The temporary name is gone after the rename; on the failure paths the destructor
            // still removes the file.
            file.setAutoRemove(false);
        }
    }
    if (!error.isEmpty()) {
        if (!saveFailureLogged.exchange(true))
            QtLog::warning() << "CodeBlockCache::save - the highlighted code blocks are not kept in "
                             << m_filePath << ": " << error;
        // m_changed stays set, so a later save() tries again.
        return false;
    }
    m_changed = false;
    return true;
}
