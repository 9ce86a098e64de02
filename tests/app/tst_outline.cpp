/*
 * Drives the outline's tree model, its page and its delete dialog against headings parsed from
 * small Markdown texts. Model tests call the model directly and compare rows, announced changes
 * and the paths saved in the configuration database. Page tests send builds, cuts and pastes
 * through the shared signal bus and look at the view afterwards. Moves, copies and deletions are
 * checked as recorded requests, since the outline asks for a change to the document and leaves its
 * own rows alone. The clipboard proxy is shared between tests, so it is emptied before each one.
 */
#include "OutlineTestSupport.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/outline/OutlineDeleteDialog.h"
#include "app/outline/OutlinePage.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/outline/OutlineTreeView.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "core/db/AppConfigDatabase.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using OutlineTest::RequestRecorder;

namespace {

// Builds a path only; no file is written there. The path serves as the key under which the model
// keeps its selected and expanded headings.
QString outlineTestFile(const QString &name)
{
    return TestEnvironment::makeTempDir(QStringLiteral("outline")) + QLatin1Char('/') + name;
}

// The empty case needs its own branch: splitting an empty string gives a list holding one empty
// text, which would ask for a heading without text instead of standing for the root. A heading
// whose text contains a slash cannot be written in this form.
QStringList pathOf(const QString &slashed)
{
    return slashed.isEmpty() ? QStringList() : slashed.split(QLatin1Char('/'));
}

// Reads the row afresh through the DAO, so the tests compare what was saved and not what a model
// holds in memory. For a path without a saved row the result is not valid.
ProjectFile storedRow(const QString &filePath)
{
    return AppConfigDatabase::instance()->projectFileDao.findByFullPath(filePath);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each test with the slot
// of the same name ending in _data. A renamed test must therefore be renamed together with its
// data slot, or it runs without its columns and its QFETCH calls fail.
class TestOutline : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, and again before each data row of one.
    void init();

    void itemsCarryTheHeadingRoles_data();
    void itemsCarryTheHeadingRoles();
    void nullTreeEmptiesTheOutline();
    void headingPathsAreStoredAndRestored();
    void storedPathsAreReadLeniently_data();
    void storedPathsAreReadLeniently();
    void staleExpandedPathsAreDroppedBelowTheTopLevel();
    void repeatedTextsResolveToOneHeading();
    void rebuildChangesOnlyTheRowsThatDiffer_data();
    void rebuildChangesOnlyTheRowsThatDiffer();
    void dropRules_data();
    void dropRules();
    void missingSelectionModelRefusesDrags();

    void pasteFollowsTheMoveRules_data();
    void pasteFollowsTheMoveRules();
    void pasteAfterRebuildDoesNothing();
    void moveUpAndDownAmongSiblings_data();
    void moveUpAndDownAmongSiblings();
    void rebuildKeepsExpansionAndSelection();
    void flatOutlineKeepsItsExpansionsAcrossRebuildAndRestart();
    void rebuildInPlaceShowsTheOutlineAsANewOneWould();
    void outlineStaysWhileProjectsPageShown();
    void deleteDialogConfirmsAndSaysTheTruth();
    void deleteFromPageOpensTheDialog();

private:
    // Parses the text again on each call, so models that are filled one after the other get
    // heading objects of their own.
    OutlineHeadingListPtr fixtureTree() const { return OutlineHeading::fromMarkdown(OutlineTest::fixtureDocument()); }
};

void TestOutline::init()
{
    // The proxy outlives a single test. A section cut in one test would otherwise still be there
    // in the next, where, for example, the context menu is expected to show Paste disabled.
    ClipboardProxy::get()->clear();
}

void TestOutline::itemsCarryTheHeadingRoles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("childCount");

    QTest::newRow("top") << "Intro" << 1 << "# Intro" << 2;
    QTest::newRow("level 2") << "Intro/Alpha" << 2 << "## Alpha" << 1;
    // The level jumps from 2 to 4. The deeper heading still becomes a direct child of the nearest
    // heading above it with a lower level, and no filler row stands for level 3.
    QTest::newRow("level 4 under 2") << "Intro/Alpha/Deep" << 4 << "#### Deep" << 0;
    QTest::newRow("level 6") << "Intro/Beta/Six" << 6 << "###### Six" << 0;
    QTest::newRow("second top") << "Outro" << 1 << "# Outro" << 0;
}

void TestOutline::itemsCarryTheHeadingRoles()
{
    QFETCH(QString, path);
    QFETCH(int, level);
    QFETCH(QString, line);
    QFETCH(int, childCount);

    OutlineTreeModel model;
    model.updateOutlineHeadings(outlineTestFile(QStringLiteral("roles.md")), fixtureTree(), false);
    const QString text = OutlineTest::fixtureDocument();
    const QModelIndex index = model.toModelIndex(pathOf(path));
    QVERIFY(index.isValid());
    // The line break in the search text keeps a heading from matching a longer one that starts
    // with the same words.
    const int lineStart = text.indexOf(line + QLatin1Char('\n'));
    const QString headingText = path.section(QLatin1Char('/'), -1);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), headingText);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), headingText);
    // The role numbers are written out instead of taken from the enum, so a reordering of the enum
    // fails here. The names for three of them are checked at the end of the test.
    QCOMPARE(index.data(260).toString(), headingText);
    QCOMPARE(index.data(261).toInt(), level);
    // The heading text starts after the number signs and one space. For "## Alpha" at offset n the
    // level is 2, so the text starts at n + 3.
    QCOMPARE(index.data(262).toInt(), lineStart + level + 1);
    // The end is the offset of the last character, not the one after it. "## Alpha" has 8
    // characters, so its end is n + 7 and the line break at n + 8 is outside.
    QCOMPARE(index.data(263).toInt(), lineStart + line.size() - 1);
    QCOMPARE(index.data(264).toInt(), lineStart);
    QCOMPARE(index.data(Qt::SizeHintRole).toSize(), QSize(10, 20));
    QCOMPARE(model.rowCount(index), childCount);
    // The path and the index have to convert into each other both ways, because stored selections
    // and expansions are kept as paths.
    QCOMPARE(model.toHeadingPath(index), pathOf(path));
    QCOMPARE(model.getHeading(index)->sectionStart(), lineStart);
    // Looks the row up from a place in the text. The start of the heading text has to lead to the
    // heading itself and not to its parent or a neighbour.
    QCOMPARE(model.findModelIndex(lineStart + level + 1), index);
    QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
    QVERIFY(model.flags(index) & Qt::ItemIsDragEnabled);
    // The root takes drops so that sections can be placed between the top-level rows; it can be
    // neither selected nor dragged.
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);

    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(260), QByteArray("headingText"));
    QCOMPARE(names.value(262), QByteArray("headingStart"));
    QCOMPARE(names.value(264), QByteArray("sectionStart"));
}

