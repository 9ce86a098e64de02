/*
 * Checks the splash screen's progress, messages and painting, and the tray icon's menu, its
 * handling of a second start and its quit entry. Each test builds its own SplashScreen or
 * SystemTrayIcon and drives it directly, through the shared SignalBus or through menu actions.
 * SignalBus, PreferencesData, Appearance and the stored QSettings outlive a single test, so a test
 * that depends on a setting puts it in place first. The quit test runs the application's event
 * loop and ends it, which is why it comes last.
 */
#include "app/shell/SignalBus.h"
#include "app/shell/SplashScreen.h"
#include "app/shell/SystemTrayIcon.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>

class TestSplashAndTray : public QObject
{
    Q_OBJECT

private slots:
    void splashClampsProgress_data();
    void splashClampsProgress();
    void splashMessages_data();
    void splashMessages();
    void splashFilesProgress_data();
    void splashFilesProgress();
    void splashPaintsTheBarAtItsWidth();
    void splashInTheDarkAppearance();
    void trayMenuEntries();
    void trayOutlivesItsWindow();
    void trayShowsWindowWhenSecondStartRaisesFlag();
    void trayLeavesWindowAloneWithoutFlag();
    void trayPreferencesEntryAsksTheWindow();
    // Last: it ends an event loop of the application.
    void trayQuitEmitsClosingOnceAndEndsLoop();
};

// One value on each side of the range 0 to 1 and one inside it.
void TestSplashAndTray::splashClampsProgress_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");
    QTest::newRow("below zero") << -0.5 << 0.0;
    QTest::newRow("inside") << 0.42 << 0.42;
    QTest::newRow("above one") << 1.7 << 1.0;
}

void TestSplashAndTray::splashClampsProgress()
{
    QFETCH(double, given);
    QFETCH(double, stored);
    SplashScreen splash;
    splash.setProgress(0.5, SplashScreen::Initializing, QString());
    splash.setProgress(given);
    QCOMPARE(splash.progress(), stored);
    // 255 pixels of the width lie outside the bar's track. At the width of 600 that leaves 345, so
    // 0.42 gives a bar of 144.9 and the clamped 1.0 gives 345.
    QCOMPARE(splash.progressBarRect().width(), (splash.width() - 255) * stored);
    // The one-argument form keeps the message.
    QCOMPARE(splash.progressMessage(), QStringLiteral("Initializing..."));
}

// The text is added to the fixed message after one space, and no space is added when the text is
// empty. An index without a message contributes nothing, so 7 gives an empty string while -1 with
// "x" gives " x".
void TestSplashAndTray::splashMessages_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("initializing") << 0 << QString() << QStringLiteral("Initializing...");
    QTest::newRow("projects") << 1 << QString() << QStringLiteral("Loading last opened projects...");
    QTest::newRow("files with text") << 2 << QStringLiteral("3/9") << QStringLiteral("Loading last opened files... 3/9");
    QTest::newRow("other index") << 7 << QString() << QString();
    QTest::newRow("other index with text") << -1 << QStringLiteral("x") << QStringLiteral(" x");
}

void TestSplashAndTray::splashMessages()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, message);
    SplashScreen splash;
    // Sets another message first, so that one left over from an earlier call would show up in the
    // comparison.
    splash.setProgress(0.1, SplashScreen::LoadingFiles, QStringLiteral("earlier"));
    // The cast lets the rows pass numbers that have no enumerator, such as 7 and -1.
    splash.setProgress(0.2, SplashScreen::MessageIndex(index), text);
    QCOMPARE(splash.progressMessage(), message);
    QCOMPARE(splash.progress(), 0.2);
}

// Opening files fills the last four fifths of the bar: progress is 0.2 + 0.8 * opened / total. Two
// of four files give 0.2 + 0.4 = 0.6, and none opened still shows 0.2.
void TestSplashAndTray::splashFilesProgress_data()
{
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("message");
    QTest::newRow("none yet") << 0 << 4 << 0.2 << QStringLiteral("Loading last opened files... 0/4");
    QTest::newRow("half") << 2 << 4 << 0.6 << QStringLiteral("Loading last opened files... 2/4");
    QTest::newRow("all") << 7 << 7 << 1.0 << QStringLiteral("Loading last opened files... 7/7");
}

