#include "ProjectsTreeTestSupport.h"
#include "support/HostileGitRepository.h"
#include "support/PublisherRun.h"
#include "support/TestEnvironment.h"
#include "core/db/FileMetadataDao.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/DocumentSave.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/ProjectSiteGenerator.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

using namespace TreeTest;
using namespace WorkerTest;

// A project kept in git, changed by commits made elsewhere (renames of
// several files in one folder and across folders, folder renames, edits,
// deletions, additions, a rename and an edit in one commit, copies of one
// text, stubs written again, notes moved over a deleted note's name, empty
// notes, folders sharing a picture, and once in a run a thousand notes
// renamed and edited in one commit) and brought into the project by pulls
// and checkouts in random order, with drafts and positions marked in
// between, and, with the program running, a note it saved renamed 50 ms
// later in the clone; once with the program running through every
// step (the file monitor, the projects tree and the project database, no
// window), once with it closed between steps (then the site export's own
// reconciliation), and with CRLF line ends on disk (the clone under
// core.autocrlf, or the project's own .gitattributes asking eol=crlf).
// git's own reading judges: `git diff -M --name-status` (no rename limit)
// between the two states pairs old and new paths, and every file it pairs
// with an old path must have that path's row (id, marks, position,
// first-met time), every file it calls added a new row without marks, every
// file it calls modified its row; the export leaves out exactly the
// documents marked draft.
//
// QUILLORY_GIT_GENERATOR_SEED picks the seed, QUILLORY_GIT_GENERATOR_ROUNDS
// the number of steps of each run (default 8).
class TstProjectsGitGenerator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsFollowWhatGitDid_data();
    void rowsFollowWhatGitDid();
    void rowsFollowWhatTheFilesDid_data();
    void rowsFollowWhatTheFilesDid();
    void theCommandLineExportKeepsDraftsOutAfterAPull();
    void aReceivedRepositoryRunsNothing_data();
    void aReceivedRepositoryRunsNothing();
};

namespace {

struct GitRow
{
    int id = -1;
    bool draft = false;
    qint64 position = 0;
    QDateTime met;
};

struct GitCounts
{
    int steps = 0;
    int pulls = 0;
    int checkouts = 0;
    int paired = 0;
    int unproven = 0;
    int added = 0;
    int modified = 0;
    int deleted = 0;
    int drafts = 0;
    int savedThenRenamed = 0;
    int openAcrossSteps = 0;
    QMap<QString, int> commitOps;
};

QProcessEnvironment gitEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Writer"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("writer@example.com"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Writer"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("writer@example.com"));
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    return environment;
}

// git's output; a failure fails the test through the flag.
QByteArray gitIn(const QString &folder, const QStringList &arguments, bool *ok)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.setProcessEnvironment(gitEnvironment());
    git.start(QStringLiteral("git"), arguments);
    const bool finished = git.waitForFinished(60000);
    if (!finished || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) {
        // On the console: the log handler keeps warnings from it.
        fprintf(stderr, "git %s: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                git.readAllStandardError().constData());
        *ok = false;
    }
    return git.readAllStandardOutput();
}

// A name in a folder relative to the project ("." its own).
QString inFolder(const QString &folder, const QString &name)
{
    return folder == QLatin1String(".") ? name : folder + QLatin1Char('/') + name;
}

// The program's own save of a document of the project, as the editor's save
// carries it out (a new file renamed over the old one), with a line typed
// at its end; false if the save did not write a new file.
bool saveAsTheEditorDoes(const QString &project, const QString &path, const QString &typed)
{
    QByteArray bytes;
    DocumentSaveRequest request;
    request.path = path;
    request.projectPath = project;
    request.expected = DiskFileState::read(path, &bytes);
    request.knownText = QString::fromUtf8(bytes);
    request.text = request.knownText + typed + QLatin1Char('\n');
    request.byteOrderMark = false;
    struct stat before;
    struct stat after;
    return ::lstat(QFile::encodeName(path).constData(), &before) == 0
        && DocumentSave::carryOut(request).outcome == DocumentSaveResult::Written
        && ::lstat(QFile::encodeName(path).constData(), &after) == 0 && after.st_ino != before.st_ino;
}

// The commits made on "another machine": the origin repository's work tree.
class GitHistoryMaker
{
public:
    // notesOnlyToNotes: only notes are moved to a note's name (a picture
    // whose bytes hold CRLF, moved to a name git converts, makes git itself
    // refuse the next pull).
    GitHistoryMaker(const QString &origin, quint32 seed, bool notesOnlyToNotes = false)
        : m_origin(origin)
        , m_random(seed)
        , m_notesOnlyToNotes(notesOnlyToNotes)
    {
    }

    bool ok = true;
    QMap<QString, int> ops;

    // attributes: the project's own .gitattributes (empty: none).
    void start(const QByteArray &attributes = QByteArray())
    {
        git({"init", "-q", "-b", "main"});
        if (!attributes.isEmpty()) {
            write(QStringLiteral(".gitattributes"), attributes);
            git({"add", "--", ".gitattributes"});
        }
        for (const QString &path : {"Intro.md", "Alpha/One.md", "Alpha/Two.md", "Alpha/Three.md", "Beta/Four.md",
                                    "Beta/Five.md", "Beta/Deep/Six.md", "Beta/Deep/Seven.md", "Gamma/Eight.md",
                                    "Gamma/Nine note.md", "Ten.md", "Eleven.md"})
            writeNew(path);
        commit();
    }

    // One to two changes, committed.
    void makeCommit()
    {
        const int changes = 1 + int(m_random.bounded(2));
        for (int i = 0; i < changes; ++i)
            change();
        commit();
    }

    // A shelf of a thousand notes, added in one commit.
    void addShelf()
    {
        for (int i = 0; i < SHELF_NOTES; ++i)
            write(freshName(shelf()), shelfText());
        git({"add", "-A", "--", shelf()});
        commit();
        ++ops[QStringLiteral("a thousand notes added")];
    }

    // Every note of the shelf renamed and one line of each edited, in one
    // commit (as a script or a search-and-replace over a folder does).
    void renameTheShelfWithEdits()
    {
        const QStringList names = QDir(QDir(m_origin).filePath(shelf())).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString from = shelf() + QLatin1Char('/') + name;
            const QString to = freshName(shelf());
            if (!QFile::rename(QDir(m_origin).filePath(from), QDir(m_origin).filePath(to)))
                ok = false;
            editLine(to);
        }
        git({"add", "-A", "--", shelf()});
        commit();
        ops[QStringLiteral("renames with edits in one commit")] += int(names.size());
    }

    QString rand(const QStringList &from) { return from.at(int(m_random.bounded(quint32(from.size())))); }
    quint32 bounded(quint32 n) { return m_random.bounded(n); }

    static QString shelf() { return QStringLiteral("Shelf"); }
    static constexpr int SHELF_NOTES = 1000;

