/*
 * Checks how the entries of a folder are ordered, first on bare sort keys and then on real files.
 * pairRule() states the wanted order of two entries, and isStrictWeakOrder() tells whether a
 * comparison is consistent enough for std::sort; wherever the pair rule is, folderOrder() has to
 * agree with it. Random keys come from generators with fixed seeds, so a failure can be repeated.
 * The tests on disk take manual positions from a FileMetadataCache over m_db, which must hold them
 * before the sorter is used. The last test follows documents through a save, where the order must
 * outlive a new birth time.
 */
#include "support/TestEnvironment.h"

#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/ProjectFileSorter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <numeric>

using Key = ProjectFileSorter::SortKey;

namespace {

// The rule for one pair as the folder order states it: class, then the manual
// positions when both entries have one, then folders first, then newer first.
// Over three or more entries it may be cyclic; it is the reference wherever it is not.
bool pairRule(const Key &a, const Key &b)
{
    if (a.firstClass != b.firstClass)
        return a.firstClass;
    // A position of zero or less counts as none. With only one positioned entry in the pair, the
    // rule falls through to kind and age.
    if (a.position > 0 && b.position > 0)
        return a.position < b.position;
    if (a.isDir != b.isDir)
        return a.isDir;
    // Equal times give false both ways round, so such entries tie.
    return b.time < a.time;
}

// Tries every triple of keys, so the cost grows with the cube of their number and the sets have to
// stay small. On failure, why names the first offending indexes; on success it is left as it was.
template <typename Less>
bool isStrictWeakOrder(const std::vector<Key> &keys, Less less, QString *why)
{
    // Two keys are equivalent when neither goes before the other. std::sort needs this relation to
    // be transitive too; otherwise its behaviour is undefined.
    const auto equivalent = [&](const Key &x, const Key &y) { return !less(x, y) && !less(y, x); };
    for (size_t i = 0; i < keys.size(); ++i) {
        if (less(keys[i], keys[i])) {
            *why = QStringLiteral("reflexive at %1").arg(i);
            return false;
        }
        for (size_t j = 0; j < keys.size(); ++j) {
            if (less(keys[i], keys[j]) && less(keys[j], keys[i])) {
                *why = QStringLiteral("not asymmetric at %1,%2").arg(i).arg(j);
                return false;
            }
            for (size_t k = 0; k < keys.size(); ++k) {
                if (less(keys[i], keys[j]) && less(keys[j], keys[k]) && !less(keys[i], keys[k])) {
                    *why = QStringLiteral("not transitive at %1,%2,%3").arg(i).arg(j).arg(k);
                    return false;
                }
                // This is where ties break the pair rule. With equal times and the same kind, a at
                // position 1 ties with an unpositioned c, and c ties with b at position 2, yet a
                // goes before b.
                if (equivalent(keys[i], keys[j]) && equivalent(keys[j], keys[k]) && !equivalent(keys[i], keys[k])) {
                    *why = QStringLiteral("incomparability not transitive at %1,%2,%3").arg(i).arg(j).arg(k);
                    return false;
                }
            }
        }
    }
    return true;
}

// The mode sets who gets a position: 0 nobody, 1 everybody, 2 about half of the keys, which is the
// mix that can make the pair rule cyclic.
Key randomKey(QRandomGenerator &random, int positionMode)
{
    Key key;
    key.isDir = random.bounded(4) == 0;
    // A folder is always in the first class; of the other entries about two thirds are.
    key.firstClass = key.isDir || random.bounded(3) != 0;
    if (positionMode == 1 || (positionMode == 2 && random.bounded(2) == 0))
        key.position = 1 + random.bounded(40);
    // Just 60 different times and 40 positions, so a set of 500 keys is bound to contain ties.
    key.time = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000) + random.bounded(60) * 1000);
    return key;
}

} // namespace

class TstProjectFileSorter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderExamples_data();
    void folderExamples();
    void comparisonIsStrictWeakOrderOverAllKeys();
    void folderOrderFollowsTheRuleWhereverItIsConsistent();
    void pairComparisonGivesTheFolderOrder();
    void randomFolderOf500_data();
    void randomFolderOf500();
    void realFolderOf500Entries();
    void aSaveNeverMovesADocument();

