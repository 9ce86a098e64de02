// Sections moved, copied and dropped to another level, underlined headings
// among them, and deletes beside block quotes and definitions, made by the
// program's own Markdown panel in the real workspace beside the real outline
// page and mind map: the text after each edit to the byte, the outline it
// shows (every subsection one level below its heading), and one undo giving
// the original back.
#include "MindMapTestSupport.h"
#include "StructureEditTestSupport.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/outline/OutlineTreeView.h"
#include "tidytree/scene/TreeGraphicsItem.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Headings of levels 1, 2 and 3 above the form, and a level-1 one below it.
QString levelsDocument(const QString &form)
{
    return QStringLiteral("# A\n\na\n\n## B\n\nb\n\n### E\n\ne\n\n") + form + QStringLiteral("\n# Z\n\nz\n");
}

// Each outline row with the level of its heading, as the preview reads it
// in the text: "A/B/C 3".
QStringList rowsWithLevels(StructureWindow &fixture)
{
    QStringList rows;
    const QStringList paths = outlineRows(fixture.outlineModel);
    for (const QString &path : paths) {
        const QModelIndex index = fixture.index(path);
        const auto heading = fixture.outlineModel.getHeading(index);
        rows << path + QLatin1Char(' ') + QString::number(heading ? heading->level() : 0);
    }
    return rows;
}

// A subsection is one level below the heading it stands in, at every depth.
QString levelGap(const QStringList &rows)
{
    QMap<QString, int> levels;
    for (const QString &row : rows) {
        const QString path = row.section(QLatin1Char(' '), 0, -2);
        const int level = row.section(QLatin1Char(' '), -1).toInt();
        levels.insert(path, level);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0 && levels.value(path.left(slash)) + 1 != level)
            return row;
    }
    return QString();
}

} // namespace

class TestStructureEditLevels : public QObject
{
    Q_OBJECT

private slots:
    void sectionLandsAtTheLevelAsked_data();
    void sectionLandsAtTheLevelAsked();
    void editBesideQuoteOrDefinitions_data();
    void editBesideQuoteOrDefinitions();
    void frontMatterStaysAtTheTop_data();
    void frontMatterStaysAtTheTop();
    void firstTopicBelowFrontMatterAlone_data();
    void firstTopicBelowFrontMatterAlone();

private:
    // Runs the edit by the route a writer takes; the map's scene when the
    // edit is made on the map.
    void runLevelEdit(StructureWindow &fixture, const QString &operation, const QString &source,
                      const QString &target);
};