private:
    // The files the other changes draw from (the shelf is changed as a whole).
    QStringList files()
    {
        QStringList list;
        for (const QString &file :
             QString::fromUtf8(gitIn(m_origin, {"ls-files"}, &ok)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!file.startsWith(shelf() + QLatin1Char('/')) && !file.startsWith(QLatin1Char('.')))
                list << file;
        }
        return list;
    }
    // The files that may be moved to a note's name.
    QStringList movable()
    {
        QStringList list = files();
        if (m_notesOnlyToNotes)
            list = list.filter(QRegularExpression(QStringLiteral("\\.md$")));
        return list.isEmpty() ? files() : list;
    }
    QStringList folders()
    {
        QSet<QString> set{QStringLiteral(".")};
        for (const QString &file : files()) {
            QString folder = QFileInfo(file).path();
            while (folder != QLatin1String(".")) {
                set.insert(folder);
                folder = QFileInfo(folder).path();
            }
        }
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list;
    }
    QString freshName(const QString &folder)
    {
        return inFolder(folder, QStringLiteral("Note %1.md").arg(++m_counter));
    }
    QByteArray shelfText()
    {
        QByteArray out = "# Shelf note " + QByteArray::number(++m_counter) + "\n\n";
        for (int line = 0; line < 8; ++line) {
            out += "Line " + QByteArray::number(line) + " of shelf note " + QByteArray::number(m_counter) + ":";
            for (int w = 0; w < 4; ++w)
                out += ' ' + QByteArray::number(m_random.bounded(100000u));
            out += '\n';
        }
        return out;
    }
    QByteArray text()
    {
        static const QStringList words = {"river", "stone", "lamp", "orbit", "cedar", "harbor", "violet", "ember",
                                          "quartz", "meadow", "signal", "tundra", "copper", "willow"};
        QByteArray out = "# Note " + QByteArray::number(++m_counter) + "\n\n";
        for (int line = 0; line < 20; ++line) {
            out += "Line " + QByteArray::number(line) + " of " + QByteArray::number(m_counter) + ":";
            for (int w = 0; w < 6; ++w)
                out += ' ' + rand(words).toUtf8();
            out += '\n';
        }
        return out;
    }
    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = QDir(m_origin).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ok = false;
        file.write(bytes);
    }
    void writeNew(const QString &relative)
    {
        write(relative, text());
        git({"add", "--", relative});
    }
    // One line of the file replaced: git still pairs it with what it was.
    void edit(const QString &relative)
    {
        editLine(relative);
        git({"add", "--", relative});
    }
    void editLine(const QString &relative)
    {
        QFile file(QDir(m_origin).filePath(relative));
        if (!file.open(QIODevice::ReadOnly))
            ok = false;
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        const int line = 2 + int(m_random.bounded(quint32(qMax(1, lines.size() - 3))));
        if (line < lines.size())
            lines[line] = "An edited line " + QByteArray::number(++m_counter) + " of the note.";
        write(relative, lines.join('\n'));
    }
    void move(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(QDir(m_origin).filePath(to)).absolutePath());
        git({"mv", "--", from, to});
    }
    void change()
    {
        const QStringList all = files();
        const QStringList toNotes = movable();
        const QStringList kinds = {"rename in a folder", "move across folders", "folder rename", "edit", "delete",
                                   "add", "rename and edit", "copies of one text", "stub written again",
                                   "moved over a deleted note's name", "empty note", "folders sharing a picture"};
        QString kind = rand(kinds);
        if (all.size() < 6 && (kind == QLatin1String("delete")))
            kind = QStringLiteral("add");
        if (kind == QLatin1String("rename in a folder")) {
            const QString folder = QFileInfo(rand(toNotes)).path();
            QStringList inFolder;
            for (const QString &file : toNotes) {
                if (QFileInfo(file).path() == folder)
                    inFolder << file;
            }
            const int count = 1 + int(m_random.bounded(quint32(qMin(5, int(inFolder.size())))));
            for (int i = 0; i < count; ++i)
                move(inFolder.at(i), freshName(folder));
        } else if (kind == QLatin1String("move across folders")) {
            const int count = 1 + int(m_random.bounded(5));
            QStringList left = toNotes;
            for (int i = 0; i < count && !left.isEmpty(); ++i) {
                const QString file = left.takeAt(int(m_random.bounded(quint32(left.size()))));
                QString target = rand(folders());
                if (target == QFileInfo(file).path())
                    target = QStringLiteral("Part %1").arg(++m_counter);
                const QString kept = QDir::cleanPath(QDir(target).filePath(QFileInfo(file).fileName()));
                move(file, all.contains(kept) || QFileInfo::exists(QDir(m_origin).filePath(kept)) ? freshName(target)
                                                                                                 : kept);
            }
        } else if (kind == QLatin1String("folder rename")) {
            QStringList candidates = folders();
            candidates.removeAll(QStringLiteral("."));
            if (candidates.isEmpty())
                return;
            const QString folder = rand(candidates);
            const QString target = QFileInfo(folder).path() == QLatin1String(".")
                ? QStringLiteral("Folder %1").arg(++m_counter)
                : QFileInfo(folder).path() + QStringLiteral("/Folder %1").arg(++m_counter);
            git({"mv", "--", folder, target});
        } else if (kind == QLatin1String("edit")) {
            edit(rand(all));
        } else if (kind == QLatin1String("delete")) {
            const QString gone = rand(all);
            git({"rm", "-q", "-f", "--", gone});
            m_deleted << gone;
        } else if (kind == QLatin1String("add")) {
            writeNew(freshName(rand(folders())));
        } else if (kind == QLatin1String("copies of one text")) {
            // A template copied into two or three notes: one text, several files.
            const QByteArray bytes = text();
            const int copies = 2 + int(m_random.bounded(2));
            for (int i = 0; i < copies; ++i) {
                const QString path = freshName(rand(folders()));
                write(path, bytes);
                git({"add", "--", path});
            }
        } else if (kind == QLatin1String("stub written again")) {
            const QString path = freshName(rand(folders()));
            write(path, "# Chapter\n\nTo be written.\n");
            git({"add", "--", path});
        } else if (kind == QLatin1String("moved over a deleted note's name")) {
            QStringList free;
            for (const QString &gone : qAsConst(m_deleted)) {
                if (!all.contains(gone) && !QFileInfo::exists(QDir(m_origin).filePath(gone)))
                    free << gone;
            }
            if (free.isEmpty()) {
                const QString gone = rand(all);
                git({"rm", "-q", "-f", "--", gone});
                m_deleted << gone;
            } else {
                move(rand(toNotes), rand(free));
            }
        } else if (kind == QLatin1String("empty note")) {
            const QString path = freshName(rand(folders()));
            write(path, QByteArray());
            git({"add", "--", path});
        } else if (kind == QLatin1String("folders sharing a picture")) {
            QStringList candidates = folders();
            candidates.removeAll(QStringLiteral("."));
            const QByteArray picture = "\x89PNG\r\n\x1a\n one cover picture, " + QByteArray::number(m_counter);
            for (int i = 0; i < 2 && !candidates.isEmpty(); ++i) {
                const QString folder = candidates.takeAt(int(m_random.bounded(quint32(candidates.size()))));
                const QString path = folder + QStringLiteral("/cover.png");
                if (QFileInfo::exists(QDir(m_origin).filePath(path)))
                    continue;
                write(path, picture);
                git({"add", "--", path});
            }
        } else {
            const QString from = rand(toNotes);
            const QString to = freshName(rand(folders()));
            move(from, to);
            edit(to);
        }
        ++ops[kind];
    }
    void commit() { git({"commit", "-q", "--allow-empty", "-m", QStringLiteral("Commit %1").arg(++m_counter)}); }
    void git(const QStringList &arguments) { gitIn(m_origin, arguments, &ok); }

    QString m_origin;
    QRandomGenerator m_random;
    int m_counter = 0;
    QStringList m_deleted;
    bool m_notesOnlyToNotes = false;
};

// A document or picture of the project (no dot-entry: git's own files).
bool isProjectFile(const QString &path)
{
    return (path.endsWith(QLatin1String(".md")) || path.endsWith(QLatin1String(".png")))
        && !path.startsWith(QLatin1Char('.')) && !path.contains(QLatin1String("/."));
}

QMap<QString, GitRow> rowsOfFiles(const QString &project)
{
    QMap<QString, GitRow> rows;
    const auto database = ProjectConfigDatabase::create(project);
    const FileMetadata::ListPtr all = database->fileMetadataDao.findAll();
    for (const FileMetadata::Ptr &row : *all) {
        if (!isProjectFile(row->fullPath()))
            continue;
        rows.insert(row->fullPath(), GitRow{row->id(), row->isDraft(), row->positionId(), row->creationTime()});
    }
    return rows;
}

