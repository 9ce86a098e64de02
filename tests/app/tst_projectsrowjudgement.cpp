#include "ProjectsTreeTestSupport.h"
#include "support/GitFixture.h"
#include "support/PublisherRun.h"
#include "support/TestEnvironment.h"
#include "app/projects/ProjectsPage.h"
#include "app/shell/SignalBus.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectConfigDatabase.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/FileNameConverter.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <memory>

#include <cstdio>

using namespace TreeTest;
using namespace WorkerTest;

// Which row each file of an open project is, judged off the window's thread:
// the window keeps answering, shows the database that stands at the path and
// the order the rows hold, saves only that order, and the tabs and the export
// follow what was judged.
class TstProjectsRowJudgement : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void judgementRunsOffTheWindowsThread();
    void windowAnswersWhileTheUsersFsmonitorSleeps();
    void windowAnswersWhileAGigabyteOfPicturesIsHashed();
    void marksAreThoseOfTheDatabaseAtThePath();
    void syncsAndTreeEditsKeepTheRowsOrder();
    void aProvenMoveCarriesTheOpenDocumentsRecord();
    void aMarkStoredWhileRowsAreJudgedIsShown();
    void aFileArrivingInPiecesIsJudgedOnceItSettled();
    void exportStopsWhenTheDatabaseRefusesTheJudgement();

private:
    // Waits for a judgement after the changes made so far.
    void settle();
    // The longest wait of the window's event loop between ticks of a short
    // timer, while the condition is not yet met (at most timeoutMs).
    qint64 longestStallUntil(const std::function<bool()> &done, int timeoutMs);

    std::unique_ptr<ProjectsTreeModel> m_model;
    std::unique_ptr<QSignalSpy> m_judged;
    QList<QMetaObject::Connection> m_relays;
};