void TestOutline::nullTreeEmptiesTheOutline()
{
    OutlineTreeModel model;
    const QString file = outlineTestFile(QStringLiteral("null.md"));
    model.updateOutlineHeadings(file, fixtureTree(), false);
    QCOMPARE(model.rowCount(), 2);
    // The spy is created after the first build, so the count of one belongs to the build with the
    // null tree alone.
    QSignalSpy rebuilt(&model, &OutlineTreeModel::outlineTreeItemsRebuilt);
    // A null tree is a valid way to say that there are no headings. The rebuild is still
    // announced, with the file and the flag passed on unchanged.
    model.updateOutlineHeadings(file, nullptr, true);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(rebuilt.first().at(0).toString(), file);
    QCOMPARE(rebuilt.first().at(1).toBool(), true);
    // With no rows left, index(0, 0) is not valid, and asking for its heading has to give null
    // instead of reaching into the removed tree.
    QVERIFY(!model.getHeading(model.index(0, 0)));
}

void TestOutline::headingPathsAreStoredAndRestored()
{
    const QString file = outlineTestFile(QStringLiteral("paths.md"));
    // Guards the checks below: the row has to come from the model's own saving and not be left
    // from before.
    QVERIFY(!storedRow(file).isValid());
    {
        OutlineTreeModel model;
        model.updateOutlineHeadings(file, fixtureTree(), false);
        // Setting the selection saves it at once; no rebuild or closing step is needed before the
        // row can be read back.
        model.setSelectedIndex(model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha")}));
        QCOMPARE(storedRow(file).selectedHeadingPathJson(), QStringLiteral("[\"Intro\",\"Alpha\"]"));
        model.addExpandedIndex(model.toModelIndex({QStringLiteral("Intro")}));
        model.addExpandedIndex(model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Beta")}));
        const QString expected = QStringLiteral("[[\"Intro\"],[\"Intro\",\"Beta\"]]");
        QCOMPARE(storedRow(file).expandedHeadingPathsJson(), expected);
        // Adding a path that is already in the list neither repeats it nor moves it to the end.
        model.addExpandedIndex(model.toModelIndex({QStringLiteral("Intro")}));
        QCOMPARE(storedRow(file).expandedHeadingPathsJson(), expected);
        // Removing "Intro" takes out that one path. "Intro/Beta" stays although its parent is now
        // closed, so opening the parent later can show the subsection open again.
        model.removeExpandedIndex(model.toModelIndex({QStringLiteral("Intro")}));
        QCOMPARE(storedRow(file).expandedHeadingPathsJson(), QStringLiteral("[[\"Intro\",\"Beta\"]]"));
        // The selection survived the second save.
        QCOMPARE(storedRow(file).selectedHeadingPathJson(), QStringLiteral("[\"Intro\",\"Alpha\"]"));
    }
    // A second model stands for a later session: it shares nothing with the first but the file
    // path, so whatever it knows was read from the database.
    OutlineTreeModel reopened;
    reopened.updateOutlineHeadings(file, fixtureTree(), false);
    QCOMPARE(reopened.toHeadingPath(reopened.selectedIndex()), QStringList({"Intro", "Alpha"}));
    const QList<QModelIndex> expanded = reopened.getExpandedIndexes();
    QCOMPARE(expanded.size(), 1);
    QCOMPARE(reopened.toHeadingPath(expanded.first()), QStringList({"Intro", "Beta"}));
}

void TestOutline::storedPathsAreReadLeniently_data()
{
    QTest::addColumn<QString>("selectedJson");
    QTest::addColumn<QString>("expandedJson");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("expandedBack");

    QTest::newRow("sound") << "[\"a\",\"b\"]" << "[[\"a\"],[\"a\",\"b\"]]" << QStringList({"a", "b"})
                           << "[[\"a\"],[\"a\",\"b\"]]";
    // Text that cannot be parsed counts as an empty list, for the selection as well as for the
    // expansions.
    QTest::newRow("not json") << "garbage" << "{" << QStringList() << "[]";
    QTest::newRow("object") << "{\"a\":1}" << "{\"a\":[]}" << QStringList() << "[]";
    // Elements of the wrong type keep their place and become empty. In the selection, 3 and null
    // turn into two empty texts. In the expansions, [1] becomes a path with one empty text and "x"
    // becomes an empty path, while ["b"] after them is still read.
    QTest::newRow("non-string elements") << "[\"a\",3,null]" << "[[1],\"x\",[\"b\"]]"
                                         << QStringList({"a", "", ""}) << "[[\"\"],[],[\"b\"]]";
    // Reading does not remove repeated paths; the check against duplicates belongs to adding an
    // expanded index.
    QTest::newRow("duplicates stay") << "[]" << "[[\"a\"],[\"a\"]]" << QStringList() << "[[\"a\"],[\"a\"]]";
}

void TestOutline::storedPathsAreReadLeniently()
{
    QFETCH(QString, selectedJson);
    QFETCH(QString, expandedJson);
    QFETCH(QStringList, selected);
    QFETCH(QString, expandedBack);

    // No outline is loaded, so the paths are read and written back without being matched to
    // headings.
    OutlineTreeModel model;
    model.setSelectedHeadingPathFromJson(selectedJson);
    model.setExpandedHeadingPathsFromJson(expandedJson);
    QCOMPARE(model.selectedHeadingPath(), selected);
    QCOMPARE(model.getExpandedHeadingPathsJson(), expandedBack);
}

void TestOutline::staleExpandedPathsAreDroppedBelowTheTopLevel()
{
    const QString file = outlineTestFile(QStringLiteral("stale.md"));
    // The row is saved before the model exists, so the model meets it as the state of an earlier
    // session. The three paths are a missing top-level heading, a missing child of an existing
    // one, and a sound path.
    ProjectFile row(file);
    row.setExpandedHeadingPathsJson(QStringLiteral("[[\"Gone\"],[\"Intro\",\"Gone\"],[\"Intro\",\"Alpha\"]]"));
    AppConfigDatabase::instance()->projectFileDao.addOrUpdate(row);

    OutlineTreeModel model;
    model.updateOutlineHeadings(file, fixtureTree(), false);
    const QList<QModelIndex> indexes = model.getExpandedIndexes();
    // The result keeps one entry per stored path, in the stored order. Paths that name no heading
    // give invalid indexes, so callers have to check each one before using it.
    QCOMPARE(indexes.size(), 3);
    QVERIFY(!indexes.at(0).isValid());
    QVERIFY(!indexes.at(1).isValid());
    QCOMPARE(model.getHeadingText(indexes.at(2)), QStringLiteral("Alpha"));
    // Of the two stale paths only the nested one is removed from the store. ["Gone"] names a
    // missing top-level heading and stays, while ["Intro","Gone"] is dropped.
    QCOMPARE(storedRow(file).expandedHeadingPathsJson(), QStringLiteral("[[\"Gone\"],[\"Intro\",\"Alpha\"]]"));
}

// Paths hold texts only, so headings with the same text under one parent cannot be told apart. At
// the top level the last one is taken, below it the first one. Changing either choice changes
// which row a stored selection or expansion comes back to.
void TestOutline::repeatedTextsResolveToOneHeading()
{
    OutlineTreeModel model;
    const QString text = QStringLiteral("# Same\n## Kid\n## Kid\n# Same\n");
    model.updateOutlineHeadings(outlineTestFile(QStringLiteral("same.md")), OutlineHeading::fromMarkdown(text), false);
    // Two top-level headings read "Same", in rows 0 and 1, and the path leads to row 1.
    QCOMPARE(model.toModelIndex({QStringLiteral("Same")}).row(), 1);
    const QModelIndex kid = model.toModelIndex({QStringLiteral("Same"), QStringLiteral("Kid")});
    QVERIFY(!kid.isValid()); // the second "Same" has no children
    model.updateOutlineHeadings(model.filePath(), OutlineHeading::fromMarkdown(QStringLiteral("# Same\n## Kid\n## Kid\n")),
                                false);
    // With a single "Same" the path reaches its children, and of the two "Kid" rows the first, row
    // 0, is taken.
    QCOMPARE(model.toModelIndex({QStringLiteral("Same"), QStringLiteral("Kid")}).row(), 0);
}

namespace {

// Every row of the model, at every depth, with its heading values.
QStringList outlineRowDump(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex(),
                           const QString &prefix = QString())
{
    // Lists a parent before its children and the children before the next sibling, so two dumps
    // are equal only if the nesting is equal too.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = prefix + index.data(OutlineTreeModel::HeadingTextRole).toString();
        // For "# One\n## Two\n" the rows are "One One 1 2 4 0" and "One/Two Two 2 9 11 6": the
        // path, the shown text, the level, the start and end of the text, and the start of the
        // section. The second heading's line begins at 6, its text at 6 + 3 and it ends at 6 + 5.
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(path, index.data(Qt::DisplayRole).toString())
                    .arg(index.data(OutlineTreeModel::HeadingLevelRole).toInt())
                    .arg(index.data(OutlineTreeModel::HeadingTextStartRole).toInt())
                    .arg(index.data(OutlineTreeModel::HeadingTextEndRole).toInt())
                    .arg(index.data(OutlineTreeModel::SectionStartRole).toInt());
        rows << outlineRowDump(model, index, path + QLatin1Char('/'));
    }
    return rows;
}

// The model's announcements of changed rows, as "inserted", "removed" or
// "changed" with the parent's heading text ("-" for the top level), the rows
// and, for changes, the roles.
class RowChangeRecorder : public QObject
{
public:
    // The recorder is the context object of every connection, so they end with it and no lambda
    // can write to a list that is gone. The model has to be filled first if its initial insertions
    // are not to be recorded.
    explicit RowChangeRecorder(QAbstractItemModel *model)
    {
        auto parentText = [](const QModelIndex &parent) {
            return parent.isValid() ? parent.data(OutlineTreeModel::HeadingTextRole).toString() : QStringLiteral("-");
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, [=](const QModelIndex &parent, int first, int last) {
            changes << QStringLiteral("inserted %1 %2-%3").arg(parentText(parent)).arg(first).arg(last);
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [=](const QModelIndex &parent, int first, int last) {
            changes << QStringLiteral("removed %1 %2-%3").arg(parentText(parent)).arg(first).arg(last);
        });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [=](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                    QStringList names;
                    // The start of the text stands for all three offsets under the name "places".
                    // Changes of other roles, such as the display text, leave no name of their
                    // own.
                    if (roles.contains(OutlineTreeModel::HeadingTextRole))
                        names << QStringLiteral("text");
                    if (roles.contains(OutlineTreeModel::HeadingLevelRole))
                        names << QStringLiteral("level");
                    if (roles.contains(OutlineTreeModel::HeadingTextStartRole))
                        names << QStringLiteral("places");
                    changes << QStringLiteral("changed %1 %2-%3 %4")
                                   .arg(parentText(topLeft.parent()))
                                   .arg(topLeft.row())
                                   .arg(bottomRight.row())
                                   .arg(names.join(QLatin1Char(',')));
                });
        // No data row expects a reset or a layout change. Recording them makes a rebuild fail that
        // replaces all the rows at once, even if the rows look right afterwards.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { changes << QStringLiteral("reset"); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { changes << QStringLiteral("layout"); });
    }

    QStringList changes;
};

} // namespace

void TestOutline::rebuildChangesOnlyTheRowsThatDiffer_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("kept");

    const QString document = OutlineTest::fixtureDocument();
    // Edits a copy, since replace changes the string it is called on and the data rows all start
    // from the same document.
    auto edited = [&document](const QString &before, const QString &after) {
        QString text = document;
        return text.replace(before, after);
    };
    const QStringList everyRow{"Intro", "Intro/Alpha", "Intro/Alpha/Deep", "Intro/Beta", "Intro/Beta/Six", "Outro"};
    // A build from equal headings may not announce any change to the rows, although it still
    // reports that the rebuild is done.
    QTest::newRow("same headings") << document << document << QStringList() << everyRow;
    // Every heading after the key moves; none is shown otherwise.
    QTest::newRow("key typed under the first heading")
        << document << edited(QStringLiteral("\ni\n"), QStringLiteral("\nix\n"))
        << QStringList({"changed - 1-1 places", "changed Alpha 0-0 places", "changed Beta 0-0 places",
                        "changed Intro 0-1 places"})
        << everyRow;
    // "Alpha" and "Omega" have the same length, so no offset moves and the text is the one thing
    // that changes. The row and its child stay the same rows under a new path.
    QTest::newRow("heading renamed")
        << document << edited(QStringLiteral("## Alpha"), QStringLiteral("## Omega"))
        << QStringList({"changed Intro 0-0 text"})
        << QStringList({"Intro", "Intro/Alpha>Intro/Omega", "Intro/Alpha/Deep>Intro/Omega/Deep", "Intro/Beta",
                        "Intro/Beta/Six", "Outro"});
    // "Beta" is pushed from row 1 to row 2 and keeps its identity, so it is reported as changed in
    // its new row. "Alpha" and "Deep" lie before the new section and are not mentioned.
    QTest::newRow("heading inserted")
        << document << edited(QStringLiteral("## Beta"), QStringLiteral("## Gamma\ng\n\n## Beta"))
        << QStringList({"changed - 1-1 places", "changed Beta 0-0 places", "changed Intro 2-2 places",
                        "inserted Intro 1-1"})
        << everyRow;
    // The headings after the removed section move back by its 13 characters. "Intro" and "Alpha"
    // come before it and keep their offsets.
    QTest::newRow("heading removed") << document << edited(QStringLiteral("#### Deep\nd\n\n"), QString())
                                     << QStringList({"changed - 1-1 places", "changed Beta 0-0 places",
                                                     "changed Intro 1-1 places", "removed Alpha 0-0"})
                                     << QStringList({"Intro", "Intro/Alpha", "Intro/Beta", "Intro/Beta/Six", "Outro"});
    // The section and its subsection leave "Intro" for the top level.
    QTest::newRow("level raised") << document << edited(QStringLiteral("## Beta"), QStringLiteral("# Beta"))
                                  << QStringList({"changed - 2-2 places", "inserted - 1-1", "removed Intro 1-1"})
                                  << QStringList({"Intro", "Intro/Alpha", "Intro/Alpha/Deep", "Outro"});
    // No heading matches, so both old top-level rows go and one new row comes. Their children are
    // not announced one by one, and no row is expected to survive.
    QTest::newRow("another document") << document << QStringLiteral("# One\n## Two\n")
                                      << QStringList({"inserted - 0-0", "removed - 0-1"}) << QStringList();
}

