/*
 * Drives SvgWidget and BarButtonWidget through setters, synthetic events and animation ticks, then
 * compares the current colours, emitted signals, sizes or grabbed pixels with fixed expectations.
 * The test functions build their own widgets, so no widget state passes from one to the next, and
 * none calls show(): grabs render the widget off screen. State colours are given distinct values
 * first, so a wrong choice shows up as a wrong value. Two of the blinking tests wait for real
 * timer ticks, while the exact level sequence is stepped by hand to stay independent of timing.
 */
#include "support/TestEnvironment.h"
#include "utils/widgets/BarButtonWidget.h"
#include "utils/widgets/SvgWidget.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Snapshot of the three colours in use at one moment. The member order matters, because current()
// fills it by position.
struct Colors
{
    QColor icon, border, background;
};

// Gives the eleven setters eleven different colours, one channel per group: blue for the icon, red
// for the border, green for the background. A failed comparison therefore tells which colour was
// picked instead: #000004 is the hovered icon, #030000 the pressed border.
void setAllColors(SvgWidget &widget)
{
    widget.setSvgColorNormal(QColor("#000001"));
    widget.setSvgColorDisabled(QColor("#000002"));
    widget.setSvgColorUnchecked(QColor("#000003"));
    widget.setSvgColorHovered(QColor("#000004"));
    widget.setSvgColorChecked(QColor("#000005"));
    widget.setBorderColorNormal(QColor("#010000"));
    widget.setBorderColorHovered(QColor("#020000"));
    widget.setBorderColorPressed(QColor("#030000"));
    widget.setBackgroundColorNormal(QColor("#000100"));
    widget.setBackgroundColorHovered(QColor("#000200"));
    widget.setBackgroundColorPressed(QColor("#000300"));
}

// Some pixel of the area has the colour, give or take antialiasing.
bool colorNear(const QImage &image, const QRect &area, const QColor &color, int tolerance = 24)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence the <=.
    // QRect(12, 3, 8, 4) scans columns 12 to 19 and rows 3 to 6. The area must lie within the
    // image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The tolerance applies to each channel on its own, so one channel that is too far off
            // rejects the pixel however close the other two are.
            if (qAbs(pixel.red() - color.red()) <= tolerance && qAbs(pixel.green() - color.green()) <= tolerance
                && qAbs(pixel.blue() - color.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// Returns copies, so a snapshot does not follow later state changes; the tests call it anew after
// each event.
Colors current(const SvgWidget &widget)
{
    return {widget.currentIconColor(), widget.currentBorderColor(), widget.currentBackgroundColor()};
}

// Saves a grab under the test's home path, and a second one in the directory named by the
// environment variable when that is set, so the pictures can be looked at after a run. Saving
// creates no directories, so that one must exist already.
QString svgwidgetSaveGrab(QWidget &widget, const QString &name)
{
    const QString path = TestEnvironment::homePath() + QLatin1Char('/') + name;
    widget.grab().save(path);
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        widget.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QLatin1Char('/') + name);
    return path;
}

// Makes stepAnimation() callable from a test, which can then advance the blinking by exactly one
// tick without waiting for a timer.
class SteppedBarButton : public BarButtonWidget
{
public:
    void step() { stepAnimation(); }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. The two names must be kept in step when one is
// renamed.
class TestSvgWidget : public QObject
{
    Q_OBJECT

private slots:
    void refreshTable_data();
    void refreshTable();
    void checkableClickTogglesAndReports();
    void settersEmitNothing();
    void enablingByAnyWayRecolours_data();
    void enablingByAnyWayRecolours();
    void paintsIconInCurrentColor();
    void barButtonWidthRule();
    void barButtonEmptyTextLeavesSizeToLayout();
    void barButtonClickedAtEveryRelease();
    void barButtonStopsAfterFirstTickWithoutCycles();
    void barButtonBlinksAndStops();
    void barButtonDelayChangeKeepsLevel();
    void barButtonLooks();
};

// The rows fix the order in which states win: disabled, then hovered, then pressed, then checked
// or unchecked if checkable, then normal. Border and background have no colours of their own for
// disabled or unchecked and take the normal ones there, while checked shares the pressed ones.
void TestSvgWidget::refreshTable_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("background");
    // All the other flags are on as well, so this row fails if any of them is looked at before the
    // disabled state.
    QTest::newRow("disabled wins") << false << true << true << true << true << "#000002" << "#010000" << "#000100";
    QTest::newRow("hovered") << true << true << true << true << true << "#000004" << "#020000" << "#000200";
    QTest::newRow("pressed") << true << false << false << true << false << "#000005" << "#030000" << "#000300";
    // Checked is set but the widget is not checkable, so the normal icon colour #000001 is
    // expected rather than the checked #000005.
    QTest::newRow("plain") << true << false << true << false << false << "#000001" << "#010000" << "#000100";
    QTest::newRow("checked") << true << true << true << false << false << "#000005" << "#030000" << "#000300";
    QTest::newRow("unchecked") << true << true << false << false << false << "#000003" << "#010000" << "#000100";
}

void TestSvgWidget::refreshTable()
{
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, pressed);
    QFETCH(bool, hovered);
    QFETCH(QString, icon);
    QFETCH(QString, border);
    QFETCH(QString, background);
    SvgWidget widget(QStringLiteral(":/icons/folder.svg"));
    setAllColors(widget);
    widget.setCheckable(checkable);
    widget.setChecked(checked);
    widget.setIconEnabled(enabled);
    // Passes pressed and hovered directly, so combinations need no mouse events. It comes last
    // because its result depends on the flags set above.
    widget.updateCurrentColors(pressed, hovered);
    // name() gives lower-case #rrggbb text, so the table must spell its colours the same way.
    QCOMPARE(widget.currentIconColor().name(), icon);
    QCOMPARE(widget.currentBorderColor().name(), border);
    QCOMPARE(widget.currentBackgroundColor().name(), background);
}

