/*
 * Exercises the MacUtils helpers through what they leave behind on ordinary Qt widgets and the
 * application palette. The window cases pass a child widget and look at its parent, because the
 * helpers are expected to act on the top-level window. The last case also fixes an order: the
 * native window may be looked up before the widget is shown, but that lookup must not create it.
 */
#include "support/TestEnvironment.h"
#include "utils/platform/MacUtils.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <QtTest>

class TstMacUtils : public QObject
{
    Q_OBJECT

private slots:
    void darkModeFollowsPalette_data();
    void darkModeFollowsPalette();
    void borderlessWindow();
    void nativeWindowOfTheTopLevel();
};

void TstMacUtils::darkModeFollowsPalette_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << QColor(240, 240, 240) << false;
    QTest::newRow("dark") << QColor(30, 30, 30) << true;
    // 128 lies just above the middle of 0 to 255, so this row fixes on which side of the threshold
    // an even grey falls.
    QTest::newRow("mid grey counts as light") << QColor(128, 128, 128) << false;
}

void TstMacUtils::darkModeFollowsPalette()
{
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);
    QCOMPARE(MacUtils::isDarkMode(), dark);
}

void TstMacUtils::borderlessWindow()
{
    QWidget top;
    auto *child = new QWidget(&top);
    MacUtils::makeTopLevelBorderlessTransparentWindow(child, 0.5);
    QVERIFY(top.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(top.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(qAbs(top.windowOpacity() - 0.5) < 0.01);
    // The other helpers have nothing to change here and must not fail.
    MacUtils::hideWindowTitleBar(child);
    MacUtils::changeTitleBarColor(child, 0.2, 0.2, 0.2);
    MacUtils::hideDockIcon();
    MacUtils::showDockIcon();
    MacUtils::makeTopLevelBorderlessTransparentWindow(nullptr, 1.0);
}

void TstMacUtils::nativeWindowOfTheTopLevel()
{
    QCOMPARE(MacUtils::nativeWindow(nullptr), nullptr);
    QWidget top;
    auto *child = new QWidget(&top);
    // Asking does not make one.
    QCOMPARE(MacUtils::nativeWindow(child), nullptr);
    // Qt sets this attribute once a widget has its native window. winId() would create one, so it
    // is called only after show().
    QVERIFY(!top.testAttribute(Qt::WA_WState_Created));
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QWindow *window = MacUtils::nativeWindow(child);
    QVERIFY(window);
    QCOMPARE(window, top.windowHandle());
    QCOMPARE(MacUtils::nativeWindow(&top), window);
    QCOMPARE(window->winId(), top.winId());
}

QUILLORY_TEST_MAIN_GUI(TstMacUtils)
#include "tst_macutils.moc"
