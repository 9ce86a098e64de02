// Outline and mind-map edits of a document's structure, carried out by the
// program's own Markdown panel in the real workspace, beside the real outline
// page and mind map: the text after each edit, and one undo giving back the
// original to the byte.
#include "MindMapTestSupport.h"
#include "StructureEditTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/editing/panel/SectionBlocks.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/mindmap/MindMapView.h"
#include "app/outline/OutlinePage.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/outline/OutlineTreeView.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/widgets/CustomTabButtonFlat.h"
#include "app/workspace/CentralWorkspace.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/db/Project.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QDir>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Underlined headings of both kinds.
const char *const kUnderlined = "Title\n=====\n\nintro\n\nPart one\n--------\n\none\n\nPart two\n--------\n\ntwo\n";
// Headings in list items and block quotes.
const char *const kContainers = "# Notes\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n";
// TABs in a Makefile and in code, and "#" lines in a fence.
const char *const kTabs = "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n\n"
                          "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n";
// Sections at the very start and the very end, the last without a line end.
const char *const kEdges = "# First\n\nf\n\n# Middle\n\nm\n\n# Last\n\nl";
// Headings whose text starts with inline markup, one with a closing run.
const char *const kMarkup = "# *Hello* world\n\nh\n\n# `code` tail\n\nc\n\n# [Guide](url) intro\n\ng\n\n"
                            "# <em>Big</em> news\n\nb\n\n## **Old** style ##\n\no\n\n_Under_ lined\n---\n\nu\n";
// An empty heading between two others.
const char *const kEmpty = "# Intro\n\ni\n\n#\n\ne\n\n# End\n";
// Runs of blank lines in a fence (some of blanks only), in indented code and
// in prose, far from the first heading.
const char *const kBlankRuns = "# First\n\nf\n\n# Code\n\n```python\ndef f():\n    x = 1\n\n\n\n    return x\n"
                               "    \n    \n    \n```\n\n    a = 1\n\n\n\n    b = 2\n\nprose\n\n\n\nmore\n\n"
                               "# Last\n\nl\n";
// The last section ends in a code fence that is never closed.
const char *const kOpenFence = "# First\n\nf\n\n# Last\n\n````sh\necho one\n\necho two";

// Headings in list items, four columns in, after a tab, and in a nested
// list: headings to the outline and the map all the same.
const char *const kIndented = "# Guide\n\n1.  Step one\n\n    # Inside step\n\n    text\n\n- item\n\n\t# Tabbed\n\n"
                              "- outer\n  - inner\n\n    ## Deep\n\n# End\n\ne\n";
// The same one level further down, below a section that moves up.
const char *const kIndentedBelow = "# Top\n\n## Guide\n\n1.  Step one\n\n    ### Inside step\n\n- item\n\n"
                                   "\t### Tabbed\n\n- outer\n  - inner\n\n    #### Deep\n\n# End\n\ne\n";
// The last section ends in an HTML comment, or a "<pre>", never closed.
const char *const kOpenComment = "# A\n\na\n\n# B\n\nb\n\n<!-- draft note\nmore";
const char *const kOpenPre = "# A\n\na\n\n# B\n\n<pre>\n  kept as typed\n";
// Lines of a no-break space and of an ideographic space, typed as spacers.
const char *const kSpacers = "# A\n\na\n\n\u00a0\n\n\u3000\n\n# B\n\nb\n\n# C\n\nc\n";
// Headings written without blank lines.
const char *const kTight = "# Title\n## Alpha\nA text\n## Beta\nB text\n";

} // namespace

class TestStructureEdits : public QObject
{
    Q_OBJECT

private slots:
    void editKeepsTheText_data();
    void editKeepsTheText();
    void movedDownAndUpAgain_data();
    void movedDownAndUpAgain();
    void editAfterAQuickUndo();
    void editOnAnOutdatedOutlineIsRefused();
    void quickEditsAreUndoneOneByOne();
    void pastedLinesInATopicBecomeOneLine();
    void mapOfAnotherDocumentSelectsItsRoot();
    void mapFollowsAnUndoAfterAnotherTab();
    void mapFollowsAnUndoOfTheTextBehindIt();
    void outsideChangeWhileATopicIsNamed_data();
    void outsideChangeWhileATopicIsNamed();
    void renamedHeadingKeepsWhatTheNameLeft_data();
    void renamedHeadingKeepsWhatTheNameLeft();

private:
    void addUnderlinedRenameRows();
    void addListItemRows();
    void addInlineMarkupRows();
    void addCheckedEditRows();
    void addReaderViewRows();
    void addUndefinedNoteRenameRows();
};