// The blob of each path of a commit.
QHash<QString, QByteArray> blobsOf(const QString &repository, const QString &commit, bool *ok)
{
    QHash<QString, QByteArray> blobs;
    for (const QByteArray &line : gitIn(repository, {"ls-tree", "-r", "-z", commit}, ok).split('\0')) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            blobs.insert(QString::fromUtf8(line.mid(tab + 1)), line.left(tab).split(' ').value(2));
    }
    return blobs;
}

// The output of a tool run in the folder; a failure fails the test through
// the flag.
QByteArray toolIn(const QString &folder, const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(program, arguments);
    const bool finished = tool.waitForFinished(60000);
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        fprintf(stderr, "%s %s: %s\n", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                tool.readAllStandardError().constData());
        *ok = false;
    }
    return tool.readAllStandardOutput();
}

qint64 inodeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_ino) : -1;
}

// What one step of the writer's own tools did to the project folder, as
// the generator itself knows it: each file it moved (its inode carried), each
// file a sync brought anew in place of another (bytes kept, or edited), each
// file deleted or added.
struct FileStep
{
    QString kind;
    QList<QPair<QString, QString>> moved;       // the inode carried: the move is proven
    QList<QPair<QString, QString>> synced;      // deleted and written anew, the bytes kept
    QList<QPair<QString, QString>> syncedEdited; // deleted and created, the bytes changed: no proof
    QStringList added;
    QStringList deleted;
    QStringList edited;
};

// Plain renames with `mv` and steps made with `rsync -a --delete` from a
// changed copy of the project, on a project folder without git.
class FileStepMaker
{
public:
    FileStepMaker(const QString &project, quint32 seed)
        : m_project(project)
        , m_random(seed)
    {
    }

    bool ok = true;
    QMap<QString, int> ops;

    void start()
    {
        for (const QString &path : {"Intro.md", "Alpha/One.md", "Alpha/Two.md", "Alpha/Three.md", "Beta/Four.md",
                                    "Beta/Five.md", "Beta/Deep/Six.md", "Gamma/Seven.md", "Gamma/Eight note.md",
                                    "Nine.md"})
            write(m_project, path, text());
    }

    FileStep makeStep()
    {
        FileStep step;
        const QStringList kinds = {"plain rename", "plain move across folders", "plain folder rename",
                                   "rsync from a changed copy", "arriving in pieces",
                                   "renamed right after the program's save"};
        const QString kind = kinds.at(int(m_random.bounded(quint32(kinds.size()))));
        if (kind == QLatin1String("plain rename")) {
            const QStringList all = files(m_project);
            const int count = 1 + int(m_random.bounded(3));
            QStringList left = all;
            for (int i = 0; i < count && !left.isEmpty(); ++i) {
                const QString from = left.takeAt(int(m_random.bounded(quint32(left.size()))));
                mv(from, freshName(QFileInfo(from).path()), &step);
            }
        } else if (kind == QLatin1String("plain move across folders")) {
            QStringList left = files(m_project);
            const int count = 1 + int(m_random.bounded(3));
            for (int i = 0; i < count && !left.isEmpty(); ++i) {
                const QString from = left.takeAt(int(m_random.bounded(quint32(left.size()))));
                QStringList targets = folders(m_project);
                targets.removeAll(QFileInfo(from).path());
                const QString target = targets.isEmpty() ? QStringLiteral("Part %1").arg(++m_counter)
                                                         : targets.at(int(m_random.bounded(quint32(targets.size()))));
                mv(from, freshName(target), &step);
            }
        } else if (kind == QLatin1String("plain folder rename")) {
            // A folder holding documents (an empty one changes no row).
            QStringList candidates;
            for (const QString &file : files(m_project)) {
                if (QFileInfo(file).path() != QLatin1String(".") && !candidates.contains(QFileInfo(file).path()))
                    candidates << QFileInfo(file).path();
            }
            if (candidates.isEmpty()) {
                mv(files(m_project).value(0), freshName(QStringLiteral(".")), &step);
            } else {
                const QString folder = candidates.at(int(m_random.bounded(quint32(candidates.size()))));
                const QString parent = QFileInfo(folder).path();
                const QString target = (parent == QLatin1String(".") ? QString() : parent + QLatin1Char('/'))
                    + QStringLiteral("Folder %1").arg(++m_counter);
                const QStringList inside = files(QDir(m_project).filePath(folder));
                QHash<QString, qint64> inodes;
                for (const QString &file : inside)
                    inodes.insert(file, inodeOf(QDir(m_project).filePath(folder + QLatin1Char('/') + file)));
                toolIn(m_project, QStringLiteral("mv"), {"--", folder, target}, &ok);
                for (const QString &file : inside) {
                    const QString now = target + QLatin1Char('/') + file;
                    // The generator's own reading: the inode it moved.
                    if (inodeOf(QDir(m_project).filePath(now)) != inodes.value(file))
                        ok = false;
                    step.moved << qMakePair(folder + QLatin1Char('/') + file, now);
                }
            }
        } else if (kind == QLatin1String("renamed right after the program's save")) {
            // The program saves a note (the editor's own save: a new file
            // renamed over the old, so a new inode), and 50 ms later the
            // writer renames it in a file manager or a shell, before any
            // look at the folder could have met the saved file.
            const QStringList all = files(m_project);
            const QString from = all.at(int(m_random.bounded(quint32(all.size()))));
            if (!saveAsTheEditorDoes(m_project, QDir(m_project).filePath(from),
                                     QStringLiteral("A line typed %1.").arg(++m_counter)))
                ok = false;
            QTest::qWait(50);
            mv(from, freshName(QFileInfo(from).path()), &step);
        } else if (kind == QLatin1String("arriving in pieces")) {
            // A file copied in over a slow link (a network share, scp, rsync
            // --inplace): written in several pieces with pauses between them,
            // no notice promised for each. Mostly a note moved so (the old
            // name deleted first), else a new one.
            const QStringList all = files(m_project);
            const QStringList targets = folders(m_project);
            const QString to = freshName(targets.at(int(m_random.bounded(quint32(targets.size())))));
            QByteArray bytes;
            if (m_random.bounded(3) != 0 && !all.isEmpty()) {
                const QString from = all.at(int(m_random.bounded(quint32(all.size()))));
                QFile old(QDir(m_project).filePath(from));
                if (!old.open(QIODevice::ReadOnly))
                    ok = false;
                bytes = old.readAll();
                old.close();
                toolIn(m_project, QStringLiteral("rm"), {"--", from}, &ok);
                step.synced << qMakePair(from, to);
            } else {
                bytes = text();
                step.added << to;
            }
            const QString path = QDir(m_project).filePath(to);
            QDir().mkpath(QFileInfo(path).absolutePath());
            const int pieces = 5 + int(m_random.bounded(6));
            for (int piece = 0; piece < pieces; ++piece) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                    ok = false;
                const int start = int(bytes.size()) * piece / pieces;
                const int end = int(bytes.size()) * (piece + 1) / pieces;
                file.write(bytes.mid(start, end - start));
                file.close();
                // The pause is part of the draw: some longer than the
                // program's wait for a burst to settle.
                if (piece + 1 < pieces)
                    QTest::qWait(100 + int(m_random.bounded(700)));
            }
        } else {
            // A copy changed elsewhere and brought back: rsync deletes the
            // old names and creates the new ones, it renames nothing.
            const QString copy = m_project + QStringLiteral(".copy");
            QDir(copy).removeRecursively();
            QDir().mkpath(copy);
            toolIn(m_project, QStringLiteral("rsync"), {"-a", "--exclude=.*", m_project + "/", copy + "/"}, &ok);
            QStringList left = files(copy);
            const int renames = 1 + int(m_random.bounded(3));
            for (int i = 0; i < renames && left.size() > 2; ++i) {
                const QString from = left.takeAt(int(m_random.bounded(quint32(left.size()))));
                QStringList targets = folders(copy);
                const QString to = freshName(targets.at(int(m_random.bounded(quint32(targets.size())))));
                QDir().mkpath(QFileInfo(QDir(copy).filePath(to)).absolutePath());
                toolIn(copy, QStringLiteral("mv"), {"--", from, to}, &ok);
                if (m_random.bounded(3) == 0) {
                    write(copy, to, text());
                    step.syncedEdited << qMakePair(from, to);
                } else {
                    step.synced << qMakePair(from, to);
                }
            }
            if (!left.isEmpty() && m_random.bounded(2) == 0) {
                const QString edited = left.takeAt(int(m_random.bounded(quint32(left.size()))));
                write(copy, edited, text());
                step.edited << edited;
            }
            if (left.size() > 4 && m_random.bounded(2) == 0) {
                const QString gone = left.takeAt(int(m_random.bounded(quint32(left.size()))));
                QFile::remove(QDir(copy).filePath(gone));
                step.deleted << gone;
            }
            if (m_random.bounded(2) == 0) {
                const QStringList targets = folders(copy);
                const QString added = freshName(targets.at(int(m_random.bounded(quint32(targets.size())))));
                write(copy, added, text());
                step.added << added;
            }
            toolIn(m_project, QStringLiteral("rsync"),
                   {"-a", "--delete", "--exclude=.*", copy + "/", m_project + "/"}, &ok);
            QDir(copy).removeRecursively();
        }
        ++ops[kind];
        step.kind = kind;
        return step;
    }

    // The documents under a folder, relative to it.
    static QStringList files(const QString &folder)
    {
        QStringList list;
        QDirIterator it(folder, {"*.md"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(folder).relativeFilePath(it.next());
            if (isProjectFile(relative))
                list << relative;
        }
        list.sort();
        return list;
    }

private:
    static QStringList folders(const QString &root)
    {
        QStringList list{QStringLiteral(".")};
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(root).relativeFilePath(it.next());
            if (!relative.startsWith(QLatin1Char('.')) && !relative.contains(QLatin1String("/.")))
                list << relative;
        }
        list.sort();
        return list;
    }
    QString freshName(const QString &folder)
    {
        return inFolder(folder, QStringLiteral("Moved %1.md").arg(++m_counter));
    }
    QByteArray text()
    {
        QByteArray out = "# Text " + QByteArray::number(++m_counter) + "\n\n";
        for (int line = 0; line < 12; ++line)
            out += "Line " + QByteArray::number(line) + " of text " + QByteArray::number(m_counter) + ", "
                + QByteArray::number(m_random.generate()) + ".\n";
        return out;
    }
    void write(const QString &root, const QString &relative, const QByteArray &bytes)
    {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ok = false;
        file.write(bytes);
    }
    void mv(const QString &from, const QString &to, FileStep *step)
    {
        if (from.isEmpty())
            return;
        const qint64 inode = inodeOf(QDir(m_project).filePath(from));
        QDir().mkpath(QFileInfo(QDir(m_project).filePath(to)).absolutePath());
        toolIn(m_project, QStringLiteral("mv"), {"--", from, to}, &ok);
        if (inodeOf(QDir(m_project).filePath(to)) != inode)
            ok = false;
        step->moved << qMakePair(from, to);
    }

    QString m_project;
    QRandomGenerator m_random;
    int m_counter = 0;
};

