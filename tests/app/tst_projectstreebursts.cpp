// Bursts of changes made by other programs in an expanded folder (thousands
// of renames, a folder's worth of files copied in, "rm -rf" of the folder),
// seen through the real file monitor by the real tree model: the folder is
// listed and its rows are read a bounded number of times, a stop signal is
// served while the burst is still being applied, and the rows end in the
// order a fresh listing gives them.

#include "ProjectsTreeTestSupport.h"
#include "support/TestEnvironment.h"
#include "app/shell/SignalBus.h"
#include "core/db/FileMetadataCache.h"
#include "core/files/ProjectFileSorter.h"
#include "utils/fsmonitor/FileSystemMonitor.h"
#include "utils/process/UnixSignalWatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace TreeTest;
using namespace WorkerTest;

enum class Burst { Renames, CopiedIn, RemovedFolder, RemovedEntries };
Q_DECLARE_METATYPE(Burst)

namespace {

QString burstName(int i, const char *prefix)
{
    return QStringLiteral("%1%2.md").arg(QLatin1String(prefix)).arg(i, 4, 10, QLatin1Char('0'));
}

// Gives the item a manual position, keeping the rest of its row.
void burstSetPosition(const QString &project, const QString &path, qint64 position)
{
    const auto database = ProjectConfigDatabase::create(project);
    const FileMetadata::Ptr stored = database->fileMetadataDao.findByFullPath(path);
    FileMetadata row = stored ? *stored : FileMetadata(path);
    row.setPositionId(position);
    QVERIFY(database->fileMetadataDao.addOrUpdate(row));
}

// The paths of the rows below the index, in row order.
QStringList burstChildPaths(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(parent); ++row)
        paths << model.index(row, 0, parent).data(ProjectsTreeModel::FilePathRole).toString();
    return paths;
}

// The rule a new entry is placed by, one entry at a time: the folder listed
// and ordered as the tree orders it, the entry put after the last row that
// the listing puts before it.
void burstPlaceByListing(QStringList &rows, const QString &path, const std::shared_ptr<FileMetadataCache> &cache)
{
    const QString folder = QFileInfo(path).absolutePath();
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
    ProjectFileSorter(cache).sort(entries);
    QSet<QString> before;
    for (const QFileInfo &entry : qAsConst(entries)) {
        if (entry.absoluteFilePath() == path)
            break;
        before.insert(entry.absoluteFilePath());
    }
    int at = 0;
    for (int row = 0; row < rows.size(); ++row) {
        if (before.contains(rows.at(row)))
            at = row + 1;
    }
    rows.insert(at, path);
}

} // namespace

class TstProjectsTreeBursts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void burstInAnExpandedFolder_data();
    void burstInAnExpandedFolder();
    void addsOfOneTurnArePlacedOneByOne();

private:
    std::unique_ptr<ProjectsTreeModel> m_model;
    QList<QMetaObject::Connection> m_relays;
};

void TstProjectsTreeBursts::init()
{
    clearAppDb();
    m_model = std::make_unique<ProjectsTreeModel>();
    // As the main window relays them: what the monitor sees is another
    // program's change.
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    SignalBus *bus = SignalBus::get();
    m_relays << connect(monitor, &FileSystemMonitor::fileAdded, bus, &SignalBus::fileAddedExternally)
             << connect(monitor, &FileSystemMonitor::fileRenamed, bus, &SignalBus::fileRenamedExternally)
             << connect(monitor, &FileSystemMonitor::fileDeleted, bus, &SignalBus::fileDeletedExternally);
}

void TstProjectsTreeBursts::cleanup()
{
    for (const QMetaObject::Connection &relay : qAsConst(m_relays))
        disconnect(relay);
    m_relays.clear();
    m_model.reset();
}

void TstProjectsTreeBursts::burstInAnExpandedFolder_data()
{
    QTest::addColumn<Burst>("burst");
    QTest::addColumn<int>("count");
    QTest::newRow("renames") << Burst::Renames << 2000;
    QTest::newRow("files copied in") << Burst::CopiedIn << 1000;
    QTest::newRow("rm -rf of the folder") << Burst::RemovedFolder << 3000;
    QTest::newRow("rm -rf of the folder's entries") << Burst::RemovedEntries << 3000;
}