void TestStructureEdits::editKeepsTheText_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    // Outline: "before", "after", "into" (drops) and "copy" (copy and paste
    // in the outline page); map: "rename" and "delete".
    const QString underlined = QString::fromLatin1(kUnderlined);
    QTest::newRow("underlined: rename keeps the underline")
        << underlined << "rename" << "Title/Part one" << "First"
        << "Title\n=====\n\nintro\n\nFirst\n--------\n\none\n\nPart two\n--------\n\ntwo\n";
    QTest::newRow("underlined: rename of the level-1 heading")
        << underlined << "rename" << "Title" << "Book"
        << "Book\n=====\n\nintro\n\nPart one\n--------\n\none\n\nPart two\n--------\n\ntwo\n";
    QTest::newRow("underlined: moved up, apart from the heading below")
        << underlined << "before" << "Title/Part two" << "Title/Part one"
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n\nPart one\n--------\n\none\n";
    QTest::newRow("underlined: moved down")
        << underlined << "after" << "Title/Part one" << "Title/Part two"
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n\nPart one\n--------\n\none\n";
    // One level below a level-2 heading an underlined heading cannot be:
    // it becomes a "#" heading of level 3.
    QTest::newRow("underlined: moved into, one level below")
        << underlined << "into" << "Title/Part one" << "Title/Part two"
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n\n### Part one\n\none\n";
    QTest::newRow("underlined: deleted")
        << underlined << "delete" << "Title/Part one" << QString()
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n";
    QTest::newRow("underlined: copied into")
        << underlined << "copy" << "Title/Part two" << "Title/Part one"
        << "Title\n=====\n\nintro\n\nPart one\n--------\n\none\n\n### Part two\n\ntwo\n\n"
           "Part two\n--------\n\ntwo\n";

    const QString containers = QString::fromLatin1(kContainers);
    QTest::newRow("list item: deleted with its marker")
        << containers << "delete" << "Notes/Beta" << QString()
        << "# Notes\n\n- ## Alpha\n  a\n> ## Quote\n> q\n\n# End\n\ne\n";
    QTest::newRow("quote: deleted with its markers")
        << containers << "delete" << "Notes/Quote" << QString()
        << "# Notes\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n# End\n\ne\n";
    QTest::newRow("quote: moved up with its markers")
        << containers << "before" << "Notes/Quote" << "Notes/Alpha"
        << "# Notes\n\n> ## Quote\n> q\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n# End\n\ne\n";
    QTest::newRow("list item: moved down, re-levelled, marker kept")
        << containers << "after" << "Notes/Alpha" << "End"
        << "# Notes\n\n- ## Beta\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n- # Alpha\n  a\n";
    QTest::newRow("quote: moved into, re-levelled, markers kept")
        << containers << "into" << "Notes/Quote" << "End"
        << "# Notes\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n# End\n\ne\n\n> ## Quote\n> q\n";
    QTest::newRow("list item: renamed")
        << containers << "rename" << "Notes/Beta" << "Gamma"
        << "# Notes\n\n- ## Alpha\n  a\n- ## Gamma\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n";
    QTest::newRow("list item: copied into another level")
        << containers << "copy" << "Notes/Beta" << "Notes/Alpha"
        << "# Notes\n\n- ## Alpha\n  a\n- ### Beta\n  b\n\n- ## Beta\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n";

    const QString tabs = QString::fromLatin1(kTabs);
    QTest::newRow("tabs: code moved up")
        << tabs << "before" << "Code" << "Build"
        << "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n\n"
           "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n";
    QTest::newRow("tabs: Makefile moved down")
        << tabs << "after" << "Build" << "Code"
        << "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n\n"
           "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n";
    QTest::newRow("tabs: Makefile copied into the code")
        << tabs << "copy" << "Build" << "Code"
        << "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n\n"
           "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n\n"
           "## Build\n\n```make\nall:\n\tcc -o app main.c\n```\n";
    QTest::newRow("tabs: code moved into the Makefile")
        << tabs << "into" << "Code" << "Build"
        << "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n\n"
           "## Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n";
    QTest::newRow("tabs: deleted")
        << tabs << "delete" << "Build" << QString()
        << "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n";

    const QString edges = QString::fromLatin1(kEdges);
    QTest::newRow("edges: last moved to the start")
        << edges << "before" << "Last" << "First" << "# Last\n\nl\n\n# First\n\nf\n\n# Middle\n\nm";
    QTest::newRow("edges: first moved to the end")
        << edges << "after" << "First" << "Last" << "# Middle\n\nm\n\n# Last\n\nl\n\n# First\n\nf";
    QTest::newRow("edges: first deleted") << edges << "delete" << "First" << QString() << "# Middle\n\nm\n\n# Last\n\nl";
    QTest::newRow("edges: last deleted") << edges << "delete" << "Last" << QString() << "# First\n\nf\n\n# Middle\n\nm\n\n";
    QTest::newRow("edges: last renamed") << edges << "rename" << "Last" << "Omega"
                                         << "# First\n\nf\n\n# Middle\n\nm\n\n# Omega\n\nl";
    QTest::newRow("edges: last copied into the first")
        << edges << "copy" << "Last" << "First" << "# First\n\nf\n\n## Last\n\nl\n\n# Middle\n\nm\n\n# Last\n\nl";

    // A rename replaces the heading's whole content, inline markup at its
    // start included; a closing run and an underline stay.
    const QString markup = QString::fromLatin1(kMarkup);
    const QString markupTail = QStringLiteral("# `code` tail\n\nc\n\n# [Guide](url) intro\n\ng\n\n"
                                              "# <em>Big</em> news\n\nb\n\n## **Old** style ##\n\no\n\n"
                                              "_Under_ lined\n---\n\nu\n");
    QTest::newRow("markup: emphasis at the start renamed")
        << markup << "rename" << "Hello world" << "Greetings" << QStringLiteral("# Greetings\n\nh\n\n") + markupTail;
    QTest::newRow("markup: code span at the start renamed")
        << markup << "rename" << "code tail" << "New"
        << QString(markup).replace(QStringLiteral("# `code` tail\n"), QStringLiteral("# New\n"));
    QTest::newRow("markup: link at the start renamed")
        << markup << "rename" << "Guide intro" << "New"
        << QString(markup).replace(QStringLiteral("# [Guide](url) intro\n"), QStringLiteral("# New\n"));
    QTest::newRow("markup: HTML at the start renamed")
        << markup << "rename" << "Big news" << "New"
        << QString(markup).replace(QStringLiteral("# <em>Big</em> news\n"), QStringLiteral("# New\n"));
    QTest::newRow("markup: closing run kept")
        << markup << "rename" << "Big news/Old style" << "New"
        << QString(markup).replace(QStringLiteral("## **Old** style ##\n"), QStringLiteral("## New ##\n"));
    QTest::newRow("markup: underlined heading renamed")
        << markup << "rename" << "Big news/Under lined" << "New"
        << QString(markup).replace(QStringLiteral("_Under_ lined\n---\n"), QStringLiteral("New\n---\n"));

    const QString empty = QString::fromLatin1(kEmpty);
    QTest::newRow("empty heading: named")
        << empty << "rename" << "" << "Named" << "# Intro\n\ni\n\n# Named\n\ne\n\n# End\n";

    // The clean-up after an edit keeps to the gap the edit opened or closed:
    // blank lines in code and in prose elsewhere stay as they are.
    const QString blankRuns = QString::fromLatin1(kBlankRuns);
    QTest::newRow("blank runs: first heading renamed")
        << blankRuns << "rename" << "First" << "Start" << QString(blankRuns).replace(0, 7, QStringLiteral("# Start"));
    QTest::newRow("blank runs: section with code moved up")
        << blankRuns << "before" << "Last" << "Code"
        << "# First\n\nf\n\n# Last\n\nl\n\n# Code\n\n```python\ndef f():\n    x = 1\n\n\n\n    return x\n"
           "    \n    \n    \n```\n\n    a = 1\n\n\n\n    b = 2\n\nprose\n\n\n\nmore\n";
    QTest::newRow("blank runs: first section deleted")
        << blankRuns << "delete" << "First" << QString() << blankRuns.mid(blankRuns.indexOf(QLatin1String("# Code")));

    // A typed name keeps its reading: a closing run it ends with is escaped.
    QTest::newRow("typed name: trailing hash")
        << edges << "rename" << "Middle" << "Trailing #" << "# First\n\nf\n\n# Trailing \\#\n\nm\n\n# Last\n\nl";
    QTest::newRow("typed name: hashes only")
        << edges << "rename" << "Middle" << "##" << "# First\n\nf\n\n# \\##\n\nm\n\n# Last\n\nl";
    QTest::newRow("typed name: underlined, starting as a list item")
        << underlined << "rename" << "Title/Part one" << "- item"
        << "Title\n=====\n\nintro\n\n\\- item\n--------\n\none\n\nPart two\n--------\n\ntwo\n";

    // A section whose code fence is never closed gets its fence closed where
    // text follows it, so that it swallows nothing.
    const QString openFence = QString::fromLatin1(kOpenFence);
    QTest::newRow("open fence: moved before another")
        << openFence << "before" << "Last" << "First"
        << "# Last\n\n````sh\necho one\n\necho two\n````\n\n# First\n\nf";
    QTest::newRow("open fence: copied into another")
        << openFence << "copy" << "Last" << "First"
        << "# First\n\nf\n\n## Last\n\n````sh\necho one\n\necho two\n````\n\n"
           "# Last\n\n````sh\necho one\n\necho two";
    QTest::newRow("open fence: another moved after it")
        << openFence << "after" << "First" << "Last"
        << "# Last\n\n````sh\necho one\n\necho two\n````\n\n# First\n\nf";

    // A heading in a list item is found where the parsed text puts it, four
    // columns in or after a tab: renamed, it keeps its "#" run.
    const QString indented = QString::fromLatin1(kIndented);
    QTest::newRow("indented: four columns in, renamed")
        << indented << "rename" << "Inside step" << "Renamed"
        << QString(indented).replace(QStringLiteral("    # Inside step"), QStringLiteral("    # Renamed"));
    QTest::newRow("indented: after a tab, renamed")
        << indented << "rename" << "Tabbed" << "Renamed"
        << QString(indented).replace(QStringLiteral("\t# Tabbed"), QStringLiteral("\t# Renamed"));
    QTest::newRow("indented: in a nested list, renamed")
        << indented << "rename" << "Tabbed/Deep" << "Renamed"
        << QString(indented).replace(QStringLiteral("    ## Deep"), QStringLiteral("    ## Renamed"));
    // Re-levelled with the section they stand in.
    QTest::newRow("indented: re-levelled on a move")
        << QString::fromLatin1(kIndentedBelow) << "before" << "Top/Guide" << "Top"
        << "# Guide\n\n1.  Step one\n\n    ## Inside step\n\n- item\n\n\t## Tabbed\n\n- outer\n  - inner\n\n"
           "    ### Deep\n\n# Top\n\n# End\n\ne\n";

    // An HTML block that runs to its end marker is closed where text comes
    // after it, as an open fence is.
    const QString openComment = QString::fromLatin1(kOpenComment);
    QTest::newRow("open comment: moved before another")
        << openComment << "before" << "B" << "A" << "# B\n\nb\n\n<!-- draft note\nmore\n-->\n\n# A\n\na";
    QTest::newRow("open comment: another moved after it")
        << openComment << "after" << "A" << "B" << "# B\n\nb\n\n<!-- draft note\nmore\n-->\n\n# A\n\na";
    const QString openPre = QString::fromLatin1(kOpenPre);
    QTest::newRow("open pre: moved before another")
        << openPre << "before" << "B" << "A" << "# B\n\n<pre>\n  kept as typed\n</pre>\n\n# A\n\na\n";
    QTest::newRow("open pre: another moved after it")
        << openPre << "after" << "A" << "B" << "# B\n\n<pre>\n  kept as typed\n</pre>\n\n# A\n\na\n";

    // Only spaces and tabs make a line blank: the spacers stay.
    const QString spacers = QString::fromUtf8(kSpacers);
    QTest::newRow("spacers: section beside them deleted")
        << spacers << "delete" << "B" << QString()
        << QString::fromUtf8("# A\n\na\n\n\u00a0\n\n\u3000\n\n# C\n\nc\n");
    QTest::newRow("spacers: section beside them moved")
        << spacers << "before" << "C" << "B"
        << QString::fromUtf8("# A\n\na\n\n\u00a0\n\n\u3000\n\n# C\n\nc\n\n# B\n\nb\n");

    // A move keeps the lines as they were written: no blank line is added.
    const QString tight = QString::fromLatin1(kTight);
    QTest::newRow("no blank lines: moved up")
        << tight << "before" << "Title/Beta" << "Title/Alpha" << "# Title\n## Beta\nB text\n## Alpha\nA text\n";
    QTest::newRow("no blank lines: moved down")
        << QStringLiteral("# Title\n## Beta\nB text\n## Alpha\nA text\n") << "after" << "Title/Beta" << "Title/Alpha"
        << tight;

    addUnderlinedRenameRows();
    addListItemRows();
    addInlineMarkupRows();
    addCheckedEditRows();
    addReaderViewRows();
    addUndefinedNoteRenameRows();
}