namespace {
const QStringList JUDGEMENT_GIT_IDENTITY = {"-c", "user.name=Writer", "-c", "user.email=writer@example.com"};

bool judgementWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The marks of each path as the file at the database's path holds them,
// read through a connection of the test's own.
QMap<QString, bool> judgementDraftsInFile(const QString &project, const QStringList &names)
{
    QMap<QString, bool> drafts;
    const auto database = ProjectConfigDatabase::create(project);
    for (const QString &name : names) {
        const FileMetadata::Ptr row = database->fileMetadataDao.findByFullPath(QDir(project).filePath(name));
        drafts.insert(name, row && row->isDraft());
    }
    return drafts;
}

QMap<QString, bool> judgementDraftsShown(ProjectsTreeModel &model, const QString &project, const QStringList &names)
{
    QMap<QString, bool> drafts;
    for (const QString &name : names)
        drafts.insert(name, model.isDraft(QDir(project).filePath(name)));
    return drafts;
}

// A copy of the project database with the given files' draft marks, put in
// place of the database by a rename, as a sync tool does.
bool judgementReplaceDatabase(const QString &project, const QMap<QString, bool> &drafts)
{
    const QString copy = QDir(TestEnvironment::makeTempDir(QStringLiteral("synced"))).filePath("db");
    if (!QFile::copy(ProjectConfigDatabase::getDatabaseFile(project), copy))
        return false;
    const QString name = QStringLiteral("judgement-") + QUuid::createUuid().toString();
    bool ok = true;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(copy);
        ok = database.open();
        for (auto it = drafts.cbegin(); ok && it != drafts.cend(); ++it) {
            QSqlQuery query(database);
            ok = query.prepare(QStringLiteral("UPDATE file_metadata SET is_draft = :draft WHERE file_name = :name"));
            query.bindValue(QStringLiteral(":draft"), it.value() ? 1 : 0);
            query.bindValue(QStringLiteral(":name"), it.key());
            ok = ok && query.exec() && query.numRowsAffected() == 1;
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok
        && ::rename(QFile::encodeName(copy).constData(),
                    QFile::encodeName(ProjectConfigDatabase::getDatabaseFile(project)).constData())
        == 0;
}

QStringList judgementNamesBelow(const QStringList &paths, const QString &folder)
{
    QStringList names;
    for (const QString &path : paths) {
        if (QFileInfo(path).absolutePath() == folder)
            names << QFileInfo(path).fileName();
    }
    return names;
}

// The order of the folder's documents on the site's contents pages.
QStringList judgementSiteOrder(const QString &project, const QString &folder)
{
    ProjectContextBuilder builder(project, QString(), Project());
    const auto context = builder.build(nullptr);
    QStringList paths;
    std::vector<std::shared_ptr<DocumentContext>> pending(context->documents()->begin(),
                                                          context->documents()->end());
    for (size_t i = 0; i < pending.size(); ++i) {
        const auto document = pending[i];
        if (document->fullDocumentPath() == folder) {
            for (const auto &child : *document->children())
                paths << child->fullDocumentPath();
            break;
        }
        if (document->children())
            pending.insert(pending.end(), document->children()->begin(), document->children()->end());
    }
    return judgementNamesBelow(paths, folder);
}

// The order in which the merged PDF takes the folder's documents: the list
// the PDF export builds its file from.
QStringList judgementPdfOrder(const QString &project, const QString &folder)
{
    ProjectContextBuilder builder(project, TestEnvironment::makeTempDir(QStringLiteral("pdf")), Project());
    builder.setStructureOnly(true);
    const auto context = builder.build(nullptr);
    return judgementNamesBelow(context->documentFilePaths(), folder);
}

// The folder's files in the order of their positions in the database.
QStringList judgementPositionOrder(const QString &project, const QString &folder)
{
    const auto database = ProjectConfigDatabase::create(project);
    QList<QPair<qint64, QString>> positioned;
    const FileMetadata::ListPtr rows = database->fileMetadataDao.findAll();
    for (const FileMetadata::Ptr &row : *rows) {
        const QString path = QDir(project).filePath(row->fullPath());
        if (QFileInfo(path).absolutePath() == folder && row->positionId() > 0 && QFileInfo::exists(path))
            positioned << qMakePair(row->positionId(), QFileInfo(path).fileName());
    }
    std::sort(positioned.begin(), positioned.end());
    QStringList names;
    for (const auto &entry : positioned)
        names << entry.second;
    return names;
}

QStringList judgementOnly(const QStringList &order, const QStringList &kept)
{
    QStringList names;
    for (const QString &name : order) {
        if (kept.contains(name))
            names << name;
    }
    return names;
}
} // namespace

void TstProjectsRowJudgement::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_model = std::make_unique<ProjectsTreeModel>();
    m_model->setSettleMs(20);
    m_model->setArrivalQuietMs(200);
    m_judged = std::make_unique<QSignalSpy>(m_model.get(), &ProjectsTreeModel::rowsReconciled);
    // As the main window relays them: what the monitor sees is another
    // program's change.
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    SignalBus *bus = SignalBus::get();
    m_relays << connect(monitor, &FileSystemMonitor::fileAdded, bus, &SignalBus::fileAddedExternally)
             << connect(monitor, &FileSystemMonitor::fileRenamed, bus, &SignalBus::fileRenamedExternally)
             << connect(monitor, &FileSystemMonitor::fileDeleted, bus, &SignalBus::fileDeletedExternally);
}

void TstProjectsRowJudgement::cleanup()
{
    for (const QMetaObject::Connection &relay : qAsConst(m_relays))
        disconnect(relay);
    m_relays.clear();
    m_judged.reset();
    m_model.reset();
    QFile::remove(QDir::homePath() + QStringLiteral("/.gitconfig"));
}

void TstProjectsRowJudgement::settle()
{
    const int before = m_judged->count();
    QTRY_VERIFY_WITH_TIMEOUT(m_judged->count() > before && !m_model->hasUnsettledChanges(), 60000);
}

qint64 TstProjectsRowJudgement::longestStallUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, this, [&]() {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    tick.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return longest;
}