void TstProjectsTreeBursts::burstInAnExpandedFolder()
{
    QFETCH(Burst, burst);
    QFETCH(int, count);

    // The folder holds what is renamed or removed, and a few files more.
    const int present = burst == Burst::CopiedIn ? 20 : count;
    QStringList entries{QStringLiteral("top.md"), QStringLiteral("other/kept.md")};
    for (int i = 0; i < present; ++i)
        entries << QStringLiteral("big/") + burstName(i, "f");
    const QString project = makeProject(entries, QStringLiteral("Bursts"));
    const QString big = project + QStringLiteral("/big");
    QString source;
    if (burst == Burst::CopiedIn) {
        source = TestEnvironment::makeTempDir(QStringLiteral("copied"));
        for (int i = 0; i < count; ++i) {
            QFile file(QDir(source).filePath(burstName(i, "c")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("copied\n");
        }
    }

    open(*m_model, project);
    const QModelIndex folder = m_model->getIndexByFullPath(big);
    QVERIFY(folder.isValid());
    m_model->loadChildren(folder);
    QCOMPARE(m_model->rowCount(folder), present);
    QTRY_VERIFY(FileSystemMonitor::watchedPaths().contains(big));
    const std::shared_ptr<FileMetadataCache> cache = m_model->getMetadataCache(project);
    const int listingsBefore = m_model->folderListingCount();
    const qint64 readsBefore = cache->recordsRead();

    // What reaches the tree: the monitor may report a folder removed whole
    // before or instead of each of its entries.
    int delivered = 0;
    const auto deliveredOne = [&delivered]() { ++delivered; };
    SignalBus *bus = SignalBus::get();
    m_relays << connect(bus, &SignalBus::fileAddedExternally, this, deliveredOne)
             << connect(bus, &SignalBus::fileRenamedExternally, this, deliveredOne)
             << connect(bus, &SignalBus::fileDeletedExternally, this, deliveredOne);

    // A stop signal comes as soon as the tree starts on the burst.
    UnixSignalWatcher stop;
    QVERIFY(stop.isWatching());
    bool raised = false;
    int pendingWhenServed = -1;
    connect(&stop, &UnixSignalWatcher::signalReceived, this, [&](int number) {
        if (number == SIGTERM)
            pendingWhenServed = m_model->pendingOutsideChangeCount();
    });
    const auto raiseOnce = [&raised]() {
        if (!raised) {
            raised = true;
            ::kill(::getpid(), SIGTERM);
        }
    };
    const QMetaObject::Connection onInsert = connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, raiseOnce);
    const QMetaObject::Connection onRemove =
        connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, raiseOnce);

    // The burst, done on disk while the event loop does not run, as another
    // program does it while the window is busy.
    switch (burst) {
    case Burst::Renames:
        for (int i = 0; i < count; ++i)
            QVERIFY(QFile::rename(QDir(big).filePath(burstName(i, "f")), QDir(big).filePath(burstName(i, "g"))));
        break;
    case Burst::CopiedIn:
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), source + "/.", big}), 0);
        break;
    case Burst::RemovedFolder:
        QCOMPARE(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), big}), 0);
        break;
    case Burst::RemovedEntries:
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("rm -rf \"$1\"/*"),
                                                         QStringLiteral("sh"), big}),
                 0);
        break;
    }

    // Judged from the rows alone: a look-up of a path not listed yet would
    // list the folder itself.
    const QModelIndex root = m_model->index(0, 0);
    const QPersistentModelIndex watched(folder);
    const auto settled = [&]() {
        if (m_model->pendingOutsideChangeCount() > 0)
            return false;
        if (burst == Burst::RemovedEntries)
            return childNames(*m_model, watched).isEmpty();
        if (burst == Burst::RemovedFolder)
            return !watched.isValid() && !childNames(*m_model, root).contains(QStringLiteral("big"));
        const QStringList names = childNames(*m_model, watched);
        if (burst == Burst::Renames)
            return names.size() == count && !names.contains(burstName(count - 1, "f"))
                && names.contains(burstName(count - 1, "g"));
        return names.size() == present + count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 120000);
    disconnect(onInsert);
    disconnect(onRemove);

    // The stop was served between steps of the burst, not after it (a burst
    // that reached the tree as a single step is over before anything else).
    QTRY_VERIFY(pendingWhenServed >= 0);
    if (delivered > 2 * OutsideChangeSteps::CHANGES_PER_STEP)
        QVERIFY2(pendingWhenServed > 0, qPrintable(QStringLiteral("%1 of %2").arg(pendingWhenServed).arg(delivered)));
    if (burst != Burst::RemovedFolder)
        QVERIFY2(delivered >= count, qPrintable(QString::number(delivered)));

    // The folder listed a few times and its rows read about once, not once
    // for every change.
    const int listings = m_model->folderListingCount() - listingsBefore;
    const qint64 reads = cache->recordsRead() - readsBefore;
    QVERIFY2(listings <= 6, qPrintable(QString::number(listings)));
    QVERIFY2(reads <= 2 * count + 100, qPrintable(QString::number(reads)));

    // The rows stand in the order a fresh listing gives them.
    ProjectsTreeModel fresh;
    const QModelIndex freshRoot = open(fresh, project);
    QCOMPARE(childNames(*m_model, root), childNames(fresh, freshRoot));
    if (burst == Burst::Renames || burst == Burst::CopiedIn) {
        const QModelIndex freshFolder = fresh.getIndexByFullPath(big);
        fresh.loadChildren(freshFolder);
        const QStringList names = childNames(*m_model, m_model->getIndexByFullPath(big));
        QCOMPARE(names, childNames(fresh, freshFolder));
        QVERIFY(!names.contains(burstName(0, "f")) || burst == Burst::CopiedIn);
        QVERIFY(names.contains(burst == Burst::Renames ? burstName(count - 1, "g") : burstName(count - 1, "c")));
    } else if (burst == Burst::RemovedEntries) {
        QVERIFY(childNames(fresh, fresh.getIndexByFullPath(big)).isEmpty());
    } else {
        QVERIFY(!childNames(*m_model, root).contains(QStringLiteral("big")));
        QVERIFY(m_model->getIndexByFullPath(project + "/other/kept.md").isValid());
    }
}