// Renames of underlined headings of both levels, with text of each kind
// right below them and with link definitions above them: the heading's own
// lines are replaced, its underline and whatever stands around it stay.
void TestStructureEdits::addUnderlinedRenameRows()
{
    const QList<QPair<QString, QString>> below = {
        {"paragraph", "First paragraph right below.\n"},
        {"heading", "# Next\n\nn\n"},
        {"list", "- item\n"},
        {"quote", "> quoted\n"},
        {"fence", "```\ncode\n```\n"},
        {"nothing", ""},
    };
    for (const QString &underline : {QStringLiteral("====="), QStringLiteral("-----")}) {
        const QString level = underline.startsWith(QLatin1Char('=')) ? QStringLiteral("level 1") : QStringLiteral("level 2");
        for (const auto &kind : below) {
            const QString after = QLatin1Char('\n') + underline + QLatin1Char('\n') + kind.second;
            QTest::newRow(qPrintable(QStringLiteral("underlined %1, %2 below: renamed").arg(level, kind.first)))
                << QStringLiteral("Title") + after << "rename" << "Title" << "Book" << QStringLiteral("Book") + after;
            QTest::newRow(qPrintable(QStringLiteral("underlined %1, definition above, %2 below: renamed")
                                         .arg(level, kind.first)))
                << QStringLiteral("[r]: /u\nGamma") + after + QStringLiteral("\nSee [g][r].\n") << "rename" << "Gamma"
                << "New G" << QStringLiteral("[r]: /u\nNew G") + after + QStringLiteral("\nSee [g][r].\n");
        }
        QTest::newRow(qPrintable(QStringLiteral("underlined %1, two definitions above: renamed").arg(level)))
            << QStringLiteral("# Top\n\n[a]: /a\n[b]: /b 'B'\nGamma\n") + underline + QStringLiteral("\ntext [x][a] [y][b]\n")
            << "rename" << (level == QLatin1String("level 1") ? "Gamma" : "Top/Gamma") << "New G"
            << QStringLiteral("# Top\n\n[a]: /a\n[b]: /b 'B'\nNew G\n") + underline + QStringLiteral("\ntext [x][a] [y][b]\n");
        QTest::newRow(qPrintable(QStringLiteral("underlined %1, two lines, text below: renamed").arg(level)))
            << QStringLiteral("Two\nlines\n") + underline + QStringLiteral("\nbelow\n") << "rename" << "Two lines" << "One"
            << QStringLiteral("One\n") + underline + QStringLiteral("\nbelow\n");
        QTest::newRow(qPrintable(QStringLiteral("underlined %1 in a quote, text below: renamed").arg(level)))
            << QStringLiteral("> Title\n> ") + underline + QStringLiteral("\n> quoted\n") << "rename" << "Title" << "Book"
            << QStringLiteral("> Book\n> ") + underline + QStringLiteral("\n> quoted\n");
        QTest::newRow(qPrintable(QStringLiteral("underlined %1 in a list item, text below: renamed").arg(level)))
            << QStringLiteral("- Title\n  ") + underline + QStringLiteral("\n  text\n") << "rename" << "Title" << "Book"
            << QStringLiteral("- Book\n  ") + underline + QStringLiteral("\n  text\n");
    }
}

// Headings inside list items of each kind (bullet and ordered, indented by
// spaces or by a tab, nested), next to moves, new topics and cut and paste:
// every heading stays a heading.
void TestStructureEdits::addListItemRows()
{
    struct Item
    {
        const char *name;
        QString lead;
        QString indent;
    };
    const QList<Item> items = {
        {"bullet, spaces", "- item\n\n", "  "},
        {"bullet, tab", "- item\n\n", "\t"},
        {"ordered, three spaces", "1. Step one\n\n", "   "},
        {"ordered, four spaces", "1.  Step one\n\n", "    "},
        {"ordered, tab", "1. Step one\n\n", "\t"},
        {"nested bullets", "- outer\n  - inner\n\n", "    "},
        {"nested ordered", "1. outer\n   1. inner\n\n", "      "},
    };
    for (const Item &item : items) {
        const QString &in = item.indent;
        const QString list = item.lead + in + QStringLiteral("# Inner\n\n") + in + QStringLiteral("inner text\n");
        const QString document = QStringLiteral("# Start\n\ns\n\n") + list + QStringLiteral("\n# End\n\ne\n");
        // Moved up over the heading in the list: it goes in before the
        // list item, whose first lines stay with the heading it holds.
        QTest::newRow(qPrintable(QStringLiteral("list item, %1: a section moved up over its heading").arg(item.name)))
            << document << "before" << "End" << "Inner"
            << QStringLiteral("# Start\n\ns\n\n# End\n\ne\n\n") + list;
        // A new topic between the heading above the list and the one in it:
        // the item's first lines stay with the heading it holds.
        QTest::newRow(qPrintable(QStringLiteral("list item, %1: a new topic before its heading").arg(item.name)))
            << document << "topic 1" << "" << "New"
            << QStringLiteral("# Start\n\ns\n\n# New\n\n") + item.lead + in + QStringLiteral("# Inner\n\n") + in
                   + QStringLiteral("inner text\n\n# End\n\ne\n");
        // Cut from the list and pasted into a section of its own: indented
        // by four columns or a tab it would read as code there, so it leaves
        // the list's indentation behind; indented less, it reads as a
        // heading as it is, and its lines stay as they were written.
        const QString out = in.size() < 4 && !in.contains(QLatin1Char('\t')) ? in : QString();
        const QString nested = QStringLiteral("# Guide\n\n") + item.lead + in + QStringLiteral("## Deep\n\n") + in
                               + QStringLiteral("deep text\n\n# Top\n\nt\n");
        QTest::newRow(qPrintable(QStringLiteral("list item, %1: its heading cut and pasted out of the list").arg(item.name)))
            << nested << "cut" << "Guide/Deep" << "Top"
            << QStringLiteral("# Guide\n\n") + item.lead + QStringLiteral("# Top\n\nt\n\n") + out
                   + QStringLiteral("## Deep\n\n") + out + QStringLiteral("deep text\n");
        // Moved down out of the list, behind the section that follows.
        QTest::newRow(qPrintable(QStringLiteral("list item, %1: its heading moved down out of the list").arg(item.name)))
            << document << "after" << "Inner" << "End"
            << QStringLiteral("# Start\n\ns\n\n") + item.lead + QStringLiteral("# End\n\ne\n\n") + out
                   + QStringLiteral("# Inner\n\n") + out + QStringLiteral("inner text\n");
    }
    // In a list item inside a block quote: the section goes in before the
    // quote, which stays whole with the heading it holds.
    const QString quoted = QStringLiteral("# Start\n\ns\n\n> - item\n>\n>   # Inner\n>\n>   inner text\n\n# End\n\ne\n");
    QTest::newRow("list item in a quote: a section moved up over its heading goes in before the quote")
        << quoted << "before" << "End" << "Inner"
        << QStringLiteral("# Start\n\ns\n\n# End\n\ne\n\n> - item\n>\n>   # Inner\n>\n>   inner text\n");
    // A new topic after the section above the quote goes before the quote:
    // the item's lines stay with the heading it holds.
    QTest::newRow("list item in a quote: a new topic goes in before the quote")
        << quoted << "topic 1" << "" << "New"
        << QStringLiteral("# Start\n\ns\n\n# New\n\n> - item\n>\n>   # Inner\n>\n>   inner text\n\n# End\n\ne\n");
}

