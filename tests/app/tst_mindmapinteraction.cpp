/*
 * Exercises the mind map view as a user would: zooming, scrolling, dragging topics, the hover
 * popup and export to PNG, PDF and SVG. A map is built from the headings of a Markdown text, and
 * the tests then send wheel events, emit the scene's signals or trigger menu entries. A drag first
 * moves an item, then the scene's drag signal sets the marks, and the drop signal turns a mark
 * into a request to move a section. Exports run through scripted dialogs, and the files they leave
 * are read back, in part with command line tools that may be absent.
 */
#include "MindMapTestSupport.h"
#include "OutlineTestSupport.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/export/UserRecentChoice.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/view/MindMapDropTargetSearch.h"
#include "app/mindmap/view/MindMapEditingPopup.h"
#include "app/mindmap/view/MindMapSceneExport.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "support/FailingDisk.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTimeLine>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWindow>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <cmath>

using MindMapTest::MindMapProject;
using MindMapTest::ShownMindMap;
using MindMapTest::pathOf;
using MindMapTest::pathText;
using MindMapTest::sceneRectOf;
using OutlineTest::RequestRecorder;
using tidytree::TreeGraphicsItem;

namespace {

// Intro holds Alpha (with the level-4 Deep) and Beta (with the level-6 Six);
// Outro and End follow. Under an artificial root: [0,0] Intro, [0,0,0] Alpha,
// [0,0,0,0] Deep, [0,0,1] Beta, [0,0,1,0] Six, [0,1] Outro, [0,2] End.
const char *const kMapDocument = "# Intro\ni\n## Alpha\na\n#### Deep\nd\n## Beta\nb\n###### Six\ns\n"
                                 "# Outro\no\n# End\ne\n";

// The path is the text form of child indices from the root, such as 0,0,1 for Beta. Tests check
// the pointer before using it, so a path that names nothing fails there.
TreeGraphicsItem *itemAt(const ShownMindMap &map, const QString &path)
{
    return map.scene()->itemOfPath(pathOf(path));
}

TreeGraphicsItem *dragTo(ShownMindMap &map, const QString &path, const QPointF &centre)
{
    return MindMapTest::dragTo(map.scene(), path, centre);
}

// A missing item becomes a dash, so that no mark at all can be written as an expected text in the
// data rows.
QString textOf(const TreeGraphicsItem *item)
{
    return item && item->node() ? item->node()->text : QStringLiteral("-");
}

// A vertical turn at a fixed point of the view. 120 units make one notch, the usual step of a
// mouse wheel, and a negative number turns it back.
QWheelEvent wheel(int deltaY, Qt::KeyboardModifiers modifiers)
{
    return QWheelEvent(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, deltaY), Qt::NoButton, modifiers,
                       Qt::NoScrollPhase, false);
}

// The standard output of a tool; null when it failed or is missing.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing tool, a
    // run over 20 seconds and a failing exit code all end here.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QString();
    // Empty, not null, when the tool ran well and wrote nothing.
    return QString::fromUtf8(process.readAllStandardOutput()).append(QLatin1String(""));
}

// One field of pdfinfo's report.
QString pdfField(const QString &info, const char *name)
{
    // The colon is part of the match, so a name fits only as a whole. From a line with Pages, a
    // colon, blanks and 1, the name and the colon are cut off and the trimmed rest is 1.
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(name) + QLatin1Char(':')))
            return line.mid(int(qstrlen(name)) + 1).trimmed();
    }
    return QString();
}

// Colours of a picture, counted up to `enough`.
int colourCount(const QImage &image, int enough = 3)
{
    // Both loops stop at the limit, so a large picture is not scanned to its end. The result is at
    // most `enough`: with the default, 3 means three or more.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < enough; ++y) {
        for (int x = 0; x < image.width() && colours.size() < enough; ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// A document of `count` headings whose levels wander between 1 and 6, with
// texts of several lengths (some wrap): a map many topics long in each
// direction.
QString wanderingHeadingsDocument(int count)
{
    static const char *const words[] = {"plan", "notes", "of", "the", "long", "chapter", "and", "its", "parts"};
    QString text;
    // A fixed seed gives the same document in each run, so a failure can be repeated. The product
    // below overflows on purpose, which is defined for unsigned numbers. The first round gives r =
    // 19564, so the level stays 1 and the heading gets 19564 % 11 + 1 = 7 words.
    unsigned seed = 7;
    int level = 1;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = (seed >> 16) & 0x7fff;
        // Going deeper takes one level at a time, so no level is skipped on the way down. Going
        // back, the new level is anything from 1 to the present one: at level 4, 1 + r % 4 gives 1
        // to 4.
        if (r % 3 == 0 && level < 6)
            ++level;
        else if (r % 4 == 0 && level > 1)
            level = 1 + int(r % unsigned(level));
        QStringList parts;
        // One to eleven words. The step of 5 has no common factor with the nine words, so a text
        // repeats a word only after it has used all nine.
        for (int w = 0; w <= int(r % 11); ++w)
            parts << QString::fromLatin1(words[(r + unsigned(w) * 5) % 9]);
        text += QString(level, QLatin1Char('#')) + QStringLiteral(" %1 %2\n").arg(i).arg(parts.join(QLatin1Char(' ')));
    }
    return text;
}

// Plays the wheel animations running in the view as the event loop would,
// with their frames at the given times (ms from the start of each): the
// animations are stepped, never waited for. A time at or past an
// animation's length ends it.
void playWheelFrames(MindMapView &view, const QList<int> &frameTimes)
{
    // The animations are collected before the first frame is played, so the list stays the same
    // while they are stepped.
    QList<QTimeLine *> running;
    for (QTimeLine *animation : view.findChildren<QTimeLine *>()) {
        if (animation->state() == QTimeLine::Running)
            running << animation;
    }
    for (const int time : frameTimes) {
        // The outer loop runs over the times, so animations that overlap get their frames
        // interleaved, as they would on screen. One that ended at an earlier time is left out from
        // then on.
        for (QTimeLine *animation : running) {
            if (animation->state() == QTimeLine::Running)
                animation->setCurrentTime(time);
        }
    }
}

// Turns the wheel with Control held by `notches` notches (out when
// negative), one notch after the other's animation ended or all of them at
// once, each animation's frames at frameTimes.
void zoomByWheel(MindMapView &view, int notches, bool atOnce, const QList<int> &frameTimes)
{
    const int direction = notches < 0 ? -120 : 120;
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event = wheel(direction, Qt::ControlModifier);
        // sendEvent delivers at once, so the animation of this notch exists when the call returns
        // and can be stepped right away.
        QApplication::sendEvent(view.viewport(), &event);
        if (!atOnce)
            playWheelFrames(view, frameTimes);
    }
    // All notches have been sent by now and none has moved yet, so their animations run side by
    // side.
    if (atOnce)
        playWheelFrames(view, frameTimes);
}

// An SVG file as an XML reader reads it: the root element, the title and
// description, the texts drawn (one after the other) and how many there
// are; the reader's error, with its line, where it stopped.
struct SvgRead
{
    QString root, title, description, texts, error;
    int textCount = 0;
};

SvgRead readSvg(const QString &path)
{
    SvgRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("cannot open ") + path;
        return read;
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The first element that starts is the root; later ones find the name already set.
        if (read.root.isEmpty())
            read.root = reader.name().toString();
        if (reader.name() == QLatin1String("title")) {
            // In its default mode readElementText treats a child element as an error. A title
            // whose angle brackets were written unescaped therefore shows up in `error`.
            read.title = reader.readElementText();
        } else if (reader.name() == QLatin1String("desc")) {
            read.description = reader.readElementText();
        } else if (reader.name() == QLatin1String("text")) {
            // A drawn text may be split into nested elements, so their contents are taken in as
            // well.
            read.texts += reader.readElementText(QXmlStreamReader::IncludeChildElements);
            ++read.textCount;
        }
    }
    // atEnd() is true after an error too, so leaving the loop does not mean that the file was read
    // to its end.
    if (reader.hasError())
        read.error = QStringLiteral("%1 at line %2").arg(reader.errorString()).arg(reader.lineNumber());
    return read;
}

