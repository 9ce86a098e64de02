#include "MarkdownAhead.h"

#include "MarkdownParser.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// The bytes of a regular file; false for anything else (a pipe would block
// the read, a device may act on being opened) and for a file that cannot be
// read whole.
bool readRegularFile(const QString &path, QByteArray *bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat before;
    if (::stat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return false;
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat opened;
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    qint64 size = 0;
    while (ok) {
        if (bytes->size() - size < 65536)
            bytes->resize(int(size + 65536));
        const ssize_t got = ::read(fd, bytes->data() + size, size_t(bytes->size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        size += got;
    }
    ::close(fd);
    bytes->resize(ok ? int(size) : 0);
    return ok;
}
} // namespace

MarkdownAhead::MarkdownAhead(const QString &projectPath)
    : m_projectPath(QDir(projectPath).absolutePath())
{
}

MarkdownAhead::~MarkdownAhead()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

void MarkdownAhead::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

MarkdownAhead::ParsedByPath MarkdownAhead::finish()
{
    std::lock_guard<std::mutex> lock(m_parsedLock);
    m_stop.store(true, std::memory_order_relaxed);
    return std::exchange(m_parsed, ParsedByPath());
}

void MarkdownAhead::waitForAll()
{
    if (m_thread.joinable())
        m_thread.join();
}

void MarkdownAhead::run()
{
    // Only a core with nothing else to run runs this thread: the work it
    // saves is never paid for by the thread that starts the export.
    sched_param idle{};
    idle.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    walk(m_projectPath);
    if (!m_paths.isEmpty() && !m_stop.load(std::memory_order_relaxed))
        parseBatch();
}

// Depth first, folders before files, in name order: the order in which the
// model fills its documents, so that its first batches find theirs. The
// folders still to finish are kept in a list, not on the call stack: a tree
// however deep is walked alike.
void MarkdownAhead::walk(const QString &root)
{
    struct Folder
    {
        QFileInfoList entries;
        int next = 0;
    };
    const auto list = [](const QString &folder) {
        return Folder{QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                 QDir::DirsFirst | QDir::IgnoreCase | QDir::Name)};
    };
    std::vector<Folder> open;
    open.push_back(list(root));
    while (!open.empty() && !m_stop.load(std::memory_order_relaxed)) {
        Folder &folder = open.back();
        if (folder.next >= folder.entries.size()) {
            open.pop_back();
            continue;
        }
        const QFileInfo entry = folder.entries.at(folder.next++);
        if (entry.isDir()) {
            if (!entry.isSymLink())
                open.push_back(list(entry.absoluteFilePath()));
            continue;
        }
        const QString path = entry.absoluteFilePath();
        if (!ProjectNodeType::isMarkdownFile(path))
            continue;
        QByteArray bytes;
        if (!readRegularFile(path, &bytes))
            continue;
        m_paths.append(path);
        m_texts.append(FileUtils::decodeFileText(bytes, "UTF-8"));
        if (m_paths.size() == DOCUMENTS_PER_BATCH)
            parseBatch();
    }
}

void MarkdownAhead::parseBatch()
{
    QVector<QVector<MarkdownHeading>> headings;
    const QVector<QString> htmls = MarkdownParser::parseAllToHtml(m_texts, &headings);
    std::lock_guard<std::mutex> lock(m_parsedLock);
    // Once finish() took the results, later ones have no taker.
    if (!m_stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < m_paths.size(); ++i)
            m_parsed.insert(m_paths.at(i), Parsed{m_texts.at(i), htmls.at(i), headings.at(i)});
    }
    m_paths.clear();
    m_texts.clear();
}