void TestSvgWidget::checkableClickTogglesAndReports()
{
    SvgWidget widget(QStringLiteral(":/icons/folder.svg"));
    widget.resize(24, 24);
    setAllColors(widget);
    widget.setCheckable(true);
    QSignalSpy pressed(&widget, &SvgWidget::mousePressed);
    QSignalSpy released(&widget, &SvgWidget::mouseReleased);
    QSignalSpy checkedChanged(&widget, &SvgWidget::checkedChanged);

    // The press alone already shows the pressed colours, but the toggle has to wait for the
    // release, so checkedChanged is still at 0 below.
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(current(widget).icon.name(), QStringLiteral("#000005"));
    QCOMPARE(current(widget).border.name(), QStringLiteral("#030000"));
    QCOMPARE(current(widget).background.name(), QStringLiteral("#000300"));
    QCOMPARE(checkedChanged.count(), 0);

    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(released.count(), 1);
    QCOMPARE(checkedChanged.count(), 1);
    QCOMPARE(checkedChanged.first().first().toBool(), true);
    QVERIFY(widget.checked());
    // The icon colour is the same as during the press, now because the widget is checked: both
    // states use #000005.
    QCOMPARE(current(widget).icon.name(), QStringLiteral("#000005"));

    // A second full click takes the state back to unchecked and reports false; the count of 2
    // shows one signal per click.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(checkedChanged.count(), 2);
    QCOMPARE(checkedChanged.last().first().toBool(), false);
    QCOMPARE(current(widget).icon.name(), QStringLiteral("#000003"));

    // Enter and leave refresh with hovered and resting colours.
    QSignalSpy entered(&widget, &SvgWidget::mouseEnter);
    // sendEvent() delivers at once and does not take ownership, so events on the stack are fine
    // and the colours can be compared on the next lines. Hovered wins over unchecked here, and
    // leaving brings back #000003.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&widget, &enter);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(current(widget).icon.name(), QStringLiteral("#000004"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    QCOMPARE(current(widget).icon.name(), QStringLiteral("#000003"));
}

// checkedChanged is for the user's clicks: changing the state from code, even false to true and
// back, must stay silent, or code that reacts to the signal by calling setChecked() would trigger
// itself.
void TestSvgWidget::settersEmitNothing()
{
    SvgWidget widget;
    QSignalSpy checkedChanged(&widget, &SvgWidget::checkedChanged);
    widget.setCheckable(true);
    widget.setChecked(true);
    widget.setChecked(false);
    QCOMPARE(checkedChanged.count(), 0);
    // A plain widget toggles nothing at a release.
    SvgWidget plain;
    QSignalSpy plainChanged(&plain, &SvgWidget::checkedChanged);
    QTest::mouseClick(&plain, Qt::LeftButton);
    QCOMPARE(plainChanged.count(), 0);
    QVERIFY(!plain.checked());
}

void TestSvgWidget::enablingByAnyWayRecolours_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the widget's own setEnabled") << "widget";
    QTest::newRow("its parent disabled") << "parent";
}