QString searchResultText(const MindMapDropTargetSearch::Result &result)
{
    return QStringLiteral("over %1, sibling %2, parent %3 (gap %4)")
        .arg(textOf(result.over), textOf(result.sibling), textOf(result.parent))
        .arg(result.parentGap);
}

} // namespace

class TestMindMapInteraction : public QObject
{
    Q_OBJECT

private slots:
    void scaleStaysInItsBounds_data();
    void scaleStaysInItsBounds();
    void wheelZoomSteps_data();
    void wheelZoomSteps();
    void wheelZoomAnimatesAndReports();
    void wheelNotchEndsOnItsTargetWhateverItsFrames_data();
    void wheelNotchEndsOnItsTargetWhateverItsFrames();
    void scrollingAndDragModeAndCorner();
    void dropRules_data();
    void dropRules();
    void dragMarks_data();
    void dragMarks();
    void dragTargetsOfTheNeighbourhoodAreTheWholeLanes_data();
    void dragTargetsOfTheNeighbourhoodAreTheWholeLanes();
    void dropRequests_data();
    void dropRequests();
    void hoverPopupAndDocumentDialog();
    void editButtonTakesTheTopicBoxColour_data();
    void editButtonTakesTheTopicBoxColour();
    void themeDialogIsAskedFor();
    void exportSizes();
    void pictureSizeIsCapped_data();
    void pictureSizeIsCapped();
    void exportsThroughTheMenu();
    void svgNamesFontFamiliesBrowsersKnow();
    void svgOfAMapWithMarkupInItsNameIsValidXml_data();
    void svgOfAMapWithMarkupInItsNameIsValidXml();
    void failedExportIsReported();
    void oversizedMapIsSavedScaledDownWithANote();
    void exportsGetTheFormatsExtension_data();
    void exportsGetTheFormatsExtension();
    void pdfPageIsBounded_data();
    void pdfPageIsBounded();
};

void TestMindMapInteraction::scaleStaysInItsBounds_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("expected");

    QTest::newRow("double") << 1.0 << 2.0 << 2.0;
    QTest::newRow("half") << 1.0 << 0.5 << 0.5;
    QTest::newRow("up to the upper bound") << 4.4 << 1.1 << 4.5;
    QTest::newRow("at the upper bound") << 4.5 << 1.1 << 4.5;
    QTest::newRow("down to the lower bound") << 0.2 << 0.5 << 0.125;
    QTest::newRow("at the lower bound") << 0.125 << 0.5 << 0.125;
    QTest::newRow("out of the upper bound") << 4.5 << 0.5 << 2.25;
}

void TestMindMapInteraction::scaleStaysInItsBounds()
{
    QFETCH(double, start);
    QFETCH(double, factor);
    QFETCH(double, expected);

    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    // The starting scale is set on the transform directly, so it does not pass through the
    // function under test.
    map.view.setTransform(QTransform::fromScale(start, start));
    QSignalSpy reported(&map.view, &MindMapView::canvasZoomPercentChanged);
    map.view.scaleBy(factor);
    QCOMPARE(map.view.currScale(), expected);
    QCOMPARE(map.view.transform().m22(), expected);
    // scaleBy alone announces no percentage. In the wheel tests the reports come when an animation
    // has ended.
    QCOMPARE(reported.count(), 0);
    // A step further in the same direction at a bound changes nothing.
    if (expected == MindMapView::MAX_SCALE || expected == MindMapView::MIN_SCALE) {
        map.view.scaleBy(factor);
        QCOMPARE(map.view.currScale(), expected);
    }
    // setZoom takes a percentage and keeps to the same bounds: 250 is 2.5, 1000 would be 10 and
    // ends at the upper bound, 5 would be 0.05 and ends at the lower one.
    map.view.setZoom(250);
    QCOMPARE(map.view.currScale(), 2.5);
    map.view.setZoom(1000);
    QCOMPARE(map.view.currScale(), MindMapView::MAX_SCALE);
    map.view.setZoom(5);
    QCOMPARE(map.view.currScale(), MindMapView::MIN_SCALE);
}

// A step is 120 units, and the division cuts toward zero in both directions: -350 / 120 is about
// -2.9 and gives -2, while 100 gives no step.
void TestMindMapInteraction::wheelZoomSteps_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");

    QTest::newRow("less than a notch") << 100 << 0;
    QTest::newRow("one notch") << 120 << 1;
    QTest::newRow("two notches back") << -240 << -2;
    QTest::newRow("almost three back") << -350 << -2;
}

void TestMindMapInteraction::wheelZoomSteps()
{
    QFETCH(int, delta);
    QFETCH(int, steps);
    QCOMPARE(MindMapView::wheelZoomSteps(delta), steps);
}

void TestMindMapInteraction::wheelZoomAnimatesAndReports()
{
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    MindMapView &view = map.view;
    // A short animation keeps the test quick. This one runs in real time in the event loop, unlike
    // the tests that step the frames themselves.
    view.setWheelAnimationDuration(40);
    QSignalSpy reported(&view, &MindMapView::canvasZoomPercentChanged);

    // Without Control the wheel scrolls.
    QWheelEvent scroll = wheel(240, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &scroll);
    QCOMPARE(view.scheduledScalings(), 0);

    QWheelEvent in = wheel(240, Qt::ControlModifier);
    QApplication::sendEvent(view.viewport(), &in);
    // 240 units are two notches, both counted as pending before the animation has played.
    QCOMPARE(view.scheduledScalings(), 2);
    QVERIFY(in.isAccepted());
    // Turning the wheel the other way replaces the pending steps.
    QWheelEvent out = wheel(-120, Qt::ControlModifier);
    QApplication::sendEvent(view.viewport(), &out);
    // The new direction starts afresh: -1, and not 2 - 1 = 1.
    QCOMPARE(view.scheduledScalings(), -1);
    // Two wheel events started two animations, and each reports when it ends. Together they take
    // the pending count from -1 to 1.
    QTRY_COMPARE(reported.count(), 2);
    QCOMPARE(reported.last().first().toInt(), static_cast<int>(view.currScale() * 100));
    // Each finished animation moves the pending steps one back toward 0.
    QCOMPARE(view.scheduledScalings(), 1);

    // The percent reported truncates: a turn too small for a step plays no
    // zoom and reports the scale as it is.
    ShownMindMap still(QStringLiteral("# A\n"));
    still.view.setWheelAnimationDuration(40);
    still.view.setTransform(QTransform::fromScale(0.999, 0.999));
    QSignalSpy truncated(&still.view, &MindMapView::canvasZoomPercentChanged);
    // -10 units are less than a notch, so there are no steps to play. An animation still runs to
    // its end and reports: 0.999 * 100 is 99.9, which is cut to 99 where rounding would give 100.
    QWheelEvent none = wheel(-10, Qt::ControlModifier);
    QApplication::sendEvent(still.view.viewport(), &none);
    QTRY_COMPARE(truncated.count(), 1);
    QCOMPARE(truncated.first().first().toInt(), 99);
}

// The scale a notch ends on must not depend on how many frames were drawn or when. The rows range
// from regular frames to a single one at the end, at 350 ms, and to a frame that comes long after
// it.
void TestMindMapInteraction::wheelNotchEndsOnItsTargetWhateverItsFrames_data()
{
    QTest::addColumn<QList<int>>("frameTimes");
    QTest::addColumn<bool>("atOnce");

    QList<int> everyTwentyMs;
    // Gives 20, 40 and so on up to 340. The end at 350 is no multiple of 20 and is added by hand,
    // because without a frame at or past the end the animation would not finish.
    for (int time = 20; time < 350; time += 20)
        everyTwentyMs << time;
    everyTwentyMs << 350;
    QTest::newRow("a frame every 20 ms") << everyTwentyMs << false;
    QTest::newRow("frames late") << QList<int>{150, 290, 350} << false;
    QTest::newRow("only the last frame") << QList<int>{350} << false;
    QTest::newRow("the last frame long after the end") << QList<int>{100, 2000} << false;
    QTest::newRow("five notches at once, a frame every 20 ms") << everyTwentyMs << true;
    QTest::newRow("five notches at once, frames late") << QList<int>{240, 350} << true;
}