void TestOutline::rebuildChangesOnlyTheRowsThatDiffer()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, kept);

    OutlineTreeModel model;
    // Checks after each change that the model keeps Qt's rules on parents, row counts and the
    // order of its signals, and reports a breach as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString file = outlineTestFile(QStringLiteral("in-place.md"));
    model.updateOutlineHeadings(file, OutlineHeading::fromMarkdown(from), false);
    // Each kept row as its path before and after ("before>after" where they
    // differ).
    QList<QPersistentModelIndex> before;
    // Persistent indexes follow their rows through insertions and removals and become invalid if a
    // row is removed, which is how the test tells a kept row from a new one with the same text.
    for (const QString &paths : kept)
        before << QPersistentModelIndex(model.toModelIndex(pathOf(paths.section(QLatin1Char('>'), 0, 0))));

    // Attached after the first build, so only what the second build announces is compared.
    RowChangeRecorder recorder(&model);
    QSignalSpy rebuilt(&model, &OutlineTreeModel::outlineTreeItemsRebuilt);
    model.updateOutlineHeadings(file, OutlineHeading::fromMarkdown(to), false);
    QCOMPARE(rebuilt.count(), 1);
    // The order in which the changes are announced is left free. Sorting makes the lists
    // comparable, and so the expected lists have to be written in sorted order.
    recorder.changes.sort();
    QCOMPARE(recorder.changes, changes);

    // The rows are those a new model shows, and the rows that stood for the
    // same headings are still the same rows.
    OutlineTreeModel fresh;
    fresh.updateOutlineHeadings(outlineTestFile(QStringLiteral("fresh.md")), OutlineHeading::fromMarkdown(to), false);
    QCOMPARE(outlineRowDump(model), outlineRowDump(fresh));
    for (int i = 0; i < kept.size(); ++i) {
        QVERIFY2(before.at(i).isValid(), qPrintable(kept.at(i)));
        // Section -1 is the part after the ">" or the whole text if there is none. For
        // "Intro/Alpha>Intro/Omega" the row found as Alpha before the rebuild has to be the one
        // found as Omega now.
        QCOMPARE(QModelIndex(before.at(i)), model.toModelIndex(pathOf(kept.at(i).section(QLatin1Char('>'), -1))));
    }
    // Paths and headings are found anew.
    const QStringList dump = outlineRowDump(fresh);
    for (const QString &row : dump) {
        // The path is the first field of a dumped row. This works because the headings in these
        // documents contain no spaces.
        const QString path = row.section(QLatin1Char(' '), 0, 0);
        const QModelIndex index = model.toModelIndex(pathOf(path));
        QVERIFY2(index.isValid(), qPrintable(path));
        QCOMPARE(model.getHeading(index)->text(), path.section(QLatin1Char('/'), -1));
        // Compares the heading object with the row's own value. A kept row that still pointed to
        // the heading of the previous parse would show the old offset here.
        QCOMPARE(model.getHeading(index)->sectionStart(), model.getSectionStart(index));
    }
}