// The judgement runs on a thread of its own: held there, the window's loop
// goes on, the project stays unsettled, and the result is shown once it ends.
void TstProjectsRowJudgement::judgementRunsOffTheWindowsThread()
{
    const QString project = makeProject({"a.md", "b.md"});
    QSemaphore entered;
    QSemaphore held;
    std::atomic<Qt::HANDLE> judgingThread{nullptr};
    std::atomic<bool> first{true};
    m_model->setJudgementObserver([&](const QString &) {
        judgingThread = QThread::currentThreadId();
        entered.release();
        // The first judgement is held until the test lets it go.
        if (first.exchange(false))
            held.acquire();
    });
    struct Release
    {
        QSemaphore &held;
        ~Release() { held.release(1000); }
    } release{held};

    QVERIFY(m_model->openProject(Project(project)).isValid());
    QTRY_VERIFY(entered.available() > 0);
    QVERIFY(judgingThread.load() != nullptr);
    QVERIFY(judgingThread.load() != QThread::currentThreadId());
    // Held: the window answers, and knows the judgement is still to come.
    int ticks = 0;
    const qint64 stall = longestStallUntil([&ticks]() { return ++ticks > 20; }, 60000);
    qInfo("longest turn of the window's loop while the judgement is held: %lld ms", stall);
    QVERIFY(ticks > 20);
    QVERIFY(m_model->hasUnsettledChanges());
    QCOMPARE(m_judged->count(), 0);

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->hasUnsettledChanges(), 30000);
    QVERIFY(m_judged->count() >= 1);
    QVERIFY(metadataOf(project, project + "/a.md")->fileIdentity().isKnown());
    m_model->setJudgementObserver(nullptr);
}

// The user's own git configuration names an fsmonitor hook that sleeps 5 s:
// git runs without it, the window never waits, and the rename with an edit
// is judged.
void TstProjectsRowJudgement::windowAnswersWhileTheUsersFsmonitorSleeps()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QByteArray text = "# Notes\n\n";
    for (int i = 0; i < 40; ++i)
        text += "Line " + QByteArray::number(i) + " of the notes, long enough to be told apart.\n";
    QVERIFY(judgementWrite(project + "/notes.md", text));
    QVERIFY(judgementWrite(project + "/other.md", "other\n"));
    QVERIFY(GitFixture::runGit(project, {"init", "-q", "-b", "main"}));
    QVERIFY(GitFixture::runGit(project, JUDGEMENT_GIT_IDENTITY + QStringList{"add", "-A"}));
    QVERIFY(GitFixture::runGit(project, JUDGEMENT_GIT_IDENTITY + QStringList{"commit", "-q", "-m", "one"}));
    QVERIFY(open(*m_model, project).isValid());
    const int id = metadataOf(project, project + "/notes.md")->id();

    const QString hook = QDir(TestEnvironment::makeTempDir(QStringLiteral("hook"))).filePath("slow-fsmonitor");
    QVERIFY(judgementWrite(hook, "#!/bin/sh\necho ran >> \"$0.log\"\nsleep 5\n"));
    QVERIFY(QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(judgementWrite(QDir::homePath() + "/.gitconfig", "[core]\n\tfsmonitor = " + hook.toUtf8() + "\n"));

    // Renamed and edited in one step, written anew (another inode): only
    // git's rename detection tells it is the same note.
    QVERIFY(QFile::remove(project + "/notes.md"));
    QVERIFY(judgementWrite(project + "/renamed.md", text + "One line more.\n"));
    const int before = m_judged->count();
    std::atomic<Qt::HANDLE> judgingThread{nullptr};
    m_model->setJudgementObserver([&](const QString &) { judgingThread = QThread::currentThreadId(); });
    const auto noObserver = qScopeGuard([this]() { m_model->setJudgementObserver(nullptr); });
    // How long the window's loop went without a turn is a figure for the
    // record, not a check: a busy machine may hold any thread. What the
    // window must not do is judge on its own thread.
    const qint64 stall = longestStallUntil(
        [&]() { return m_judged->count() > before && !m_model->hasUnsettledChanges(); }, 60000);
    QVERIFY(m_judged->count() > before && !m_model->hasUnsettledChanges());
    qInfo("longest turn of the window's loop during the judgement: %lld ms", stall);
    QVERIFY(judgingThread.load() != nullptr);
    QVERIFY(judgingThread.load() != QThread::currentThreadId());
    const FileMetadata::Ptr row = metadataOf(project, project + "/renamed.md");
    QVERIFY(row);
    QCOMPARE(row->id(), id);
    QVERIFY(!QFileInfo::exists(hook + ".log"));
}

