#include "core/files/GitRenameDetection.h"

#include "utils/QtLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>

namespace {
// git answers these at once; the limit only keeps a hung git (an object
// folder on a dead network share) from holding the caller.
const int RENAME_GIT_TIMEOUT_MS = 30000;
// The largest limit git takes for its rename matrix.
const int RENAME_GIT_LIMIT_MAX = 32767;
// A ".git" file names its folder in its first line.
const qint64 RENAME_GIT_FILE_MAX_BYTES = 4096;

// The text of a small file (".git", "commondir"), its first line trimmed.
QString renameFirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.read(RENAME_GIT_FILE_MAX_BYTES);
    return QFile::decodeName(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')).trimmed());
}

// An entry of GIT_ALTERNATE_OBJECT_DIRECTORIES: a path holding the list's
// separator or starting with a quote is given quoted, as git reads it.
QString renameAlternateEntry(const QString &folder)
{
    if (!folder.contains(QLatin1Char(':')) && !folder.startsWith(QLatin1Char('"')))
        return folder;
    QString quoted = folder;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The object id git gives an object of the type.
QByteArray renameObjectId(const char *type, const QByteArray &content, QByteArray *object)
{
    *object = QByteArray(type) + ' ' + QByteArray::number(content.size()) + '\0' + content;
    return QCryptographicHash::hash(*object, QCryptographicHash::Sha1);
}

// A scratch repository of its own, in an empty temporary folder: git finds
// no configuration, hooks or attributes there but the ones it is given.
class RenameScratch
{
public:
    bool make()
    {
        if (!m_folder.isValid())
            return false;
        const QDir folder(m_folder.path());
        if (!folder.mkpath(QStringLiteral("repository/objects")) || !folder.mkpath(QStringLiteral("repository/refs"))
            || !folder.mkpath(QStringLiteral("run")))
            return false;
        return write(folder.filePath(QStringLiteral("repository/HEAD")), "ref: refs/heads/main\n")
            && write(folder.filePath(QStringLiteral("repository/config")),
                     "[core]\n\trepositoryformatversion = 0\n\tbare = true\n");
    }
    QString repository() const { return QDir(m_folder.path()).filePath(QStringLiteral("repository")); }
    QString runFolder() const { return QDir(m_folder.path()).filePath(QStringLiteral("run")); }

    // Stores the object (as git stores a loose one); its raw id, empty on
    // failure.
    QByteArray store(const char *type, const QByteArray &content)
    {
        QByteArray object;
        const QByteArray id = renameObjectId(type, content, &object);
        const QByteArray hex = id.toHex();
        const QString folder = repository() + QStringLiteral("/objects/") + QString::fromLatin1(hex.left(2));
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(hex.mid(2));
        if (QFileInfo::exists(path))
            return id;
        if (!QDir().mkpath(folder) || !write(path, qCompress(object, 1).mid(4)))
            return QByteArray();
        return id;
    }

    QProcessEnvironment environment(const QString &objectFolder) const
    {
        // Nothing of the caller's own environment: no GIT_* variable
        // (GIT_DIR, GIT_CONFIG_*, GIT_EXTERNAL_DIFF...), no home folder.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), runFolder());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runFolder());
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(QStringLiteral("GIT_DIR"), repository());
        environment.insert(QStringLiteral("GIT_ALTERNATE_OBJECT_DIRECTORIES"), renameAlternateEntry(objectFolder));
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
        environment.insert(QStringLiteral("GIT_ATTR_NOSYSTEM"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_NO_REPLACE_OBJECTS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
        environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
        return environment;
    }

private:
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_folder;
};

// Runs git with the input on its standard input; its output, or false when
// it did not run to a clean end. What git says on its error channel goes to
// *errors.
bool runRenameGit(const QString &program, const RenameScratch &scratch, const QString &objectFolder,
                  const QStringList &arguments, const QByteArray &input, QByteArray *output, QByteArray *errors)
{
    QProcess git;
    git.setProgram(program);
    git.setArguments(arguments);
    git.setWorkingDirectory(scratch.runFolder());
    git.setProcessEnvironment(scratch.environment(objectFolder));
    git.start();
    if (!git.waitForStarted(RENAME_GIT_TIMEOUT_MS))
        return false;
    git.write(input);
    git.closeWriteChannel();
    if (!git.waitForFinished(RENAME_GIT_TIMEOUT_MS)) {
        git.kill();
        git.waitForFinished(RENAME_GIT_TIMEOUT_MS);
        QtLog::warning() << "GitRenameDetection - git " << arguments.value(0) << " did not finish";
        return false;
    }
    *output = git.readAllStandardOutput();
    *errors = git.readAllStandardError();
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) {
        QtLog::warning() << "GitRenameDetection - git " << arguments.value(0)
                         << " failed: " << QString::fromLocal8Bit(*errors).trimmed();
        return false;
    }
    return true;
}

// A folder of a tree being built: its files (name -> blob id) and folders.
struct RenameTreeFolder
{
    std::map<QByteArray, QByteArray> files;
    std::map<QByteArray, std::unique_ptr<RenameTreeFolder>> folders;

    void add(const QByteArray &path, const QByteArray &id)
    {
        const int slash = path.indexOf('/');
        if (slash < 0) {
            files[path] = id;
            return;
        }
        std::unique_ptr<RenameTreeFolder> &folder = folders[path.left(slash)];
        if (!folder)
            folder = std::make_unique<RenameTreeFolder>();
        folder->add(path.mid(slash + 1), id);
    }

    // Stores the tree and those below it; its raw id, empty on failure.
    QByteArray store(RenameScratch &scratch) const
    {
        // git orders a tree's entries by name, a folder's name read with a
        // "/" after it.
        QMap<QByteArray, QByteArray> entries;
        for (const auto &file : files) {
            // A name both a file and a folder cannot stand in one tree.
            if (folders.find(file.first) == folders.end())
                entries.insert(file.first, "100644 " + file.first + '\0' + file.second);
        }
        for (const auto &folder : folders) {
            const QByteArray id = folder.second->store(scratch);
            if (id.isEmpty())
                return QByteArray();
            entries.insert(folder.first + '/', "40000 " + folder.first + '\0' + id);
        }
        QByteArray content;
        for (const QByteArray &entry : qAsConst(entries))
            content += entry;
        return scratch.store("tree", content);
    }
};

// A path fit for a tree: no empty, "." or ".." part.
bool renameTreePath(const QByteArray &path)
{
    if (path.isEmpty() || path.startsWith('/'))
        return false;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == "." || part == ".." || part.contains('\0'))
            return false;
    }
    return true;
}
} // namespace