// Row -1 means a drop onto the parent itself; any other row means the gap before that child, and a
// row equal to the number of children means the gap after the last one. The request is empty where
// the drop is refused.
void TestOutline::dropRules_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("request");

    QTest::newRow("into a sibling") << "Intro/Alpha" << "Intro/Beta" << -1 << true << true << "into:Alpha>Beta";
    QTest::newRow("onto itself") << "Intro/Alpha" << "Intro/Alpha" << -1 << false << false << "";
    QTest::newRow("onto a descendant") << "Intro/Alpha" << "Intro/Alpha/Deep" << -1 << false << false << "";
    QTest::newRow("onto level 6") << "Intro/Alpha" << "Intro/Beta/Six" << -1 << false << false << "";
    QTest::newRow("between a descendant's children") << "Intro" << "Intro/Alpha" << 0 << false << false << "";
    // The gap before row 0 of "Intro" lies next to "Alpha" itself, so the drop would leave the
    // document as it is and no request is made.
    QTest::newRow("in its own place") << "Intro/Alpha" << "Intro" << 0 << false << false << "";
    // A gap is turned into a request relative to a neighbour: row 1 of "Intro" lies before "Beta".
    // Below the last child there is no row to come before, so the request names "Beta" with
    // "after".
    QTest::newRow("between two children") << "Intro/Alpha/Deep" << "Intro" << 1 << true << true
                                          << "before:Deep>Beta";
    QTest::newRow("below the last child") << "Intro/Alpha/Deep" << "Intro" << 2 << true << true
                                          << "after:Deep>Beta";
    // The empty path gives an invalid parent, which together with row -1 is what a view passes for
    // the area below its rows.
    QTest::newRow("empty area below the rows") << "Outro" << "" << -1 << false << false << "";
}