// Draft marks and positions given to a third of the documents present (a
// few of the shelf's), stored as the program stores them.
bool markSomeRows(const QString &project, QRandomGenerator &random)
{
    const auto database = ProjectConfigDatabase::create(project);
    const FileMetadata::ListPtr all = database->fileMetadataDao.findAll();
    for (const FileMetadata::Ptr &row : *all) {
        const bool shelved = row->fullPath().startsWith(GitHistoryMaker::shelf() + QLatin1Char('/'));
        if (!isProjectFile(row->fullPath()) || !QFileInfo::exists(QDir(project).filePath(row->fullPath()))
            || random.bounded(shelved ? 50 : 3) != 0)
            continue;
        row->setIsDraft(random.bounded(2) == 0);
        row->setPositionId(1 + qint64(random.bounded(40)));
        if (!database->fileMetadataDao.update(*row))
            return false;
    }
    return true;
}

QString describe(const GitRow &row)
{
    return QStringLiteral("id=%1 draft=%2 position=%3 met=%4")
        .arg(row.id)
        .arg(row.draft)
        .arg(row.position)
        .arg(row.met.toString(Qt::ISODateWithMs));
}

} // namespace

void TstProjectsGitGenerator::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
}

void TstProjectsGitGenerator::cleanup() {}

void TstProjectsGitGenerator::rowsFollowWhatGitDid_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("lineEnds");
    QTest::newRow("the program running through every step") << true << QString();
    QTest::newRow("the program closed between steps") << false << QString();
    QTest::newRow("running, the clone under core.autocrlf") << true << QStringLiteral("core.autocrlf");
    QTest::newRow("running, the project's .gitattributes with eol=crlf") << true << QStringLiteral("eol=crlf");
}