void TestStructureEditLevels::sectionLandsAtTheLevelAsked_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("rows");

    // Outline: "before" and "into" (the outline's requests), "copy" (copy
    // and paste in the outline page); map: "drop" onto a topic. Below,
    // "remove" (the outline's delete) and "movedown" (Ctrl+Down).
    const QString one = QStringLiteral("C\n===\n\nq\n\n## D\n\nd\n");
    const QString two = QStringLiteral("C\n---\n\nq\n\n### D\n\nd\n");
    const QString quote = QStringLiteral("> C\n> ===\n>\n> q\n>\n> ## D\n>\n> d\n");
    const QString item = QStringLiteral("- item\n\n  C\n  ===\n\n  q\n\n  ## D\n\n  d\n");
    const QString top = QStringLiteral("# A\n\na\n\n## B\n\nb\n\n### E\n\ne\n\n");
    const QString end = QStringLiteral("\n# Z\n\nz\n");

    // Underlined, level 1.
    QTest::newRow("=== moved into a level-2 heading: a \"#\" heading of level 3")
        << levelsDocument(one) << "into" << "C" << "A/B"
        << top + QStringLiteral("### C\n\nq\n\n#### D\n\nd\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/C 3", "A/B/C/D 4", "Z 1"});
    QTest::newRow("=== copied into a level-1 heading: underlined with \"-\"")
        << levelsDocument(one) << "copy" << "C" << "A"
        << top + QStringLiteral("C\n---\n\nq\n\n### D\n\nd\n\n") + one + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/C 2", "A/C/D 3", "C 1", "C/D 2", "Z 1"});
    QTest::newRow("=== dropped onto a level-3 heading: a \"#\" heading of level 4")
        << levelsDocument(one) << "drop" << "C" << "A/B/E"
        << top + QStringLiteral("#### C\n\nq\n\n##### D\n\nd\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/E/C 4", "A/B/E/C/D 5", "Z 1"});
    QTest::newRow("=== moved before a level-2 heading: underlined with \"-\"")
        << levelsDocument(one) << "before" << "C" << "A/B"
        << QStringLiteral("# A\n\na\n\nC\n---\n\nq\n\n### D\n\nd\n\n## B\n\nb\n\n### E\n\ne\n") + end
        << QStringList({"A 1", "A/C 2", "A/C/D 3", "A/B 2", "A/B/E 3", "Z 1"});

    // Underlined, level 2.
    QTest::newRow("--- moved into a level-1 heading: stays underlined")
        << levelsDocument(two) << "into" << "A/C" << "Z"
        << top + QStringLiteral("# Z\n\nz\n\n") + two
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "Z 1", "Z/C 2", "Z/C/D 3"});
    QTest::newRow("--- copied into a level-2 heading: a \"#\" heading of level 3")
        << levelsDocument(two) << "copy" << "A/C" << "A/B"
        << top + QStringLiteral("### C\n\nq\n\n#### D\n\nd\n\n") + two + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/C 3", "A/B/C/D 4", "A/C 2", "A/C/D 3", "Z 1"});
    QTest::newRow("--- dropped onto a level-3 heading: a \"#\" heading of level 4")
        << levelsDocument(two) << "drop" << "A/C" << "A/B/E"
        << top + QStringLiteral("#### C\n\nq\n\n##### D\n\nd\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/E/C 4", "A/B/E/C/D 5", "Z 1"});
    QTest::newRow("--- moved before a level-1 heading: underlined with \"=\"")
        << levelsDocument(two) << "before" << "A/C" << "Z"
        << top + QStringLiteral("C\n===\n\nq\n\n## D\n\nd\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "C 1", "C/D 2", "Z 1"});

    // Underlined in a block quote, level 1.
    QTest::newRow("quoted === moved into a level-2 heading: a \"#\" heading of level 3")
        << levelsDocument(quote) << "into" << "C" << "A/B"
        << top + QStringLiteral("> ### C\n>\n> q\n>\n> #### D\n>\n> d\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/C 3", "A/B/C/D 4", "Z 1"});
    QTest::newRow("quoted === copied into a level-1 heading: underlined with \"-\"")
        << levelsDocument(quote) << "copy" << "C" << "A"
        << top + QStringLiteral("> C\n> ---\n>\n> q\n>\n> ### D\n>\n> d\n\n") + quote + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/C 2", "A/C/D 3", "C 1", "C/D 2", "Z 1"});
    QTest::newRow("quoted === dropped onto a level-3 heading: a \"#\" heading of level 4")
        << levelsDocument(quote) << "drop" << "C" << "A/B/E"
        << top + QStringLiteral("> #### C\n>\n> q\n>\n> ##### D\n>\n> d\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/E/C 4", "A/B/E/C/D 5", "Z 1"});
    QTest::newRow("quoted === moved before a level-2 heading: underlined with \"-\"")
        << levelsDocument(quote) << "before" << "C" << "A/B"
        << QStringLiteral("# A\n\na\n\n> C\n> ---\n>\n> q\n>\n> ### D\n>\n> d\n\n## B\n\nb\n\n### E\n\ne\n") + end
        << QStringList({"A 1", "A/C 2", "A/C/D 3", "A/B 2", "A/B/E 3", "Z 1"});

    // Underlined in a list item, level 1: the item's first line stays
    // where it was, the section goes with its indentation.
    QTest::newRow("=== in a list item moved into a level-2 heading: a \"#\" heading of level 3")
        << levelsDocument(item) << "into" << "C" << "A/B"
        << top + QStringLiteral("  ### C\n\n  q\n\n  #### D\n\n  d\n\n- item\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/C 3", "A/B/C/D 4", "Z 1"});
    QTest::newRow("=== in a list item copied into a level-1 heading: underlined with \"-\"")
        << levelsDocument(item) << "copy" << "C" << "A"
        << top + QStringLiteral("  C\n  ---\n\n  q\n\n  ### D\n\n  d\n\n") + item + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/C 2", "A/C/D 3", "C 1", "C/D 2", "Z 1"});
    QTest::newRow("=== in a list item dropped onto a level-3 heading: a \"#\" heading of level 4")
        << levelsDocument(item) << "drop" << "C" << "A/B/E"
        << top + QStringLiteral("  #### C\n\n  q\n\n  ##### D\n\n  d\n\n- item\n") + end
        << QStringList({"A 1", "A/B 2", "A/B/E 3", "A/B/E/C 4", "A/B/E/C/D 5", "Z 1"});
    QTest::newRow("=== in a list item moved before a level-2 heading: underlined with \"-\"")
        << levelsDocument(item) << "before" << "C" << "A/B"
        << QStringLiteral("# A\n\na\n\n  C\n  ---\n\n  q\n\n  ### D\n\n  d\n\n## B\n\nb\n\n### E\n\ne\n\n- item\n") + end
        << QStringList({"A 1", "A/C 2", "A/C/D 3", "A/B 2", "A/B/E 3", "Z 1"});

    // An underlined heading of two lines cannot be one "#" heading and
    // read as it did (its line break becomes a blank): refused, with its
    // name.
    const QString twoLines = levelsDocument(QStringLiteral("Two\nlines\n===\n\nq\n"));
    QTest::newRow("two-line === moved into a level-2 heading is refused")
        << twoLines << "into" << "Two lines" << "A/B" << twoLines << QStringList();
}