// Drives the splash through the bus instead of calling setProgress(), so it also covers the
// connection the splash makes for itself.
void TestSplashAndTray::splashFilesProgress()
{
    QFETCH(int, opened);
    QFETCH(int, total);
    QFETCH(double, progress);
    QFETCH(QString, message);
    SplashScreen splash;
    // The splash has to exist before this emission. Both live on the same thread, so its progress
    // and message are already updated when emit returns.
    emit SignalBus::get()->updateSplashFilesProgress(opened, total);
    // qFuzzyCompare() works relative to the size of its arguments and is of no use near zero.
    // Adding 1 to both sides makes the tolerance nearly absolute.
    QVERIFY(qFuzzyCompare(1.0 + splash.progress(), 1.0 + progress));
    QCOMPARE(splash.progressMessage(), message);
}

// Grabs the splash as an image and samples pixels on either side of the bar's end, at half and at
// full progress.
void TestSplashAndTray::splashPaintsTheBarAtItsWidth()
{
    SplashScreen splash;
    QCOMPARE(splash.size(), QSize(600, 320));
    splash.setProgress(0.5, SplashScreen::LoadingProjects, QString());
    QImage image;
    const QString fault = WidgetGrab::grabAndCheck(&splash, WidgetGrab::folder(QStringLiteral("shell")),
                                                   QStringLiteral("splash_half"), &image);
    // grabAndCheck() returns a description of what is wrong, so an empty string means that the
    // grab passed.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Half of (600 - 255) pixels of the bar, from x = 127.5, in the accent colour.
    const QRectF bar = splash.progressBarRect();
    QCOMPARE(bar.width(), 172.5);
    const QColor orange = Appearance::current()->colorOrange;
    // One pixel below the top edge of the bar. Widget coordinates are used directly as image
    // coordinates, so the grab needs one image pixel per widget unit.
    const int y = int(bar.top() + 1);
    // Allows a difference of up to 15 in each colour channel. It reads image by reference, so
    // after the second grab the same lambda tests the new picture.
    auto isOrange = [&](int x) {
        const QColor c = image.pixelColor(x, y);
        return qAbs(c.red() - orange.red()) < 16 && qAbs(c.green() - orange.green()) < 16
               && qAbs(c.blue() - orange.blue()) < 16;
    };
    // At half progress the bar runs from 127.5 to 300, so 135 and 295 lie inside it and 310 just
    // beyond its end.
    QVERIFY(isOrange(135));
    QVERIFY(isOrange(295));
    QVERIFY(!isOrange(310));

    // 1.7 is clamped to 1.0, so the bar ends at 127.5 + 345 = 472.5. That puts 465 inside and 480
    // outside; without the clamp 480 would be orange too.
    splash.setProgress(1.7);
    const QString full = WidgetGrab::grabAndCheck(&splash, WidgetGrab::folder(QStringLiteral("shell")),
                                                  QStringLiteral("splash_full"), &image);
    QVERIFY2(full.isEmpty(), qPrintable(full));
    QVERIFY(isOrange(465));
    QVERIFY(!isOrange(480));
}

// Switches the whole application to the dark appearance for one grab, then back to the light one
// for the tests that follow.
void TestSplashAndTray::splashInTheDarkAppearance()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Dark"), false);
    // Storing the preference is not enough: the current appearance is read from it by this call,
    // which is why it follows both changes.
    Appearance::loadFromPreferences();
    QVERIFY(Appearance::current()->isDark());
    SplashScreen splash;
    emit SignalBus::get()->updateSplashFilesProgress(3, 7);
    QImage image;
    const QString fault = WidgetGrab::grabAndCheck(&splash, WidgetGrab::folder(QStringLiteral("shell")),
                                                   QStringLiteral("splash_dark"), &image);
    // Light is restored before the grab is judged, because a failing QVERIFY2 returns at once and
    // would leave the dark appearance to later tests.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The band behind the name is dark.
    QVERIFY(image.pixelColor(300, 120).lightness() < 128);
}