void TestOutline::dropRules()
{
    QFETCH(QString, dragged);
    QFETCH(QString, parent);
    QFETCH(int, row);
    QFETCH(bool, indicator);
    QFETCH(bool, dropped);
    QFETCH(QString, request);

    OutlineTreeModel model;
    QItemSelectionModel selection(&model);
    model.setSelectionModel(&selection);
    model.updateOutlineHeadings(outlineTestFile(QStringLiteral("drop.md")), fixtureTree(), false);
    // The dragged section is made the current and selected row, as it would be in a view. Without
    // a selection model the model refuses the drag, as the next test shows.
    selection.setCurrentIndex(model.toModelIndex(pathOf(dragged)), QItemSelectionModel::ClearAndSelect);
    const QModelIndex parentIndex = model.toModelIndex(pathOf(parent));
    // Catches a mistyped path in the data, which would otherwise be taken for the root without
    // notice.
    QCOMPARE(parentIndex.isValid(), !parent.isEmpty());

    // The caller owns the object that mimeData returns, so it is held in a unique_ptr. It carries
    // the heading's text as a serialized QString, not its path.
    std::unique_ptr<QMimeData> data(model.mimeData({selection.currentIndex()}));
    QVERIFY(data->hasFormat(QStringLiteral("application/vnd.text.list")));
    QDataStream stream(data->data(QStringLiteral("application/vnd.text.list")));
    QString payload;
    stream >> payload;
    QCOMPARE(payload, dragged.section(QLatin1Char('/'), -1));

    RequestRecorder recorder;
    QSignalSpy indicatorSpy(&model, &OutlineTreeModel::updateDropIndicator);
    // The answer is true even for drops that will be refused. The refusal is told through the
    // indicator signal and through the result of dropMimeData, so a caller may not take this
    // answer as leave to move.
    QVERIFY(model.canDropMimeData(data.get(), Qt::MoveAction, row, 0, parentIndex));
    QCOMPARE(indicatorSpy.count(), 1);
    QCOMPARE(indicatorSpy.first().first().toBool(), indicator);
    // The outline has one column, so a drop at column 1 is turned down outright. The indicator was
    // counted before this call, so it does not matter here whether the signal is sent again.
    QVERIFY(!model.canDropMimeData(data.get(), Qt::MoveAction, row, 1, parentIndex));
    QCOMPARE(model.dropMimeData(data.get(), Qt::MoveAction, row, 0, parentIndex), dropped);
    QCOMPARE(recorder.requests.join(QLatin1Char('|')), request);
    QCOMPARE(model.rowCount(), 2); // a drop never reorders the rows itself
}

// The model can be filled before a view gives it a selection model. Until then a drag has to be
// refused without reaching for the missing object, and so is plain text brought from elsewhere.
void TestOutline::missingSelectionModelRefusesDrags()
{
    OutlineTreeModel model;
    model.updateOutlineHeadings(outlineTestFile(QStringLiteral("nosel.md")), fixtureTree(), false);
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0)}));
    QVERIFY(!model.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, model.index(1, 0)));
    QMimeData other;
    other.setText(QStringLiteral("x"));
    QVERIFY(!model.canDropMimeData(&other, Qt::MoveAction, -1, 0, model.index(1, 0)));
}

// ---- The page ----

namespace {

// The page is given pointers to the toolbar and the model, so it is declared last: members are
// built in the order of declaration and destroyed in reverse, which keeps both alive for as long
// as the page.
struct OutlinePageFixture
{
    OutlinePageFixture()
        : page(&toolbar, &model)
    {
        // The toolbar has to show the outline before the headings are sent, because the page
        // ignores a build that arrives while the projects are shown.
        toolbar.showOutlineView();
        page.resize(300, 400);
        page.show();
        file = outlineTestFile(QStringLiteral("page.md"));
        // Sent over the bus instead of calling the model, so the page's own handling, such as
        // expanding the top-level rows, runs as well. The rows are there as soon as the emit
        // returns.
        emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(OutlineTest::fixtureDocument()),
                                                    false);
    }

    void select(const QString &path)
    {
        const QModelIndex index = model.toModelIndex(pathOf(path));
        page.treeView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        // Cutting works only while the tree has the focus, so selecting a row alone would not be
        // enough.
        page.treeView()->setFocus();
    }

    LeftColumnToolbar toolbar;
    OutlineTreeModel model;
    OutlinePage page;
    QString file;
};

} // namespace

// The targets follow the rules for drops: a section cannot go into itself, into its own
// subsections or under level 6. Copying into an own subsection is refused as well, although
// nothing would be taken away.
void TestOutline::pasteFollowsTheMoveRules_data()
{
    QTest::addColumn<bool>("cutting");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("request");

    QTest::newRow("cut into a sibling") << true << "Intro/Alpha" << "Intro/Beta" << "into:Alpha>Beta";
    QTest::newRow("copy into another top level") << false << "Intro/Alpha" << "Outro" << "copy:Alpha>Outro";
    QTest::newRow("cut into its own subsection") << true << "Intro/Alpha" << "Intro/Alpha/Deep" << "";
    QTest::newRow("cut into itself") << true << "Intro/Alpha" << "Intro/Alpha" << "";
    QTest::newRow("cut under level 6") << true << "Intro/Alpha" << "Intro/Beta/Six" << "";
    QTest::newRow("copy into its own subsection") << false << "Intro" << "Intro/Alpha" << "";
}