void TstProjectsGitGenerator::rowsFollowWhatGitDid()
{
    QFETCH(bool, running);
    QFETCH(QString, lineEnds);
    bool seedOk = false;
    quint32 seed = qEnvironmentVariable("QUILLORY_GIT_GENERATOR_SEED").toUInt(&seedOk);
    if (!seedOk)
        seed = 15;
    bool roundsOk = false;
    int rounds = qEnvironmentVariableIntValue("QUILLORY_GIT_GENERATOR_ROUNDS", &roundsOk);
    if (!roundsOk || rounds < 1)
        rounds = 8;

    const QString origin = TestEnvironment::makeTempDir(QStringLiteral("origin"));
    const bool crlfAttribute = lineEnds == QLatin1String("eol=crlf");
    GitHistoryMaker history(origin, seed, crlfAttribute);
    history.start(crlfAttribute ? QByteArrayLiteral("*.md text eol=crlf\n") : QByteArray());
    QVERIFY(history.ok);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("clone")) + QStringLiteral("/Project");
    bool ok = true;
    QStringList clone{"clone", "-q"};
    if (lineEnds == QLatin1String("core.autocrlf"))
        clone << "-c" << "core.autocrlf=true";
    gitIn(QFileInfo(project).path(), clone + QStringList{origin, project}, &ok);
    QVERIFY(ok);
    {
        // The notes on disk end their lines as the row asks.
        QFile intro(QDir(project).filePath(QStringLiteral("Intro.md")));
        QVERIFY(intro.open(QIODevice::ReadOnly));
        QCOMPARE(intro.readAll().contains("\r\n"), !lineEnds.isEmpty());
    }
    const auto head = [&]() { return QString::fromLatin1(gitIn(project, {"rev-parse", "HEAD"}, &ok).trimmed()); };

    std::unique_ptr<ProjectsTreeModel> model;
    std::unique_ptr<QSignalSpy> reconciled;
    if (running) {
        model = std::make_unique<ProjectsTreeModel>();
        reconciled = std::make_unique<QSignalSpy>(model.get(), &ProjectsTreeModel::rowsReconciled);
        QVERIFY(open(*model, project).isValid());
    } else {
        // The first export meets every document.
        ProjectSiteGenerator first(project, TestEnvironment::makeTempDir(QStringLiteral("site")), QString());
        QVERIFY(first.generate());
    }

    QStringList seen{head()};
    QStringList openSince; // the states the steps not settled since started from
    QStringList metLastStep; // the files the last judgement met, when it may not have settled
    GitCounts counts;
    QRandomGenerator random(seed ^ 0x5eed);
    // Once in each run, a shelf of a thousand notes comes in, and in the
    // step after, every one of them renamed and edited in one commit.
    const int shelfRound = rounds < 2 ? -1 : int(random.bounded(quint32(rounds - 1)));
    bool detached = false;
    for (int round = 0; round < rounds; ++round) {
        const int commits = 1 + int(random.bounded(2));
        for (int i = 0; i < commits; ++i)
            history.makeCommit();
        if (round == shelfRound)
            history.addShelf();
        else if (round == shelfRound + 1)
            history.renameTheShelfWithEdits();
        QVERIFY(history.ok);

        // Marks and positions, stored as the program stores them.
        QVERIFY(markSomeRows(project, random));

        if (running && random.bounded(3) == 0) {
            // In the clone, between two pulls: the program saves a note and
            // 50 ms later the writer renames it; once that is judged, the
            // writer puts it back as git has it (renamed back, then its text
            // restored by git), so that the pull finds a clean work tree.
            QStringList notes;
            for (const QString &path : QString::fromUtf8(gitIn(project, {"ls-files"}, &ok))
                                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (path.endsWith(QLatin1String(".md")) && isProjectFile(path))
                    notes << path;
            }
            const QString note = notes.at(int(random.bounded(quint32(notes.size()))));
            const QString renamed = QFileInfo(note).path() + QStringLiteral("/Saved then renamed %1.md").arg(round);
            const GitRow row = rowsOfFiles(project).value(note);
            const QString context = QStringLiteral("seed %1, step %2, %3 saved, then renamed").arg(seed).arg(round).arg(note);
            const auto judged = [&](int count) {
                return QTest::qWaitFor(
                    [&]() { return reconciled->count() > count && !model->hasUnsettledChanges(); }, 30000);
            };
            int count = reconciled->count();
            QVERIFY(saveAsTheEditorDoes(project, QDir(project).filePath(note),
                                        QStringLiteral("A line typed in step %1.").arg(round)));
            QTest::qWait(50);
            QVERIFY(QFile::rename(QDir(project).filePath(note), QDir(project).filePath(renamed)));
            QVERIFY2(judged(count), qPrintable(context + ": the rename was not judged"));
            const GitRow moved = rowsOfFiles(project).value(QDir::cleanPath(renamed));
            QVERIFY2(moved.id == row.id && moved.draft == row.draft && moved.position == row.position
                         && moved.met == row.met,
                     qPrintable(context + ": " + renamed + " has " + describe(moved) + ", the note had "
                                + describe(row)));
            count = reconciled->count();
            QVERIFY(QFile::rename(QDir(project).filePath(renamed), QDir(project).filePath(note)));
            QVERIFY2(judged(count), qPrintable(context + ": renaming it back was not judged"));
            count = reconciled->count();
            gitIn(project, {"checkout", "-q", "--", note}, &ok);
            QVERIFY(ok);
            QVERIFY2(judged(count), qPrintable(context + ": its text restored by git was not judged"));
            const GitRow back = rowsOfFiles(project).value(note);
            QVERIFY2(back.id == row.id && back.draft == row.draft && back.position == row.position
                         && back.met == row.met,
                     qPrintable(context + ": put back, " + note + " has " + describe(back) + ", it had "
                                + describe(row)));
            ++counts.savedThenRenamed;
        }

        const QMap<QString, GitRow> before = rowsOfFiles(project);
        QSet<int> idsBefore;
        for (const GitRow &row : before)
            idsBefore.insert(row.id);
        const QString from = head();
        const int reconciledBefore = reconciled ? reconciled->count() : 0;
        // A pull of what was committed, or a checkout of an earlier state.
        // (The shelf's two steps are pulls: its thousand renames reach the
        // project as renames.)
        if (round == shelfRound || round == shelfRound + 1 || detached || seen.size() < 2
            || random.bounded(3) != 0) {
            gitIn(project, {"checkout", "-q", "main"}, &ok);
            gitIn(project, {"pull", "-q", "--ff-only"}, &ok);
            detached = false;
            ++counts.pulls;
        } else {
            gitIn(project, {"checkout", "-q", "--detach", seen.at(int(random.bounded(quint32(seen.size() - 1))))},
                  &ok);
            detached = true;
            ++counts.checkouts;
        }
        QVERIFY(ok);
        const QString to = head();
        seen << to;
        ++counts.steps;
        // No rename limit: git's full reading, however many files the step
        // renamed.
        const QByteArray diff = gitIn(project, {"diff", "-M", "-l0", "--name-status", "-z", from, to}, &ok);
        QVERIFY(ok);

        if (running) {
            if (!diff.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(reconciled->count() > reconciledBefore && !model->hasUnsettledChanges(),
                                         30000);
            }
        } else {
            ProjectSiteGenerator exporter(project, TestEnvironment::makeTempDir(QStringLiteral("site")), QString());
            QVERIFY(exporter.generate());
        }

        // git's reading of the step. A pair proves the move where the bytes
        // do: the same bytes that no other candidate (a file gone in the
        // step, or one present) holds, or, for a rename with an edit, old
        // and new bytes that no other candidate holds. Where none proves
        // it (copies of one text, empty notes, pictures), the file has a new
        // row without marks, or, under its folder's move, the row of the
        // gone file of its name and bytes; never another's.
        QMap<QString, GitRow> expected = before;
        QSet<QString> newRows;
        QHash<QString, QList<int>> unproven; // path -> the rows it may have besides a new one
        QSet<QString> mayBeNew; // paths that may have a new row instead of the one expected
        QStringList movedAway;
        const QHash<QString, QByteArray> fromBlobs = blobsOf(project, from, &ok);
        const QHash<QString, QByteArray> toBlobs = blobsOf(project, to, &ok);
        const auto holders = [&](const QByteArray &blob) {
            int count = 0;
            for (auto it = fromBlobs.cbegin(); it != fromBlobs.cend(); ++it)
                count += it.value() == blob && !toBlobs.contains(it.key()) && isProjectFile(it.key()) ? 1 : 0;
            for (auto it = toBlobs.cbegin(); it != toBlobs.cend(); ++it)
                count += it.value() == blob && isProjectFile(it.key()) ? 1 : 0;
            return count;
        };
        const QByteArray emptyBlob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
        const QList<QByteArray> fields = diff.split('\0');
        // The folders git moved a file between: under such a move, a file
        // whose bytes prove nothing (an empty note, a stub) may follow by its
        // name and bytes, wherever git's pairing of identical bytes put it.
        QSet<QPair<QString, QString>> folderMoves;
        for (int i = 0; i + 2 < fields.size(); ++i) {
            if (fields.at(i).startsWith('R')) {
                folderMoves.insert(qMakePair(QFileInfo(QString::fromUtf8(fields.at(i + 1))).path(),
                                             QFileInfo(QString::fromUtf8(fields.at(i + 2))).path()));
                i += 2;
            } else {
                ++i;
            }
        }
        const auto followsByName = [&](const QString &now) {
            for (auto it = fromBlobs.cbegin(); it != fromBlobs.cend(); ++it) {
                if (!toBlobs.contains(it.key()) && it.value() == toBlobs.value(now) && before.contains(it.key())
                    && QFileInfo(it.key()).fileName() == QFileInfo(now).fileName()
                    && folderMoves.contains(qMakePair(QFileInfo(it.key()).path(), QFileInfo(now).path())))
                    unproven[now] << before.value(it.key()).id;
            }
        };
        for (int i = 0; i + 1 < fields.size();) {
            const QByteArray status = fields.at(i);
            if (status.startsWith('R')) {
                const QString old = QString::fromUtf8(fields.at(i + 1));
                const QString now = QString::fromUtf8(fields.at(i + 2));
                i += 3;
                if (!isProjectFile(now))
                    continue;
                expected.remove(old);
                const QByteArray oldBlob = fromBlobs.value(old);
                const QByteArray newBlob = toBlobs.value(now);
                // A note's bytes are recorded; a picture is known by its
                // status, its bytes read only where a gone row of its size
                // may be it (so a picture's row may or may not show a proof).
                const bool oldNote = old.endsWith(QLatin1String(".md"));
                const bool unique = oldBlob != emptyBlob
                    && (oldBlob == newBlob ? holders(oldBlob) == 2 : holders(oldBlob) == 1 && holders(newBlob) == 1);
                // Under eol=crlf a note moved to a name that attribute leaves
                // alone (or back) changes its bytes on disk: it is known by
                // them no more.
                const bool bytesKept = !crlfAttribute
                    || old.endsWith(QLatin1String(".md")) == now.endsWith(QLatin1String(".md"));
                const bool proven = unique && oldNote && bytesKept
                    && (oldBlob == newBlob || now.endsWith(QLatin1String(".md")));
                const bool mayBeProven = unique && !proven;
                if (proven && before.contains(old)) {
                    expected.insert(now, before.value(old));
                    movedAway << old;
                    ++counts.paired;
                } else {
                    // The gone row stays where it was (if it carries
                    // something); a row kept at the new path takes it back.
                    if (before.contains(old))
                        expected.insert(old, before.value(old));
                    newRows.insert(now);
                    if (before.contains(now))
                        unproven[now] << before.value(now).id;
                    if (mayBeProven && before.contains(old))
                        unproven[now] << before.value(old).id;
                    for (auto it = fromBlobs.cbegin(); it != fromBlobs.cend(); ++it) {
                        if (!toBlobs.contains(it.key()) && it.value() == newBlob && before.contains(it.key())
                            && QFileInfo(it.key()).fileName() == QFileInfo(now).fileName())
                            unproven[now] << before.value(it.key()).id;
                    }
                    ++counts.unproven;
                }
                continue;
            }
            const QString path = QString::fromUtf8(fields.at(i + 1));
            if (!isProjectFile(path)) {
                i += 2;
                continue;
            }
            if (status == "A") {
                // A path that had a row gets it back; any other, a new one.
                if (!before.contains(path)) {
                    newRows.insert(path);
                    followsByName(path);
                }
                ++counts.added;
            } else if (status == "M") {
                ++counts.modified;
            } else if (status == "D") {
                ++counts.deleted;
            }
            i += 2;
        }

        // With the program closed, the export judges right after git wrote
        // the files (as a script pulling and exporting does): a judgement
        // meeting files changed seconds before has not settled, so the rows
        // gone in it stay open to proof at the next one. git's reading from each state such a step started from says
        // where those rows' files went: a file it pairs with one of them by a
        // unique proof may have that row (a draft moved with its folder
        // while a checkout had it away keeps its mark).
        for (const QString &anchor : qAsConst(openSince)) {
            const QHash<QString, QByteArray> anchorBlobs = blobsOf(project, anchor, &ok);
            // The bytes a path held at that state and no longer holds count
            // as gone (its path taken by other bytes since).
            const auto held = [&](const QByteArray &blob) {
                int count = 0;
                for (auto it = anchorBlobs.cbegin(); it != anchorBlobs.cend(); ++it)
                    count += it.value() == blob && toBlobs.value(it.key()) != blob && isProjectFile(it.key()) ? 1 : 0;
                for (auto it = toBlobs.cbegin(); it != toBlobs.cend(); ++it)
                    count += it.value() == blob && isProjectFile(it.key()) ? 1 : 0;
                return count;
            };
            // The same bytes at one new path (the old path may hold other
            // bytes since: git calls that a change, not a move).
            for (auto it = anchorBlobs.cbegin(); it != anchorBlobs.cend(); ++it) {
                if (it.value() == emptyBlob || !it.key().endsWith(QLatin1String(".md")) || !before.contains(it.key())
                    || fromBlobs.contains(it.key()) || held(it.value()) != 2)
                    continue;
                for (auto now = toBlobs.cbegin(); now != toBlobs.cend(); ++now) {
                    if (now.value() == it.value() && now.key() != it.key()
                        && (newRows.contains(now.key()) || unproven.contains(now.key()))) {
                        unproven[now.key()] << before.value(it.key()).id;
                        // Its path, holding other bytes now, then has a
                        // new row.
                        mayBeNew.insert(it.key());
                        ++counts.openAcrossSteps;
                    }
                }
            }
            const QList<QByteArray> longer =
                gitIn(project, {"diff", "-M", "-l0", "--name-status", "-z", anchor, to}, &ok).split('\0');
            for (int i = 0; i + 2 < longer.size();) {
                if (!longer.at(i).startsWith('R')) {
                    i += 2;
                    continue;
                }
                const QString old = QString::fromUtf8(longer.at(i + 1));
                const QString now = QString::fromUtf8(longer.at(i + 2));
                i += 3;
                const QByteArray oldBlob = anchorBlobs.value(old);
                const QByteArray newBlob = toBlobs.value(now);
                const bool unique = oldBlob != emptyBlob && old.endsWith(QLatin1String(".md"))
                    && (oldBlob == newBlob ? held(oldBlob) == 2 : held(oldBlob) == 1 && held(newBlob) == 1);
                // Or, where the bytes prove nothing, under its folder's move
                // by its name and bytes.
                const bool byName = oldBlob == newBlob && QFileInfo(old).fileName() == QFileInfo(now).fileName();
                if ((unique || byName) && isProjectFile(now) && before.contains(old) && toBlobs.value(old) != oldBlob
                    && !fromBlobs.contains(old) && (newRows.contains(now) || unproven.contains(now))) {
                    unproven[now] << before.value(old).id;
                    ++counts.openAcrossSteps;
                }
            }
        }
        // A file met at the last judgement (one that had not settled) is
        // still open to proof: where the one other file of its bytes went in
        // this step, it may take that file's row (the bytes name one file
        // now).
        for (const QString &path : qAsConst(metLastStep)) {
            const QByteArray blob = toBlobs.value(path);
            if (blob.isEmpty() || blob == emptyBlob || fromBlobs.value(path) != blob || holders(blob) != 2)
                continue;
            for (auto it = fromBlobs.cbegin(); it != fromBlobs.cend(); ++it) {
                if (it.value() == blob && !toBlobs.contains(it.key()) && before.contains(it.key())) {
                    unproven[path] << before.value(it.key()).id;
                    ++counts.openAcrossSteps;
                }
            }
        }
        // (Whether a judgement settled depends on how old the files it met
        // were: every step is taken as one that may not have.)
        if (!running)
            openSince << from;

        const QMap<QString, GitRow> after = rowsOfFiles(project);
        if (qEnvironmentVariableIsSet("QUILLORY_GIT_GENERATOR_TRACE")) {
            // git's reading of the step and the rows before and after (the
            // shelf's left out), to follow a failing seed.
            QByteArray reading;
            for (const QByteArray &field : diff.split('\0')) {
                if (!field.startsWith("Shelf/"))
                    reading += field + ' ';
            }
            fprintf(stderr, "step %d: %s\n", round, reading.constData());
            for (const auto *rows : {&before, &after}) {
                for (auto it = rows->cbegin(); it != rows->cend(); ++it) {
                    if (!it.key().startsWith(QLatin1String("Shelf/")))
                        fprintf(stderr, "  %s %s: %s %s\n", rows == &before ? "before" : "after", qPrintable(it.key()),
                                qPrintable(describe(it.value())),
                                (rows == &before ? fromBlobs : toBlobs).value(it.key()).left(8).constData());
                }
            }
        }
        QStringList present;
        for (const QString &path :
             QString::fromUtf8(gitIn(project, {"ls-files"}, &ok)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (isProjectFile(path))
                present << path;
        }
        const QString context = QStringLiteral("seed %1, step %2 (%3 => %4)").arg(seed).arg(round).arg(from, to);
        metLastStep.clear();
        for (const QString &path : qAsConst(present)) {
            if (!running && !idsBefore.contains(after.value(path).id))
                metLastStep << path;
        }
        for (const QString &path : present) {
            QVERIFY2(after.contains(path), qPrintable(context + ": no row for " + path));
            const GitRow row = after.value(path);
            if (unproven.value(path).contains(row.id))
                continue;
            if (mayBeNew.contains(path) && !idsBefore.contains(row.id) && !row.draft && row.position == 0)
                continue;
            if (newRows.contains(path)) {
                QVERIFY2(!idsBefore.contains(row.id) && !row.draft && row.position == 0,
                         qPrintable(context + ": " + path + " is new, yet has " + describe(row)));
                continue;
            }
            QVERIFY2(expected.contains(path), qPrintable(context + ": no row expected for " + path));
            const GitRow want = expected.value(path);
            QVERIFY2(row.id == want.id && row.draft == want.draft && row.position == want.position
                         && row.met == want.met,
                     qPrintable(context + ": " + path + " has " + describe(row) + ", git says " + describe(want)));
        }
        for (const QString &old : qAsConst(movedAway)) {
            if (!present.contains(old))
                QVERIFY2(!after.contains(old) || !before.contains(old) || after.value(old).id != before.value(old).id,
                         qPrintable(context + ": the row of " + old + " stayed behind"));
        }

        // The export leaves out exactly the documents marked draft.
        const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
        ProjectSiteGenerator exporter(project, output, QString());
        QVERIFY(exporter.generate());
        for (const QString &path : present) {
            if (!path.endsWith(QLatin1String(".md")))
                continue;
            const bool draft = after.value(path).draft;
            counts.drafts += draft ? 1 : 0;
            const QString page = QDir(output).filePath(FileNameConverter::toHtmlFileName(path));
            QVERIFY2(QFileInfo::exists(page) == !draft,
                     qPrintable(context + ": " + path + (draft ? " is a draft, yet published" : " is not published")));
        }
    }

    QStringList ops;
    for (auto it = history.ops.cbegin(); it != history.ops.cend(); ++it)
        ops << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    // The counts, for a longer run (the log handler keeps qInfo from the console).
    const QString summary = QStringLiteral("git generator (%1), seed %2: %3 steps (%4 pulls, %5 checkouts); git paired "
                                        "%6 paths with a proof (%12 without one: a new row), added %7, modified %8, "
                                        "deleted %9; %10 drafts checked in the "
                                        "site; %13 notes saved by the program, renamed 50 ms later and put back; %14 files "
                                        "git pairs with a row gone in an earlier step not settled (that row or a new one "
                                        "taken); "
                                        "changes committed: %11")
                             .arg(QString::fromLatin1(running ? "running" : "closed") + (lineEnds.isEmpty() ? QString() : ", " + lineEnds))
                             .arg(seed)
                             .arg(counts.steps)
                             .arg(counts.pulls)
                             .arg(counts.checkouts)
                             .arg(counts.paired)
                             .arg(counts.added)
                             .arg(counts.modified)
                             .arg(counts.deleted)
                             .arg(counts.drafts)
                             .arg(ops.join(", "))
                             .arg(counts.unproven)
                             .arg(counts.savedThenRenamed)
                             .arg(counts.openAcrossSteps);
    fprintf(stderr, "%s\n", qPrintable(summary));
}