// What the map shows of a heading with inline markup, and names typed into
// it: every word the preview shows is on the topic, a name that only adds
// words keeps the markup, and a typed name reads back as typed.
void TestStructureEdits::addInlineMarkupRows()
{
    const QString mixed = QStringLiteral("# Top\n\n## [Link](http://x) and `code` &amp; &copy;\n\nbody\n");
    QTest::newRow("inline: link, code and entities, a word appended")
        << mixed << "rename" << QString::fromUtf8("Top/Link and code & \u00a9") << QString::fromUtf8("Link and code & \u00a9 more")
        << QStringLiteral("# Top\n\n## [Link](http://x) and `code` &amp; &copy; more\n\nbody\n");
    const QString code = QStringLiteral("## a `code` b\n\nbody\n");
    QTest::newRow("inline: code span, a word appended")
        << code << "rename" << "a code b" << "a code b more" << "## a `code` b more\n\nbody\n";
    QTest::newRow("inline: code span, a word put in front")
        << code << "rename" << "a code b" << "so a code b" << "## so a `code` b\n\nbody\n";
    QTest::newRow("inline: code span, a word put in the middle")
        << code << "rename" << "a code b" << "a code and b" << "## a `code` and b\n\nbody\n";
    QTest::newRow("inline: code span, the last word deleted")
        << code << "rename" << "a code b" << "a code" << "## a `code`\n\nbody\n";
    QTest::newRow("inline: code span, the last word beside it changed")
        << code << "rename" << "a code b" << "a code x" << "## a `code` x\n\nbody\n";
    QTest::newRow("inline: code span, a middle word changed")
        << QStringLiteral("## a `code` b c\n\nbody\n") << "rename" << "a code b c" << "a code x c"
        << "## a `code` x c\n\nbody\n";
    QTest::newRow("inline: two-line underlined heading with code and an entity, a middle word changed")
        << QStringLiteral("Some `code` here\nand &copy; more\n=====\n\nbody\n") << "rename"
        << QString::fromUtf8("Some code here and \u00a9 more") << QString::fromUtf8("Some code there and \u00a9 more")
        << QStringLiteral("Some `code` there\nand &copy; more\n=====\n\nbody\n");
    QTest::newRow("inline: code span alone, a word appended")
        << QStringLiteral("# Top\n\n## ``a`b``\n\nbody\n") << "rename" << "Top/a`b" << "a`b c"
        << "# Top\n\n## ``a`b`` c\n\nbody\n";
    QTest::newRow("inline: emphasis and entity, a word appended behind a closing run")
        << QStringLiteral("## *Old* &amp; new ##\n") << "rename" << "Old & new" << "Old & new too"
        << "## *Old* &amp; new too ##\n";
    QTest::newRow("inline: underlined with code, a word appended")
        << QStringLiteral("A `c` b\n---\ntext\n") << "rename" << "A c b" << "A c b x" << "A `c` b x\n---\ntext\n";
    QTest::newRow("inline: HTML tags, the word between them changed")
        << QStringLiteral("# <em>Big</em> news\n") << "rename" << "Big news" << "Small news" << "# <em>Small</em> news\n";
    // Markup whose end is not the first ">" in it: placed where the parser
    // reads it, and kept.
    QTest::newRow("inline: comment holding \">\" and tags, a word appended")
        << QStringLiteral("## a <!-- x > y --><b>z</b> c\n") << "rename" << "a z c" << "a z c now"
        << "## a <!-- x > y --><b>z</b> c now\n";

    const QString edges = QString::fromLatin1(kEdges);
    const QList<QPair<QString, QString>> typed = {
        {"a*b*c", "a\\*b\\*c"},
        {"<b>x</b>", "\\<b>x\\</b>"},
        {"a_b_ _c_", "a\\_b\\_ \\_c\\_"},
        {"`tick`", "\\`tick\\`"},
        {"[x](y)", "\\[x\\](y)"},
        {"&amp; and R&D", "\\&amp; and R&D"},
        {"back\\*slash", "back\\\\\\*slash"},
        {"**strong** #", "\\*\\*strong\\*\\* \\#"},
        {"a ~~b~~ c", "a \\~\\~b\\~\\~ c"},
    };
    for (const auto &name : typed) {
        QTest::newRow(qPrintable(QStringLiteral("typed name: %1").arg(name.first)))
            << edges << "rename" << "Middle" << name.first
            << QStringLiteral("# First\n\nf\n\n# ") + name.second + QStringLiteral("\n\nm\n\n# Last\n\nl");
        // An underlined heading has no closing run to keep apart.
        if (name.first.endsWith(QLatin1Char('#')))
            continue;
        QTest::newRow(qPrintable(QStringLiteral("typed name, underlined: %1").arg(name.first)))
            << QStringLiteral("Title\n-----\ntext\n") << "rename" << "Title" << name.first
            << name.second + QStringLiteral("\n-----\ntext\n");
    }
}

// Edits that changed text they did not mean to touch, each by a route or a
// form the check of an edit once missed: every one is now made as asked,
// fitted to its place, or refused with the text as it was.
void TestStructureEdits::addCheckedEditRows()
{
    // A delete goes through the check; the heading in the list item below
    // keeps its item's first line, which is no line of the section above.
    const QString stepDocument = QStringLiteral("# Top\n\n1.  Step one\n\n    # Inside step\n\n    step body\n");
    QTest::newRow("checked: delete above a heading in a list item, from the map, keeps the item")
        << stepDocument << "delete" << "Top" << QString()
        << QStringLiteral("1.  Step one\n\n    # Inside step\n\n    step body\n");
    QTest::newRow("checked: delete above a heading in a list item, from the outline, keeps the item")
        << stepDocument << "remove" << "Top" << QString()
        << QStringLiteral("1.  Step one\n\n    # Inside step\n\n    step body\n");
    const QString twoInItem = QStringLiteral("1.  # First\n\n    first body\n\n    # Second\n\n    second body\n");
    QTest::newRow("checked: delete of the heading that opens a list item is refused")
        << twoInItem << "remove" << "First" << QString() << twoInItem;

    // A code span or an HTML tag across the heading's lines: the definition
    // above stays, and so does the markup.
    QTest::newRow("checked: underlined heading with a code span across its lines, definition above, renamed")
        << QStringLiteral("[r]: /u\nSome `code\nspan` here\n====\n\nSee [g][r].\n") << "rename" << "Some code span here"
        << "Some code span here now"
        << QStringLiteral("[r]: /u\nSome `code\nspan` here now\n====\n\nSee [g][r].\n");
    QTest::newRow("checked: underlined heading with an HTML tag across its lines, definition above, renamed")
        << QStringLiteral("[r]: /u\nA <span\nclass=\"x\">b</span> c\n---\n\nSee [g][r].\n") << "rename" << "A b c"
        << "A b c d" << QStringLiteral("[r]: /u\nA <span\nclass=\"x\">b</span> c d\n---\n\nSee [g][r].\n");
    QTest::newRow("checked: underlined heading in a quote, two definitions, code span across lines, renamed")
        << QStringLiteral("> [r]: /u\n> [s]: /v\n> Some `code\n> span` here\n> ====\n\nSee [g][r] [h][s].\n") << "rename"
        << "Some code span here" << "Some code span here now"
        << QStringLiteral("> [r]: /u\n> [s]: /v\n> Some `code\n> span` here now\n> ====\n\nSee [g][r] [h][s].\n");

    // A body indented otherwise than its heading leaves the list item with
    // it, by columns: it stays a paragraph.
    QTest::newRow("checked: tab-indented heading, blank-indented body, moved out of the list")
        << QStringLiteral("# Start\n\ns\n\n- item\n\n\t# Tabbed\n\n    tabbed body\n\n# End\n\ne\n") << "after" << "Tabbed"
        << "End" << QStringLiteral("# Start\n\ns\n\n- item\n\n# End\n\ne\n\n# Tabbed\n\ntabbed body\n");
    QTest::newRow("checked: blank-indented heading, tab-indented body, moved out of the list")
        << QStringLiteral("# Start\n\ns\n\n1.  Step one\n\n    # Spaced\n\n\tspaced body\n\n# End\n\ne\n") << "after"
        << "Spaced" << "End" << QStringLiteral("# Start\n\ns\n\n1.  Step one\n\n# End\n\ne\n\n# Spaced\n\nspaced body\n");

    // Lines of the section below the list item's end were never indented
    // by it: the code there keeps its tab.
    QTest::newRow("checked: heading moved out of a list item, code below the item keeps its indentation")
        << QStringLiteral("# Start\n\ns\n\n* point\n\n\t# Inner\n\n\tbody\n\n```\n\tcode\n```\n\n# End\n\ne\n") << "after"
        << "Inner" << "End"
        << QStringLiteral("# Start\n\ns\n\n* point\n\n# End\n\ne\n\n# Inner\n\nbody\n\n```\n\tcode\n```\n");

    // Autolinks: the words the name adds go in, the markup stays.
    QTest::newRow("checked: heading with an autolink, a word appended")
        << QStringLiteral("## *Big* news `code` at <https://x.example>\n\nbody\n") << "rename"
        << "Big news code at https://x.example" << "Big news code at https://x.example now"
        << QStringLiteral("## *Big* news `code` at <https://x.example> now\n\nbody\n");
    QTest::newRow("checked: heading with an autolink amid its words, a word put in front")
        << QStringLiteral("## See <https://x.example> and *more*\n\nbody\n") << "rename"
        << "See https://x.example and more" << "Now see https://x.example and more"
        << QStringLiteral("## Now see <https://x.example> and *more*\n\nbody\n");
    QTest::newRow("checked: heading with a bare address, a word appended")
        << QStringLiteral("## See www.x.example and *more*\n\nbody\n") << "rename" << "See www.x.example and more"
        << "See www.x.example and more now" << QStringLiteral("## See www.x.example and *more* now\n\nbody\n");

    // Strikethrough reads as the preview reads it.
    QTest::newRow("checked: struck-through words, a word appended")
        << QStringLiteral("# Top\n\n## ~~old~~ new\n\nbody\n") << "rename" << "Top/old new" << "old new now"
        << QStringLiteral("# Top\n\n## ~~old~~ new now\n\nbody\n");
}