private:
    QString m_project;
    // The caches share ownership of the database, so resetting this pointer gives up only the
    // test's own hold on it.
    std::shared_ptr<ProjectConfigDatabase> m_db;
};

void TstProjectFileSorter::init()
{
    // A new project folder and database for each test and each data row, so no position or
    // remembered time carries over.
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_db = ProjectConfigDatabase::create(m_project);
}

void TstProjectFileSorter::cleanup()
{
    m_db.reset();
}

void TstProjectFileSorter::folderExamples_data()
{
    // Entries are created oldest first; "name/" is a folder, "@n" a manual position.
    // The comparison, given to a standard sort, gives the folder order too.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("folderOrder");
    QTest::newRow("folder and document before image, folder before document")
        << QStringList{"folder/", "a.md", "p.png"} << QStringList{"folder", "a.md", "p.png"};
    // two.md is newer and would lead by age.
    QTest::newRow("positions decide whatever the times")
        << QStringList{"one.md@1", "two.md@2"} << QStringList{"one.md", "two.md"};
    // Age decides here, because a position counts only against another position.
    QTest::newRow("only one position: newer first") << QStringList{"pos.md@1", "new.md"}
                                                    << QStringList{"new.md", "pos.md"};
    QTest::newRow("only one position, the newer") << QStringList{"old.md", "pos.md@1"}
                                                  << QStringList{"pos.md", "old.md"};
    // Two positions are compared before kind, so the document stays ahead of the folder.
    QTest::newRow("manual order before folders first") << QStringList{"d.md@1", "f/@2"} << QStringList{"d.md", "f"};
    // The position can't lift the image out of the second class.
    QTest::newRow("class before positions") << QStringList{"doc.md", "img.png@1"}
                                            << QStringList{"doc.md", "img.png"};
    // paper.pdf is newer than letter.rtxt and still comes last, being in the second class.
    QTest::newRow("rich text is a document, pdf is not")
        << QStringList{"letter.rtxt", "paper.pdf", "notes.markdown"}
        << QStringList{"notes.markdown", "letter.rtxt", "paper.pdf"};
    // a@1 < b@2 by position, b before c and c before a by age: a cycle. The
    // folder order keeps each kind's order and merges by age.
    QTest::newRow("cyclic rules") << QStringList{"a.md@1", "c.md", "b.md@2"} << QStringList{"c.md", "a.md", "b.md"};
    // The positioned entries give b, a and the others f, x. In the merge f goes ahead of b as a
    // folder, although b is newer; then x goes ahead of b by age, and b and a follow.
    QTest::newRow("unpositioned folder among positioned documents")
        << QStringList{"a.md@2", "f/", "b.md@1", "x.md"} << QStringList{"f", "x.md", "b.md", "a.md"};
}

void TstProjectFileSorter::folderExamples()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, folderOrder);

    const QString folder = m_project + QStringLiteral("/f-") + QString::number(QRandomGenerator::global()->generate());
    QVERIFY(QDir().mkpath(folder));
    for (const QString &entry : entries) {
        // "f/@2" splits into the name "f/" and position 2; the slash then marks a folder and is
        // cut off.
        QString name = entry.section(QLatin1Char('@'), 0, 0);
        const qint64 position = entry.contains(QLatin1Char('@')) ? entry.section(QLatin1Char('@'), 1).toLongLong() : 0;
        const bool isDir = name.endsWith(QLatin1Char('/'));
        name.chop(isDir ? 1 : 0);
        const QString path = folder + QLatin1Char('/') + name;
        if (isDir) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (position > 0) {
            FileMetadata m(path);
            m.setPositionId(position);
            m_db->fileMetadataDao.addOrUpdate(m);
        }
        // The expected orders rest on age, so the next entry must get a strictly later birth time
        // than this one.
        TestEnvironment::waitUntilBornLaterThan(path);
    }
    auto cache = std::make_shared<FileMetadataCache>(std::shared_ptr<const ProjectConfigDatabase>(m_db));
    // The cache is loaded once all positions are in the database, since the sorter takes them from
    // the cache.
    cache->reloadDir(folder);
    const ProjectFileSorter sorter(cache);

    const auto names = [](const QList<QFileInfo> &list) {
        QStringList out;
        for (const QFileInfo &info : list)
            out << info.fileName();
        return out;
    };
    QList<QFileInfo> listing = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    sorter.sort(listing);
    QCOMPARE(names(listing), folderOrder);

    // Starts from two opposite listings, so the result can't owe anything to the order in which
    // the entries came in.
    for (const QDir::SortFlags flags : {QDir::SortFlags(QDir::Name), QDir::SortFlags(QDir::Reversed | QDir::Name)}) {
        listing = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, flags);
        std::sort(listing.begin(), listing.end(), ProjectFileSorter(cache));
        QCOMPARE(names(listing), folderOrder);
    }
}