void TestMindMapInteraction::wheelNotchEndsOnItsTargetWhateverItsFrames()
{
    QFETCH(QList<int>, frameTimes);
    QFETCH(bool, atOnce);

    // Where notches end when frames come often and in time, one notch at a
    // time.
    QList<int> everyTenMs;
    for (int time = 10; time <= 350; time += 10)
        everyTenMs << time;
    // The expected scales are measured on a second map instead of being written as numbers, so the
    // test holds whatever factor a step uses. Four more notches after the first make five.
    ShownMindMap reference(QString::fromLatin1(kMapDocument));
    zoomByWheel(reference.view, -1, false, everyTenMs);
    const double oneNotchOut = reference.view.currScale();
    QVERIFY(oneNotchOut < 1.0);
    zoomByWheel(reference.view, -4, false, everyTenMs);
    const double fiveNotchesOut = reference.view.currScale();
    QVERIFY(fiveNotchesOut < oneNotchOut);

    ShownMindMap map(QString::fromLatin1(kMapDocument));
    MindMapView &view = map.view;
    QCOMPARE(view.currScale(), 1.0);
    // One report is due for each notch: five out and five in make the ten counted at the end.
    QSignalSpy reported(&view, &MindMapView::canvasZoomPercentChanged);
    // Notches played singly can be compared after the first one too. Those sent together overlap,
    // so only the scale after all five has something to be compared with.
    if (!atOnce) {
        zoomByWheel(view, -1, false, frameTimes);
        // The scale is a product of many small factors, so it is compared with a tolerance for
        // rounding.
        QVERIFY2(qFuzzyCompare(view.currScale(), oneNotchOut),
                 qPrintable(QStringLiteral("one notch out ended at %1, not %2").arg(view.currScale()).arg(oneNotchOut)));
        zoomByWheel(view, -4, false, frameTimes);
    } else {
        zoomByWheel(view, -5, true, frameTimes);
    }
    QVERIFY2(qFuzzyCompare(view.currScale(), fiveNotchesOut),
             qPrintable(QStringLiteral("five notches out ended at %1, not %2").arg(view.currScale()).arg(fiveNotchesOut)));
    // Five back in: where it started.
    zoomByWheel(view, 5, atOnce, frameTimes);
    QVERIFY2(qFuzzyCompare(view.currScale(), 1.0),
             qPrintable(QStringLiteral("five out and five in ended at %1").arg(view.currScale())));
    QCOMPARE(view.transform().m22(), view.currScale());
    // Each animation reported its end, the last one the scale it ended on.
    QCOMPARE(reported.count(), 10);
    QCOMPARE(reported.last().first().toInt(), static_cast<int>(view.currScale() * 100));
    QCOMPARE(view.scheduledScalings(), 0);
}

void TestMindMapInteraction::scrollingAndDragModeAndCorner()
{
    ShownMindMap map(QString::fromLatin1(kMapDocument));
    MindMapView &view = map.view;
    view.resize(200, 150);
    // At 400 percent in a view of 200 by 150 the map is larger than the view both ways. Without
    // that the scroll bars would have no range to test.
    view.setZoom(400);
    QCoreApplication::processEvents();
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    QVERIFY(view.verticalScrollBar()->maximum() > 0);
    // The arguments are fractions of each scroll bar's range, not pixels. 0.5 of a maximum of 301
    // would give 150, as the result is cut to a whole number.
    view.onVisibleRectMoved(0.5, 0.25);
    QCOMPARE(view.horizontalScrollBar()->value(), static_cast<int>(view.horizontalScrollBar()->maximum() * 0.5));
    QCOMPARE(view.verticalScrollBar()->value(), static_cast<int>(view.verticalScrollBar()->maximum() * 0.25));
    // Both scroll bars shown: the corner between them is filled.
    QTRY_VERIFY(view.horizontalScrollBar()->isVisible() && view.verticalScrollBar()->isVisible());
    view.resize(201, 151);
    QTRY_VERIFY(view.cornerWidget() && view.cornerWidget()->isVisible());
    // At 13 percent in a large view the map fits and the bars go. The corner widget has to be gone
    // as well, not just hidden: the pointer is expected to be null.
    view.setZoom(13);
    view.resize(1400, 900);
    QTRY_VERIFY(!view.horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!view.cornerWidget());

    // The mode has two halves, the hand drag of the view and a flag of the scene, and both have to
    // follow the one call.
    view.setDragModeEnabled(true);
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    QVERIFY(view.treeScene()->dragModeEnabled());
    view.setDragModeEnabled(false);
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    QVERIFY(!view.treeScene()->dragModeEnabled());
}

// Two questions are asked for each pair: may the topic become a child of the target, and may it
// become its neighbour. A topic can go neither into nor beside itself or its own descendants, as
// it would then hang below itself.
void TestMindMapInteraction::dropRules_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("beforeOrAfter");

    QTest::newRow("itself") << "0,0,0" << "0,0,0" << false << false;
    QTest::newRow("its own child") << "0,0,0" << "0,0,0,0" << false << false;
    // A heading at level 6 takes no children, since Markdown has no level 7, but topics may still
    // be placed beside it.
    QTest::newRow("a level-6 heading") << "0,2" << "0,0,1,0" << false << true;
    // The artificial root is the opposite case: it takes children but has no siblings.
    QTest::newRow("the root") << "0,2" << "0" << true << false;
    QTest::newRow("its own parent") << "0,0,0,0" << "0,0,0" << true << true;
    QTest::newRow("an ancestor") << "0,0,0,0" << "0,0" << true << true;
    QTest::newRow("a sibling") << "0,0" << "0,1" << true << true;
}

void TestMindMapInteraction::dropRules()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, inside);
    QFETCH(bool, beforeOrAfter);

    ShownMindMap map(QString::fromLatin1(kMapDocument));
    TreeGraphicsItem *draggedItem = itemAt(map, dragged);
    TreeGraphicsItem *targetItem = itemAt(map, target);
    // Catches a wrong path in the data before a null pointer reaches the rules.
    QVERIFY(draggedItem && targetItem);
    QCOMPARE(map.view.canMoveInsideTarget(draggedItem, targetItem), inside);
    QCOMPARE(map.view.canMoveBeforeOrAfterTarget(draggedItem, targetItem), beforeOrAfter);
}

// An overMark of a dash means that no topic may be marked as the one under the drag. An empty
// siblingMark means that the row makes no statement about the sibling.
void TestMindMapInteraction::dragMarks_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("overMark");
    QTest::addColumn<QString>("siblingMark");
    QTest::addColumn<bool>("nearby");

    // "inside": the dragged centre on the target's inner part; "below": in the
    // target's column, a little under it.
    QTest::newRow("onto another topic") << "0,2" << "0,0,0" << "inside" << "Alpha" << "" << false;
    // The artificial root bears the document's file name without its last extension, hence
    // notes.final for notes.final.md.
    QTest::newRow("onto the root") << "0,2" << "0" << "inside" << "notes.final" << "" << false;
    QTest::newRow("onto its own child") << "0,0,0" << "0,0,0,0" << "inside" << "-" << "" << true;
    // Six is under the drag, so it is no sibling, and the closest parent is
    // Six itself, which takes no children: no mark at all.
    QTest::newRow("onto a level-6 heading") << "0,2" << "0,0,1,0" << "inside" << "-" << "" << false;
    QTest::newRow("onto the top part of a topic") << "0,2" << "0,0,0" << "top" << "-" << "" << true;
    QTest::newRow("under a sibling") << "0,0" << "0,2" << "below" << "-" << "End" << true;
}