void TestStructureEditLevels::runLevelEdit(StructureWindow &fixture, const QString &operation, const QString &source,
                                           const QString &target)
{
    if (operation == QLatin1String("drop")) {
        tidytree::TreeGraphicsScene *scene = fixture.showMap();
        QVERIFY(scene);
        const QString from = topicPath(scene->visibleTree(), fixture.sectionStart(source), QStringLiteral("0,"));
        const QString onto = topicPath(scene->visibleTree(), fixture.sectionStart(target), QStringLiteral("0,"));
        QVERIFY(!from.isEmpty() && !onto.isEmpty());
        tidytree::TreeGraphicsItem *item = scene->itemOfPath(MindMapTest::pathOf(onto));
        QVERIFY(item);
        scene->setSelectedPath(MindMapTest::pathOf(from));
        scene->restoreSelection();
        scene->setDraggedOverItem(item);
        emit scene->mouseDroppedItem();
    } else if (operation == QLatin1String("mapbefore")) {
        // The map's topic dragged up beside the target, a sibling of it:
        // dropped there, it goes before it.
        tidytree::TreeGraphicsScene *scene = fixture.showMap();
        QVERIFY(scene);
        const QString from = topicPath(scene->visibleTree(), fixture.sectionStart(source), QStringLiteral("0,"));
        const QString beside = topicPath(scene->visibleTree(), fixture.sectionStart(target), QStringLiteral("0,"));
        QVERIFY(!from.isEmpty() && !beside.isEmpty());
        tidytree::TreeGraphicsItem *dragged = scene->itemOfPath(MindMapTest::pathOf(from));
        tidytree::TreeGraphicsItem *sibling = scene->itemOfPath(MindMapTest::pathOf(beside));
        QVERIFY(dragged && sibling);
        scene->setSelectedPath(MindMapTest::pathOf(from));
        scene->restoreSelection();
        dragged->setPos(dragged->pos() + QPointF(0, sibling->sceneBoundingRect().top() - dragged->sceneBoundingRect().bottom() - 4));
        scene->setDraggedOverItem(nullptr);
        scene->setDraggedClosestSiblingItem(sibling);
        emit scene->mouseDroppedItem();
    } else if (operation == QLatin1String("movedown") || operation == QLatin1String("moveup")) {
        // Ctrl+Down or Ctrl+Up in the outline page.
        fixture.selectInOutline(source);
        QTest::keyClick(fixture.outlinePage->treeView(),
                        operation == QLatin1String("moveup") ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
    } else if (operation.startsWith(QLatin1String("topic "))) {
        // A new topic on the map, child number N of the source ("" for the
        // map's root), named by the target.
        tidytree::TreeGraphicsScene *scene = fixture.showMap();
        QVERIFY(scene);
        const bool root = source.isEmpty();
        const int key = root ? -1 : fixture.sectionStart(source);
        const QString path = root ? QStringLiteral("0,") : topicPath(scene->visibleTree(), key, QStringLiteral("0,"));
        QVERIFY(!path.isEmpty());
        emit scene->nodeInsertingRequested(path, root ? QVariant() : QVariant(key), operation.mid(6).toInt(), target);
    } else {
        fixture.requestOutlineEdit(operation, source, target);
    }
}

void TestStructureEditLevels::sectionLandsAtTheLevelAsked()
{
    QFETCH(QString, document);
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QFETCH(QStringList, rows);

    StructureWindow fixture(document);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), document);
    fixture.workspace->refreshOutline();
    QVERIFY(fixture.index(source).isValid() && fixture.index(target).isValid());
    const QStringList before = rowsWithLevels(fixture);
    QSignalSpy status(SignalBus::get(), &SignalBus::updateProgressNotification);
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    const int steps = history->currentIndex();

    runLevelEdit(fixture, operation, source, target);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(fixture.text(), expected);
    if (expected == document) {
        // Refused with a word that names the heading.
        const QString name = source.section(QLatin1Char('/'), -1);
        QTRY_VERIFY(std::any_of(status.cbegin(), status.cend(), [&](const QList<QVariant> &call) {
            return call.at(0).toString().contains(QLatin1String("not made"))
                   && call.at(0).toString().contains(QStringLiteral("heading \u201c") + name);
        }));
        QCOMPARE(history->currentIndex(), steps);
        QCOMPARE(rowsWithLevels(fixture), before);
        return;
    }
    QTRY_COMPARE(rowsWithLevels(fixture), rows);
    QVERIFY2(levelGap(rows).isEmpty(), qPrintable(levelGap(rows)));

    // One undo gives the original back, to the byte.
    if (operation == QLatin1String("drop")) {
        emit SignalBus::get()->undoMenuSelected();
    } else {
        DocumentEdit *editor = fixture.panel()->documentEdit();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    }
    QTRY_COMPARE(fixture.text().toUtf8(), document.toUtf8());
    QTRY_COMPARE(rowsWithLevels(fixture), before);
}