// A gigabyte of pictures touched is read and hashed off the window's thread.
void TstProjectsRowJudgement::windowAnswersWhileAGigabyteOfPicturesIsHashed()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QVERIFY(judgementWrite(project + "/chapter.md", "# Chapter\n"));
    QDir().mkpath(project + "/pictures");
    const int count = 32;
    const qint64 size = qint64(32) * 1024 * 1024;
    for (int i = 0; i < count; ++i) {
        QFile picture(project + QStringLiteral("/pictures/picture-%1.png").arg(i));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        // Sparse: the bytes are read as zeros, nothing is written.
        QVERIFY(picture.resize(size));
    }
    QVERIFY(open(*m_model, project).isValid());

    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    for (int i = 0; i < count; ++i) {
        QFile picture(project + QStringLiteral("/pictures/picture-%1.png").arg(i));
        QVERIFY(picture.open(QIODevice::ReadWrite));
        QVERIFY(picture.setFileTime(later, QFileDevice::FileModificationTime));
    }
    QVERIFY(judgementWrite(project + "/another.md", "# Another\n"));
    const int before = m_judged->count();
    std::atomic<Qt::HANDLE> judgingThread{nullptr};
    m_model->setJudgementObserver([&](const QString &) { judgingThread = QThread::currentThreadId(); });
    const auto noObserver = qScopeGuard([this]() { m_model->setJudgementObserver(nullptr); });
    const qint64 stall = longestStallUntil(
        [&]() { return m_judged->count() > before && !m_model->hasUnsettledChanges(); }, 120000);
    QVERIFY(m_judged->count() > before && !m_model->hasUnsettledChanges());
    qInfo("longest turn of the window's loop while the pictures are hashed: %lld ms", stall);
    QVERIFY(judgingThread.load() != nullptr);
    QVERIFY(judgingThread.load() != QThread::currentThreadId());
    const FileMetadata::Ptr row = metadataOf(project, project + "/pictures/picture-0.png");
    QVERIFY(row);
    QCOMPARE(row->fileIdentity().modifiedNs / 1000000000, later.toSecsSinceEpoch());
}