// Flattens the menu into a list of texts with "---" for separators, so one comparison covers
// wording, order and grouping.
void TestSplashAndTray::trayMenuEntries()
{
    QWidget window;
    SystemTrayIcon tray(&window, nullptr);
    QStringList texts;
    for (QAction *action : tray.trayMenu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    const QStringList expected{QStringLiteral("Documents Editor"), QStringLiteral("Account"), QStringLiteral("---"),
                               QStringLiteral("Check for Updates..."), QStringLiteral("Preferences..."),
                               QStringLiteral("Documentation"), QStringLiteral("Send Feedback..."),
                               QStringLiteral("---"), QStringLiteral("Quit Quillory")};
    QCOMPARE(texts, expected);
    QCOMPARE(tray.contextMenu(), tray.trayMenu());
}

// The tray icon does not own its menu. Once the window is gone, trayMenu() must give null and not
// a dangling pointer.
void TestSplashAndTray::trayOutlivesItsWindow()
{
    auto *window = new QWidget;
    auto tray = std::make_unique<SystemTrayIcon>(window, nullptr);
    QVERIFY(tray->trayMenu());
    // The menu is the window's child and goes with it.
    delete window;
    QVERIFY(!tray->trayMenu());
    // Destroyed here explicitly, after the menu: the destructor has to cope with a menu that no
    // longer exists.
    tray.reset();
}

// Plays the part of a second start of the application by raising the flag in the settings, and
// expects the running tray to show the window once and lower the flag.
void TestSplashAndTray::trayShowsWindowWhenSecondStartRaisesFlag()
{
    QWidget window;
    window.resize(300, 200);
    SystemTrayIcon tray(&window, nullptr);
    int shown = 0;
    // Replaces the default way of showing the window, so that the calls can be counted.
    tray.setShowWindowFunction([&] {
        ++shown;
        window.show();
    });
    tray.setLaunchPollInterval(5);
    QSettings().setValue(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY, true);
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 2000);
    QCOMPARE(shown, 1);
    // Read through a new QSettings object. A missing key also reads as false, so the check holds
    // whether the flag was reset or removed.
    QCOMPARE(QSettings().value(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY).toBool(), false);
    // The window shown becomes the active one, and the application active,
    // a little later; that must find the window shown, or the tray would
    // show it once more.
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 2000);
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QCOMPARE(shown, 1);
    // The flag is down: later polls leave the window alone.
    window.hide();
    // Time for several polls at 5 ms each. A flag left up would bring the hidden window back
    // during this wait.
    QTest::qWait(40);
    QCOMPARE(shown, 1);
    QVERIFY(!window.isVisible());
}

// The counterpart of the previous test: polling without a flag must not show the window, while the
// menu entry does.
void TestSplashAndTray::trayLeavesWindowAloneWithoutFlag()
{
    // Settings outlast the tray object that used them, so the key is removed to keep an earlier
    // value from showing the window.
    QSettings().remove(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY);
    QWidget window;
    window.resize(300, 200);
    SystemTrayIcon tray(&window, nullptr);
    // No show function is set on this tray, so the menu entry triggered below takes the default
    // path.
    tray.setLaunchPollInterval(5);
    QTest::qWait(40);
    QVERIFY(!window.isVisible());
    // The default way back centres the window on its screen.
    tray.actionDocumentsEditor()->trigger();
    QVERIFY(window.isVisible());
    const QRect available = window.screen()->availableGeometry();
    // Within the few pixels of a frame the platform adds once the window shows.
    QVERIFY(qAbs(window.frameGeometry().center().x() - available.center().x()) <= 4);
    QVERIFY(qAbs(window.frameGeometry().center().y() - available.center().y()) <= 4);
}

// Triggers two menu entries and checks where each leads: Preferences to a signal on the bus, the
// update check to a message box.
void TestSplashAndTray::trayPreferencesEntryAsksTheWindow()
{
    QWidget window;
    SystemTrayIcon tray(&window, nullptr);
    // A spy records only what is emitted after it is created, so it comes before the trigger.
    QSignalSpy preferences(SignalBus::get(), &SignalBus::trayIconMenuPreferencesTriggered);
    tray.actionPreferences()->trigger();
    QCOMPARE(preferences.count(), 1);
    // No updater: the entry logs and says where updates come from.
    ScriptedModalCalls modal;
    // The recorder has to exist before this trigger for the message box call to land in its list.
    tray.actionCheckForUpdates()->trigger();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().title, QStringLiteral("Check for Updates"));
    QVERIFY(modal.calls.first().text.contains(QLatin1String("package manager")));
}

// Runs a real event loop and lets the Quit entry end it. Exit code 0 and one beforeAppClosing
// signal show that the entry, and not the fallback timer, ended the loop.
void TestSplashAndTray::trayQuitEmitsClosingOnceAndEndsLoop()
{
    QWidget window;
    SystemTrayIcon tray(&window, nullptr);
    QSignalSpy closing(SignalBus::get(), &SignalBus::beforeAppClosing);
    // Quitting has no effect before a loop is running, so the trigger is put off until exec() has
    // started.
    QTimer::singleShot(0, tray.actionQuit(), &QAction::trigger);
    // Should the entry not end the loop, end it with another code.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    // Returns 99 if the fallback had to step in after five seconds, which fails the comparison
    // instead of hanging the run. That timer is not tied to an object here and stays pending after
    // the function returns, so a test placed after this one could have its own loop ended by it.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(closing.count(), 1);
}

QUILLORY_TEST_MAIN_GUI(TestSplashAndTray)
#include "tst_splashandtray.moc"