// Plain QWidget enabling (the owner's or a parent's) takes the disabled
// colours and gives them back, like setIconEnabled.
void TestSvgWidget::enablingByAnyWayRecolours()
{
    QFETCH(QString, how);
    QWidget parent;
    // Owned by the parent on the stack, which deletes it at the end of the test.
    auto *widget = new SvgWidget(&parent);
    setAllColors(*widget);
    QCOMPARE(current(*widget).icon.name(), QStringLiteral("#000001"));
    // Disabling a parent disables its children too, and enabling it gives them back unless they
    // were disabled themselves. The widget must notice both ways, although in the second its own
    // setEnabled() is never called.
    QWidget *switched = how == QLatin1String("parent") ? &parent : widget;
    switched->setEnabled(false);
    QCOMPARE(current(*widget).icon.name(), QStringLiteral("#000002"));
    switched->setEnabled(true);
    QCOMPARE(current(*widget).icon.name(), QStringLiteral("#000001"));
}

void TestSvgWidget::paintsIconInCurrentColor()
{
    SvgWidget widget(QStringLiteral(":/icons/settings.svg"));
    widget.resize(32, 32);
    widget.setIconSize(24, 24);
    widget.setSvgColorNormal(QColor("#d02020"));
    widget.setBackgroundColorNormal(QColor("#ffe0a0"));
    widget.setBorderColorNormal(QColor("#3050c0"));
    widget.setBorderRadius(6);
    // Pixel positions below equal widget coordinates at a device pixel ratio of 1; a scaled grab
    // would move them.
    const QImage image = widget.grab().toImage();
    svgwidgetSaveGrab(widget, QStringLiteral("svgwidget.png"));
    QVERIFY(colorNear(image, QRect(12, 3, 8, 4), QColor("#d02020"))); // a gear tooth
    // Left edge at half height: inside the border and beside the icon, so plain background is
    // expected and the comparison can be exact.
    QCOMPARE(image.pixelColor(2, 16).name(), QStringLiteral("#ffe0a0"));
    QVERIFY(image.pixelColor(0, 0).name() != QStringLiteral("#ffe0a0")); // outside the rounded corner
}

void TestSvgWidget::barButtonWidthRule()
{
    BarButtonWidget button;
    button.setText(QStringLiteral("Output"));
    // Measured with boundingRect() because the button's width is expected to follow it;
    // horizontalAdvance() can give a different number for the same text.
    const int textWidth = button.fontMetrics().boundingRect(QStringLiteral("Output")).width();
    // Start padding 15, icon 16, gap 3 and end padding 15 add 49 to the text. With the values set
    // below it is 5 + 10 + 3 + 15 = 33, so the gap and end padding stay as they were.
    QCOMPARE(button.width(), textWidth + 15 + 16 + 3 + 15);
    // Equal limits mean the width is fixed, and a layout cannot stretch or squeeze the button.
    QCOMPARE(button.minimumWidth(), button.maximumWidth());
    QCOMPARE(button.height(), 20);
    button.setThickness(28);
    button.setPaddingStart(5);
    button.setIconWidth(10);
    QCOMPARE(button.height(), 28);
    QCOMPARE(button.width(), textWidth + 5 + 10 + 3 + 15);
}

void TestSvgWidget::barButtonEmptyTextLeavesSizeToLayout()
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *button = new BarButtonWidget;
    button->setText(QString());
    layout->addWidget(button);
    // These are QWidget's own default limits, so without text the button puts no constraint on its
    // size. The resize below would be clamped to the limits if a fixed size were left over.
    QCOMPARE(button->minimumSize(), QSize(0, 0));
    QCOMPARE(button->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    button->resize(123, 45);
    QCOMPARE(button->size(), QSize(123, 45));
}

void TestSvgWidget::barButtonClickedAtEveryRelease()
{
    BarButtonWidget button;
    QSignalSpy clicked(&button, &BarButtonWidget::clicked);
    button.setCheckable(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(button.checked()); // toggled, though it only shows when checkable
    // The checked state from the first click survives this call, so the next release turns it off,
    // not on. Unlike the plain SvgWidget above, this button toggles even when it is not checkable.
    button.setCheckable(true);
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.currentBackgroundColor(), QColor(Qt::black)); // pressed
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QVERIFY(!button.checked());
    QCOMPARE(button.currentBackgroundColor(), QColor(Qt::gray));
}