// Edits read as the preview reads them: each block the edit leaves alone in
// the same quote, list and list item with the same markup, the section put
// in where it was asked to go, a rename writing only the words it changes.
void TestStructureEdits::addReaderViewRows()
{
    // A section ends before the first line of the list item that holds the
    // next heading: the item stays with its heading.
    const QString twoLists = QStringLiteral(
        "# Doc\n\n1. one\n\n   one body\n\n## Del\n\ndel body\n\n- two\n\n\t## Kept\n\n    kept body\n\n## Last\n");
    QTest::newRow("reader: delete before a heading in another list's item keeps the item's first line")
        << twoLists << "delete" << "Doc/Del" << QString()
        << QStringLiteral("# Doc\n\n1. one\n\n   one body\n\n- two\n\n\t## Kept\n\n    kept body\n\n## Last\n");
    QTest::newRow("reader: moved down past a heading in another list's item, that item kept whole")
        << QStringLiteral("# Top\n\n- a\n\n  ## H1\n\n  b1\n\n1. x\n\n   ## H2\n\n   b2\n") << "after" << "Top/H1"
        << "Top/H2" << QStringLiteral("# Top\n\n- a\n\n1. x\n\n   ## H2\n\n   b2\n\n  ## H1\n\n  b1\n");

    // A section taken out of a list item lands where it was asked to go,
    // not in the footnote or the list item the target's section ends with.
    QTest::newRow("reader: pasted after a footnote, not into it")
        << QStringLiteral("# Guide\n\n1.  Step one\n\n    ## Deep\n\n    deep text\n\n# Top\n\nt[^1]\n\n[^1]: note\n")
        << "cut" << "Guide/Deep" << "Top"
        << QStringLiteral("# Guide\n\n1.  Step one\n\n# Top\n\nt[^1]\n\n[^1]: note\n\n## Deep\n\ndeep text\n");
    QTest::newRow("reader: pasted after a list item, not into it")
        << QStringLiteral("# Guide\n\n- item\n\n  ## Deep\n\n  deep text\n\n# Top\n\nt\n\n- b item\n") << "cut"
        << "Guide/Deep" << "Top"
        << QStringLiteral("# Guide\n\n- item\n\n# Top\n\nt\n\n- b item\n\n## Deep\n\ndeep text\n");

    // Headings in a footnote stand at the foot of the page: no section of
    // the outline is theirs.
    QTest::newRow("reader: heading in a footnote, the section holding it deleted")
        << QStringLiteral("# A\n\ntext[^1]\n\n[^1]: note\n\n    ## Inside\n\n# B\n\nb\n") << "delete" << "A" << QString()
        << QStringLiteral("# B\n\nb\n");

    // An underlined heading in a list item: what goes in before it takes
    // the item's indentation.
    QTest::newRow("reader: new topic before the underlined heading of a list item")
        << QStringLiteral("# gamma\n\nalpha\n\n- item stone\n\n  river\n  ===\n\n  body gamma\n") << "topic 0" << "gamma"
        << "New" << QStringLiteral("# gamma\n\nalpha\n\n## New\n\n- item stone\n\n  river\n  ===\n\n  body gamma\n");
    QTest::newRow("reader: new topic right before an underlined heading amid a list item")
        << QStringLiteral("# gamma\n\nalpha\n\n- item stone\n\n  ## cedar\n\n  river\n  ---\n\n  body gamma\n") << "topic 1"
        << "gamma" << "New"
        << QStringLiteral("# gamma\n\nalpha\n\n- item stone\n\n  ## cedar\n\n  ## New\n\n  river\n  ---\n\n  body gamma\n");

    // A fence left open at the end is closed before what goes in after it,
    // with a footnote above it (which the parser reads after it).
    QTest::newRow("reader: section copied after a fence left open, a footnote above")
        << QStringLiteral("# A\n\na[^1]\n\n[^1]: note\n\n# B\n\n```sh\nopen\n") << "copy" << "A" << "B"
        << QStringLiteral("# A\n\na[^1]\n\n[^1]: note\n\n# B\n\n```sh\nopen\n```\n\n## A\n\na[^1]\n\n[^1]: note\n");
    // A footnote label shows once, as a link definition does.
    QTest::newRow("reader: section holding a footnote definition copied")
        << QStringLiteral("# A\n\ntext[^1]\n\n[^1]: note\n\n# B\n\nb\n") << "copy" << "A" << "B"
        << QStringLiteral("# A\n\ntext[^1]\n\n[^1]: note\n\n# B\n\nb\n\n## A\n\ntext[^1]\n\n[^1]: note\n");

    // A rename writes the words the name changes: code, entities, breaks,
    // references and comments stay as written. The outline shows the words
    // without the blank a part that shows nothing leaves at an end, and
    // the name typed without it keeps that blank where it was.
    QTest::newRow("reader: two-line underlined heading with an entity on its second line, a word appended")
        << QStringLiteral("Some `code` here\nand &copy; more\n=====\n\nbody\n") << "rename"
        << QString::fromUtf8("Some code here and \u00a9 more") << QString::fromUtf8("Some code here and \u00a9 more now")
        << QStringLiteral("Some `code` here\nand &copy; more now\n=====\n\nbody\n");
    QTest::newRow("reader: two-line underlined heading whose second line starts with code, a word appended")
        << QStringLiteral("Some here\n`code` &copy; more\n=====\n\nbody\n") << "rename"
        << QString::fromUtf8("Some here code \u00a9 more") << QString::fromUtf8("Some here code \u00a9 more now")
        << QStringLiteral("Some here\n`code` &copy; more now\n=====\n\nbody\n");
    QTest::newRow("reader: heading starting with a footnote reference, a word appended")
        << QStringLiteral("## [^1] `code` and *em* here\n\ntext\n\n[^1]: note\n") << "rename" << "code and em here"
        << "code and em here now" << QStringLiteral("## [^1] `code` and *em* here now\n\ntext\n\n[^1]: note\n");
    QTest::newRow("reader: heading starting with a comment, a word put in front")
        << QStringLiteral("## <!-- c --> *em* words\n\ntext\n") << "rename" << "em words" << "so em words"
        << QStringLiteral("## <!-- c --> so *em* words\n\ntext\n");
    QTest::newRow("reader: heading ending with a comment, a word appended")
        << QStringLiteral("## *em* words <!-- c -->\n\ntext\n") << "rename" << "em words" << "em words now"
        << QStringLiteral("## *em* words now <!-- c -->\n\ntext\n");
    QTest::newRow("reader: heading ending with a footnote reference, a word appended")
        << QStringLiteral("## Notes [^1]\n\ntext\n\n[^1]: note\n") << "rename" << "Notes" << "Notes now"
        << QStringLiteral("## Notes now [^1]\n\ntext\n\n[^1]: note\n");
    // A footnote reference nothing defines reads as its characters, folded
    // into the run of text before it.
    QTest::newRow("reader: heading with an entity and a footnote reference nothing defines, a word appended")
        << QStringLiteral("## Fish &amp; chips [^note]\n\ntext\n") << "rename" << "Fish & chips [^note]"
        << "Fish & chips [^note] today" << QStringLiteral("## Fish &amp; chips [^note] today\n\ntext\n");
    QTest::newRow("reader: heading with an escape and a footnote reference nothing defines, a word put in front")
        << QStringLiteral("## Fish \\* chips [^note]\n\ntext\n") << "rename" << "Fish * chips [^note]"
        << "Big Fish * chips [^note]" << QStringLiteral("## Big Fish \\* chips [^note]\n\ntext\n");
    // Words put in beside an entity, in the same run of text: the entity
    // stays as written.
    QTest::newRow("reader: a word put in between an entity and the words after it")
        << QStringLiteral("## Tom &amp; Jerry\n\ntext\n") << "rename" << "Tom & Jerry" << "Tom & big Jerry"
        << QStringLiteral("## Tom &amp; big Jerry\n\ntext\n");
    QTest::newRow("reader: underlined, a word put in before an entity and an escape")
        << QStringLiteral("Tom &amp; Jerry \\* 2\n---\ntext\n") << "rename" << "Tom & Jerry * 2" << "Tom and & Jerry * 2"
        << QStringLiteral("Tom and &amp; Jerry \\* 2\n---\ntext\n");
    QTest::newRow("reader: heading starting with a footnote reference, a word put in front of an entity's run")
        << QStringLiteral("# [^1] grove &amp; alpha **north**\n\ntext\n\n[^1]: note\n") << "rename"
        << "grove & alpha north" << "stone grove & alpha north"
        << QStringLiteral("# [^1] stone grove &amp; alpha **north**\n\ntext\n\n[^1]: note\n");
    // A word changed inside emphasis is written anew with the emphasis; the
    // code span in it, in words the name left alone, would go with it.
    const QString codeInEmphasis = QStringLiteral("## *`c` Hello* world\n\ntext\n");
    QTest::newRow("reader: code span in emphasis kept, a word appended")
        << codeInEmphasis << "rename" << "c Hello world" << "c Hello world now"
        << QStringLiteral("## *`c` Hello* world now\n\ntext\n");
    QTest::newRow("reader: a word changed beside a code span in the same emphasis is refused")
        << codeInEmphasis << "rename" << "c Hello world" << "c Hallo world" << codeInEmphasis;
}