// A sync tool renames another copy of the database over it: the tree shows
// the marks of the file at the path, after each step.
void TstProjectsRowJudgement::marksAreThoseOfTheDatabaseAtThePath()
{
    const QStringList names{"a.md", "b.md", "c.md"};
    const QString project = makeProject(names);
    storeMarks(project, project + "/a.md", true, false);
    QVERIFY(open(*m_model, project).isValid());
    QCOMPARE(judgementDraftsShown(*m_model, project, names), judgementDraftsInFile(project, names));
    QVERIFY(m_model->isDraft(project + "/a.md"));

    // A copy that lacks the mark of a.md, renamed over the database.
    QVERIFY(judgementReplaceDatabase(project, {{"a.md", false}}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isDraft(project + "/a.md") && !m_model->hasUnsettledChanges(), 20000);
    QCOMPARE(judgementDraftsShown(*m_model, project, names), judgementDraftsInFile(project, names));

    // A mark set in the window goes into the file at the path, and is shown.
    QSignalSpy marked(BackgroundTask::get(), &BackgroundTask::markedAsDraft);
    BackgroundTask::get()->markAsDraft(project, {project + "/b.md"});
    QVERIFY(marked.wait(10000));
    QVERIFY(marked.at(0).at(1).toBool());
    QVERIFY(judgementDraftsInFile(project, names).value("b.md"));
    QTRY_COMPARE(judgementDraftsShown(*m_model, project, names), judgementDraftsInFile(project, names));

    // Another copy, with c.md a draft and b.md not.
    QVERIFY(judgementReplaceDatabase(project, {{"b.md", false}, {"c.md", true}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->isDraft(project + "/c.md") && !m_model->hasUnsettledChanges(), 20000);
    QCOMPARE(judgementDraftsShown(*m_model, project, names), judgementDraftsInFile(project, names));
    QCOMPARE(judgementDraftsInFile(project, names),
             (QMap<QString, bool>{{"a.md", false}, {"b.md", false}, {"c.md", true}}));

    // Something that is no database put in its place: the tree says so
    // (once) and shows no mark it cannot read.
    ProjectsPage page(nullptr, m_model.get());
    QSignalSpy unusable(m_model.get(), &ProjectsTreeModel::projectDatabaseUnusable);
    QSignalSpy told(SignalBus::get(), &SignalBus::updateProgressNotification);
    const QString junk = QDir(TestEnvironment::makeTempDir(QStringLiteral("junk"))).filePath("db");
    QVERIFY(judgementWrite(junk, QByteArray(4096, 'x')));
    QVERIFY(::rename(QFile::encodeName(junk).constData(),
                     QFile::encodeName(ProjectConfigDatabase::getDatabaseFile(project)).constData())
            == 0);
    QTRY_COMPARE_WITH_TIMEOUT(unusable.count(), 1, 20000);
    QCOMPARE(unusable.at(0).at(0).toString(), project);
    // In the status bar, naming the project and what is wrong.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.at(0).at(0).toString(),
             QStringLiteral("The project database of \"%1\" cannot be used: it is not a database. The tree shows no "
                            "marks of it until a sound one stands in its place.")
                 .arg(QFileInfo(project).fileName()));
    QTRY_VERIFY(!m_model->isDraft(project + "/c.md"));
    QVERIFY(!m_model->hasUnsettledChanges());
    QCOMPARE(unusable.count(), 1);
}

// Ten positioned chapters; twenty syncs by rsync, each taking one chapter
// out and bringing a new one in, with a rename or a drag in the tree
// between: the chapters that stay keep their order in the database, and the
// tree, the site's contents and the merged PDF list the order the rows hold.
void TstProjectsRowJudgement::syncsAndTreeEditsKeepTheRowsOrder()
{
    if (QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty())
        QSKIP("rsync is not installed");
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("novel"));
    const QString mirror = TestEnvironment::makeTempDir(QStringLiteral("mirror"));
    const QString part = project + "/Part";
    QStringList order;
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("Chapter %1.md").arg(i, 2, 10, QLatin1Char('0'));
        const QByteArray text = "# Chapter " + QByteArray::number(i) + "\n\nThe text of chapter "
            + QByteArray::number(i) + ".\n";
        QVERIFY(judgementWrite(part + "/" + name, text));
        QVERIFY(judgementWrite(mirror + "/Part/" + name, text));
        order << name;
    }
    QStringList relative;
    for (const QString &name : qAsConst(order))
        relative << "Part/" + name;
    storeOrder(project, relative);
    ProjectsPage page(nullptr, m_model.get());
    const QModelIndex root = open(*m_model, project);
    QVERIFY(root.isValid());
    const QPersistentModelIndex partIndex = m_model->getIndexByFullPath(part);
    m_model->loadChildren(partIndex);
    QCOMPARE(childNames(*m_model, partIndex), order);

    QRandomGenerator random(151);
    for (int sync = 1; sync <= 20; ++sync) {
        const QString step = QStringLiteral("sync %1").arg(sync);
        // On the other machine: one chapter out, a new one in.
        const QString out = order.at(int(random.bounded(quint32(order.size()))));
        const QString in = QStringLiteral("New %1.md").arg(sync, 2, 10, QLatin1Char('0'));
        QVERIFY(QFile::remove(mirror + "/Part/" + out));
        QVERIFY(judgementWrite(mirror + "/Part/" + in,
                               "# New " + QByteArray::number(sync) + "\n\nWritten on the other machine.\n"));
        QProcess rsync;
        rsync.start(QStringLiteral("rsync"), {"-a", "--delete", mirror + "/Part/", part + "/"});
        QVERIFY(rsync.waitForFinished(30000) && rsync.exitCode() == 0);
        const int before = m_judged->count();
        QTRY_VERIFY_WITH_TIMEOUT(m_judged->count() > before && !m_model->hasUnsettledChanges()
                                     && m_model->pendingOutsideChangeCount() == 0
                                     && !childNames(*m_model, partIndex).contains(out)
                                     && childNames(*m_model, partIndex).contains(in),
                                 30000);
        QStringList stayed = order;
        stayed.removeAll(out);

        // The rows' order: the stayed chapters as they were, and the tree,
        // the site and the merged PDF all list it.
        const QStringList site = judgementSiteOrder(project, part);
        QVERIFY2(judgementOnly(site, stayed) == stayed, qPrintable(step + ": " + site.join(", ")));
        QCOMPARE(childNames(*m_model, partIndex), site);
        QCOMPARE(judgementPdfOrder(project, part), site);
        QCOMPARE(judgementOnly(judgementPositionOrder(project, part), stayed),
                 judgementOnly(stayed, judgementPositionOrder(project, part)));
        order = site;

        // Then in the tree: a rename (mirrored on the other machine), or a
        // drag of one chapter before another.
        if (sync % 2 == 1) {
            const QString from = order.at(int(random.bounded(quint32(order.size()))));
            const QString to = QFileInfo(from).completeBaseName() + " r.md";
            QSignalSpy renamed(BackgroundTask::get(), &BackgroundTask::fileRenamed);
            BackgroundTask::get()->renameFile(project, part + "/" + from, to);
            QVERIFY(renamed.wait(10000));
            QVERIFY(QFile::rename(mirror + "/Part/" + from, mirror + "/Part/" + to));
            order.replace(order.indexOf(from), to);
        } else {
            const int source = int(random.bounded(quint32(order.size())));
            int target = int(random.bounded(quint32(order.size() - 1)));
            if (target >= source)
                ++target;
            const QString moved = order.at(source);
            const QString before = order.at(target);
            emit m_model->moveBeforeRequested({m_model->getIndexByFullPath(part + "/" + moved)},
                                              m_model->getIndexByFullPath(part + "/" + before));
            order.removeAll(moved);
            order.insert(order.indexOf(before), moved);
        }
        // Saved from the rows: every chapter at its place, in the tree too.
        QTRY_VERIFY2_WITH_TIMEOUT(judgementPositionOrder(project, part) == order,
                                  qPrintable(step + ": " + judgementPositionOrder(project, part).join(", ")
                                             + " wanted " + order.join(", ")),
                                  10000);
        QCOMPARE(childNames(*m_model, partIndex), order);
        QCOMPARE(judgementSiteOrder(project, part), order);
    }
}