void TestMindMapInteraction::dragMarks()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QString, place);
    QFETCH(QString, overMark);
    QFETCH(QString, siblingMark);
    QFETCH(bool, nearby);

    ShownMindMap map(QString::fromLatin1(kMapDocument));
    TreeGraphicsItem *targetItem = itemAt(map, target);
    QVERIFY(targetItem);
    const QRectF t = sceneRectOf(targetItem);
    // A topic counts as dragged over in its lower 19/24. In a topic 48 high these are the lower
    // 38, and the strip of 10 at the top is left out. The row that drops onto the top part expects
    // no over mark for this reason.
    const QRectF inner = map.view.draggedOverRect(targetItem);
    QCOMPARE(inner.height(), t.height() * 19 / 24);
    QCOMPARE(inner.bottom(), t.bottom());
    TreeGraphicsItem *draggedItem = dragTo(map, dragged, MindMapTest::dropPlace(map.view, targetItem, place));
    QVERIFY(draggedItem);
    // Emitting the signal by hand runs one drag step at the place the item was just moved to; no
    // mouse is involved.
    emit map.scene()->mouseDraggingItem();
    QCOMPARE(textOf(map.scene()->draggedOverItem()), overMark);
    // A closest sibling and a closest parent exclude each other: when the sibling is marked, no
    // parent may be.
    if (!siblingMark.isEmpty()) {
        QCOMPARE(textOf(map.scene()->draggedClosestSiblingItem()), siblingMark);
        QVERIFY(!map.scene()->draggedClosestParentItem());
    }
    // No mark ever names a topic the dragged one may not go to.
    if (TreeGraphicsItem *parentMark = map.scene()->draggedClosestParentItem())
        QVERIFY(map.view.canMoveInsideTarget(draggedItem, parentMark));
    if (TreeGraphicsItem *siblingItem = map.scene()->draggedClosestSiblingItem())
        QVERIFY(map.view.canMoveBeforeOrAfterTarget(draggedItem, siblingItem));
    QCOMPARE(draggedItem->droppableNearby(), nearby);
    // The edit button must not come up over a topic while another one is dragged across the map.
    QVERIFY(!map.view.editingPopup()->isVisible());
}

void TestMindMapInteraction::dragTargetsOfTheNeighbourhoodAreTheWholeLanes_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("standard") << int(tidytree::Standard);
    QTest::newRow("downward") << int(tidytree::Downward);
    QTest::newRow("upward") << int(tidytree::Upward);
    QTest::newRow("leftward") << int(tidytree::Leftward);
    QTest::newRow("rightward") << int(tidytree::Rightward);
}

// The default search looks at a part of the map and must still find what a search of the whole
// lanes finds. Both are run for the same item at the same place, and the topic over, sibling,
// parent and gap must agree exactly. Each layout direction is a row, because the lanes run
// differently in each.
void TestMindMapInteraction::dragTargetsOfTheNeighbourhoodAreTheWholeLanes()
{
    QFETCH(int, layout);
    ShownMindMap map(wanderingHeadingsDocument(240));
    map.view.setLayoutType(tidytree::LayoutType(layout));
    tidytree::TreeGraphicsScene *scene = map.scene();
    const QRectF S = scene->sceneRect();
    // Far larger than a band around one topic, in both directions.
    QVERIFY(std::max(S.width(), S.height()) > 4000);

    // Dragged: a main topic, a topic one level down and the deepest one.
    QList<TreeGraphicsItem *> topics;
    // items() gives pointers to the base class, so the cast picks out the topics.
    for (QGraphicsItem *item : scene->items()) {
        if (auto *topic = dynamic_cast<TreeGraphicsItem *>(item))
            topics << topic;
    }
    // The order of items() says nothing about the tree. Sorted by path, every seventh topic is
    // spread over the document and is the same one in each run.
    std::sort(topics.begin(), topics.end(), [scene](TreeGraphicsItem *a, TreeGraphicsItem *b) {
        return scene->pathOfItem(a) < scene->pathOfItem(b);
    });
    // Among several topics of the greatest depth, max_element returns the first, which the sorting
    // above makes the first by path.
    TreeGraphicsItem *deepest = *std::max_element(topics.begin(), topics.end(), [](auto *a, auto *b) {
        return a->node()->depth < b->node()->depth;
    });
    const QStringList dragged = {QStringLiteral("0,3"), QStringLiteral("0,1,0"),
                                 pathText(scene->pathOfItem(deepest))};

    // Pointer places: a grid over the scene and beyond its edges, and the
    // places around every seventh topic (on it, on its top strip, above and
    // below it).
    QList<QPointF> places;
    // 11 by 11 points, 12 percent of the scene apart and starting 10 percent before its edge. The
    // last lies at -0.1 + 0.12 * 10 = 1.1, so the grid reaches 10 percent past the far edge too.
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j)
            places << QPointF(S.x() - 0.1 * S.width() + 0.12 * i * S.width(),
                              S.y() - 0.1 * S.height() + 0.12 * j * S.height());
    }
    for (int k = 0; k < topics.size(); k += 7) {
        for (const char *place : {"inside", "top", "above", "below"})
            places << MindMapTest::dropPlace(map.view, topics.at(k), QString::fromLatin1(place));
    }

    // One search object serves all drags. It is asked again after each move and must not hold on
    // to earlier positions.
    const MindMapDropTargetSearch search(map.view);
    for (const QString &path : dragged) {
        for (const QPointF &place : places) {
            TreeGraphicsItem *item = dragTo(map, path, place);
            QVERIFY(item);
            // The complete search is the measure for the one that follows. The item is not moved
            // between the two.
            const MindMapDropTargetSearch::Result whole =
                search.find(item, MindMapDropTargetSearch::Scope::WholeLanes);
            const MindMapDropTargetSearch::Result near = search.find(item);
            const QString where = QStringLiteral("%1 at %2,%3: ").arg(path).arg(place.x()).arg(place.y());
            QVERIFY2(near.over == whole.over && near.sibling == whole.sibling && near.parent == whole.parent
                         && near.parentGap == whole.parentGap,
                     qPrintable(where + searchResultText(near) + QStringLiteral(" instead of ")
                                + searchResultText(whole)));
            // The drag step marks the whole lanes' topic under the drag.
            emit scene->mouseDraggingItem();
            // The search only says which topic lies under the drag. The mark also needs the drop
            // rule, so a topic that may not take the dragged one as a child leaves the mark null.
            QCOMPARE(scene->draggedOverItem(),
                     whole.over && map.view.canMoveInsideTarget(item, whole.over) ? whole.over : nullptr);
        }
        // Back in its place for the next one.
        scene->setVisibleTree(scene->visibleTree());
    }
}

// A row sets one mark, drops the source and names the request expected, such as into:End>Alpha for
// End moved into Alpha. `selected` is the path expected for the selection after the drop, counted
// as if the source had already left its old place. An empty request means that the drop asks for
// nothing.
void TestMindMapInteraction::dropRequests_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("sourceAbove");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("selected");

    const QString map = QString::fromLatin1(kMapDocument);
    QTest::newRow("into another topic") << map << "0,2" << "over" << "0,0,0" << 0 << "into:End>Alpha" << "0,0,0,1";
    QTest::newRow("into its own parent") << map << "0,0,1" << "over" << "0,0" << 0 << "into:Beta>Intro" << "0,0,1";
    QTest::newRow("into an earlier sibling") << map << "0,1" << "parent" << "0,0" << 0 << "into:Outro>Intro"
                                             << "0,0,2";
    // Intro leaves the front, so End moves from 0,2 to 0,1, and its new first child is 0,1,0.
    QTest::newRow("into a later sibling") << map << "0,0" << "over" << "0,2" << 0 << "into:Intro>End" << "0,1,0";
    QTest::newRow("after the third of three") << map << "0,0" << "sibling" << "0,2" << 0 << "after:Intro>End"
                                              << "0,2";
    QTest::newRow("before the third of three") << map << "0,0" << "sibling" << "0,2" << 1 << "before:Intro>End"
                                               << "0,1";
    QTest::newRow("after a topic of another parent") << map << "0,0,0,0" << "sibling" << "0,0,1" << 0
                                                     << "after:Deep>Beta" << "0,0,2";
    // The artificial root is no heading of the document, so a drop on it turns into a move behind
    // the last main section. When that last section is itself the one dropped, there is nothing to
    // ask for.
    QTest::newRow("onto the artificial root") << map << "0,1" << "over" << "0" << 0 << "after:Outro>End" << "0,1";
    QTest::newRow("the last section onto the artificial root") << map << "0,2" << "over" << "0" << 0 << ""
                                                               << "0,2";
    const QString five = QStringLiteral("# A\n# B\n# C\n# D\n# E\n");
    QTest::newRow("five main topics, first half") << five << "0,0" << "sibling" << "0,1" << 0 << "after:A>B"
                                                  << "0,1";
    // The source is dropped below D and the request still says before. In the second half of the
    // main topics, down on the screen is back in the document. The order becomes B, C, A, D, E,
    // which puts A at 0,2.
    QTest::newRow("five main topics, second half reversed") << five << "0,0" << "sibling" << "0,3" << 0
                                                            << "before:A>D" << "0,2";
}

