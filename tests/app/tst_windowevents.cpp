/*
 * Drives the window event relay and the screenshot controller with plain widgets and simulated
 * input, then checks window visibility and what is announced. Tests with a relay attach it to a
 * local window and mostly count emissions on the shared SignalBus. Screenshot tests work the other
 * way round: they emit requests on the bus and watch the windows and capture layers respond. The
 * bus and the preferences outlive each test, while windows, relays and controllers are locals
 * destroyed in reverse order, so the window is declared before whatever is attached to it.
 */
#include "app/helpers/AppHelper.h"
#include "app/screenshot/ScreenCaptureLayer.h"
#include "app/screenshot/ScreenCaptureSession.h"
#include "app/screenshot/ScreenshotController.h"
#include "app/shell/SignalBus.h"
#include "app/shell/WindowEventRelay.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A child that takes Escape itself, as an open popup or find bar does.
class EscapeTakingEdit : public QLineEdit
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // An accepted key event stops here. An ignored one would travel on to the parent
            // widget and reach the window.
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

QPixmap doubleDensityGrab(QScreen *screen)
{
    // The pixmap has twice as many pixels per side as the screen's logical size, so an 800 by 600
    // screen yields 1600 by 1200.
    QPixmap pixmap(screen->size() * 2);
    pixmap.fill(Qt::darkCyan);
    return pixmap;
}

} // namespace

// Qt Test runs the private slots in declaration order. The slot ending in _data is not a test
// itself but supplies the rows for the slot it is named after.
class TestWindowEvents : public QObject
{
    Q_OBJECT

private slots:
    void escapeReachesTheHubOnlyWhenNoChildTookIt();
    void activationIsAnnounced();
    void closingHidesAndAnnounces();
    void lightDarkSwitchFollowedOnlyWhenAutomatic_data();
    void lightDarkSwitchFollowedOnlyWhenAutomatic();
    void screenshotHidesWindowAndBringsItBack();
    void screenshotWithCtrlKeepsWindowVisible();
    void screenshotOfTheMindMapHandlesItsDialog();
    // Last: it ends an event loop of the application.
    void closingQuitsWithoutTray();
};

void TestWindowEvents::escapeReachesTheHubOnlyWhenNoChildTookIt()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    // Created without a parent; adding it to the window's layout reparents it, so the window
    // deletes it.
    auto *taking = new EscapeTakingEdit;
    layout->addWidget(plain);
    layout->addWidget(taking);
    WindowEventRelay relay(&window);
    window.show();
    QSignalSpy escape(SignalBus::get(), &SignalBus::escKeyPressed);

    QTest::keyClick(plain, Qt::Key_Escape);
    QCOMPARE(escape.count(), 1);
    QTest::keyClick(taking, Qt::Key_Escape);
    QCOMPARE(escape.count(), 1);
    // The plain widget ignores this key too, so it also travels up to the window, yet the count
    // must stay at 1.
    QTest::keyClick(plain, Qt::Key_A);
    QCOMPARE(escape.count(), 1);
}

void TestWindowEvents::activationIsAnnounced()
{
    QWidget window;
    WindowEventRelay relay(&window);
    QSignalSpy activated(SignalBus::get(), &SignalBus::windowActivated);
    QSignalSpy deactivated(SignalBus::get(), &SignalBus::windowDeactivated);
    // Sending the events directly keeps the test independent of whether the platform really gives
    // the window focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(deactivated.count(), 1);
}

void TestWindowEvents::closingHidesAndAnnounces()
{
    QWidget window;
    WindowEventRelay relay(&window);
    QVERIFY(!relay.quitOnClose());
    window.show();
    QSignalSpy closing(SignalBus::get(), &SignalBus::beforeAppClosing);
    QVERIFY(window.close());
    QCOMPARE(closing.count(), 1);
    QVERIFY(!window.isVisible());
    // The application goes on: an event loop still runs.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QTRY_VERIFY(ran);
}

void TestWindowEvents::lightDarkSwitchFollowedOnlyWhenAutomatic_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<int>("reactions");
    QTest::newRow("automatic") << QStringLiteral("Automatic") << 1;
    QTest::newRow("automatic, other case") << QStringLiteral("automatic") << 1;
    QTest::newRow("chosen scheme") << QStringLiteral("Light") << 0;
}