void TestStructureEditLevels::editBesideQuoteOrDefinitions_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("rows");

    // A block quote's lines above its first heading go with that heading:
    // the section before the quote ends where the quote begins.
    const QString quoted = QStringLiteral("## Del\n\ndel\n\n> Intro to the quote.\n>\n> ## Quoted\n>\n> quoted body\n");
    QTest::newRow("quote: the section before it deleted, the quote's first lines kept")
        << quoted << "remove" << "Del" << QString()
        << QStringLiteral("> Intro to the quote.\n>\n> ## Quoted\n>\n> quoted body\n") << QStringList({"Quoted 2"});
    QTest::newRow("quote: the section before it moved down, the quote kept whole")
        << quoted << "movedown" << "Del" << QString()
        << QStringLiteral("> Intro to the quote.\n>\n> ## Quoted\n>\n> quoted body\n\n## Del\n\ndel\n")
        << QStringList({"Quoted 2", "Del 2"});
    const QString definedInQuote =
        QStringLiteral("## Del\n\ndel\n\n> [d]: /x\n>\n> ## Quoted\n>\n> quoted body\n\n## Keep [link][d]\n");
    QTest::newRow("quote: a definition in it above its heading stays with the quote")
        << definedInQuote << "remove" << "Del" << QString()
        << QStringLiteral("> [d]: /x\n>\n> ## Quoted\n>\n> quoted body\n\n## Keep [link][d]\n")
        << QStringList({"Quoted 2", "Keep link 2"});

    // A heading amid a quote's lines taken out of it: the quote keeps its
    // opening lines, the section leaves its markers behind.
    QTest::newRow("quote: its heading moved down out of it")
        << QStringLiteral("# A\n\n> Intro to the quote.\n>\n> ## Quoted\n>\n> quoted body\n\n## B\n\nb\n")
        << "movedown" << "A/Quoted" << QString()
        << QStringLiteral("# A\n\n> Intro to the quote.\n>\n## B\n\nb\n\n## Quoted\n\nquoted body\n")
        << QStringList({"A 1", "A/B 2", "A/Quoted 2"});

    // A section put in front of a heading whose quote opens with other
    // lines goes in before the quote's first line, as in front of a list
    // item: the quote stays whole, with the heading it holds.
    const QString introduced = QStringLiteral("# Doc\n\n## Del\n\ndel\n\n> Intro to the quote.\n>\n> ## Quoted\n>\n"
                                              "> quoted body\n\n## Last\n\nl\n");
    const QString lastFirst = QStringLiteral("# Doc\n\n## Del\n\ndel\n\n## Last\n\nl\n\n> Intro to the quote.\n>\n"
                                             "> ## Quoted\n>\n> quoted body\n");
    const QStringList lastFirstRows({"Doc 1", "Doc/Del 2", "Doc/Last 2", "Doc/Quoted 2"});
    QTest::newRow("quote: a section moved up in front of its heading goes before the quote")
        << introduced << "moveup" << "Doc/Last" << QString() << lastFirst << lastFirstRows;
    QTest::newRow("quote: a section moved before its heading goes before the quote")
        << introduced << "before" << "Doc/Last" << "Doc/Quoted" << lastFirst << lastFirstRows;
    QTest::newRow("quote: a topic dropped on the map before its heading goes before the quote")
        << introduced << "mapbefore" << "Doc/Last" << "Doc/Quoted" << lastFirst << lastFirstRows;
    QTest::newRow("quote: a section moved up in front of its heading below a definition in it")
        << QStringLiteral("# Doc\n\n## Del\n\ndel\n\n> [d]: /x\n>\n> ## Quoted\n>\n> quoted body\n\n"
                          "## Last\n\nsee [l][d]\n")
        << "moveup" << "Doc/Last" << QString()
        << QStringLiteral("# Doc\n\n## Del\n\ndel\n\n## Last\n\nsee [l][d]\n\n> [d]: /x\n>\n> ## Quoted\n>\n"
                          "> quoted body\n")
        << lastFirstRows;
    QTest::newRow("quote: a new first subtopic in front of its heading goes before the quote")
        << QStringLiteral("# Doc\n\n> Intro to the quote.\n>\n> ## Quoted\n>\n> quoted body\n") << "topic 0" << "Doc"
        << "New" << QStringLiteral("# Doc\n\n## New\n\n> Intro to the quote.\n>\n> ## Quoted\n>\n> quoted body\n")
        << QStringList({"Doc 1", "Doc/New 2", "Doc/Quoted 2"});

    // In front of a heading further down a quote or a list item, whose lines
    // above go with the heading before it, the section goes into the quote,
    // as into the item.
    const QString laterInQuote =
        QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## Q2\n>\n> q2\n\n## Last\n\nl\n");
    const QStringList laterRows({"Doc 1", "Doc/Q1 2", "Doc/Last 2", "Doc/Q2 2"});
    QTest::newRow("quote: a section moved before its second heading goes into the quote")
        << laterInQuote << "before" << "Doc/Last" << "Doc/Q2"
        << QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## Last\n>\n> l\n>\n> ## Q2\n>\n> q2\n")
        << laterRows;
    QTest::newRow("list item: a section moved before its second heading goes into the item")
        << QStringLiteral("# Doc\n\n- Intro\n\n  ## Q1\n\n  q1\n\n  ## Q2\n\n  q2\n\n## Last\n\nl\n") << "before"
        << "Doc/Last" << "Doc/Q2"
        << QStringLiteral("# Doc\n\n- Intro\n\n  ## Q1\n\n  q1\n\n  ## Last\n\n  l\n\n  ## Q2\n\n  q2\n")
        << laterRows;
    // A fence the section leaves open is closed inside the quote, before
    // the heading that follows.
    QTest::newRow("quote: a section ending in an open fence moved up into it")
        << QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## Q2\n>\n> q2\n\n## Last\n\n```sh\nopen\n")
        << "before" << "Doc/Last" << "Doc/Q2"
        << QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## Last\n>\n> ```sh\n> open\n> ```\n>\n> ## Q2\n>\n"
                          "> q2\n")
        << laterRows;
    QTest::newRow("quote: a new topic after its first heading's section goes into the quote")
        << laterInQuote << "topic 1" << "Doc" << "New"
        << QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## New\n>\n> ## Q2\n>\n> q2\n\n## Last\n\nl\n")
        << QStringList({"Doc 1", "Doc/Q1 2", "Doc/New 2", "Doc/Q2 2", "Doc/Last 2"});
    QTest::newRow("quote: a section with a body of two paragraphs moved up into it")
        << QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## Q2\n>\n> q2\n\n## Last\n\nl\n\nm\n\n"
                          "## End\n\ne\n")
        << "before" << "Doc/Last" << "Doc/Q2"
        << QStringLiteral("# Doc\n\n> Intro\n>\n> ## Q1\n>\n> q1\n>\n> ## Last\n>\n> l\n>\n> m\n>\n> ## Q2\n>\n> q2\n\n"
                          "## End\n\ne\n")
        << QStringList({"Doc 1", "Doc/Q1 2", "Doc/Last 2", "Doc/Q2 2", "Doc/End 2"});

    // The opening lines a quoted heading leaves behind stay apart from the
    // quote that follows, as they were.
    const QString twoQuotes = QStringLiteral("# A\n\n> Intro\n>\n> ## Q1\n>\n> q1\n\n> ## Q2\n> q2\n");
    QTest::newRow("quote: its heading deleted, another quote below")
        << twoQuotes << "remove" << "A/Q1" << QString() << QStringLiteral("# A\n\n> Intro\n>\n\n> ## Q2\n> q2\n")
        << QStringList({"A 1", "A/Q2 2"});
    QTest::newRow("quote: its heading moved down past another quote")
        << twoQuotes << "movedown" << "A/Q1" << QString()
        << QStringLiteral("# A\n\n> Intro\n>\n\n> ## Q2\n> q2\n\n## Q1\n\nq1\n")
        << QStringList({"A 1", "A/Q2 2", "A/Q1 2"});

    // Definitions at the end, in a deleted section, that text above uses:
    // they stay; one only the section used goes with it.
    QTest::newRow("definitions at the end: the section holding them deleted")
        << QStringLiteral("# Doc\n\nSee [the site][s] and a note[^1].\n\n## Notes\n\nSome notes.\n\n"
                          "[s]: https://example.com\n[^1]: The note.\n")
        << "remove" << "Doc/Notes" << QString()
        << QStringLiteral("# Doc\n\nSee [the site][s] and a note[^1].\n\n[s]: https://example.com\n[^1]: The note.\n")
        << QStringList({"Doc 1"});
    QTest::newRow("definitions at the end: one used elsewhere stays, the section's own goes")
        << QStringLiteral("# Doc\n\nSee [the site][s].\n\n## Notes\n\nSome [own][o] notes.\n\n[o]: /own\n"
                          "[s]: https://example.com\n\n## After\n\nafter\n")
        << "remove" << "Doc/Notes" << QString()
        << QStringLiteral("# Doc\n\nSee [the site][s].\n\n[s]: https://example.com\n\n## After\n\nafter\n")
        << QStringList({"Doc 1", "Doc/After 2"});
    // A definition right above an underlined heading's text is read into
    // the heading's block: kept for the text that uses it, without the
    // heading.
    QTest::newRow("definitions: one above an underlined heading in the deleted section, used above")
        << QStringLiteral("# Doc\n\nsee [l][d]\n\n# Del\n\n[d]: /x\nGamma\n-----\n\ng\n") << "remove" << "Del"
        << QString() << QStringLiteral("# Doc\n\nsee [l][d]\n\n[d]: /x\n") << QStringList({"Doc 1"});
    QTest::newRow("definitions at the end: used by a heading after the section")
        << QStringLiteral("# Doc\n\n## Notes\n\nn\n\n[s]: /site\n\n## See [the site][s]\n")
        << "remove" << "Doc/Notes" << QString() << QStringLiteral("# Doc\n\n[s]: /site\n\n## See [the site][s]\n")
        << QStringList({"Doc 1", "Doc/See the site 2"});
}