void TstProjectFileSorter::comparisonIsStrictWeakOrderOverAllKeys()
{
    // Every combination of class, kind, position (none, 1, 2, 2 again) and time (with ties).
    std::vector<Key> keys;
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    for (const bool firstClass : {true, false})
        for (const bool isDir : {false, true})
            for (const qint64 position : {0, 1, 2, 2, -1})
                for (const int seconds : {0, 1, 1, 2}) {
                    // Folders are always first class, so this combination is left out. What
                    // remains is 3 pairings of class and kind with 5 positions and 4 times: 60
                    // keys.
                    if (isDir && !firstClass)
                        continue;
                    Key key;
                    key.firstClass = firstClass;
                    key.isDir = isDir;
                    key.position = position;
                    key.time = t0.addSecs(seconds);
                    keys.push_back(key);
                }
    QString why;
    QVERIFY2(isStrictWeakOrder(keys, &ProjectFileSorter::lessThan, &why), qPrintable(why));
    QVERIFY2(isStrictWeakOrder(keys, &ProjectFileSorter::folderThenNewer, &why), qPrintable(why));
    // The pair rule on its own is not one, which is why the folder order exists.
    QVERIFY(!isStrictWeakOrder(keys, &pairRule, &why));
}

void TstProjectFileSorter::folderOrderFollowsTheRuleWhereverItIsConsistent()
{
    QRandomGenerator random(20261214);
    int consistentSets = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<Key> keys;
        // Sets of 2 to 7 keys: small enough for the check of all triples in each round, and for a
        // good share of them to be free of cycles.
        const int size = 2 + random.bounded(6);
        for (int i = 0; i < size; ++i)
            keys.push_back(randomKey(random, 2));
        const std::vector<int> order = ProjectFileSorter::folderOrder(keys);
        // Sorted, the returned indexes must be exactly 0 to size - 1: no entry lost and none given
        // twice.
        std::vector<int> sortedOrder = order;
        std::sort(sortedOrder.begin(), sortedOrder.end());
        std::vector<int> identity(keys.size());
        std::iota(identity.begin(), identity.end(), 0);
        QCOMPARE(sortedOrder, identity);

        QString why;
        // Where the pair rule contradicts itself there is no reference order to hold the result
        // against.
        if (!isStrictWeakOrder(keys, &pairRule, &why))
            continue;
        ++consistentSets;
        // Checks that no later entry belongs before an earlier one. Ties may stand either way
        // round, because the rule is false in both directions for them.
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j)
                QVERIFY2(!pairRule(keys[order[j]], keys[order[i]]),
                         qPrintable(QStringLiteral("round %1: entry %2 belongs before entry %3")
                                        .arg(round)
                                        .arg(order[j])
                                        .arg(order[i])));
    }
    // The random sets include consistent mixed ones, or the check above proves nothing.
    QVERIFY(consistentSets > 100);
}

// Over random folders with some positioned entries, the comparison of two
// entries with their folder known is a strict weak order, and the folder
// order is sorted by it.
void TstProjectFileSorter::pairComparisonGivesTheFolderOrder()
{
    QRandomGenerator random(1214);
    for (int round = 0; round < 400; ++round) {
        std::vector<Key> keys;
        const int size = 2 + random.bounded(9);
        for (int i = 0; i < size; ++i)
            keys.push_back(randomKey(random, 2));
        // Built from all keys of the folder, because how a positioned and an unpositioned entry
        // compare can depend on the others present.
        const ProjectFileSorter::FolderContext context = ProjectFileSorter::folderContext(keys);
        const auto less = [&](const Key &a, const Key &b) { return ProjectFileSorter::lessInFolder(context, a, b); };
        QString why;
        QVERIFY2(isStrictWeakOrder(keys, less, &why), qPrintable(QStringLiteral("round %1: ").arg(round) + why));
        const std::vector<int> order = ProjectFileSorter::folderOrder(keys);
        // Neighbours are enough here: less has just been shown to be a strict weak order, so the
        // rest follows by transitivity.
        for (size_t i = 0; i + 1 < order.size(); ++i)
            QVERIFY2(!less(keys[order[i + 1]], keys[order[i]]),
                     qPrintable(QStringLiteral("round %1: entries %2 and %3").arg(round).arg(order[i]).arg(order[i + 1])));
    }
}