void TestSvgWidget::barButtonStopsAfterFirstTickWithoutCycles()
{
    BarButtonWidget button;
    button.setAnimationCycles(0);
    button.setAnimationDelay(1);
    button.startAnimation();
    // Zero cycles still start the animation; the end is only noticed in the first tick, which
    // needs the event loop that the next line runs for up to two seconds.
    QVERIFY(button.isAnimated());
    QTRY_VERIFY_WITH_TIMEOUT(!button.isAnimated(), 2000);
    QCOMPARE(button.highlightLevel(), 0);
}

void TestSvgWidget::barButtonBlinksAndStops()
{
    SteppedBarButton button;
    button.setBackgroundDefault(QColor(0, 0, 0));
    button.setBackgroundHighlight(QColor(200, 0, 0));
    button.setAnimationCycles(2);
    // A minute is far longer than the test, so the timer adds no tick of its own between the
    // steps.
    button.setAnimationDelay(60000); // ticks come from the test only
    button.startAnimation();
    QList<int> levels;
    // The full sequence has 45 levels, so the limit of 100 only ends the loop if the animation
    // fails to stop.
    while (button.isAnimated() && levels.size() < 100) {
        button.step();
        levels.append(button.highlightLevel());
        // The background is mixed in proportion to the level: level 10 gives red 20, level 50
        // gives 100. Dividing by 100.0 keeps the fraction for qRound().
        QCOMPARE(button.currentBackgroundColor().red(), qRound(200 * button.highlightLevel() / 100.0));
    }
    // A fresh button starts falling: one tick turns it, then two full blinks.
    QList<int> expected{0};
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int level = 10; level <= 100; level += 10)
            expected.append(level);
        // The end value appears twice because the tick that turns the direction does not move the
        // level. One blink is thus 10 + 1 + 10 + 1 = 22 ticks, and two with the opening tick make
        // 45.
        expected.append(100);
        for (int level = 90; level >= 0; level -= 10)
            expected.append(level);
        expected.append(0);
    }
    QCOMPARE(levels, expected);
    QVERIFY(!button.isAnimated());
    QCOMPARE(button.currentBackgroundColor(), QColor(0, 0, 0));

    // Started again, the direction is already rising.
    button.startAnimation();
    // No opening tick at 0 this time: the first step already reaches 10. Stopping in the middle of
    // a blink then drops the level to 0.
    button.step();
    QCOMPARE(button.highlightLevel(), 10);
    button.stopAnimation();
    QCOMPARE(button.highlightLevel(), 0);
}

void TestSvgWidget::barButtonDelayChangeKeepsLevel()
{
    BarButtonWidget button;
    // Enough cycles that the blinking is still going on when the level is polled at a delay of 1
    // ms.
    button.setAnimationCycles(100);
    button.setAnimationDelay(1);
    button.startAnimation();
    QTRY_VERIFY(button.highlightLevel() >= 30);
    button.setAnimationDelay(10000);
    const int level = button.highlightLevel();
    QVERIFY(button.isAnimated());
    // Runs the event loop for 30 ms. Ticks at the old delay would move the level in that time,
    // while the new one of 10 seconds lets none through.
    QTest::qWait(30);
    QCOMPARE(button.highlightLevel(), level);
    button.stopAnimation();
    QVERIFY(!button.isAnimated());
    QCOMPARE(button.highlightLevel(), 0);
}

void TestSvgWidget::barButtonLooks()
{
    BarButtonWidget button;
    button.setText(QStringLiteral("Build output"));
    button.setSvgFilename(QStringLiteral(":/icons/toolbar_run.svg"));
    button.setSvgColor(QColor("#2060d0"));
    button.setThickness(26);
    button.setTextColorDefault(QColor("#202020"));
    button.setBackgroundDefault(QColor("#e8e8e8"));
    const QImage image = button.grab().toImage();
    svgwidgetSaveGrab(button, QStringLiteral("barbutton.png"));
    QCOMPARE(image.size(), button.size());
    // Exact comparison, since neither icon nor text reaches this corner.
    QCOMPARE(image.pixelColor(3, 3).name(), QStringLiteral("#e8e8e8"));
    // The icon sits 15 px in, vertically centred, in its colour.
    QVERIFY(colorNear(image, QRect(15, 5, 16, 16), QColor("#2060d0")));
    // The 14 columns before the icon must hold nothing of its colour, which pins its left edge
    // together with the check above. The background is no false match: its red is 200 away.
    QVERIFY(!colorNear(image, QRect(0, 0, 14, 26), QColor("#2060d0")));
}

QUILLORY_TEST_MAIN_GUI(TestSvgWidget)
#include "tst_svgwidget.moc"