void TstProjectsGitGenerator::rowsFollowWhatTheFilesDid_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("the program running through every step") << true;
    QTest::newRow("the program closed between steps") << false;
}

// A project folder without git, changed by the writer's own tools: plain
// renames with `mv` (files and folders), a note renamed 50 ms after the
// program saved it, files arriving in pieces, and steps brought by `rsync -a
// --delete` from a changed copy (which deletes the old names and creates the
// new ones). What the generator itself did judges: a file it moved (its
// inode carried) has the old path's row; a file rsync created under a new
// name with the bytes of the one it deleted (bytes no other file holds) has
// that row too; one created with other bytes, or added, a new row without
// marks; the export leaves out exactly the documents marked draft.
void TstProjectsGitGenerator::rowsFollowWhatTheFilesDid()
{
    QFETCH(bool, running);
    bool seedOk = false;
    quint32 seed = qEnvironmentVariable("QUILLORY_GIT_GENERATOR_SEED").toUInt(&seedOk);
    if (!seedOk)
        seed = 15;
    bool roundsOk = false;
    int rounds = qEnvironmentVariableIntValue("QUILLORY_GIT_GENERATOR_ROUNDS", &roundsOk);
    if (!roundsOk || rounds < 1)
        rounds = 8;

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("plain")) + QStringLiteral("/Project");
    QVERIFY(QDir().mkpath(project));
    FileStepMaker maker(project, seed);
    maker.start();
    QVERIFY(maker.ok);

    std::unique_ptr<ProjectsTreeModel> model;
    std::unique_ptr<QSignalSpy> reconciled;
    if (running) {
        model = std::make_unique<ProjectsTreeModel>();
        reconciled = std::make_unique<QSignalSpy>(model.get(), &ProjectsTreeModel::rowsReconciled);
        QVERIFY(open(*model, project).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(rowsOfFiles(project).size() == FileStepMaker::files(project).size()
                                     && !model->hasUnsettledChanges(),
                                 30000);
    } else {
        ProjectSiteGenerator first(project, TestEnvironment::makeTempDir(QStringLiteral("site")), QString());
        QVERIFY(first.generate());
    }

    QRandomGenerator random(seed ^ 0xf11e);
    int carried = 0;
    int synced = 0;
    int unproven = 0;
    int added = 0;
    int deleted = 0;
    int drafts = 0;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(markSomeRows(project, random));
        const QMap<QString, GitRow> before = rowsOfFiles(project);
        QSet<int> idsBefore;
        for (const GitRow &row : before)
            idsBefore.insert(row.id);
        const int reconciledBefore = reconciled ? reconciled->count() : 0;

        const FileStep step = maker.makeStep();
        QVERIFY(maker.ok);
        if (running) {
            QTRY_VERIFY_WITH_TIMEOUT(reconciled->count() > reconciledBefore && !model->hasUnsettledChanges(), 30000);
        } else {
            ProjectSiteGenerator exporter(project, TestEnvironment::makeTempDir(QStringLiteral("site")), QString());
            QVERIFY(exporter.generate());
        }

        QMap<QString, GitRow> expected = before;
        QSet<QString> newRows;
        QStringList movedAway;
        for (const auto &pair : step.moved + step.synced) {
            if (before.contains(pair.first))
                expected.insert(pair.second, before.value(pair.first));
            expected.remove(pair.first);
            movedAway << pair.first;
        }
        carried += int(step.moved.size());
        synced += int(step.synced.size());
        for (const auto &pair : step.syncedEdited) {
            expected.remove(pair.first);
            newRows.insert(pair.second);
        }
        unproven += int(step.syncedEdited.size());
        for (const QString &path : step.added)
            newRows.insert(path);
        added += int(step.added.size());
        for (const QString &path : step.deleted)
            expected.remove(path);
        deleted += int(step.deleted.size());

        const QMap<QString, GitRow> after = rowsOfFiles(project);
        const QStringList present = FileStepMaker::files(project);
        const QString context = QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(round).arg(step.kind);
        for (const QString &path : present) {
            QVERIFY2(after.contains(path), qPrintable(context + ": no row for " + path));
            const GitRow row = after.value(path);
            if (newRows.contains(path)) {
                QVERIFY2(!idsBefore.contains(row.id) && !row.draft && row.position == 0,
                         qPrintable(context + ": " + path + " is new, yet has " + describe(row)));
                continue;
            }
            QVERIFY2(expected.contains(path), qPrintable(context + ": no row expected for " + path));
            const GitRow want = expected.value(path);
            QVERIFY2(row.id == want.id && row.draft == want.draft && row.position == want.position
                         && row.met == want.met,
                     qPrintable(context + ": " + path + " has " + describe(row) + ", the generator moved "
                                + describe(want)));
        }
        for (const QString &old : qAsConst(movedAway)) {
            if (!present.contains(old))
                QVERIFY2(!after.contains(old) || after.value(old).id != before.value(old).id,
                         qPrintable(context + ": the row of " + old + " stayed behind"));
        }

        const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
        ProjectSiteGenerator exporter(project, output, QString());
        QVERIFY(exporter.generate());
        for (const QString &path : present) {
            const bool draft = after.value(path).draft;
            drafts += draft ? 1 : 0;
            const QString page = QDir(output).filePath(FileNameConverter::toHtmlFileName(path));
            QVERIFY2(QFileInfo::exists(page) == !draft,
                     qPrintable(context + ": " + path + (draft ? " is a draft, yet published" : " is not published")));
        }
    }

    QStringList ops;
    for (auto it = maker.ops.cbegin(); it != maker.ops.cend(); ++it)
        ops << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    fprintf(stderr, "%s\n",
            qPrintable(QStringLiteral("file generator (%1), seed %2: %3 steps (%4); %5 files moved with their inode "
                                      "carried, %6 written anew under a new name with the same bytes (by rsync or in "
                                      "pieces), %7 recreated by rsync with other bytes (a new row), %8 added, %9 deleted; %10 drafts "
                                      "checked in the site")
                           .arg(QString::fromLatin1(running ? "running" : "closed"))
                           .arg(seed)
                           .arg(rounds)
                           .arg(ops.join(", "))
                           .arg(carried)
                           .arg(synced)
                           .arg(unproven)
                           .arg(added)
                           .arg(deleted)
                           .arg(drafts)));
}