void TestOutline::pasteFollowsTheMoveRules()
{
    QFETCH(bool, cutting);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, request);

    OutlinePageFixture fixture;
    // A widget gets the focus only in an active window, which some platforms do not grant. The
    // test is skipped there instead of failing for a reason outside the outline.
    if (!QTest::qWaitForWindowActive(&fixture.page))
        QSKIP("no active window");
    fixture.select(source);
    QVERIFY(fixture.page.treeView()->hasFocus());
    if (cutting)
        emit SignalBus::get()->cutMenuSelected();
    else
        emit SignalBus::get()->copyMenuSelected();
    QCOMPARE(ClipboardProxy::get()->text(), source.section(QLatin1Char('/'), -1));
    QCOMPARE(ClipboardProxy::get()->cutting(), cutting);

    // Created after the cut or copy, so the list holds what the paste asks for and nothing else.
    RequestRecorder recorder;
    fixture.select(target);
    emit SignalBus::get()->pasteMenuSelected();
    QCOMPARE(recorder.requests.join(QLatin1Char('|')), request);
    // An accepted paste empties the clipboard; a refused one keeps it.
    QCOMPARE(ClipboardProxy::get()->outlineIndex().isValid(), request.isEmpty());
    // Pasting a second time may not repeat the request: the count stays at 1 because the first
    // paste emptied the clipboard.
    if (!request.isEmpty()) {
        emit SignalBus::get()->pasteMenuSelected();
        QCOMPARE(recorder.requests.size(), 1);
    }
}

// A cut does not outlast a rebuild. The text sent again is the same, so the rows themselves may
// well stay, and the paste still has to be refused.
void TestOutline::pasteAfterRebuildDoesNothing()
{
    OutlinePageFixture fixture;
    if (!QTest::qWaitForWindowActive(&fixture.page))
        QSKIP("no active window");
    fixture.select(QStringLiteral("Intro/Alpha"));
    emit SignalBus::get()->cutMenuSelected();
    emit SignalBus::get()->outlineHeadingsBuilt(fixture.file, OutlineHeading::fromMarkdown(OutlineTest::fixtureDocument()),
                                                false);
    RequestRecorder recorder;
    fixture.select(QStringLiteral("Outro"));
    emit SignalBus::get()->pasteMenuSelected();
    QVERIFY(recorder.requests.isEmpty());

    // Without the focus in the tree nothing is cut.
    fixture.page.treeView()->clearFocus();
    // Emptied first, so that a valid index found afterwards could only come from the cut tried
    // without the focus.
    ClipboardProxy::get()->clear();
    emit SignalBus::get()->cutMenuSelected();
    QVERIFY(!ClipboardProxy::get()->outlineIndex().isValid());
}

// Moving up asks for a place before the previous sibling and moving down for one after the next.
// At either end of the siblings the action is disabled and its request is empty, even where the
// parent has siblings of its own.
void TestOutline::moveUpAndDownAmongSiblings_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("upEnabled");
    QTest::addColumn<bool>("downEnabled");
    QTest::addColumn<QString>("upRequest");
    QTest::addColumn<QString>("downRequest");

    QTest::newRow("first child") << "Intro/Alpha" << false << true << "" << "after:Alpha>Beta";
    QTest::newRow("last child") << "Intro/Beta" << true << false << "before:Beta>Alpha" << "";
    QTest::newRow("only child") << "Intro/Alpha/Deep" << false << false << "" << "";
    QTest::newRow("last top level") << "Outro" << true << false << "before:Outro>Intro" << "";
}

void TestOutline::moveUpAndDownAmongSiblings()
{
    QFETCH(QString, selected);
    QFETCH(bool, upEnabled);
    QFETCH(bool, downEnabled);
    QFETCH(QString, upRequest);
    QFETCH(QString, downRequest);

    OutlinePageFixture fixture;
    if (!QTest::qWaitForWindowActive(&fixture.page))
        QSKIP("no active window");
    fixture.select(selected);
    ScriptedModalCalls modal;
    QMap<QString, bool> enabled;
    // Runs in place of the menu's blocking loop. The signal is sent by hand because the menu is
    // not opened on the screen, and whatever updates the actions on opening has to run before
    // their state is read. The null result means that no action was chosen.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::MenuAnswer([&enabled](QMenu &menu) -> QAction * {
        emit menu.aboutToShow();
        for (QAction *action : menu.actions())
            enabled[action->text()] = action->isEnabled();
        return nullptr;
    }));
    emit fixture.page.customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(enabled.value(QStringLiteral("Move Up")), upEnabled);
    QCOMPARE(enabled.value(QStringLiteral("Move Down")), downEnabled);
    QCOMPARE(enabled.value(QStringLiteral("Cut")), true);
    // Nothing has been cut or copied since the clipboard was emptied before this test.
    QCOMPARE(enabled.value(QStringLiteral("Paste")), false);

    RequestRecorder recorder;
    // One direction goes through the keyboard shortcut and the other through the slot, so both
    // ways in are covered. The shortcut also has to respect the ends: for "Alpha", the first
    // child, it makes no request.
    QTest::keyClick(fixture.page.treeView(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(recorder.requests.join(QLatin1Char('|')), upRequest);
    recorder.requests.clear();
    fixture.page.onMoveDownMenuSelected();
    QCOMPARE(recorder.requests.join(QLatin1Char('|')), downRequest);
}

void TestOutline::rebuildKeepsExpansionAndSelection()
{
    OutlinePageFixture fixture;
    OutlineTreeView *view = fixture.page.treeView();
    const QModelIndex alpha = fixture.model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha")});
    // The top-level rows are expanded by the build itself, without a stored path or a click.
    // "Alpha" lies a level deeper and has to be opened by hand.
    QVERIFY(view->isExpanded(fixture.model.index(0, 0)));
    view->expand(alpha);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(alpha).center());

    QSignalSpy selection(SignalBus::get(), &SignalBus::outlineSelectionChanged);
    // The flag is true here and false in the second rebuild below. With true the restored
    // selection is announced, carrying the offset where the heading text starts; with false the
    // count stays at 1 although the selected row changes.
    emit SignalBus::get()->outlineHeadingsBuilt(fixture.file, OutlineHeading::fromMarkdown(OutlineTest::fixtureDocument()),
                                                true);
    // Looked up again by path, since a plain model index may not be kept across a change of the
    // model.
    const QModelIndex alphaAgain = fixture.model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha")});
    QVERIFY(view->isExpanded(alphaAgain));
    QVERIFY(view->isExpanded(fixture.model.index(1, 0)));
    QCOMPARE(view->firstSelectedIndex(), alphaAgain);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.first().first().toInt(), alphaAgain.data(OutlineTreeModel::HeadingTextStartRole).toInt());

    // The mind map's choice is shown at the next rebuild.
    const QModelIndex outro = fixture.model.toModelIndex({QStringLiteral("Outro")});
    // The mind map names a heading by the offset of its text, the same value the outline sends for
    // its own selection.
    emit SignalBus::get()->mindMapSelectionChanged(outro.data(OutlineTreeModel::HeadingTextStartRole).toInt());
    emit SignalBus::get()->outlineHeadingsBuilt(fixture.file, OutlineHeading::fromMarkdown(OutlineTest::fixtureDocument()),
                                                false);
    QCOMPARE(fixture.model.getHeadingText(view->firstSelectedIndex()), QStringLiteral("Outro"));
    QCOMPARE(selection.count(), 1);
}