// Renames of headings holding a reference to a note that is never written
// (it shows as typed): opening the heading with markup after it, ending it,
// standing alone or amid words, or ending a line of an underlined heading of
// two lines, after either break, at the top level and in a list item. A word
// put in front or added at the end is written there, every other part stays
// as it was.
void TestStructureEdits::addUndefinedNoteRenameRows()
{
    struct Form
    {
        const char *name;
        // The heading's lines, with "%1" where words go in front and "%2"
        // where they go at the end.
        QString lines;
        // The words the heading shows.
        QString shown;
    };
    const QList<Form> forms = {
        {"reference, then emphasis", QStringLiteral("## %1[^nodef] end *em*%2"), QStringLiteral("[^nodef] end em")},
        {"reference, then a link", QStringLiteral("## %1[^nodef] end [l](/u)%2"), QStringLiteral("[^nodef] end l")},
        {"reference, then an entity", QStringLiteral("## %1[^nodef] end &#35;%2"), QStringLiteral("[^nodef] end #")},
        {"reference at the end", QStringLiteral("# %1frost [^nodef]%2"), QStringLiteral("frost [^nodef]")},
        {"reference alone", QStringLiteral("# %1[^nodef]%2"), QStringLiteral("[^nodef]")},
        {"reference amid words", QStringLiteral("## %1frost [^nodef] end%2"), QStringLiteral("frost [^nodef] end")},
        {"two lines, soft break", QStringLiteral("%1field [^n]\nfield gamma%2\n==="),
         QStringLiteral("field [^n] field gamma")},
        {"two lines, backslash break", QStringLiteral("%1field [^n]\\\nfield gamma%2\n==="),
         QStringLiteral("field [^n] field gamma")},
    };
    const auto inItem = [](const QString &lines) {
        return QStringLiteral("- item\n\n  ") + QString(lines).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
    };
    for (const Form &form : forms) {
        for (const bool item : {false, true}) {
            const QString lines = item ? inItem(form.lines) : form.lines;
            const QString body = item ? QStringLiteral("\n\n  body\n") : QStringLiteral("\n\nbody\n");
            const QString document = lines.arg(QString(), QString()) + body;
            const QString where = QString::fromLatin1(form.name) + (item ? QStringLiteral(", in a list item") : QString());
            QTest::newRow(qPrintable(QStringLiteral("undefined note, %1: a word put in front").arg(where)))
                << document << "rename" << form.shown << QStringLiteral("alpha ") + form.shown
                << lines.arg(QStringLiteral("alpha "), QString()) + body;
            QTest::newRow(qPrintable(QStringLiteral("undefined note, %1: a word added at the end").arg(where)))
                << document << "rename" << form.shown << form.shown + QStringLiteral(" more")
                << lines.arg(QString(), QStringLiteral(" more")) + body;
            // A word that begins as the name does goes in inside its first
            // run of text.
            if (form.shown.startsWith(QLatin1Char('f'))) {
                QTest::newRow(qPrintable(QStringLiteral("undefined note, %1: a word of the same first letter put in front")
                                             .arg(where)))
                    << document << "rename" << form.shown << QStringLiteral("fresh ") + form.shown
                    << lines.arg(QStringLiteral("fresh "), QString()) + body;
            }
        }
    }
}

void TestStructureEdits::editKeepsTheText()
{
    QFETCH(QString, document);
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    StructureWindow fixture(document);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), document);
    fixture.workspace->refreshOutline();
    QVERIFY(source.isEmpty() || fixture.index(source).isValid());
    const QStringList outlineBefore = outlineRows(fixture.outlineModel);
    // The path of the source's parent, as the outline shows it.
    QString parent;
    for (QModelIndex up = source.isEmpty() ? QModelIndex() : fixture.index(source).parent(); up.isValid(); up = up.parent())
        parent.prepend(up.data(Qt::DisplayRole).toString() + QLatin1Char('/'));
    QSignalSpy status(SignalBus::get(), &SignalBus::updateProgressNotification);
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    const int steps = history->currentIndex();

    // A new topic ("topic N") is child number N of the source ("" for the
    // map's root).
    const bool newTopic = operation.startsWith(QLatin1String("topic "));
    const bool onTheMap = operation == QLatin1String("rename") || operation == QLatin1String("delete") || newTopic;
    if (onTheMap) {
        tidytree::TreeGraphicsScene *scene = fixture.showMap();
        QVERIFY(scene);
        const bool root = newTopic && source.isEmpty();
        const int key = root ? -1 : fixture.sectionStart(source);
        const QString path = root ? QStringLiteral("0,") : topicPath(scene->visibleTree(), key, QStringLiteral("0,"));
        QVERIFY2(!path.isEmpty(), qPrintable(source));
        if (operation == QLatin1String("rename"))
            emit scene->nodeTextEdited(QVariant(key), target);
        else if (newTopic)
            emit scene->nodeInsertingRequested(path, root ? QVariant() : QVariant(key),
                                               operation.mid(6).toInt(), target);
        else
            emit scene->nodeDeletingRequested(path, QVariant(key));
    } else {
        fixture.requestOutlineEdit(operation, source, target);
    }
    QTRY_COMPARE(fixture.text(), expected);
    // Every heading is still one: the outline shows as many as the edit
    // leaves, and an edit that would have lost one was refused with a word.
    int headings = outlineBefore.size();
    const QString sectionPrefix = source + QLatin1Char('/');
    const int sectionHeadings = 1 + int(std::count_if(outlineBefore.cbegin(), outlineBefore.cend(),
                                                      [&](const QString &row) { return row.startsWith(sectionPrefix); }));
    const bool refused = expected == document;
    if (refused) {
        // The word names the block that would have read otherwise.
        QTRY_VERIFY(std::any_of(status.cbegin(), status.cend(), [](const QList<QVariant> &call) {
            return call.at(0).toString().contains(QLatin1String("not made"))
                   && call.at(0).toString().contains(QChar(0x201c));
        }));
        // A refused edit leaves no step to undo.
        QCOMPARE(history->currentIndex(), steps);
    } else if (operation == QLatin1String("copy")) {
        headings += sectionHeadings;
    } else if (operation == QLatin1String("delete") || operation == QLatin1String("remove")) {
        headings -= sectionHeadings;
    } else if (newTopic) {
        headings += 1;
    }
    QTRY_COMPARE(outlineRows(fixture.outlineModel).size(), headings);
    // The outline shows a renamed heading with the very name typed.
    if (operation == QLatin1String("rename") && !refused) {
        const QStringList outlineAfter = outlineRows(fixture.outlineModel);
        QVERIFY2(outlineAfter.contains(parent + target), qPrintable(outlineAfter.join(QLatin1String(" | "))));
        const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
        if (!pictures.isEmpty()) {
            fixture.outlinePage->treeView()->expandAll();
            const QString name = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                                                     QStringLiteral("-"));
            QVERIFY(fixture.window.grab().save(pictures + QStringLiteral("/renamed-") + name + QStringLiteral(".png")));
        }
    }

    // One undo gives the original back, to the byte, and the outline shows
    // its headings again.
    if (onTheMap) {
        emit SignalBus::get()->undoMenuSelected();
    } else {
        DocumentEdit *editor = fixture.panel()->documentEdit();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    }
    QTRY_COMPARE(fixture.text().toUtf8(), document.toUtf8());
    QTRY_COMPARE(outlineRows(fixture.outlineModel), outlineBefore);
}

void TestStructureEdits::movedDownAndUpAgain_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("no blank lines") << QString::fromLatin1(kTight);
    QTest::newRow("blank lines") << QStringLiteral("# Title\n\n## Alpha\n\nA text\n\n## Beta\n\nB text\n");
    QTest::newRow("no line end at the end") << QStringLiteral("# Title\n\n## Alpha\n\nA text\n\n## Beta\n\nB text");
    QTest::newRow("CRLF") << QStringLiteral("# Title\r\n## Alpha\r\nA text\r\n## Beta\r\nB text\r\n");
}

void TestStructureEdits::movedDownAndUpAgain()
{
    // Beta moved up, then down again: the file is the one written, to the
    // byte, and one undo of each move gives back each text before it.
    QFETCH(QString, document);
    StructureWindow fixture(document);
    QTRY_VERIFY(fixture.panel());
    const QString text = QString(document).remove(QLatin1Char('\r'));
    QTRY_COMPARE(fixture.text(), text);
    fixture.workspace->refreshOutline();
    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Title/Beta")),
                                           fixture.index(QStringLiteral("Title/Alpha")));
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"Title", "Title/Beta", "Title/Alpha"}));
    const QString up = fixture.text();
    QCOMPARE(up.size(), text.size());
    fixture.outlineModel.moveSectionAfter(fixture.index(QStringLiteral("Title/Beta")),
                                          fixture.index(QStringLiteral("Title/Alpha")));
    QCOMPARE(fixture.text(), text);
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), document.toUtf8());

    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text(), up);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text(), text);
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), document.toUtf8());
}

void TestStructureEdits::editAfterAQuickUndo()
{
    // An edit, an undo once the outline has followed the edit but before the
    // text is saved, then a second edit: the text is what the second edit
    // alone makes of the original.
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    fixture.workspace->refreshOutline();
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Middle", "Last"}));
    // The undo comes before the edit is saved, however slow the machine: it
    // gives back the very text last loaded.
    fixture.panel()->setSaveInterval(10 * 60 * 1000);

    QSignalSpy built(SignalBus::get(), &SignalBus::outlineHeadingsBuilt);
    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Last")), fixture.index(QStringLiteral("First")));
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"Last", "First", "Middle"}));
    // The rebuild right after the edit, then the one after the pause that
    // follows any change of the text.
    QTRY_COMPARE(built.count(), 2);
    QVERIFY(fixture.panel()->hasUnsavedChanges());

    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text(), original);
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Middle", "Last"}));

    fixture.outlineModel.moveSectionAfter(fixture.index(QStringLiteral("First")), fixture.index(QStringLiteral("Middle")));
    const QString expected = QStringLiteral("# Middle\n\nm\n\n# First\n\nf\n\n# Last\n\nl");
    QCOMPARE(fixture.text(), expected);
}