QString GitRenameDetection::gitProgram()
{
    static std::once_flag once;
    static QString program;
    std::call_once(once, [] {
        // A relative entry of PATH ("", ".", "bin") would find a git of the
        // folder the program runs in: only absolute ones are searched.
        for (const QString &entry : qEnvironmentVariable("PATH").split(QLatin1Char(':'))) {
            if (!QDir::isAbsolutePath(entry))
                continue;
            const QFileInfo candidate(QDir(entry).filePath(QStringLiteral("git")));
            if (candidate.isFile() && candidate.isExecutable()) {
                program = candidate.absoluteFilePath();
                return;
            }
        }
        if (QFileInfo(QStringLiteral("/usr/bin/git")).isExecutable())
            program = QStringLiteral("/usr/bin/git");
    });
    return program;
}

QByteArray GitRenameDetection::asStored(const QByteArray &bytes)
{
    if (!bytes.contains("\r\n") || bytes.contains('\0'))
        return bytes;
    QByteArray stored = bytes;
    stored.replace("\r\n", "\n");
    return stored;
}

QString GitRenameDetection::objectFolderOf(const QString &path)
{
    // Only a folder that holds git's own entry counts, and only its objects
    // are ever read (never its configuration): a repository above the
    // project may lend its objects, it can make nothing run.
    QString current = QFileInfo(path).absoluteFilePath();
    while (!current.isEmpty()) {
        const QFileInfo entry(QDir(current).filePath(QStringLiteral(".git")));
        QString gitDir;
        if (entry.isDir()) {
            gitDir = entry.absoluteFilePath();
        } else if (entry.isFile()) {
            const QString line = renameFirstLine(entry.absoluteFilePath());
            if (!line.startsWith(QLatin1String("gitdir:")))
                return QString();
            gitDir = QDir::cleanPath(QDir(current).absoluteFilePath(line.mid(7).trimmed()));
        }
        if (!gitDir.isEmpty()) {
            QString common = gitDir;
            const QString commonDir = QDir(gitDir).filePath(QStringLiteral("commondir"));
            if (QFileInfo(commonDir).isFile()) {
                const QString line = renameFirstLine(commonDir);
                if (!line.isEmpty())
                    common = QDir::cleanPath(QDir(gitDir).absoluteFilePath(line));
            }
            const QString objects = QDir(common).filePath(QStringLiteral("objects"));
            return QFileInfo(objects).isDir() ? objects : QString();
        }
        const QString parent = QFileInfo(current).dir().absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    return QString();
}

QList<QPair<int, int>> GitRenameDetection::pairs(const QString &objectFolder, const QList<Gone> &gone,
                                                 const QList<Added> &added, QString *warning)
{
    QList<QPair<int, int>> found;
    const QString program = gitProgram();
    if (objectFolder.isEmpty() || gone.isEmpty() || added.isEmpty() || program.isEmpty())
        return found;
    RenameScratch scratch;
    if (!scratch.make())
        return found;

    // Only the bytes git still has can be compared: of the ids of a gone
    // file, the one git stores.
    QByteArray asked;
    for (const Gone &file : gone) {
        for (const QString &id : file.objectIds)
            asked += id.toLatin1() + '\n';
    }
    QByteArray output;
    QByteArray errors;
    if (!runRenameGit(program, scratch, objectFolder, {QStringLiteral("cat-file"), QStringLiteral("--batch-check")},
                      asked, &output, &errors))
        return found;
    QSet<QByteArray> held;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2 && fields.at(1) == "blob")
            held.insert(fields.at(0));
    }
    RenameTreeFolder goneTree;
    QHash<QByteArray, int> goneOf;
    for (int i = 0; i < gone.size(); ++i) {
        QByteArray id;
        for (auto it = gone.at(i).objectIds.crbegin(); it != gone.at(i).objectIds.crend() && id.isEmpty(); ++it) {
            if (held.contains(it->toLatin1()))
                id = QByteArray::fromHex(it->toLatin1());
        }
        const QByteArray name = QFile::encodeName(gone.at(i).name);
        if (id.size() != 20 || !renameTreePath(name) || goneOf.contains(name))
            continue;
        goneTree.add(name, id);
        goneOf.insert(name, i);
    }
    if (goneOf.isEmpty())
        return found;

    // The added files as git would store them.
    RenameTreeFolder addedTree;
    QHash<QByteArray, int> addedOf;
    for (int i = 0; i < added.size(); ++i) {
        const QByteArray name = QFile::encodeName(added.at(i).name);
        if (!renameTreePath(name) || addedOf.contains(name))
            continue;
        QFile file(added.at(i).path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        const QByteArray id = scratch.store("blob", asStored(bytes));
        if (id.isEmpty())
            continue;
        addedTree.add(name, id);
        addedOf.insert(name, i);
    }
    if (addedOf.isEmpty())
        return found;
    const QByteArray goneId = goneTree.store(scratch);
    const QByteArray addedId = addedTree.store(scratch);
    if (goneId.isEmpty() || addedId.isEmpty())
        return found;

    // A rename limit large enough for every gone file against every added
    // one: git skips its search, saying so, past its limit.
    const int limit = qMin(RENAME_GIT_LIMIT_MAX, qMax(goneOf.size(), addedOf.size()));
    if (!runRenameGit(program, scratch, objectFolder,
                      {QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-M"),
                       QStringLiteral("-l%1").arg(limit), QStringLiteral("--no-ext-diff"),
                       QStringLiteral("--no-textconv"), QStringLiteral("--name-status"), QStringLiteral("-z"),
                       QString::fromLatin1(goneId.toHex()), QString::fromLatin1(addedId.toHex())},
                      QByteArray(), &output, &errors))
        return found;
    const QString said = QString::fromLocal8Bit(errors).trimmed();
    if (!said.isEmpty()) {
        QtLog::warning() << "GitRenameDetection::pairs - git: " << said;
        if (warning)
            *warning = said;
    }
    // Each change: its status, then one path (two for a rename or copy).
    const QList<QByteArray> fields = output.split('\0');
    for (int i = 0; i < fields.size() && !fields.at(i).isEmpty();) {
        const QByteArray &status = fields.at(i);
        if (!status.startsWith('R') && !status.startsWith('C')) {
            i += 2;
            continue;
        }
        if (status.startsWith('R') && i + 2 < fields.size()) {
            const auto from = goneOf.constFind(fields.at(i + 1));
            const auto to = addedOf.constFind(fields.at(i + 2));
            if (from != goneOf.constEnd() && to != addedOf.constEnd())
                found << qMakePair(from.value(), to.value());
        }
        i += 3;
    }
    return found;
}
