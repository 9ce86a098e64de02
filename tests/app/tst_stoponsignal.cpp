// The graphical program told to stop (SIGTERM, SIGINT, a hang-up) while a
// box of its start waits for an answer ("Project Not Opened", say): the box
// is answered as by Escape, every later box of the start too, and the start
// ends without running the event loop.

#include "app/startup/StopOnSignal.h"
#include "support/TestEnvironment.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>

class TstStopOnSignal : public QObject
{
    Q_OBJECT

private slots:
    void boxOfTheStartDoesNotWait_data();
    void boxOfTheStartDoesNotWait();
};

void TstStopOnSignal::boxOfTheStartDoesNotWait_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void TstStopOnSignal::boxOfTheStartDoesNotWait()
{
    QFETCH(int, signalNumber);
    StopOnSignal stop;
    // Only should the box wait anyway: the test ends instead of hanging.
    bool waitedTooLong = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&waitedTooLong]() {
        waitedTooLong = true;
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    guard.start(60000);

    // The signal comes while the box is shown, through the provider the
    // program uses, with its own modal loop.
    QTimer::singleShot(0, this, [signalNumber]() { ::raise(signalNumber); });
    ModalCallProvider::get()->messageBox(QMessageBox::Warning, nullptr, QStringLiteral("Project Not Opened"),
                                         QStringLiteral("The project cannot be opened."), QMessageBox::Ok,
                                         QMessageBox::Ok);
    QVERIFY(!waitedTooLong);
    QVERIFY(stop.stopRequested());
    QVERIFY(!QApplication::activeModalWidget());

    // A box the start shows after the signal does not wait either.
    QMessageBox later(QMessageBox::Question, QStringLiteral("Another Question"), QStringLiteral("Go on?"));
    QPushButton *no = later.addButton(QMessageBox::No);
    later.addButton(QMessageBox::Yes);
    later.setEscapeButton(no);
    ModalCallProvider::get()->execMessageBox(later);
    QVERIFY(!waitedTooLong);
    QCOMPARE(later.clickedButton(), static_cast<QAbstractButton *>(no));

    // The event loop does not run: the start ends.
    QCOMPARE(stop.exec(), 0);
}

QUILLORY_TEST_MAIN_GUI(TstStopOnSignal)
#include "tst_stoponsignal.moc"