void TestStructureEditLevels::editBesideQuoteOrDefinitions()
{
    QFETCH(QString, document);
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QFETCH(QStringList, rows);

    StructureWindow fixture(document);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), document);
    fixture.workspace->refreshOutline();
    QVERIFY(source.isEmpty() || fixture.index(source).isValid());
    const QStringList before = rowsWithLevels(fixture);
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    const int steps = history->currentIndex();

    runLevelEdit(fixture, operation, source, target);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(fixture.text(), expected);
    QTRY_COMPARE(rowsWithLevels(fixture), rows);
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), expected.toUtf8());

    // One undo, one step: the original to the byte.
    QTRY_COMPARE(history->currentIndex(), steps + 1);
    if (operation.startsWith(QLatin1String("topic "))) {
        emit SignalBus::get()->undoMenuSelected();
    } else {
        DocumentEdit *editor = fixture.panel()->documentEdit();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    }
    QTRY_COMPARE(fixture.text().toUtf8(), document.toUtf8());
    QTRY_COMPARE(rowsWithLevels(fixture), before);
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), document.toUtf8());
}

// A YAML block opening the file, as static-site tools read it, is no part
// of any section: the outline and the map list none of its lines, and every
// edit that could reach the top of the text leaves its lines first, as they
// were.
void TestStructureEditLevels::frontMatterStaysAtTheTop_data()
{
    QTest::addColumn<QString>("frontMatter");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("rows");

    const QString dashes = QStringLiteral("---\ntitle: Notes\ndate: 2026-12-25\n---\n");
    const QString dots = QStringLiteral("---\ntitle: Notes\ndate: 2026-12-25\n...\n");
    for (const QString &frontMatter : {dashes, dots}) {
        const QString closing = frontMatter == dots ? QStringLiteral("...") : QStringLiteral("---");
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("closed by %1: %2").arg(closing, QLatin1String(name))));
        };
        row("the second section moved up") << frontMatter << "moveup" << "B" << QString()
                                           << QStringLiteral("\n# B\n\nb\n\n# A\n\na\n") << QStringList({"B 1", "A 1"});
        row("the second section moved before the first") << frontMatter << "before" << "B" << "A"
                                                         << QStringLiteral("\n# B\n\nb\n\n# A\n\na\n")
                                                         << QStringList({"B 1", "A 1"});
        row("the first section moved down") << frontMatter << "movedown" << "A" << QString()
                                            << QStringLiteral("\n# B\n\nb\n\n# A\n\na\n") << QStringList({"B 1", "A 1"});
        row("a new first subtopic of the first section") << frontMatter << "topic 0" << "A" << "New"
                                                        << QStringLiteral("\n# A\n\na\n\n## New\n\n# B\n\nb\n")
                                                        << QStringList({"A 1", "A/New 2", "B 1"});
        row("the first section deleted") << frontMatter << "remove" << "A" << QString()
                                         << QStringLiteral("\n# B\n\nb\n") << QStringList({"B 1"});
        row("the first section cut and pasted into the second") << frontMatter << "cut" << "A" << "B"
                                                                << QStringLiteral("\n# B\n\nb\n\n## A\n\na\n")
                                                                << QStringList({"B 1", "B/A 2"});
        row("the second section cut and pasted into the first") << frontMatter << "cut" << "B" << "A"
                                                                << QStringLiteral("\n# A\n\na\n\n## B\n\nb\n")
                                                                << QStringList({"A 1", "A/B 2"});
    }
}