void TestMindMapInteraction::dropRequests()
{
    QFETCH(QString, document);
    QFETCH(QString, source);
    QFETCH(QString, mark);
    QFETCH(QString, target);
    QFETCH(int, sourceAbove);
    QFETCH(QString, request);
    QFETCH(QString, selected);

    ShownMindMap map(document);
    TreeGraphicsItem *targetItem = itemAt(map, target);
    QVERIFY(targetItem);
    const QRectF t = sceneRectOf(targetItem);
    // The dragged centre lies 40 above or below the target's. For a sibling mark this difference
    // decides between before and after.
    const QPointF centre(t.center().x() + 300, t.center().y() + (sourceAbove ? -40 : 40));
    QVERIFY(dragTo(map, source, centre));
    // The marks are set by hand, so the drop is tested on its own and does not depend on what a
    // drag step would have found at this place.
    if (mark == QLatin1String("over"))
        map.scene()->setDraggedOverItem(targetItem);
    else if (mark == QLatin1String("parent"))
        map.scene()->setDraggedClosestParentItem(targetItem);
    else
        map.scene()->setDraggedClosestSiblingItem(targetItem);
    RequestRecorder recorder;
    QSignalSpy progress(&map.view, &MindMapView::showProgressLayer);
    emit map.scene()->mouseDroppedItem();
    // Checked before events are processed: the selection takes the new path during the drop
    // itself, while the request is waited for below.
    QCOMPARE(pathText(map.scene()->selectedPath()), selected);
    QCoreApplication::processEvents();
    QTRY_COMPARE(recorder.requests, request.isEmpty() ? QStringList() : QStringList({request}));
    // The progress layer comes up once with a request and stays away when the drop changes
    // nothing.
    QCOMPARE(progress.count(), request.isEmpty() ? 0 : 1);
}

void TestMindMapInteraction::hoverPopupAndDocumentDialog()
{
    // The project and the list of open files are built here step by step, because the end of the
    // test takes the document out of that list while the view is still alive.
    MindMapProject project;
    OpenFilesModel openFiles(&project.projects);
    openFiles.addItem(QStringLiteral("notes.final.md"), project.file, QString());
    MindMapView view(&project.projects, &openFiles);
    view.resize(900, 600);
    view.show();
    emit SignalBus::get()->outlineHeadingsBuilt(project.file,
                                                OutlineHeading::fromMarkdown(QString::fromLatin1(kMapDocument)), false);
    // A scale other than 1 makes the position checks below depend on the conversion from scene to
    // view.
    view.setZoom(150);
    tidytree::TreeGraphicsScene *scene = view.treeScene();
    MindMapEditingPopup *popup = view.editingPopup();
    QVERIFY(!popup->isVisible());

    TreeGraphicsItem *outro = scene->itemOfPath({0, 1});
    QVERIFY(outro);
    const QRectF rect = sceneRectOf(outro);
    // The signal carries the topic's rectangle in the scene and its path with a comma after each
    // index, the last one included.
    emit scene->mouseHoveredOnItem(rect, QStringLiteral("0,1,"));
    QVERIFY(popup->isVisible());
    const TreeCanvasTheme theme = view.theme();
    const QPoint p = view.mapFromScene(rect.topLeft());
    const double s = view.currScale();
    // The popup starts at the topic's right edge, moved left by the selection padding, right
    // padding and line width, all scaled. With a topic 100 wide at x = 200, a scale of 1.5 and
    // margins of 10 in total, x is 200 + 150 - 15 = 335.
    QCOMPARE(popup->x(), static_cast<int>(p.x() + rect.width() * s
                                          - (theme.selectionPadding + theme.mainTopic.paddingRight
                                             + theme.mainTopic.lineWidth) * s));
    // Centred on the topic's height: for a topic 40 high at scale 1.5 and a popup 16 high, the
    // offset is (60 - 16) / 2 = 22.
    QCOMPARE(popup->y(), static_cast<int>(p.y() + (rect.height() * s - popup->height()) * 0.5));
    // A zoom step, a press without a selection and inline editing hide it.
    view.scaleBy(1.1);
    QVERIFY(!popup->isVisible());
    emit scene->mouseHoveredOnItem(rect, QStringLiteral("0,1,"));
    // The selection is cleared first, since the case under test is a press that finds nothing
    // selected.
    scene->clearSelection();
    emit scene->mousePressed();
    QVERIFY(!popup->isVisible());
    emit scene->mouseHoveredOnItem(rect, QStringLiteral("0,1,"));
    emit scene->nodeEditingStarted();
    QVERIFY(!popup->isVisible());
    // A path that names no topic changes nothing.
    emit scene->mouseHoveredOnItem(rect, QStringLiteral("0,9,"));
    QVERIFY(!popup->isVisible());

    // The edit button opens the document in the dialog, centred on the screen.
    emit scene->mouseHoveredOnItem(rect, QStringLiteral("0,1,"));
    emit popup->btnEditingClicked();
    DocumentEditDialog *dialog = view.documentEditDialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->filePath(), project.file);
    QCOMPARE(dialog->projectPath(), project.folder);
    // A widget has a window handle only once it has a native window; the primary screen is the
    // fallback. The position adds the screen's own left and top, which differ from 0 on a second
    // monitor.
    const QRect screen = (view.window()->windowHandle() ? view.window()->windowHandle()->screen()
                                                        : QGuiApplication::primaryScreen())
                             ->geometry();
    QCOMPARE(dialog->pos(), QPoint(screen.left() + (screen.width() - DocumentEditDialog::BASE_WIDTH) / 2,
                                   screen.top() + (screen.height() - DocumentEditDialog::BASE_HEIGHT) / 2));
    // Hidden first, so that the last check can tell whether the click on a closed document opened
    // it again.
    dialog->hide();

    // A document that is not open gives no dialog.
    openFiles.removeByItemValue(project.file);
    emit popup->btnEditingClicked();
    QVERIFY(!dialog->isVisible());
}

// An invalid QColor stands for a topic without a box colour. The button then takes the colour of
// the canvas, so it blends with what lies behind it.
void TestMindMapInteraction::editButtonTakesTheTopicBoxColour_data()
{
    QTest::addColumn<QColor>("topicBox");
    QTest::addColumn<QColor>("expected");
    const QColor canvas(QStringLiteral("#445566"));
    QTest::newRow("a topic with a box colour") << QColor(QStringLiteral("#112233")) << QColor(QStringLiteral("#112233"));
    QTest::newRow("a topic without one: the canvas colour") << QColor() << canvas;
}

void TestMindMapInteraction::editButtonTakesTheTopicBoxColour()
{
    QFETCH(QColor, topicBox);
    QFETCH(QColor, expected);
    TreeCanvasTheme canvas;
    canvas.backgroundColor = QColor(QStringLiteral("#445566"));
    TreeItemTheme topic;
    topic.backgroundColor = topicBox;
    MindMapEditingPopup popup;
    popup.setTheme(canvas, topic);
    SvgButton *button = popup.editingButton();
    QCOMPARE(button->size(), QSize(14, 16));
    // The popup is exactly as large as its button and adds no margin, which matters for the
    // position worked out from the popup's height.
    QCOMPARE(popup.size(), button->size());
    QCOMPARE(button->currentBackgroundColor(), expected);
    QCOMPARE(button->currentBorderColor(), expected);
    QCOMPARE(button->currentIconColor(), Appearance::current()->colorOrange);
}