void TestStructureEdits::editOnAnOutdatedOutlineIsRefused()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    fixture.workspace->refreshOutline();
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Middle", "Last"}));

    // Typing moves every heading; the outline shows the old places until
    // its pause is over.
    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("Lead"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    const QString typed = QStringLiteral("Lead\n\n") + original;
    QCOMPARE(fixture.text(), typed);

    QSignalSpy status(SignalBus::get(), &SignalBus::updateProgressNotification);
    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Last")), fixture.index(QStringLiteral("Middle")));
    QCOMPARE(fixture.text(), typed);
    // The writer is told, in the status bar, as a failure that stays.
    QCOMPARE(status.count(), 1);
    QVERIFY(status.at(0).at(0).toString().contains(QLatin1String("the change was not made")));
    QVERIFY(status.at(0).at(1).toInt() < 0);
    // The refused request brought the outline up to the text: the same
    // request now acts on the sections it names.
    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Last")), fixture.index(QStringLiteral("Middle")));
    QCOMPARE(fixture.text(), QStringLiteral("Lead\n\n# First\n\nf\n\n# Last\n\nl\n\n# Middle\n\nm"));
}

void TestStructureEdits::quickEditsAreUndoneOneByOne()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    fixture.workspace->refreshOutline();
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    QCOMPARE(history->currentIndex(), 0);

    // Two edits in a row, well within the history's pause.
    fixture.outlineModel.moveSectionAfter(fixture.index(QStringLiteral("First")), fixture.index(QStringLiteral("Last")));
    const QString once = fixture.text();
    QCOMPARE(once, QStringLiteral("# Middle\n\nm\n\n# Last\n\nl\n\n# First\n\nf"));
    fixture.outlineModel.moveSectionInto(fixture.index(QStringLiteral("First")), fixture.index(QStringLiteral("Middle")));
    QCOMPARE(fixture.text(), QStringLiteral("# Middle\n\nm\n\n## First\n\nf\n\n# Last\n\nl"));

    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text(), once);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text().toUtf8(), original.toUtf8());
}

void TestStructureEdits::pastedLinesInATopicBecomeOneLine()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    tidytree::TreeGraphicsScene *scene = fixture.showMap();
    QVERIFY(scene);

    QApplication::setActiveWindow(&fixture.window);
    fixture.mindMap->setFocus();
    QTRY_VERIFY(fixture.mindMap->hasFocus());
    tidytree::TreeGraphicsItem *middle = scene->itemOfPath({0, 1});
    QVERIFY(middle);
    QCOMPARE(middle->node()->text, QStringLiteral("Middle"));
    scene->setSelectedPath({0, 1});
    scene->restoreSelection();
    QCOMPARE(scene->selectedItem(), middle);
    middle->startEditing();
    QTRY_VERIFY(middle->hasFocus());
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_A, Qt::ControlModifier);
    ClipboardProxy::get()->setText(QStringLiteral("Centre\nof it all\r\nnow"));
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_Return);

    const QString expected = QStringLiteral("# First\n\nf\n\n# Centre of it all now\n\nm\n\n# Last\n\nl");
    QTRY_COMPARE(fixture.text(), expected);
    QTRY_COMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Centre of it all now", "Last"}));
    const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
    if (!pictures.isEmpty())
        QVERIFY(fixture.window.grab().save(pictures + QStringLiteral("/topic-pasted-lines.png")));
}

void TestStructureEdits::mapOfAnotherDocumentSelectsItsRoot()
{
    MindMapTest::ShownMindMap map(QStringLiteral("# A\n\n# B\n\n## B1\n"));
    tidytree::TreeGraphicsScene *scene = map.scene();
    QTRY_VERIFY(scene->itemOfPath({0, 1, 0}));
    scene->setSelectedPath({0, 1, 0});
    scene->restoreSelection();
    QCOMPARE(scene->selectedItem(), scene->itemOfPath({0, 1, 0}));

    // The same document rebuilt keeps the topic chosen in it.
    emit SignalBus::get()->outlineHeadingsBuilt(map.project.file,
                                                OutlineHeading::fromMarkdown(QStringLiteral("# A\n\n# B\n\n## B1\n")),
                                                false);
    QCOMPARE(scene->selectedPath(), std::vector<int>({0, 1, 0}));

    // Another document's map starts at its root, though it has a topic at
    // the same place.
    const QString other = map.project.folder + QStringLiteral("/other.md");
    emit SignalBus::get()->outlineHeadingsBuilt(other, OutlineHeading::fromMarkdown(QStringLiteral("# X\n\n# Y\n\n## Y1\n")),
                                                false);
    QTRY_COMPARE(scene->visibleTree()->text, QStringLiteral("other"));
    QCOMPARE(scene->selectedPath(), std::vector<int>({0}));
    QCOMPARE(scene->selectedItem(), scene->centralItem());
    const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
    if (!pictures.isEmpty())
        QVERIFY(map.view.grab().save(pictures + QStringLiteral("/map-of-another-document.png")));
}

namespace {

// Renames the map's topic at the path by typing, as the writer does: the
// name typed, then Return.
void typeTopicName(StructureWindow &fixture, const std::vector<int> &path, const QString &name)
{
    tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
    QApplication::setActiveWindow(&fixture.window);
    fixture.mindMap->setFocus();
    QTRY_VERIFY(fixture.mindMap->hasFocus());
    QTRY_VERIFY(scene->itemOfPath(path));
    scene->setSelectedPath(path);
    scene->restoreSelection();
    tidytree::TreeGraphicsItem *item = scene->itemOfPath(path);
    item->startEditing();
    QTRY_VERIFY(item->hasFocus());
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fixture.mindMap->viewport(), name);
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_Return);
}

} // namespace

// After the undo, the writer names the topic again: the map's edit is
// taken, and the file holds the second name.
static void nameTopicAgain(StructureWindow &fixture, const QString &original)
{
    typeTopicName(fixture, {0, 1}, QStringLiteral("Heart"));
    const QString second = QString(original).replace(QLatin1String("Middle"), QLatin1String("Heart"));
    QTRY_COMPARE(fixture.text(), second);
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), second.toUtf8());
}

void TestStructureEdits::mapFollowsAnUndoAfterAnotherTab()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    const QString otherFile = fixture.project + QStringLiteral("/other.md");
    TestEnvironment::writeFile(otherFile, QByteArray("# Other\n\no\n\n# More\n"));
    fixture.openFiles.addItem(QStringLiteral("other.md"), otherFile, QString());
    QTRY_COMPARE(fixture.tabBar->count(), 2);
    tidytree::TreeGraphicsScene *scene = fixture.showMap();
    QVERIFY(scene);

    typeTopicName(fixture, {0, 1}, QStringLiteral("Centre"));
    const QString renamed = QString(original).replace(QLatin1String("Middle"), QLatin1String("Centre"));
    QTRY_COMPARE(fixture.text(), renamed);

    QTest::mouseClick(fixture.tabBar->tabAt(1), Qt::LeftButton);
    QTRY_COMPARE(fixture.mindMap->filePath(), otherFile);
    QTest::mouseClick(fixture.tabBar->tabAt(0), Qt::LeftButton);
    QTRY_COMPARE(fixture.mindMap->filePath(), fixture.file);
    QVERIFY(fixture.mindMap->isVisible());

    // Edit > Undo, the way the window's menu sends it.
    fixture.mindMap->setFocus();
    emit SignalBus::get()->undoMenuSelected();
    QTRY_COMPARE(fixture.text(), original);
    QTRY_COMPARE(scene->itemOfPath({0, 1})->toPlainText(), QStringLiteral("Middle"));

    nameTopicAgain(fixture, original);
}

void TestStructureEdits::mapFollowsAnUndoOfTheTextBehindIt()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    tidytree::TreeGraphicsScene *scene = fixture.showMap();
    QVERIFY(scene);

    typeTopicName(fixture, {0, 1}, QStringLiteral("Centre"));
    QTRY_COMPARE(fixture.text(), QString(original).replace(QLatin1String("Middle"), QLatin1String("Centre")));

    // The document's own undo, whichever key or command reached it, while the
    // map stands in its place and its editor is out of sight.
    QVERIFY(!fixture.panel()->isVisible());
    QVERIFY(fixture.panel()->documentEdit()->changeHistory()->undo());
    QCOMPARE(fixture.text(), original);
    QTRY_COMPARE(scene->itemOfPath({0, 1})->toPlainText(), QStringLiteral("Middle"));

    nameTopicAgain(fixture, original);
}

void TestStructureEdits::outsideChangeWhileATopicIsNamed_data()
{
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("dropped");

    // Another program changes the file while the writer types a topic's new
    // name. Where the topic still stands as it was, the name goes in; where
    // the change moved it, the name is dropped with a word in the status bar.
    QTest::newRow("change below the topic")
        << "# First\n\nf\n\n# Middle\n\nm\n\n# Last\n\nl and more"
        << "# First\n\nf\n\n# Centre\n\nm\n\n# Last\n\nl and more" << false;
    QTest::newRow("change above the topic")
        << "# First\n\nf, changed\n\n# Middle\n\nm\n\n# Last\n\nl"
        << "# First\n\nf, changed\n\n# Centre\n\nm\n\n# Last\n\nl" << false;
    QTest::newRow("topic renamed on disk")
        << "# First\n\nf\n\n# Median\n\nm\n\n# Last\n\nl"
        << "# First\n\nf\n\n# Median\n\nm\n\n# Last\n\nl" << true;
}