void TestStructureEditLevels::frontMatterStaysAtTheTop()
{
    QFETCH(QString, frontMatter);
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QStringList, rows);

    const QString document = frontMatter + QStringLiteral("\n# A\n\na\n\n# B\n\nb\n");
    StructureWindow fixture(document);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), document);
    fixture.workspace->refreshOutline();
    // The outline lists the headings of the text below the block only.
    QTRY_COMPARE(rowsWithLevels(fixture), QStringList({"A 1", "B 1"}));
    tidytree::TreeGraphicsScene *scene = fixture.showMap();
    QVERIFY(scene && scene->visibleTree());
    QCOMPARE(scene->visibleTree()->childrenCount, 2);
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    const int steps = history->currentIndex();

    runLevelEdit(fixture, operation, source, target);
    if (QTest::currentTestFailed())
        return;
    const QString expected = frontMatter + body;
    QTRY_COMPARE(fixture.text(), expected);
    QVERIFY(fixture.text().startsWith(frontMatter));
    QTRY_COMPARE(rowsWithLevels(fixture), rows);
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), expected.toUtf8());

    // One undo, one step: the original to the byte.
    QTRY_COMPARE(history->currentIndex(), steps + 1);
    emit SignalBus::get()->undoMenuSelected();
    QTRY_COMPARE(fixture.text().toUtf8(), document.toUtf8());
    QTRY_COMPARE(rowsWithLevels(fixture), QStringList({"A 1", "B 1"}));
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), document.toUtf8());
}