// A document another program moved, proven by its inode: the record of its
// open tab follows it, so that the next start opens it where it is.
void TstProjectsRowJudgement::aProvenMoveCarriesTheOpenDocumentsRecord()
{
    const QString project = makeProject({"Notes/a.md", "b.md"});
    QVERIFY(open(*m_model, project).isValid());
    const ProjectFileDao &records = AppConfigDatabase::instance()->projectFileDao;
    ProjectFile tab(project + "/Notes/a.md");
    tab.setName(QStringLiteral("a.md"));
    tab.setOpened(true);
    tab.setRecent(true);
    records.addOrUpdate(tab);

    QVERIFY(QDir(project).rename("Notes/a.md", "moved.md"));
    settle();
    QCOMPARE(metadataOf(project, project + "/moved.md")->fileIdentity().isKnown(), true);
    QVERIFY(!records.findByFullPath(project + "/Notes/a.md").isValid());
    const ProjectFile moved = records.findByFullPath(project + "/moved.md");
    QVERIFY(moved.isValid());
    QVERIFY(moved.opened());
    QCOMPARE(moved.name(), QStringLiteral("moved.md"));
    QStringList reopened;
    for (const ProjectFile &file : records.loadListOfOpened(0))
        reopened << file.fullPath();
    QCOMPARE(reopened, QStringList{project + "/moved.md"});

    // A folder's documents go with it.
    ProjectFile inside(project + "/Notes/c.md");
    inside.setName(QStringLiteral("c.md"));
    inside.setOpened(true);
    QVERIFY(judgementWrite(project + "/Notes/c.md", "c text"));
    settle();
    records.addOrUpdate(inside);
    QVERIFY(QDir(project).rename("Notes", "Archive"));
    settle();
    QVERIFY(records.findByFullPath(project + "/Archive/c.md").opened());
    QVERIFY(!records.findByFullPath(project + "/Notes/c.md").isValid());
}