// git renames a draft and a public note (one of them edited too) on
// another machine; the project is pulled while the program is closed, and
// exported by the real program from the command line: the drafts stay out
// under their new names.
void TstProjectsGitGenerator::theCommandLineExportKeepsDraftsOutAfterAPull()
{
    const QString origin = TestEnvironment::makeTempDir(QStringLiteral("origin"));
    bool ok = true;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    QByteArray long1;
    QByteArray long2;
    for (int line = 0; line < 20; ++line) {
        long1 += "Line " + QByteArray::number(line) + " of the draft about tides.\n";
        long2 += "Line " + QByteArray::number(line) + " of the public note about rivers.\n";
    }
    write(origin + "/People/Carbon logger 266.md", long1);
    write(origin + "/notes/n1.md", "The first note, a draft.\n");
    write(origin + "/Public.md", long2);
    gitIn(origin, {"init", "-q", "-b", "main"}, &ok);
    gitIn(origin, {"add", "-A"}, &ok);
    gitIn(origin, {"commit", "-q", "-m", "one"}, &ok);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("clone")) + QStringLiteral("/Project");
    gitIn(QFileInfo(project).path(), {"clone", "-q", origin, project}, &ok);
    QVERIFY(ok);
    {
        ProjectsTreeModel model;
        QVERIFY(open(model, project).isValid());
        storeMarks(project, project + "/People/Carbon logger 266.md", true, false);
        storeMarks(project, project + "/notes/n1.md", true, false);
    }

    gitIn(origin, {"mv", "People/Carbon logger 266.md", "People/Nina Berg.md"}, &ok);
    write(origin + "/People/Nina Berg.md", long1 + "A line added while renaming.\n");
    gitIn(origin, {"mv", "notes", "archive"}, &ok);
    gitIn(origin, {"mv", "Public.md", "Published.md"}, &ok);
    gitIn(origin, {"add", "-A"}, &ok);
    gitIn(origin, {"commit", "-q", "-m", "renamed"}, &ok);
    gitIn(project, {"pull", "-q", "--ff-only"}, &ok);
    QVERIFY(ok);

    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
    PublisherRun::Options options;
    const PublisherRun result =
        PublisherRun::run({"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"}, options);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out.right(2000)));
    QVERIFY(QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName("Published.md"))));
    QVERIFY(!QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName("People/Nina Berg.md"))));
    QVERIFY(!QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName("archive/n1.md"))));
    QVERIFY(metadataOf(project, project + "/People/Nina Berg.md")->isDraft());
    QVERIFY(metadataOf(project, project + "/archive/n1.md")->isDraft());
}

