#include "core/files/FileUtils.h"

#include "core/files/ByteNames.h"

#include "core/files/LineEndings.h"

#include "utils/QtLog.h"
#include "utils/files/FileDescriptorIo.h"
#include "utils/files/QtSafeWrite.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *codecOrDefault(const char *codecName)
{
    return (codecName && *codecName) ? codecName : "UTF-8";
}

// Reads a whole file of the file system with as few system calls as the file
// allows: one read for most documents. Sets errno on failure.
bool readWholeFile(const QString &path, QByteArray *bytes)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    constexpr int CHUNK = 65536;
    bool ok = true;
    int size = 0;
    for (;;) {
        if (bytes->size() - size < CHUNK)
            bytes->resize(size + CHUNK);
        const ssize_t got = ::read(fd, bytes->data() + size, size_t(bytes->size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        size += int(got);
        // A regular file reads short only at its end.
        if (got == 0 || size < bytes->size())
            break;
    }
    const int error = errno;
    ::close(fd);
    bytes->resize(ok ? size : 0);
    errno = error;
    return ok;
}

// The text of a file read as QTextStream reads a file opened in text mode:
// carriage returns dropped, a byte-order mark choosing the encoding and left
// out, an incomplete character at the end left out.
// Whether the bytes begin with a byte-order mark of UTF-8, UTF-16 or UTF-32.
bool startsWithByteOrderMark(const QByteArray &bytes)
{
    const auto starts = [&bytes](const char *mark, int size) {
        return bytes.size() >= size && std::equal(mark, mark + size, bytes.constData());
    };
    return starts("\xEF\xBB\xBF", 3) || starts("\xFE\xFF", 2) || starts("\xFF\xFE", 2)
           || starts("\x00\x00\xFE\xFF", 4);
}

QTextCodec *textCodecNamed(const char *codecName)
{
    // Codec look-ups go through one lock of the library's: the name read
    // nearly always is looked up once.
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    if (qstricmp(codecName, "UTF-8") == 0 && utf8)
        return utf8;
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    return codec ? codec : QTextCodec::codecForLocale();
}

QString decodeText(QByteArray bytes, const char *codecName)
{
    // Without carriage returns the bytes are decoded as they are, not copied.
    // A CR LF is one line end, and so is a CR alone (as CommonMark reads
    // it): each becomes a line feed.
    if (bytes.contains('\r')) {
        char *out = bytes.data();
        const char *end = bytes.constData() + bytes.size();
        for (const char *in = bytes.constData(); in < end; ++in) {
            if (*in != '\r')
                *out++ = *in;
            else if (in + 1 == end || in[1] != '\n')
                *out++ = '\n';
        }
        bytes.resize(int(out - bytes.constData()));
    }
    QTextCodec *codec = textCodecNamed(codecName);
    if (startsWithByteOrderMark(bytes))
        codec = QTextCodec::codecForUtfText(bytes, codec);
    QTextCodec::ConverterState state;
    return codec->toUnicode(bytes.constData(), bytes.size(), &state);
}

} // namespace

QString FileUtils::readFileToString(const QString &path, bool *ok, const char *codecName)
{
    if (ok) {
        *ok = false;
    }
    if (path.isEmpty()) {
        return QString();
    }
    // Files of the file system are read in one piece; resources through Qt.
    if (!path.startsWith(QLatin1Char(':'))) {
        QByteArray bytes;
        if (!readWholeFile(path, &bytes)) {
            if (errno == ENOENT)
                QtLog::warning() << "FileUtils::readFileToString " << "- File not found: " << path;
            else
                QtLog::critical() << "FileUtils::readFileToString " << "- Could not open file: " << path;
            return QString();
        }
        if (ok)
            *ok = true;
        return decodeText(std::move(bytes), codecOrDefault(codecName));
    }
    QFile file(path);
    // Whether the file exists is asked only when it cannot be opened.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (!file.exists())
            QtLog::warning() << "FileUtils::readFileToString " << "- File not found: " << path;
        else
            QtLog::critical() << "FileUtils::readFileToString " << "- Could not open file: " << path;
        return QString();
    }
    QTextStream in(&file);
    in.setCodec(codecOrDefault(codecName));
    in.setAutoDetectUnicode(true);
    const QString text = in.readAll();
    file.close();
    if (ok) {
        *ok = true;
    }
    return text;
}