void TestWindowEvents::lightDarkSwitchFollowedOnlyWhenAutomatic()
{
    QFETCH(QString, appearance);
    QFETCH(int, reactions);
    // Set before the relay exists, so the relay starts with the row's choice in place.
    PreferencesData::get()->setGeneralAppearance(appearance, false);
    const QPalette original = QApplication::palette();
    QWidget window;
    WindowEventRelay relay(&window);
    int reacted = 0;
    relay.setAutomaticAppearanceReaction([&reacted] { ++reacted; });
    window.show();

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    // Further palette changes without a switch (a restyle) change nothing.
    QEvent again(QEvent::PaletteChange);
    QApplication::sendEvent(&window, &again);
    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    // There are two switches, to dark and back to the original palette, so an automatic row
    // expects 1 * 2 = 2 reactions and a chosen scheme 0 * 2 = 0. The repeated event in between
    // must add none. This counts on the original palette being a light one.
    QCOMPARE(reacted, reactions * 2);
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
}

void TestWindowEvents::screenshotHidesWindowAndBringsItBack()
{
    QWidget window;
    window.show();
    AppHelper helper;
    ScreenshotController controller(&window, &helper);
    controller.session()->setCaptureDelay(0);
    controller.session()->setScreenGrabber(&doubleDensityGrab);
    QSignalSpy shown(controller.session(), &ScreenCaptureSession::layersShown);

    emit SignalBus::get()->takingScreenshotRequested(11, QStringLiteral("/tmp/doc.md"));
    // Hiding happens during the emit itself, before any event loop runs; the layers appear only
    // later, while the spy waits.
    QVERIFY(!window.isVisible());
    QVERIFY(shown.wait(2000));
    QCOMPARE(controller.session()->layers().size(), QGuiApplication::screens().size());
    QVERIFY(controller.session()->layers().first()->isVisible());

    emit SignalBus::get()->takingScreenshotCancelled();
    QVERIFY(window.isVisible());
    // Cancelling hides the layers but keeps them in the session's list, so first() is still valid
    // here.
    QVERIFY(!controller.session()->layers().first()->isVisible());
}

void TestWindowEvents::screenshotWithCtrlKeepsWindowVisible()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    AppHelper helper;
    ScreenshotController controller(&window, &helper);
    controller.session()->setCaptureDelay(0);
    controller.session()->setScreenGrabber(&doubleDensityGrab);
    QTest::keyPress(&window, Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(helper.isCtrlKeyDown());
    emit SignalBus::get()->takingScreenshotRequested(12, QStringLiteral("/tmp/doc.md"));
    // Ctrl is released before the capture runs, so what keeps the window visible is the key state
    // at the moment of the request.
    QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
    QVERIFY(window.isVisible());
    // Attaching the spy after the request works because the layers are shown from the event loop,
    // not during the emit.
    QSignalSpy shown(controller.session(), &ScreenCaptureSession::layersShown);
    QVERIFY(shown.wait(2000));
    emit SignalBus::get()->takingScreenshotCancelled();
    QVERIFY(window.isVisible());
}

void TestWindowEvents::screenshotOfTheMindMapHandlesItsDialog()
{
    QWidget window;
    window.show();
    QDialog dialog;
    dialog.show();
    AppHelper helper;
    ScreenshotController controller(&window, &helper);
    controller.session()->setCaptureDelay(0);
    controller.session()->setScreenGrabber(&doubleDensityGrab);
    QList<bool> marks;
    // The first hook hands over the dialog, the second records the flag of each call so that the
    // calls can be counted.
    controller.setMindMapDialogHooks({[&dialog]() -> QWidget * { return &dialog; },
                                      [&marks](QWidget *, bool taking) { marks << taking; }});

    emit SignalBus::get()->takingScreenshotRequested(13, QStringLiteral("/tmp/doc.md"));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!window.isVisible());
    QCOMPARE(marks, QList<bool>{true});

    // The finish is emitted by hand with no event loop run since the request, so restoring the
    // windows doesn't depend on a completed capture.
    emit SignalBus::get()->takingScreenshotFinished(13, QStringLiteral("/tmp/doc.md"), QStringLiteral("/tmp/s.png"));
    QVERIFY(window.isVisible());
    QVERIFY(dialog.isVisible());
    // Finishing calls the hook a second time, again with true, so the flag doesn't tell start from
    // end. The extra parentheses keep the comma inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(marks, (QList<bool>{true, true}));
}

void TestWindowEvents::closingQuitsWithoutTray()
{
    QWidget window;
    WindowEventRelay relay(&window);
    relay.setQuitOnClose(true);
    window.show();
    QSignalSpy closing(SignalBus::get(), &SignalBus::beforeAppClosing);
    // The close is queued because exec() blocks; it runs once the loop has started.
    QTimer::singleShot(0, &window, &QWidget::close);
    // If closing doesn't end the loop, this does after five seconds, and the result 99 fails the
    // comparison with 0 instead of leaving the test hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(closing.count(), 1);
}

QUILLORY_TEST_MAIN_GUI(TestWindowEvents)
#include "tst_windowevents.moc"