void TestMindMapInteraction::themeDialogIsAskedFor()
{
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    QSignalSpy asked(&map.view, &MindMapView::themeCustomiseDialogRequested);
    // Stays null when the menu has no entry of that text, and the check below then fails before
    // the pointer is used.
    QAction *entry = nullptr;
    for (QAction *action : map.view.contextMenu()->actions()) {
        if (action->text() == QLatin1String("Customise Mind Map Theme..."))
            entry = action;
    }
    QVERIFY(entry && entry->isEnabled());
    entry->trigger();
    emit SignalBus::get()->mindMapThemeThumbnailCopyIconClicked(QStringLiteral("other"));
    emit SignalBus::get()->mindMapThemeThumbnailEditIconClicked(QStringLiteral("other"));
    // Three ways lead to the one signal: the menu entry, the copy icon and the edit icon of a
    // theme's thumbnail. The menu entry passes on the theme the map has now.
    QCOMPARE(asked.count(), 3);
    QCOMPARE(asked.first().first().toString(), map.view.themeName());
}

void TestMindMapInteraction::exportSizes()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("mapexport"));
    QGraphicsScene scene;
    // The fractions show the rule for sizes: they are cut, so 1200.7 by 800.2 becomes 1200 by 800.
    // A scale of 1.0 in the result says that the picture was not made smaller.
    scene.setSceneRect(0, 0, 1200.7, 800.2);
    scene.addRect(100, 100, 400, 300, QPen(Qt::black), QBrush(Qt::red));
    const QString png = folder + QStringLiteral("/sized.png");
    const auto picture = MindMapSceneExport::writePng(&scene, Qt::white, png);
    QVERIFY2(picture.written, qPrintable(picture.error));
    QCOMPARE(QImageReader(png).size(), QSize(1200, 800));
    QCOMPARE(picture.scale, 1.0);

    QGraphicsScene page;
    // One unit of the scene becomes one point of the page, and 595 by 842 points is the size that
    // pdfinfo reports as A4.
    page.setSceneRect(0, 0, 595, 842);
    page.addRect(50, 50, 200, 200, QPen(Qt::black), QBrush(Qt::blue));
    const QString pdf = folder + QStringLiteral("/page.pdf");
    const auto written = MindMapSceneExport::writePdf(&page, pdf, QStringLiteral("Quillory test"));
    QVERIFY2(written.written, qPrintable(written.error));
    // An empty report means that the tool is missing or failed, and the test is then skipped
    // instead of failing.
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    if (info.isEmpty())
        QSKIP("pdfinfo is not available");
    QVERIFY2(info.contains(QStringLiteral("A4")), qPrintable(info));
    QCOMPARE(pdfField(info, "Creator"), QStringLiteral("Quillory test"));

    // An empty map writes nothing and says why.
    QGraphicsScene empty;
    // A width of 0.5 is cut to 0, so there is no area to draw. The writer has to refuse before it
    // creates the file.
    empty.setSceneRect(0, 0, 0.5, 10);
    const auto none = MindMapSceneExport::writeSvg(&empty, folder + QStringLiteral("/none.svg"), QString());
    QVERIFY(!none.written);
    QVERIFY(!none.error.isEmpty());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/none.svg")));
}

// Two limits apply, 16384 pixels a side and a number of bytes at 4 for each pixel. Both sides
// shrink by one factor, so the proportions stay: 32768 by 100 is halved to 16384 by 50.
void TestMindMapInteraction::pictureSizeIsCapped_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("capped");

    QTest::newRow("small") << QSize(1000, 500) << QSize(1000, 500);
    QTest::newRow("at the side cap") << QSize(16384, 100) << QSize(16384, 100);
    QTest::newRow("too wide") << QSize(32768, 100) << QSize(16384, 50);
    // Both sides are under the side limit, but 10000 * 10000 * 4 is 400000000 bytes. 8192 * 8192 *
    // 4 is 268435456, which is within the limit.
    QTest::newRow("too many bytes") << QSize(10000, 10000) << QSize(8192, 8192);
}

void TestMindMapInteraction::pictureSizeIsCapped()
{
    QFETCH(QSize, size);
    QFETCH(QSize, capped);
    double scale = 0;
    QCOMPARE(MindMapSceneExport::cappedPictureSize(size, &scale), capped);
    // The scale drops below 1 exactly when the size was changed. Callers can tell from it whether
    // the picture was reduced.
    QCOMPARE(scale < 1.0, capped != size);
    QVERIFY(4LL * capped.width() * capped.height() <= MindMapSceneExport::MAX_PICTURE_BYTES);

    // Writing a file is tried for the one row that is over the side limit; the other rows test the
    // arithmetic alone.
    if (size.width() <= 16384)
        return;
    // A map too wide for one picture is written scaled down.
    QGraphicsScene scene;
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    scene.addRect(0, 0, size.width(), size.height() / 2, QPen(Qt::NoPen), QBrush(Qt::green));
    const QString png = TestEnvironment::makeTempDir(QStringLiteral("mapcap")) + QStringLiteral("/wide.png");
    const auto result = MindMapSceneExport::writePng(&scene, Qt::white, png);
    QVERIFY(result.written);
    QCOMPARE(QImageReader(png).size(), capped);
}

void TestMindMapInteraction::exportsThroughTheMenu()
{
    ShownMindMap map(QString::fromLatin1(kMapDocument));
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("mapmenu"));
    // Two different folders, so that the checks can tell which one a dialog starts in: the PNG and
    // PDF dialogs open in the PDF folder, the SVG dialog in the picture folder.
    UserRecentChoice::get()->setPdfLocation(folder + QStringLiteral("/pdfs"));
    UserRecentChoice::get()->setPictureLocation(folder + QStringLiteral("/pictures"));
    ScriptedModalCalls modal;
    const QString png = folder + QStringLiteral("/map.png");
    const QString pdf = folder + QStringLiteral("/map.pdf");
    const QString svg = folder + QStringLiteral("/map.svg");
    // The answers are used up in the order the dialogs open, which is the order of the entries in
    // the loop below.
    modal.answers << png << pdf << svg;
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    QSignalSpy progress(SignalBus::get(), &SignalBus::showProgressNotification);
    const QList<QAction *> actions = map.view.contextMenu()->actions();
    for (const char *text : {"Save as PNG...", "Save as PDF...", "Save as SVG..."}) {
        for (QAction *action : actions) {
            if (action->text() == QLatin1String(text)) {
                QVERIFY(action->isEnabled());
                action->trigger();
            }
        }
    }
    QCOMPARE(modal.calls.size(), 3);
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Save as PNG"));
    // The proposed name is the document's without .md and without a new extension. Only the last
    // extension goes, so the dot in notes.final stays.
    QCOMPARE(modal.calls.at(0).dir, folder + QStringLiteral("/pdfs/notes.final"));
    QCOMPARE(modal.calls.at(0).filter, QStringLiteral("PNG Files (*.png)"));
    QCOMPARE(modal.calls.at(1).dir, folder + QStringLiteral("/pdfs/notes.final"));
    QCOMPARE(modal.calls.at(2).dir, folder + QStringLiteral("/pictures/notes.final"));
    QCOMPARE(modal.calls.at(2).filter, QStringLiteral("SVG Images (*.svg)"));
    QCOMPARE(progress.count(), 3);
    // PNG and SVG are both announced as pictures, in the order they were saved; the PDF has a
    // signal of its own.
    QCOMPARE(pictures.count(), 2);
    QCOMPARE(pictures.at(0).first().toString(), png);
    QCOMPARE(pictures.at(1).first().toString(), svg);
    QCOMPARE(pdfs.count(), 1);

    const QSize size = MindMapSceneExport::exportSize(map.scene()->sceneRect().size());
    const QImage picture(png);
    QCOMPARE(picture.size(), size);
    QVERIFY(colourCount(picture) >= 3);
    // With -b the tool leaves out the file names and prints one line for each file in the order
    // given, which is what the three lines below rely on.
    const QString kinds = runTool(QStringLiteral("file"), {QStringLiteral("-b"), png, pdf, svg});
    if (kinds.isEmpty())
        QSKIP("file is not available");
    const QStringList lines = kinds.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("PNG image data, %1 x %2").arg(size.width()).arg(size.height())),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("PDF document")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).contains(QStringLiteral("SVG")), qPrintable(lines.at(2)));

    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    QCOMPARE(pdfField(info, "Pages"), QStringLiteral("1"));
    QCOMPARE(pdfField(info, "Title"), QStringLiteral("map.pdf"));
    // The page has as many points as the scene has units, so the PDF has the same numbers for its
    // size as the PNG has in pixels.
    QVERIFY2(pdfField(info, "Page size").startsWith(QStringLiteral("%1 x %2 pts").arg(size.width()).arg(size.height())),
             qPrintable(info));
    // The page is not blank: more than the one colour of an empty page.
    const QString pagePrefix = folder + QStringLiteral("/page");
    // With -singlefile the picture is named after the prefix without a page number. The tool
    // prints nothing when it succeeds, so the result is tested for null, which means failure, and
    // not for being empty.
    QVERIFY(!runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("36"),
                                                  QStringLiteral("-singlefile"), pdf, pagePrefix})
                 .isNull());
    const QImage page(pagePrefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // A picture filled with the page's corner colour is what a blank page would look like. Both
    // are brought to the same format, so that the comparison is about pixels.
    QImage empty(page.size(), QImage::Format_RGB32);
    empty.fill(page.pixel(0, 0));
    QVERIFY(page.convertToFormat(QImage::Format_RGB32) != empty);
    QVERIFY(colourCount(page) >= 3);

    const SvgRead read = readSvg(svg);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.root, QStringLiteral("svg"));
    QCOMPARE(read.title, QStringLiteral("notes.final"));
    // The document has seven headings, and each is expected to be drawn with at least one text
    // element.
    QVERIFY(read.textCount >= 7);
}