// The map's first topic of a document that holds front matter and no
// heading goes in below the front matter, which the map shows no topic of.
void TestStructureEditLevels::firstTopicBelowFrontMatterAlone_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");

    const QString frontMatter = QStringLiteral("---\ntitle: Notes\ndate: 2026-12-25\n---\n");
    QTest::newRow("front matter alone") << frontMatter << frontMatter + QStringLiteral("\n## New\n");
    QTest::newRow("front matter and a paragraph")
        << frontMatter + QStringLiteral("\nSome words.\n") << frontMatter + QStringLiteral("\nSome words.\n\n## New\n");
}

void TestStructureEditLevels::firstTopicBelowFrontMatterAlone()
{
    QFETCH(QString, document);
    QFETCH(QString, expected);

    StructureWindow fixture(document);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), document);
    fixture.workspace->refreshOutline();
    tidytree::TreeGraphicsScene *scene = fixture.showMap();
    QVERIFY(scene && scene->visibleTree());
    QCOMPARE(scene->visibleTree()->childrenCount, 0);
    QCOMPARE(fixture.outlineModel.rowCount(), 0);
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    const int steps = history->currentIndex();

    runLevelEdit(fixture, QStringLiteral("topic 0"), QString(), QStringLiteral("New"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(fixture.text(), expected);
    QTRY_COMPARE(rowsWithLevels(fixture), QStringList({"New 2"}));
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), expected.toUtf8());

    QTRY_COMPARE(history->currentIndex(), steps + 1);
    emit SignalBus::get()->undoMenuSelected();
    QTRY_COMPARE(fixture.text().toUtf8(), document.toUtf8());
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), document.toUtf8());
}

QUILLORY_TEST_MAIN_GUI(TestStructureEditLevels)
#include "tst_structureeditlevels.moc"