void TstProjectFileSorter::randomFolderOf500_data()
{
    QTest::addColumn<int>("positionMode");
    QTest::newRow("no positions") << 0;
    QTest::newRow("all positioned") << 1;
    QTest::newRow("some positioned") << 2;
}

void TstProjectFileSorter::randomFolderOf500()
{
    QFETCH(int, positionMode);
    // Each mode has its own fixed seed, so the three rows use different keys but the same ones on
    // each run.
    QRandomGenerator random(500 + positionMode);
    std::vector<Key> keys;
    for (int i = 0; i < 500; ++i)
        keys.push_back(randomKey(random, positionMode));

    // Sorts indexes instead of keys, so that the result can be checked for lost or doubled entries
    // even where keys are equal.
    std::vector<int> indexes(keys.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    std::shuffle(indexes.begin(), indexes.end(), std::mt19937(positionMode));
    std::sort(indexes.begin(), indexes.end(), [&](int a, int b) { return ProjectFileSorter::lessThan(keys[a], keys[b]); });
    QVERIFY(std::is_sorted(indexes.begin(), indexes.end(),
                           [&](int a, int b) { return ProjectFileSorter::lessThan(keys[a], keys[b]); }));
    std::vector<int> check = indexes;
    std::sort(check.begin(), check.end());
    // 500 sorted indexes that run from 0 to 499 without a repeated neighbour must be each index
    // exactly once.
    QCOMPARE(check.front(), 0);
    QCOMPARE(check.back(), 499);
    QVERIFY(std::adjacent_find(check.begin(), check.end()) == check.end());

    const std::vector<int> order = ProjectFileSorter::folderOrder(keys);
    QCOMPARE(order.size(), keys.size());
    // Documents and folders first; positioned entries by position; the others by kind and age.
    int lastPositionFirst = 0, lastPositionSecond = 0;
    const Key *lastUnpositioned = nullptr;
    bool inSecondClass = false;
    for (const int index : order) {
        const Key &key = keys[index];
        // The first entry of the second class starts the comparison by kind and age afresh. From
        // then on the check below refuses any further entry of the first class.
        if (!key.firstClass && !inSecondClass) {
            inSecondClass = true;
            lastUnpositioned = nullptr;
        }
        QVERIFY(key.firstClass == !inSecondClass);
        if (key.hasPosition()) {
            int &last = inSecondClass ? lastPositionSecond : lastPositionFirst;
            // Equal positions are allowed, since 500 keys share 40 values.
            QVERIFY(key.position >= last);
            last = int(key.position);
        } else {
            // Compares with the last unpositioned entry, however many positioned ones lie between:
            // the merge must not disturb the order among the unpositioned.
            if (lastUnpositioned)
                QVERIFY(!ProjectFileSorter::folderThenNewer(key, *lastUnpositioned));
            lastUnpositioned = &key;
        }
    }
    // With no positions at all, kind and age decide each pair within a class; with all positioned,
    // position does. Neither can form a cycle, so every pair may be checked.
    if (positionMode != 2) {
        // Without a mix the pair rule is consistent, and the folder order is exactly its order.
        for (size_t i = 0; i + 1 < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j)
                QVERIFY(!pairRule(keys[order[j]], keys[order[i]]));
    }
}

void TstProjectFileSorter::realFolderOf500Entries()
{
    const QString folder = m_project + QStringLiteral("/many");
    QVERIFY(QDir().mkpath(folder));
    QRandomGenerator random(42);
    auto cache = std::make_shared<FileMetadataCache>(std::shared_ptr<const ProjectConfigDatabase>(m_db));
    const QStringList suffixes{".md", ".rtxt", ".png", ".pdf", ".txt", ""};
    for (int i = 0; i < 500; ++i) {
        // One value more than there are suffixes: the extra one makes a folder, while the empty
        // suffix makes a file without an extension.
        const int kind = random.bounded(suffixes.size() + 1);
        const QString path = folder + QStringLiteral("/e%1").arg(i) + (kind < suffixes.size() ? suffixes.at(kind) : "");
        if (kind == suffixes.size()) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (random.bounded(2) == 0) {
            // The position goes straight into the cache and not into the database. The path is
            // therefore given in the form used for the cache here, relative to the project, as in
            // "many/e7.md".
            auto m = std::make_shared<FileMetadata>(QString());
            m->setFullPath(QStringLiteral("many/") + QFileInfo(path).fileName());
            // Around 250 entries share 50 positions, so equal positions are certain to occur in
            // practice-sized numbers.
            m->setPositionId(1 + random.bounded(50));
            cache->addToCache(m);
        }
    }
    const ProjectFileSorter sorter(cache);
    const QList<QFileInfo> listing = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(listing.size(), 500);

    QList<QFileInfo> byComparator = listing;
    // A comparison that contradicted itself would make this sort undefined, so the sorter has to
    // give consistent answers over the whole mixed folder.
    std::sort(byComparator.begin(), byComparator.end(), sorter);
    QVERIFY(std::is_sorted(byComparator.begin(), byComparator.end(), sorter));

    QList<QFileInfo> byFolder = listing;
    sorter.sort(byFolder);
    QCOMPARE(byFolder.size(), 500);
    // The comparison agrees with the folder order everywhere.
    QVERIFY(std::is_sorted(byFolder.begin(), byFolder.end(), sorter));
    // Compares the sorted names before and after, which shows that sorting the folder neither lost
    // nor doubled an entry.
    QStringList before, after;
    for (const QFileInfo &info : listing)
        before << info.fileName();
    for (const QFileInfo &info : byFolder)
        after << info.fileName();
    before.sort();
    after.sort();
    QCOMPARE(after, before);
}

void TstProjectFileSorter::aSaveNeverMovesADocument()
{
    // Three documents made in turn, listed (met) once; then the oldest is
    // saved as the editor saves, replacing the file: a new birth time.
    const QStringList paths = TestEnvironment::createFilesBornInOrder(
        m_project, {QStringLiteral("A.md"), QStringLiteral("B.md"), QStringLiteral("C.md")});
    // Builds a new cache on each call, so nothing remembered in memory reaches the next one; only
    // the database and the files do. The entries must be met before sorting, as meeting is what
    // settles the time of a new document.
    const auto order = [this]() {
        auto cache = std::make_shared<FileMetadataCache>(std::shared_ptr<const ProjectConfigDatabase>(m_db));
        cache->reload();
        QList<QFileInfo> entries = QDir(m_project).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        cache->meet(entries);
        ProjectFileSorter(cache).sort(entries);
        QStringList names;
        for (const QFileInfo &entry : entries)
            names << entry.fileName();
        return names;
    };
    const QStringList made{QStringLiteral("C.md"), QStringLiteral("B.md"), QStringLiteral("A.md")};
    // This first call is part of the setup as well: it lets the project meet A while it still has
    // its first birth time.
    QCOMPARE(order(), made);

    // Makes sure that the replaced A is born after C. Sorted by its birth time it would then come
    // first, which the test must be able to notice.
    TestEnvironment::waitUntilBornLaterThan(paths.last());
    // QSaveFile writes to a temporary file and puts it in place of the target on commit, so the
    // path then leads to a newly created file.
    QSaveFile save(paths.first());
    QVERIFY(save.open(QIODevice::WriteOnly));
    save.write("# A, typed into\n");
    QVERIFY(save.commit());
    const QDateTime born = QFileInfo(paths.first()).birthTime();
    // Some file systems report no birth time; the precondition can be checked only where there is
    // one.
    if (born.isValid())
        QVERIFY(born > QFileInfo(paths.last()).birthTime());
    QCOMPARE(order(), made);

    // A document the project has not met yet takes its birth time when met:
    // the newest here.
    TestEnvironment::waitUntilBornLaterThan(paths.first());
    QVERIFY(TestEnvironment::writeFile(m_project + QStringLiteral("/D.md"), "d"));
    QCOMPARE(order(), QStringList{QStringLiteral("D.md")} + made);
}

QUILLORY_TEST_MAIN_CORE(TstProjectFileSorter)
#include "tst_projectfilesorter.moc"