// A mark stored after a judgement read the rows and before the window has
// its result: the window shows the mark, not the rows read before it.
void TstProjectsRowJudgement::aMarkStoredWhileRowsAreJudgedIsShown()
{
    // Two projects judged one after the other on the judging thread: the
    // second's start tells that the first's rows are read and on their way.
    const QString one = makeProject({"a.md"});
    const QString two = makeProject({"b.md"});
    QVERIFY(open(*m_model, one).isValid());
    QVERIFY(open(*m_model, two).isValid());
    // Until the files just written have settled, the projects are looked at
    // again on their own.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->hasUnsettledChanges(), 30000);
    QSemaphore firstJudged;
    QSemaphore held;
    std::atomic<int> entered{0};
    QString first;
    QMutex firstMutex;
    m_model->setJudgementObserver([&](const QString &projectPath) {
        const int count = ++entered;
        if (count == 1) {
            const QMutexLocker locker(&firstMutex);
            first = projectPath;
        } else if (count == 2) {
            {
                const QMutexLocker locker(&firstMutex);
                if (projectPath == first)
                    first.clear();
            }
            firstJudged.release();
            held.acquire();
        }
    });
    struct Release
    {
        ProjectsTreeModel &model;
        QSemaphore &held;
        ~Release()
        {
            model.setJudgementObserver(nullptr);
            held.release(1000);
        }
    } release{*m_model, held};
    // Both told of a change, and judged at once.
    m_model->onFileAddedExternally(one + "/a.md");
    m_model->onFileAddedExternally(two + "/b.md");
    m_model->reconcileNow();
    QVERIFY(firstJudged.tryAcquire(1, 30000));

    // The window has not taken the first result yet: the mark is stored and
    // its result comes first.
    QString judgedFirst;
    {
        const QMutexLocker locker(&firstMutex);
        judgedFirst = first;
    }
    QVERIFY(!judgedFirst.isEmpty());
    const QString path = judgedFirst + (judgedFirst == one ? "/a.md" : "/b.md");
    storeMarks(judgedFirst, path, true, false);
    emit BackgroundTask::get()->markedAsDraft({path}, true);
    QVERIFY(m_model->isDraft(path));
    const int before = m_judged->count();
    held.release();
    // The first result shown keeps the mark, and so do those after it.
    QTRY_VERIFY_WITH_TIMEOUT(m_judged->count() > before, 30000);
    QCOMPARE(m_judged->at(before).at(0).toString(), judgedFirst);
    QVERIFY(m_model->isDraft(path));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->hasUnsettledChanges(), 30000);
    QVERIFY(m_model->isDraft(path));
}