void TestOutline::flatOutlineKeepsItsExpansionsAcrossRebuildAndRestart()
{
    // Many top-level headings, each with a section holding a subsection.
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("# Top %1\n## Section %1\n### Sub %1\n").arg(i);
    const QString file = outlineTestFile(QStringLiteral("flat.md"));
    QString allTopLevel;
    // Builds the inside of the expected list with a comma before every entry but the first: ["Top
    // 0"],["Top 1"] and so on.
    for (int i = 0; i < 300; ++i)
        allTopLevel += QStringLiteral("%1[\"Top %2\"]").arg(i ? QStringLiteral(",") : QString()).arg(i);
    // Both sections lie below the top level. Only the one in "opened" is expanded by hand; the
    // other shows that a rebuild or restart does not open more than it should.
    const QStringList opened{QStringLiteral("Top 7"), QStringLiteral("Section 7")};
    const QStringList closed{QStringLiteral("Top 8"), QStringLiteral("Section 8")};
    {
        LeftColumnToolbar toolbar;
        OutlineTreeModel model;
        OutlinePage page(&toolbar, &model);
        toolbar.showOutlineView();
        page.resize(300, 400);
        page.show();
        // While a rebuild expands the rows the stored list stays as it was;
        // it is written once, with every expansion, when the rebuild is done.
        QStringList storedWhileExpanding;
        connect(page.treeView(), &QTreeView::expanded, this,
                [&] { storedWhileExpanding << storedRow(file).expandedHeadingPathsJson(); });
        emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(text), false);
        // The view reports 300 expansions, one for each top-level row, and each time the stored
        // list reads the same. Saving on every expansion would write a growing list 300 times.
        QCOMPARE(storedWhileExpanding.size(), 300);
        QCOMPARE(storedWhileExpanding.count(storedWhileExpanding.first()), 300);
        QCOMPARE(storedRow(file).expandedHeadingPathsJson(), QStringLiteral("[%1]").arg(allTopLevel));

        page.treeView()->expand(model.toModelIndex(opened));
        QVERIFY(!page.treeView()->isExpanded(model.toModelIndex(closed)));
        storedWhileExpanding.clear();
        // This list already holds 301 paths, the 300 top-level ones and the section just opened.
        const QString before = storedRow(file).expandedHeadingPathsJson();
        emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(text), false);
        // The rebuild expands 301 rows anew. If the list were emptied or saved halfway, one of the
        // values read during the expansions would differ from the list before.
        QCOMPARE(storedWhileExpanding.size(), 301);
        QCOMPARE(storedWhileExpanding.count(before), 301);
        QVERIFY(page.treeView()->isExpanded(model.toModelIndex(opened)));
        QVERIFY(!page.treeView()->isExpanded(model.toModelIndex(closed)));
        QVERIFY(page.treeView()->isExpanded(model.toModelIndex({QStringLiteral("Top 299")})));
    }
    // The section opened by hand comes after the top-level paths, since a new path is added at the
    // end. The page is gone by now, so this also shows that closing it does not report its rows as
    // collapsed and clear the list.
    const QString expected = QStringLiteral("[%1,[\"Top 7\",\"Section 7\"]]").arg(allTopLevel);
    QCOMPARE(storedRow(file).expandedHeadingPathsJson(), expected);

    // After a restart: the same rows open, the same ones closed.
    LeftColumnToolbar toolbar;
    // New objects for the same file: the state can reach them through the database and by no other
    // way.
    OutlineTreeModel model;
    OutlinePage page(&toolbar, &model);
    toolbar.showOutlineView();
    page.show();
    emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(text), false);
    QVERIFY(page.treeView()->isExpanded(model.toModelIndex(opened)));
    QVERIFY(!page.treeView()->isExpanded(model.toModelIndex(closed)));
    QVERIFY(page.treeView()->isExpanded(model.toModelIndex({QStringLiteral("Top 0")})));
    QCOMPARE(storedRow(file).expandedHeadingPathsJson(), expected);
}

void TestOutline::rebuildInPlaceShowsTheOutlineAsANewOneWould()
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("# Top %1\n## Section %1\n### Sub %1\n").arg(i);
    const QString file = outlineTestFile(QStringLiteral("in-place-page.md"));
    LeftColumnToolbar toolbar;
    OutlineTreeModel model;
    OutlinePage page(&toolbar, &model);
    toolbar.showOutlineView();
    page.resize(300, 400);
    page.show();
    // Clicking, scrolling and reading row rectangles below depend on a laid-out viewport, so the
    // window has to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    OutlineTreeView *view = page.treeView();
    emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(text), false);
    const QStringList opened{QStringLiteral("Top 7"), QStringLiteral("Section 7")};
    const QStringList renamed{QStringLiteral("Top 9"), QStringLiteral("Section 9")};
    view->expand(model.toModelIndex(opened));
    view->expand(model.toModelIndex(renamed));
    const QModelIndex chosen = model.toModelIndex({QStringLiteral("Top 40"), QStringLiteral("Section 40")});
    // The row lies far below the visible part. It has to be scrolled into view before the click,
    // or the centre of its rectangle would be outside the viewport.
    view->scrollTo(chosen);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(chosen).center());
    QCOMPARE(view->currentIndex(), chosen);
    // Held as persistent indexes to prove below that the rebuild kept these rows and did not
    // replace them with equal ones.
    const QPersistentModelIndex chosenRow(chosen);
    const QPersistentModelIndex renamedRow(model.toModelIndex(renamed));

    // A key typed under the first heading and a heading renamed: the rows
    // stay, but the outline is shown as it was on new rows.
    QString edited = text;
    // Adds 2 characters after the first heading, so every later heading moves while its text
    // stays. The line break in the search text keeps both replacements to one heading each.
    edited.replace(QStringLiteral("# Top 0\n"), QStringLiteral("# Top 0\nx\n"));
    edited.replace(QStringLiteral("## Section 9\n"), QStringLiteral("## Section nine\n"));
    // Before the rebuild 62 rows are open: the 60 top-level ones, "Section 7" and "Section 9". The
    // last is not opened again, which gives the 61 reports expected below.
    QSignalSpy expanded(view, &QTreeView::expanded);
    emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(edited), false);
    QVERIFY(chosenRow.isValid());
    QCOMPARE(QModelIndex(chosenRow), model.toModelIndex({QStringLiteral("Top 40"), QStringLiteral("Section 40")}));
    QVERIFY(renamedRow.isValid());
    QCOMPARE(model.getHeadingText(renamedRow), QStringLiteral("Section nine"));
    // Every row shown expanded is reported so once: the 60 top-level rows
    // and the stored section.
    QCOMPARE(expanded.count(), 61);
    QVERIFY(view->isExpanded(model.toModelIndex(opened)));
    // The renamed section's stored path names no heading now.
    QVERIFY(!view->isExpanded(renamedRow));
    QVERIFY(!storedRow(file).expandedHeadingPathsJson().contains(QStringLiteral("Section 9")));
    // Selected again, with no current row, and scrolled to the middle.
    QCOMPARE(view->firstSelectedIndex(), QModelIndex(chosenRow));
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
    // The click made the row current. After the rebuild it is selected but not current, just as if
    // the view had been filled with new rows.
    QVERIFY(!view->currentIndex().isValid());
    const QRect shown = view->visualRect(chosenRow);
    // One row height of tolerance, because the scroll position and the height of the viewport
    // seldom allow an exact middle.
    QVERIFY2(qAbs(shown.center().y() - view->viewport()->height() / 2) <= shown.height(),
             qPrintable(QStringLiteral("row at %1 of %2").arg(shown.center().y()).arg(view->viewport()->height())));
    // The result describes what is wrong with the picture and is empty if nothing is, so it
    // doubles as the failure message.
    const QString fault =
        WidgetGrab::grabAndCheck(&page, WidgetGrab::folder(QStringLiteral("outline")), QStringLiteral("rebuilt-in-place"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Nothing selected: the outline stays where it was scrolled to.
    model.setSelectedIndex(QModelIndex());
    emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(edited), false);
    QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
    const int scrolled = view->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    // Goes back to the first text, so the offsets and one heading really change. Equal headings
    // would leave the rows untouched and prove little about the scroll position.
    emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(text), false);
    // Lets delayed layout and scrolling happen before the position is compared.
    QApplication::processEvents();
    QCOMPARE(view->verticalScrollBar()->value(), scrolled);
}