void TestMindMapInteraction::svgNamesFontFamiliesBrowsersKnow()
{
    ShownMindMap map(QString::fromLatin1(kMapDocument));
    // The families the topics are drawn with, as the system resolves them.
    QSet<QString> drawnWith;
    for (QGraphicsItem *item : map.scene()->items()) {
        // A topic's font may ask for a family that is not installed. QFontInfo gives the one
        // really used for drawing, which is the name the file has to carry.
        if (auto *topic = dynamic_cast<tidytree::TreeGraphicsItem *>(item))
            drawnWith.insert(QFontInfo(topic->font()).family());
    }
    QVERIFY(!drawnWith.isEmpty());

    const QString svg = TestEnvironment::makeTempDir(QStringLiteral("mapfonts")) + QStringLiteral("/fonts.svg");
    const auto result = MindMapSceneExport::writeSvg(map.scene(), svg, QStringLiteral("fonts"));
    QVERIFY2(result.written, qPrintable(result.error));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    const QStringList installed = QFontDatabase().families();
    int textsWithFonts = 0;
    while (!reader.atEnd()) {
        // Any element may carry the attribute, groups as well as texts, so all that have it are
        // checked.
        if (reader.readNext() != QXmlStreamReader::StartElement
            || !reader.attributes().hasAttribute(QStringLiteral("font-family")))
            continue;
        const QString value = reader.attributes().value(QStringLiteral("font-family")).toString();
        const QStringList families = value.split(QLatin1Char(','));
        // A quoted family the topics were drawn with, then the generic family.
        QCOMPARE(families.size(), 2);
        // The blanks go first, so that the quotes are the first and last characters; they are then
        // cut off to get the bare name for the comparisons.
        QString first = families.first().trimmed();
        QVERIFY2(first.startsWith(QLatin1Char('\'')) && first.endsWith(QLatin1Char('\'')), qPrintable(value));
        first = first.mid(1, first.size() - 2);
        QVERIFY2(drawnWith.contains(first), qPrintable(value));
        QVERIFY2(installed.contains(first), qPrintable(value));
        QCOMPARE(families.last().trimmed(), QStringLiteral("sans-serif"));
        // The loop would pass on a file without the attribute, since it would have nothing to
        // check. Counting the texts that name their font directly rules that out.
        if (reader.name() == QLatin1String("text"))
            ++textsWithFonts;
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QVERIFY(textsWithFonts >= 7);
}

// The document's name becomes the title in the SVG and has to be escaped there. A name may look
// like markup itself and must still come back unchanged.
void TestMindMapInteraction::svgOfAMapWithMarkupInItsNameIsValidXml_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ampersand and angle brackets") << QStringLiteral("A & B <c>");
    QTest::newRow("ampersand") << QStringLiteral("Tips & Tricks");
    QTest::newRow("closing bracket") << QStringLiteral("a > b");
    QTest::newRow("quotes") << QStringLiteral("\"Quoted\" and 'single'");
    // The ampersand of this name has to be escaped once more. Copied as it is, it would be read as
    // an entity and the title would come back as x & y.
    QTest::newRow("an entity's text") << QStringLiteral("x &amp; y");
    QTest::newRow("a tag's text") << QStringLiteral("end <title> here");
}

void TestMindMapInteraction::svgOfAMapWithMarkupInItsNameIsValidXml()
{
    QFETCH(QString, name);
    // The topics carry the same characters.
    ShownMindMap map(QStringLiteral("# %1\nx\n## a < b & \"q\"\ny\n").arg(name), name + QStringLiteral(".md"));
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("mapnames"));
    UserRecentChoice::get()->setPictureLocation(folder);
    ScriptedModalCalls modal;
    const QString svg = folder + QStringLiteral("/map.svg");
    modal.answers << svg;
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    // Without this flag a renamed menu entry would only show up as a missing signal or file
    // further down.
    bool triggered = false;
    for (QAction *action : map.view.contextMenu()->actions()) {
        if (action->text() == QLatin1String("Save as SVG...")) {
            action->trigger();
            triggered = true;
        }
    }
    QVERIFY(triggered);
    QCOMPARE(pictures.count(), 1);

    const SvgRead read = readSvg(svg);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.root, QStringLiteral("svg"));
    // The reader undoes the escaping, so an equal title shows that the name was escaped exactly
    // once.
    QCOMPARE(read.title, name);
    QCOMPARE(read.description, QStringLiteral("Generated by Quillory"));
    QVERIFY2(read.texts.contains(QLatin1String("a < b & \"q\"")), qPrintable(read.texts));
}

// An export that cannot be written has to warn, must not be announced as done, and must leave an
// earlier file of that name whole. The PNG goes to a disk that is full, the PDF into a folder that
// does not exist.
void TestMindMapInteraction::failedExportIsReported()
{
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    // The disk depends on what the system allows. When it cannot be set up, error() says why and
    // the test is skipped.
    FailingDisk disk(FailingDisk::FullFileSystem);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString png = disk.path() + QStringLiteral("/map.png");
    QFile old(png);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier picture");
    old.close();
    // Armed after the earlier picture is in place, since that file has to be written while the
    // disk still takes data.
    QVERIFY(disk.arm());

    ScriptedModalCalls modal;
    // The answers follow the order of the calls: a path for the PNG, an empty one for the warning
    // about it, then a path for the PDF.
    modal.answers << png << QVariant() << disk.path() + QStringLiteral("/missing/map.pdf");
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    QSignalSpy closed(SignalBus::get(), &SignalBus::updateProgressNotification);
    for (QAction *action : map.view.contextMenu()->actions()) {
        if (action->text() == QLatin1String("Save as PNG...") || action->text() == QLatin1String("Save as PDF..."))
            action->trigger();
    }
    QCOMPARE(pictures.count(), 0);
    QCOMPARE(pdfs.count(), 0);
    // The progress notification is updated once for each failed export, so it does not stay open
    // behind the warning.
    QCOMPARE(closed.count(), 2);
    QStringList kinds;
    for (const auto &call : modal.calls)
        kinds << call.kind;
    QCOMPARE(kinds, QStringList({"saveFile", "warning", "saveFile", "warning"}));
    QVERIFY(modal.calls.at(1).text.contains(QStringLiteral("map.png")));
    QVERIFY(modal.calls.at(3).text.contains(QStringLiteral("map.pdf")));
    disk.disarm();
    QFile kept(png);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier picture"));
}