void TstProjectsTreeBursts::addsOfOneTurnArePlacedOneByOne()
{
    // Seeded rounds: a folder of documents, other files and folders, some in
    // a manual order, some rows out of the listing's order (positions
    // stored after the folder was listed); entries come in one turn, some
    // with a position stored for them. Each lands where the rule puts it one
    // entry at a time, and with the rows in order the folder reads as a
    // fresh listing of it.
    const int rounds = TestEnvironment::intFromEnvironment("QUILLORY_BURST_ROUNDS", 24);
    const QStringList kinds{QStringLiteral(".md"), QStringLiteral(".png"), QStringLiteral(".rtxt"), QString()};
    for (int round = 0; round < rounds; ++round) {
        QRandomGenerator random(quint32(7001 + round));
        const QString context = QStringLiteral("round %1").arg(round);
        const int existing = random.bounded(2, 12);
        const int added = random.bounded(1, 12);
        QStringList names;
        for (int i = 0; i < existing + added; ++i)
            names << QStringLiteral("%1%2%3").arg(QChar('a' + random.bounded(26))).arg(i).arg(kinds.at(random.bounded(4)));
        QStringList entries{QStringLiteral("top.md")};
        for (int i = 0; i < existing; ++i)
            entries << QStringLiteral("box/") + names.at(i) + (names.at(i).contains('.') ? QString() : QStringLiteral("/"));
        const QString project = makeProject(entries, QStringLiteral("Placing"));
        const QString box = project + QStringLiteral("/box");
        for (int i = 0; i < existing; ++i) {
            if (random.bounded(3) == 0)
                burstSetPosition(project, QDir(box).filePath(names.at(i)), random.bounded(1, 6));
        }

        ProjectsTreeModel model;
        open(model, project);
        const QModelIndex folder = model.getIndexByFullPath(box);
        model.loadChildren(folder);
        const std::shared_ptr<FileMetadataCache> cache = model.getMetadataCache(project);
        const bool scrambled = random.bounded(2) == 1;
        if (scrambled) {
            for (int i = 0; i < existing; ++i)
                burstSetPosition(project, QDir(box).filePath(names.at(i)), random.bounded(0, 6));
            cache->reloadChildren(box);
        }
        QStringList expected = burstChildPaths(model, folder);
        QCOMPARE(expected.size(), existing);

        QStringList incoming;
        bool positioned = false;
        for (int i = existing; i < existing + added; ++i) {
            const QString path = QDir(box).filePath(names.at(i));
            if (names.at(i).contains('.'))
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            else
                QVERIFY(QDir().mkpath(path));
            if (random.bounded(3) == 0) {
                burstSetPosition(project, path, random.bounded(1, 6));
                positioned = true;
            }
            incoming << path;
        }
        std::shuffle(incoming.begin(), incoming.end(), random);
        const int listings = model.folderListingCount();
        for (const QString &path : qAsConst(incoming))
            emit SignalBus::get()->fileAddedExternally(path);
        QCOMPARE(model.pendingOutsideChangeCount(), 0);
        // Once for the folder and once for each new folder's own entries.
        QVERIFY2(model.folderListingCount() - listings <= 1 + added, qPrintable(context));

        cache->reloadChildren(box);
        for (const QString &path : qAsConst(incoming))
            burstPlaceByListing(expected, path, cache);
        QVERIFY2(burstChildPaths(model, folder) == expected,
                 qPrintable(context + QLatin1String(": ") + burstChildPaths(model, folder).join(' ') + " | "
                            + expected.join(' ')));
        // A position stored for a new entry may change where the order
        // puts the others, so that a listing moves rows already shown; else
        // the rows are the listing's.
        if (!scrambled && !positioned) {
            ProjectsTreeModel fresh;
            open(fresh, project);
            const QModelIndex freshFolder = fresh.getIndexByFullPath(box);
            fresh.loadChildren(freshFolder);
            QVERIFY2(burstChildPaths(fresh, freshFolder) == expected, qPrintable(context + ": " + burstChildPaths(fresh, freshFolder).join(' ').remove(box + "/") + " | " + expected.join(' ').remove(box + "/")));
        }
        QTest::qWait(0);
    }
}

QUILLORY_TEST_MAIN_GUI(TstProjectsTreeBursts)
#include "tst_projectstreebursts.moc"