void TstProjectsGitGenerator::aReceivedRepositoryRunsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("window");
    for (const QString &kind : HostileGitRepository::kinds()) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", the window opening it"))) << kind << true;
        QTest::newRow(qPrintable(kind + QStringLiteral(", the site export"))) << kind << false;
    }
}

// A project received with a repository set up to run a command of its
// sender's (shown to run it for the writer's own git), holding a rename
// with an edit and a note replaced by another: the window opening it and
// the site export each judge the step as git's rename detection does, and
// run nothing.
void TstProjectsGitGenerator::aReceivedRepositoryRunsNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, window);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("received"));
    HostileGitRepository::Fixture fixture;
    QVERIFY(HostileGitRepository::make(root, kind, &fixture));
    const auto judge = [&]() {
        if (window) {
            ProjectsTreeModel model;
            QSignalSpy reconciled(&model, &ProjectsTreeModel::rowsReconciled);
            QVERIFY(open(model, fixture.project).isValid());
            QTRY_VERIFY_WITH_TIMEOUT(reconciled.count() > 0 && !model.hasUnsettledChanges(), 30000);
        } else {
            ProjectSiteGenerator exporter(fixture.project, TestEnvironment::makeTempDir(QStringLiteral("site")),
                                          QString());
            QVERIFY(exporter.generate());
        }
    };
    judge();
    const QDir project(fixture.project);
    const auto idAt = [&](const QString &relative) {
        const FileMetadata::Ptr row = metadataOf(fixture.project, project.filePath(relative));
        return row ? row->id() : -1;
    };
    storeMarks(fixture.project, project.filePath(QStringLiteral("Chapter.md")), true, false);
    const int chapter = idAt(QStringLiteral("Chapter.md"));
    const int gone = idAt(QStringLiteral("Gone.md"));
    QVERIFY(chapter > 0 && gone > 0);

    QVERIFY(HostileGitRepository::step(root, &fixture));
    QCOMPARE(fixture.renames, QStringList{"Chapter.md>Part/Chapter one.md"});
    QVERIFY(HostileGitRepository::configure(root, kind, &fixture));
    QVERIFY2(HostileGitRepository::triggerRunsTheMarker(fixture), qPrintable("git " + fixture.trigger));

    judge();
    QVERIFY2(!QFileInfo::exists(fixture.marker), "the repository's command ran");
    QCOMPARE(idAt(QStringLiteral("Part/Chapter one.md")), chapter);
    QVERIFY(metadataOf(fixture.project, project.filePath(QStringLiteral("Part/Chapter one.md")))->isDraft());
    QVERIFY(idAt(QStringLiteral("New.md")) > 0 && idAt(QStringLiteral("New.md")) != gone);
}

QUILLORY_TEST_MAIN_GUI(TstProjectsGitGenerator)
#include "tst_projectsgitgenerator.moc"