void TestStructureEdits::outsideChangeWhileATopicIsNamed()
{
    QFETCH(QString, changed);
    QFETCH(QString, expected);
    QFETCH(bool, dropped);

    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    tidytree::TreeGraphicsScene *scene = fixture.showMap();
    QVERIFY(scene);
    QTRY_VERIFY(scene->itemOfPath({0, 1}));

    QApplication::setActiveWindow(&fixture.window);
    fixture.mindMap->setFocus();
    QTRY_VERIFY(fixture.mindMap->hasFocus());
    scene->setSelectedPath({0, 1});
    scene->restoreSelection();
    tidytree::TreeGraphicsItem *item = scene->itemOfPath({0, 1});
    item->startEditing();
    QTRY_VERIFY(item->hasFocus());
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fixture.mindMap->viewport(), QStringLiteral("Cen"));

    QSignalSpy status(SignalBus::get(), &SignalBus::updateProgressNotification);
    QSignalSpy built(SignalBus::get(), &SignalBus::outlineHeadingsBuilt);
    TestEnvironment::writeFile(fixture.file, changed.toUtf8());
    // As the file-system monitor reports it.
    emit SignalBus::get()->fileModifiedExternally(fixture.file);
    QTRY_COMPARE(fixture.text(), changed);
    QTRY_VERIFY(!built.isEmpty());

    // The name is still being typed; Return ends it and inserts nothing.
    QTest::keyClicks(fixture.mindMap->viewport(), QStringLiteral("tre"));
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_Return);
    const auto saidDropped = [&status]() {
        for (const QList<QVariant> &call : status) {
            if (call.at(1).toInt() < 0 && call.at(0).toString().contains(QLatin1String("\"Centre\" was not written")))
                return true;
        }
        return false;
    };
    if (dropped)
        QTRY_VERIFY(saidDropped());
    QTRY_COMPARE(fixture.text(), expected);
    QTRY_COMPARE(scene->visibleTree()->childrenCount, 3);
    QTRY_COMPARE(scene->itemOfPath({0, 1})->toPlainText(), dropped ? QStringLiteral("Median") : QStringLiteral("Centre"));
    // The file holds it, and nothing was added after it.
    QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges());
    QCOMPARE(structureFileBytes(fixture.file), expected.toUtf8());
    QCOMPARE(fixture.text(), expected);
    QCOMPARE(scene->visibleTree()->childrenCount, 3);
    QCOMPARE(saidDropped(), dropped);
}

// A heading read before and after a rename, as the edit's check reads it: an
// element standing wholly in the words the new name left as they were is
// still there, the same, in the same place; one that reaches into the words
// that changed may go.
void TestStructureEdits::renamedHeadingKeepsWhatTheNameLeft_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("kept");

    // Lost or changed in the words the name left alone.
    QTest::newRow("code span lost before the words appended")
        << QStringLiteral("## a `code` b\n") << QStringLiteral("## a code b more\n") << false;
    QTest::newRow("code span lost after the word changed in front")
        << QStringLiteral("## so a `code`\n") << QStringLiteral("## now a code\n") << false;
    QTest::newRow("link address changed")
        << QStringLiteral("## [Guide](url) intro\n") << QStringLiteral("## [Guide](other) intro now\n") << false;
    QTest::newRow("link title changed")
        << QStringLiteral("## [Guide](url \"t\") intro\n") << QStringLiteral("## [Guide](url \"u\") intro now\n") << false;
    QTest::newRow("image address changed")
        << QStringLiteral("## ![alt](a.png) text\n") << QStringLiteral("## ![alt](b.png) text now\n") << false;
    QTest::newRow("emphasis lost")
        << QStringLiteral("## *Hello* world\n") << QStringLiteral("## Hello world now\n") << false;
    QTest::newRow("strong emphasis made emphasis")
        << QStringLiteral("## **Old** style\n") << QStringLiteral("## *Old* style now\n") << false;
    QTest::newRow("code span taken out of its emphasis")
        << QStringLiteral("## *a `b`* c\n") << QStringLiteral("## *a* `b` c now\n") << false;
    QTest::newRow("footnote reference lost")
        << QStringLiteral("## Intro[^1] words\n\n[^1]: note\n") << QStringLiteral("## Intro words now\n\n[^1]: note\n")
        << false;
    QTest::newRow("footnote reference in emphasis lost")
        << QStringLiteral("## *a[^1] `b`* c\n\n[^1]: note\n") << QStringLiteral("## *a `b`* c d\n\n[^1]: note\n")
        << false;
    QTest::newRow("comment moved")
        << QStringLiteral("## one<!-- c --> two three\n") << QStringLiteral("## one two<!-- c --> three four\n")
        << false;
    QTest::newRow("entity written as the character it shows")
        << QStringLiteral("## Tom &amp; Jerry\n") << QStringLiteral("## Tom & Jerry too\n") << false;
    QTest::newRow("escape dropped")
        << QStringLiteral("## R\\&D x\n") << QStringLiteral("## R&D x y\n") << false;
    QTest::newRow("line break of a two-line heading lost")
        << QStringLiteral("Some here\nand more\n====\n") << QStringLiteral("Some here and more now\n====\n") << false;

    // The same elements where the words changed: they may go.
    QTest::newRow("code span whose word changed")
        << QStringLiteral("## a `code` b\n") << QStringLiteral("## a cxde b\n") << true;
    QTest::newRow("code span at the end whose word changed")
        << QStringLiteral("## so a `code`\n") << QStringLiteral("## so a cxde\n") << true;
    QTest::newRow("link whose words changed")
        << QStringLiteral("## [Guide](url) intro\n") << QStringLiteral("## Gxide intro\n") << true;
    QTest::newRow("emphasis whose word changed")
        << QStringLiteral("## *Hello* world\n") << QStringLiteral("## Hallo world\n") << true;
    QTest::newRow("footnote reference amid the changed words")
        << QStringLiteral("## Intro mo[^1]re words\n\n[^1]: note\n")
        << QStringLiteral("## Intro less words\n\n[^1]: note\n") << true;
    QTest::newRow("comment amid the changed words")
        << QStringLiteral("## one tw<!-- c -->o three\n") << QStringLiteral("## one 2 three\n") << true;
    QTest::newRow("entity whose character changed")
        << QStringLiteral("## Tom &amp; Jerry\n") << QStringLiteral("## Tom and Jerry\n") << true;
    QTest::newRow("line break of a two-line heading where the words changed")
        << QStringLiteral("Some here\nand more\n====\n") << QStringLiteral("Some there more\n====\n") << true;

    // Kept as they were beside the words that changed.
    QTest::newRow("link, code and entities kept, a word appended")
        << QStringLiteral("## [Link](http://x) and `code` &amp; &copy;\n")
        << QStringLiteral("## [Link](http://x) and `code` &amp; &copy; more\n") << true;
    QTest::newRow("code span kept, the middle word changed")
        << QStringLiteral("## a `code` b c\n") << QStringLiteral("## a `code` x c\n") << true;
    QTest::newRow("code span kept, the last word beside it changed")
        << QStringLiteral("## a `code` b\n") << QStringLiteral("## a `code` x\n") << true;
    QTest::newRow("two-line heading with code and entity kept, a word appended")
        << QStringLiteral("Some `code` here\nand &copy; more\n=====\n")
        << QStringLiteral("Some `code` here\nand &copy; more now\n=====\n") << true;
    QTest::newRow("footnote reference and emphasis kept, a word appended")
        << QStringLiteral("## [^1] `code` and *em* here\n\n[^1]: note\n")
        << QStringLiteral("## [^1] `code` and *em* here now\n\n[^1]: note\n") << true;
    QTest::newRow("footnote reference and code in emphasis kept, a word appended")
        << QStringLiteral("## *a[^1] `b`* c\n\n[^1]: note\n") << QStringLiteral("## *a[^1] `b`* c d\n\n[^1]: note\n")
        << true;
    QTest::newRow("comment kept, a word put in front of the emphasis")
        << QStringLiteral("## <!-- c --> *em* words\n") << QStringLiteral("## <!-- c --> so *em* words\n") << true;
    QTest::newRow("tags around the changed word kept")
        << QStringLiteral("# <em>Big</em> news\n") << QStringLiteral("# <em>Small</em> news\n") << true;
}

void TestStructureEdits::renamedHeadingKeepsWhatTheNameLeft()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, kept);

    const auto heading = [](const QString &text) {
        for (const SectionBlocks::Block &block : SectionBlocks::of(text)) {
            if (block.kind == QLatin1String("heading"))
                return block;
        }
        return SectionBlocks::Block();
    };
    const SectionBlocks::Block was = heading(before);
    const SectionBlocks::Block is = heading(after);
    QVERIFY(!was.kind.isEmpty() && !is.kind.isEmpty());
    // Read alike but for their inline elements.
    QCOMPARE(is.level, was.level);
    QCOMPARE(SectionBlocks::renameKeepsUnchangedParts(was, is), kept);
}

QUILLORY_TEST_MAIN_GUI(TestStructureEdits)
#include "tst_structureedits.moc"