// Two different conditions are checked. A new outline is ignored while the toolbar shows the
// projects; a missing outline is ignored while the page is hidden. The toolbar stays on the
// projects to the end, yet the last signal empties the outline because the page is shown again.
void TestOutline::outlineStaysWhileProjectsPageShown()
{
    OutlinePageFixture fixture;
    fixture.toolbar.showProjectsView();
    emit SignalBus::get()->outlineHeadingsBuilt(QStringLiteral("/other.md"),
                                                OutlineHeading::fromMarkdown(QStringLiteral("# Other\n")), false);
    QCOMPARE(fixture.model.rowCount(), 2);
    // The file path has to stay along with the rows. If it moved on alone, later selections and
    // expansions would be saved under the other file.
    QCOMPARE(fixture.model.filePath(), fixture.file);
    fixture.page.hide();
    emit SignalBus::get()->outlineNotFound();
    QCOMPARE(fixture.model.rowCount(), 2);
    fixture.page.show();
    emit SignalBus::get()->outlineNotFound();
    QCOMPARE(fixture.model.rowCount(), 0);
}

void TestOutline::deleteDialogConfirmsAndSaysTheTruth()
{
    auto heading = std::make_shared<OutlineHeading>();
    heading->setLevel(2);
    heading->setText(QStringLiteral("Less <than> more"));
    RequestRecorder recorder;
    OutlineDeleteDialog dialog(heading);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Delete"));
    QCOMPARE(dialog.objectName(), QStringLiteral("OutlineDeleteDialog"));
    // The label shows rich text, so the heading's own angle brackets have to be escaped; otherwise
    // "<than>" would be read as a tag and vanish from the question.
    QVERIFY(dialog.descriptionLabel()->text().contains(QStringLiteral("<em>Less &lt;than&gt; more</em>")));
    QVERIFY(!dialog.warningLabel()->text().contains(QStringLiteral("not be able to undo")));
    QVERIFY(dialog.warningLabel()->text().contains(QStringLiteral("Undo")));
    QCOMPARE(dialog.confirmCheckBox()->text(), QStringLiteral("Yes, please delete."));
    const QString fault =
        WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("outline")), QStringLiteral("delete-dialog"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QPushButton *ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
    // Deleting has to be confirmed first: the button follows the check box both ways, so
    // unchecking it disables the button again.
    QVERIFY(!ok->isEnabled());
    dialog.show();
    QTest::mouseClick(dialog.confirmCheckBox(), Qt::LeftButton);
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(dialog.confirmCheckBox(), Qt::LeftButton);
    QVERIFY(!ok->isEnabled());
    // Cancelling closes the dialog without a request. The same dialog is then used once more: the
    // box was left unchecked, so one click is enough to enable the button.
    dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(recorder.requests.isEmpty());
    QTest::mouseClick(dialog.confirmCheckBox(), Qt::LeftButton);
    ok->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The request carries the heading as it is, without the escaping used for the label, and the
    // source is the same object that the dialog was given.
    QCOMPARE(recorder.requests, QStringList({QStringLiteral("delete:Less <than> more")}));
    QCOMPARE(recorder.lastSource, heading);
}

void TestOutline::deleteFromPageOpensTheDialog()
{
    OutlinePageFixture fixture;
    RequestRecorder recorder;
    ScriptedModalCalls modal;
    // Called when the page runs its dialog, so it does what a user would: check the box, press the
    // button and hand the result back. The box is found by its object name, which therefore may
    // not change without this test.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        auto *box = dialog.findChild<CustomCheckBox *>(QStringLiteral("checkboxConfirm"));
        QTest::mouseClick(box, Qt::LeftButton);
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    }));
    // Without a selected row there is no section to ask about, so the dialog may not open at all,
    // and the scripted answer is still there for the second call.
    fixture.page.onDeleteMenuSelected(); // nothing selected yet
    QCOMPARE(modal.calls.size(), 0);
    fixture.select(QStringLiteral("Intro/Beta"));
    fixture.page.onDeleteMenuSelected();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(recorder.requests, QStringList({QStringLiteral("delete:Beta")}));
}

// The test class is declared in a source file and not in a header, so the code that moc generates
// for it has to be included here, after the full declaration.
QUILLORY_TEST_MAIN_GUI(TestOutline)
#include "tst_outline.moc"