QString FileUtils::decodeFileText(const QByteArray &bytes, const char *codecName)
{
    return decodeText(bytes, codecOrDefault(codecName));
}

QString FileUtils::decodeUtf8FileText(const QByteArray &bytes, bool *utf8)
{
    // The decoder passes over a UTF-8 byte-order mark as decodeFileText does.
    QTextCodec::ConverterState state;
    QString text = textCodecNamed("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    const bool valid = state.invalidChars == 0 && state.remainingChars == 0;
    if (utf8)
        *utf8 = valid;
    // A carriage return is never part of a UTF-8 sequence: in UTF-8 text,
    // making line ends line feeds after decoding gives what doing it before
    // does. Other bytes are decoded as decodeFileText decodes them.
    if (!valid)
        return decodeText(bytes, "UTF-8");
    return LineEndings::unified(std::move(text));
}

bool FileUtils::startsWithUtf8ByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool FileUtils::writeStringToFile(const QString &path, const QString &content, const char *codecName,
                                  bool byteOrderMark)
{
    if (path.isEmpty()) {
        return false;
    }
    return QtSafeWrite::writeBytes(path, encodeText(content, codecName, byteOrderMark),
                                   "FileUtils::writeStringToFile");
}

bool FileUtils::isUtf8Text(const QByteArray &bytes)
{
    const int skip = startsWithUtf8ByteOrderMark(bytes) ? 3 : 0;
    QTextCodec::ConverterState state;
    textCodecNamed("UTF-8")->toUnicode(bytes.constData() + skip, bytes.size() - skip, &state);
    // A character cut at the end is not text either.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QByteArray FileUtils::encodeText(const QString &content, const char *codecName, bool byteOrderMark)
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    out.setCodec(codecOrDefault(codecName));
    out.setGenerateByteOrderMark(byteOrderMark);
    out << content;
    out.flush();
    return bytes;
}

QByteArray FileUtils::readFileToByteArray(const QString &path)
{
    if (path.isEmpty()) {
        return QByteArray();
    }
    QFile file(path);
    if (!file.exists()) {
        QtLog::warning() << "FileUtils::readFileToByteArray " << "- File not found: " << path;
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QtLog::critical() << "FileUtils::readFileToByteArray " << "- Could not open file: " << path;
        return QByteArray();
    }
    const QByteArray data = file.readAll();
    file.close();
    return data;
}

bool FileUtils::writeByteArrayToFile(const QString &path, const QByteArray &data)
{
    if (path.isEmpty()) {
        return false;
    }
    return QtSafeWrite::writeBytes(path, data, "FileUtils::writeByteArrayToFile");
}

QString FileUtils::fileChecksum(const QString &path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QCryptographicHash hash(algorithm);
    if (!hash.addData(&file)) {
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace {
// Closes a descriptor when the copy is done with it, whatever the way out.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace {

// FileUtils::copyFile on the paths' bytes.
bool copyFileBytes(const QByteArray &source, const QByteArray &target)
{
    Descriptor in;
    in.fd = FileDescriptorIo::retryOnInterrupt([&] { return ::open(source.constData(), O_RDONLY | O_CLOEXEC); });
    struct stat info;
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        QtLog::warning() << "FileUtils::copyFile - cannot read: " << QString::fromUtf8(source);
        return false;
    }
    Descriptor out;
    out.fd = FileDescriptorIo::retryOnInterrupt(
        [&] { return ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (out.fd < 0) {
        QtLog::warning() << "FileUtils::copyFile - cannot create: " << QString::fromUtf8(target);
        return false;
    }
    bool ok = ::fchmod(out.fd, info.st_mode & 0777) == 0
              && FileDescriptorIo::copyAll(in.fd, out.fd, S_ISREG(info.st_mode) && info.st_size > 0 ? info.st_size : -1);
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
    if (!ok) {
        QtLog::warning() << "FileUtils::copyFile - failed: " << QString::fromUtf8(source) << " => "
                         << QString::fromUtf8(target);
        ::unlink(target.constData());
    }
    return ok;
}

// Copies a folder's files, then its sub-folders, by the bytes of their
// names: a name that is not UTF-8, which Qt's listings leave out, is copied
// like any other. Hidden entries (a leading ".") stay behind, as the
// projects tree does not show them; linked folders are not followed, a link
// to a file is copied as the file's bytes.
bool copyTreeBytes(const QByteArray &source, const QByteArray &target, bool overwrite,
                   const std::function<void(const QString &)> &copiedCallback)
{
    QList<QByteArray> names;
    if (!ByteNames::list(source, &names)) {
        QtLog::warning() << "FileUtils::copyDirRecursively - cannot list: " << QString::fromUtf8(source);
        return false;
    }
    QList<QByteArray> folders;
    for (const QByteArray &name : qAsConst(names)) {
        if (name.startsWith('.'))
            continue;
        const QByteArray from = source + '/' + name;
        struct stat entry;
        if (::lstat(from.constData(), &entry) != 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            QtLog::warning() << "FileUtils::copyDirRecursively - cannot read: " << QString::fromUtf8(from);
            return false;
        }
        if (S_ISDIR(entry.st_mode)) {
            folders << name;
            continue;
        }
        struct stat followed;
        // Links to folders, broken links, pipes and devices are no files to copy.
        if (::stat(from.constData(), &followed) != 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue;
            QtLog::warning() << "FileUtils::copyDirRecursively - cannot read: " << QString::fromUtf8(from);
            return false;
        }
        if (!S_ISREG(followed.st_mode))
            continue;
        const QByteArray to = target + '/' + name;
        struct stat existing;
        if (::lstat(to.constData(), &existing) == 0) {
            if (!overwrite)
                continue;
            if (::unlink(to.constData()) != 0)
                return false;
        }
        if (!copyFileBytes(from, to))
            return false;
        if (copiedCallback && ByteNames::isReadableByQt(to))
            copiedCallback(QFile::decodeName(to));
    }
    for (const QByteArray &name : qAsConst(folders)) {
        const QByteArray to = target + '/' + name;
        struct stat existing;
        if (::mkdir(to.constData(), 0777) != 0 && (errno != EEXIST || ::stat(to.constData(), &existing) != 0
                                                    || !S_ISDIR(existing.st_mode))) {
            QtLog::warning() << "FileUtils::copyDirRecursively - cannot create: " << QString::fromUtf8(to);
            return false;
        }
        if (!copyTreeBytes(source + '/' + name, to, overwrite, copiedCallback))
            return false;
    }
    return true;
}

} // namespace

bool FileUtils::copyFile(const QString &sourcePath, const QString &targetPath)
{
    return copyFileBytes(QFile::encodeName(sourcePath), QFile::encodeName(targetPath));
}

bool FileUtils::removeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        QtLog::critical() << "FileUtils::removeFile " << "- cannot remove because it's not a file: " << path;
        return false;
    }
    if (!info.isWritable()) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    return QFile::remove(path);
}

bool FileUtils::copyDirRecursively(const QString &sourceDir, const QString &targetDir, bool overwrite,
                                   const std::function<void(const QString &)> &copiedCallback)
{
    // A target inside the source would be copied into itself again and again.
    const QString sourcePath = QDir::cleanPath(QFileInfo(sourceDir).absoluteFilePath());
    const QString targetPath = QDir::cleanPath(QFileInfo(targetDir).absoluteFilePath());
    if (isParent(sourcePath, targetPath)) {
        QtLog::critical() << "FileUtils::copyDirRecursively - target inside source: source=" << sourceDir
                          << ", target=" << targetDir;
        return false;
    }

    QDir target(targetDir);
    if (!target.exists()) {
        if (!QDir::root().mkpath(target.absolutePath())) {
            return false;
        }
        QtLog::debug() << "FileUtils::copyDirRecursively " << "- Created dir: " << targetDir;
    }
    return copyTreeBytes(QFile::encodeName(sourcePath), QFile::encodeName(targetPath), overwrite, copiedCallback);
}

QUrl FileUtils::toFileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

QString FileUtils::toFilePath(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

QString FileUtils::homeDir()
{
    return QDir::homePath();
}

QString FileUtils::shortenHomeDir(const QString &path)
{
    QString shortened = path;
    return shortened.replace(homeDir(), QStringLiteral("~"), Qt::CaseSensitive);
}

QString FileUtils::newFilePath(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name);
}

bool FileUtils::fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool FileUtils::isParent(const QString &parent, const QString &child)
{
    if (parent.isEmpty() || child.isEmpty()) {
        return false;
    }
    // Walks both paths component by component (either slash separates, empty
    // components are skipped) without building lists: the site generator asks
    // this for every page and every link.
    auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    auto nextPart = [&isSeparator](const QString &path, int *pos) {
        int start = *pos;
        while (start < path.size() && isSeparator(path.at(start)))
            ++start;
        int end = start;
        while (end < path.size() && !isSeparator(path.at(end)))
            ++end;
        *pos = end;
        return QStringView(path).mid(start, end - start);
    };
    int parentPos = 0;
    int childPos = 0;
    while (true) {
        const QStringView parentPart = nextPart(parent, &parentPos);
        if (parentPart.isEmpty()) {
            return true;
        }
        const QStringView childPart = nextPart(child, &childPos);
        if (childPart.isEmpty() || parentPart != childPart) {
            return false;
        }
    }
}

QString FileUtils::determineNewFileName(const QString &fileName, const QDir &dir)
{
    const QFileInfo info(fileName);
    const QString baseName = info.completeBaseName().replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString suffix = info.suffix();

    auto candidate = [&](int n) {
        if (n == 0) {
            return suffix.isEmpty() ? baseName : QStringLiteral("%1.%2").arg(baseName, suffix);
        }
        // One arg() call for all parts: a name holding "%1" or "%2" is not taken for a placeholder.
        const QString number = QString::number(n);
        return suffix.isEmpty() ? QStringLiteral("%1-%2").arg(baseName, number)
                                : QStringLiteral("%1-%2.%3").arg(baseName, number, suffix);
    };

    int n = 0;
    QString name = candidate(n);
    while (dir.exists(name)) {
        name = candidate(++n);
    }
    return name;
}

QString FileUtils::normaliseFileBaseName(const QString &name)
{
    // Applied in this order; each takes the white space around the match with it.
    static const std::vector<std::pair<QRegularExpression, QString>> replacements = {
        {QRegularExpression(QStringLiteral("[\\s]*:[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*/[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*\\\\[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*[<>]+[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*\"+[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*\\|+[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*\\?+[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*\\*+[\\s]*")), QStringLiteral("-")},
        {QRegularExpression(QStringLiteral("[\\s]*[\r\n]+[\\s]*")), QStringLiteral(" ")},
        {QRegularExpression(QStringLiteral("[\\s]*[\\-]+[\\s]*")), QStringLiteral("-")},
    };

    QString result = name;
    for (const auto &replacement : replacements) {
        result.replace(replacement.first, replacement.second);
    }
    if (result.length() > MAX_FILE_BASE_NAME_LENGTH) {
        result = result.left(MAX_FILE_BASE_NAME_LENGTH).trimmed();
    }
    return result;
}