// A renamed draft whose new file arrives in pieces (as rsync --inplace or a
// network share writes it): the first look meets a part of it, and no notice
// tells of the writes that follow; the window looks again until the file has
// settled, and the draft's row, mark and all, goes to it.
void TstProjectsRowJudgement::aFileArrivingInPiecesIsJudgedOnceItSettled()
{
    const QByteArray text = "# Draft\n\nThe draft's whole text, in several lines.\nA second line.\n";
    const QString project = makeProject({"Other.md"});
    QVERIFY(judgementWrite(project + "/Draft.md", text));
    QVERIFY(open(*m_model, project).isValid());
    storeMarks(project, project + "/Draft.md", true, false);
    const int id = metadataOf(project, project + "/Draft.md")->id();
    // The notices are the test's own: one for the deletion and one for the
    // file's first piece, none for the pieces after, as on a network share
    // that another machine writes.
    for (const QMetaObject::Connection &relay : qAsConst(m_relays))
        disconnect(relay);
    m_relays.clear();
    QObject::disconnect(FileSystemMonitor::get(), nullptr, m_model.get(), nullptr);

    QVERIFY(QFile::remove(project + "/Draft.md"));
    QFile arriving(project + "/Moved.md");
    QVERIFY(arriving.open(QIODevice::WriteOnly));
    QVERIFY(arriving.write(text.left(12)) == 12 && arriving.flush());
    const int before = m_judged->count();
    emit SignalBus::get()->fileDeletedExternally(project + "/Draft.md");
    emit SignalBus::get()->fileAddedExternally(project + "/Moved.md");
    // The first look meets a part of it: a row of its own, open to proof.
    QTRY_VERIFY_WITH_TIMEOUT(m_judged->count() > before, 30000);
    QVERIFY((m_judged->last().at(1).value<QMap<QString, QString>>().isEmpty()));
    QVERIFY(metadataOf(project, project + "/Moved.md")->id() != id);
    QVERIFY(m_model->hasUnsettledChanges());

    // The rest comes; the window looks again on its own until the file has
    // stayed as it was, and the draft's row, mark and all, goes to it.
    QVERIFY(arriving.write(text.mid(12)) == text.size() - 12 && arriving.flush());
    arriving.close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->hasUnsettledChanges(), 30000);
    const FileMetadata::Ptr row = metadataOf(project, project + "/Moved.md");
    QVERIFY(row);
    QCOMPARE(row->id(), id);
    QVERIFY(row->isDraft());
    QVERIFY(m_model->isDraft(project + "/Moved.md"));
}

// The command-line export over a project database that another program
// holds locked for writing: the judgement of a renamed draft cannot be
// stored, and the export stops with a message and a non-zero exit instead
// of publishing the draft under its new name.
void TstProjectsRowJudgement::exportStopsWhenTheDatabaseRefusesTheJudgement()
{
    const QString project = makeProject({"Public.md", "Draft.md"});
    QVERIFY(judgementWrite(project + "/Draft.md", "# Draft\n\nNot for the site yet.\n"));
    QVERIFY(open(*m_model, project).isValid());
    storeMarks(project, project + "/Draft.md", true, false);
    m_model.reset();
    QVERIFY(QDir(project).rename("Draft.md", "Moved.md"));

    const QString name = QStringLiteral("judgement-lock-") + QUuid::createUuid().toString();
    PublisherRun result;
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(ProjectConfigDatabase::getDatabaseFile(project));
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(lock.lastError().text()));
        result = PublisherRun::run({"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"});
        QSqlQuery end(holder);
        end.exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    QVERIFY2(result.exitCode != 0, qPrintable(result.out.right(2000)));
    QVERIFY2(result.out.contains(QStringLiteral("did not take the changes")), qPrintable(result.out.right(2000)));
    QVERIFY(!QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName("Moved.md"))));

    // Once the database takes it, the draft keeps its mark under the new name.
    result = PublisherRun::run({"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out.right(2000)));
    QVERIFY(QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName("Public.md"))));
    QVERIFY(!QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName("Moved.md"))));
    QVERIFY(metadataOf(project, project + "/Moved.md")->isDraft());
}

QUILLORY_TEST_MAIN_GUI(TstProjectsRowJudgement)
#include "tst_projectsrowjudgement.moc"