// The factor is 16384 / 40000 = 0.4096, and 300 * 0.4096 = 122.88 is cut to 122. Saving at a
// smaller scale still counts as a success: the file is announced, and a note tells the user about
// the reduction.
void TestMindMapInteraction::oversizedMapIsSavedScaledDownWithANote()
{
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    // A map far wider than the widest picture allowed (16384 px a side).
    map.scene()->setSceneRect(0, 0, 40000, 300);
    const QString png = TestEnvironment::makeTempDir(QStringLiteral("mapnote")) + QStringLiteral("/wide.png");
    ScriptedModalCalls modal;
    modal.answers << png << QVariant();
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    for (QAction *action : map.view.contextMenu()->actions()) {
        if (action->text() == QLatin1String("Save as PNG..."))
            action->trigger();
    }
    // Scaled by 16384 / 40000: 300 px high become 122.
    QCOMPARE(QImageReader(png).size(), QSize(16384, 122));
    QStringList kinds;
    for (const auto &call : modal.calls)
        kinds << call.kind;
    // The note is an information box and not a warning, and it comes after the file was chosen.
    QCOMPARE(kinds, QStringList({"saveFile", "information"}));
    QVERIFY2(modal.calls.at(1).text.contains(QStringLiteral("16384")), qPrintable(modal.calls.at(1).text));
    QCOMPARE(pictures.count(), 1);
    QCOMPARE(pictures.first().first().toString(), png);
}

void TestMindMapInteraction::exportsGetTheFormatsExtension_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("replace"); // the answer about an existing file; -1: none there
    QTest::newRow("PNG without extension") << "Save as PNG..." << "map" << "map.png" << -1;
    QTest::newRow("PDF without extension") << "Save as PDF..." << "map" << "map.pdf" << -1;
    QTest::newRow("SVG without extension") << "Save as SVG..." << "map" << "map.svg" << -1;
    // An extension that is already there must not be added a second time.
    QTest::newRow("PNG with its extension") << "Save as PNG..." << "map.png" << "map.png" << -1;
    // Capitals are accepted as the same extension, and the name is kept the way it was typed.
    QTest::newRow("PDF with its extension in capitals") << "Save as PDF..." << "Map.PDF" << "Map.PDF" << -1;
    // The dot belongs to the folder. Searching the whole path for a dot would take d/map for an
    // extension and add none.
    QTest::newRow("SVG in a folder with a dot") << "Save as SVG..." << "maps.d/map" << "maps.d/map.svg" << -1;
    // The file dialog was given map, but map.png is the file that would be lost. The question
    // about replacing it therefore has to come after the extension was added.
    QTest::newRow("PNG over an existing file: kept") << "Save as PNG..." << "map" << "map.png"
                                                      << int(QMessageBox::No);
    QTest::newRow("PNG over an existing file: replaced") << "Save as PNG..." << "map" << "map.png"
                                                          << int(QMessageBox::Yes);
}

void TestMindMapInteraction::exportsGetTheFormatsExtension()
{
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(int, replace);
    ShownMindMap map(QString::fromLatin1(kMapDocument));
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("mapextension"));
    QDir().mkpath(folder + QStringLiteral("/maps.d"));
    const QString target = folder + QLatin1Char('/') + written;
    // Puts a file with known content where the export will go, so that it can be seen afterwards
    // whether it was replaced.
    if (replace >= 0) {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier picture");
    }
    ScriptedModalCalls modal;
    modal.answers << folder + QLatin1Char('/') + typed;
    if (replace >= 0)
        modal.answers << replace;
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    for (QAction *action : map.view.contextMenu()->actions()) {
        if (action->text() == entry)
            action->trigger();
    }
    QStringList kinds;
    for (const auto &call : modal.calls)
        kinds << call.kind;
    // The question appears only when the target exists; otherwise the file dialog is the single
    // call.
    QCOMPARE(kinds, replace >= 0 ? QStringList({"saveFile", "question"}) : QStringList({"saveFile"}));
    if (replace >= 0)
        QVERIFY2(modal.calls.at(1).text.contains(QFileInfo(target).fileName()), qPrintable(modal.calls.at(1).text));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // After a No the file is as it was and nothing is announced. The remaining checks expect a new
    // file, so the row ends here.
    if (replace == int(QMessageBox::No)) {
        QCOMPARE(bytes, QByteArray("earlier picture"));
        QCOMPARE(pictures.count() + pdfs.count(), 0);
        return;
    }
    const bool pdf = entry.contains(QLatin1String("PDF"));
    QSignalSpy &announced = pdf ? pdfs : pictures;
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toString(), target);
    // Only the one file was written, and it is of the format chosen.
    if (QFileInfo(typed).fileName() != QFileInfo(written).fileName())
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + typed));
    // The content is checked and not just the name: PNG and PDF files begin with a fixed
    // signature. An SVG may have an XML declaration in front of its root element, so the root is
    // looked for anywhere in the file.
    if (entry.contains(QLatin1String("PNG")))
        QVERIFY(bytes.startsWith("\x89PNG"));
    else if (pdf)
        QVERIFY(bytes.startsWith("%PDF"));
    else
        QVERIFY(bytes.contains("<svg"));
}

// A page side may have at most 14400 points, and a larger scene is scaled as a whole. For the very
// tall map the width becomes 900 * 14400 / 309000 = 41.9, cut to 41.
void TestMindMapInteraction::pdfPageIsBounded_data()
{
    QTest::addColumn<QSizeF>("scene");
    QTest::addColumn<QSize>("page");
    QTest::newRow("ordinary") << QSizeF(1000.6, 700.2) << QSize(1000, 700);
    QTest::newRow("at the bound") << QSizeF(14400, 200) << QSize(14400, 200);
    // 109 m tall: scaled by 14400 / 309000.
    QTest::newRow("very tall") << QSizeF(900, 309000) << QSize(41, 14400);
    QTest::newRow("very wide") << QSizeF(30000, 600) << QSize(14400, 288);
    // The longer side sets the factor for both: 14400 / 40000 = 0.36, so the width becomes 7200
    // although it could have been 14400 by itself.
    QTest::newRow("too large both ways") << QSizeF(20000, 40000) << QSize(7200, 14400);
}

void TestMindMapInteraction::pdfPageIsBounded()
{
    QFETCH(QSizeF, scene);
    QFETCH(QSize, page);
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    // The map itself is small. Its scene rectangle is set by hand, because the page size follows
    // from the rectangle and not from the topics in it.
    map.scene()->setSceneRect(QRectF(QPointF(0, 0), scene));
    const QString pdf = TestEnvironment::makeTempDir(QStringLiteral("mappage")) + QStringLiteral("/map.pdf");
    ScriptedModalCalls modal;
    modal.answers << pdf << QVariant();
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    for (QAction *action : map.view.contextMenu()->actions()) {
        if (action->text() == QLatin1String("Save as PDF..."))
            action->trigger();
    }
    QCOMPARE(pdfs.count(), 1);
    // exportSize gives the size without the page limit, so a difference from the expected page
    // tells whether this row is scaled and a note is due.
    const bool scaled = page != MindMapSceneExport::exportSize(scene);
    QStringList kinds;
    for (const auto &call : modal.calls)
        kinds << call.kind;
    QCOMPARE(kinds, scaled ? QStringList({"saveFile", "information"}) : QStringList({"saveFile"}));
    // The note has to name the size the page really got, in points, so that the user knows what
    // was written.
    if (scaled) {
        const QString note = modal.calls.at(1).text;
        QVERIFY2(note.contains(QStringLiteral("%1 × %2 points").arg(page.width()).arg(page.height())),
                 qPrintable(note));
    }
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    if (info.isEmpty())
        QSKIP("pdfinfo is not available");
    QCOMPARE(pdfField(info, "Pages"), QStringLiteral("1"));
    const QString size = pdfField(info, "Page size");
    QVERIFY2(size.startsWith(QStringLiteral("%1 x %2 pts").arg(page.width()).arg(page.height())), qPrintable(size));
}

QUILLORY_TEST_MAIN_GUI(TestMindMapInteraction)
#include "tst_mindmapinteraction.moc"
