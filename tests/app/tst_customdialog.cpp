/*
 * Exercises the dialog base class through a small derived dialog, since its checks and label
 * helpers act on widgets a subclass supplies. Clicks, direct calls to done() and signals on the
 * shared SignalBus go in; validation counts, results, visibility and heights are read back.
 * Closing with the accepted code passes through doBeforeAccepted(), while the other codes tried
 * here bypass it. The label methods change the dialog's height as well as the label, so those
 * tests take heights before and after a call.
 */
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomDialog.h"
#include "appearance/scheme/Appearance.h"
#include "support/TestEnvironment.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A dialog in the shape derived dialogs have: a field, a message label and
// an OK/Cancel row; it accepts only a non-empty name.
class NameDialog : public CustomDialog
{
public:
    explicit NameDialog(QWidget *parent = nullptr)
        : CustomDialog(parent)
    {
        auto *layout = new QVBoxLayout(this);
        name = new QLineEdit(this);
        message = new QLabel(this);
        message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel and keep it"));
        layout->addWidget(name);
        layout->addWidget(message);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Hidden from the start, so the first message shown has to make room for itself;
        // constructionDefaults() checks this state.
        hideWidgetAdjustHeight(message);
        adjustButtonsWidthAndStyle(buttons->buttons());
    }

    // Counts the runs of doBeforeAccepted(), so a test can tell a close that validated from one
    // that skipped it.
    int validations = 0;
    QLineEdit *name;
    QLabel *message;
    QDialogButtonBox *buttons;

protected:
    // Returning false keeps the dialog open and the accepted signal unsent; the error is put up
    // first so that the user sees why nothing closed.
    bool doBeforeAccepted() override
    {
        ++validations;
        if (name->text().isEmpty()) {
            showError(message, QStringLiteral("A name is needed."));
            return false;
        }
        return true;
    }
};

} // namespace

class TestCustomDialog : public QObject
{
    Q_OBJECT

private slots:
    void constructionDefaults();
    void acceptGate();
    void rejectSkipsValidation();
    void buttonWidths();
    void messageLabels();
    void messageLabelGrowsOnlyByWhatItNeeds_data();
    void messageLabelGrowsOnlyByWhatItNeeds();
    void windowMenuClose();
};

void TestCustomDialog::constructionDefaults()
{
    NameDialog dialog;
    QCOMPARE(dialog.minimumWidth(), 320);
    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(dialog.message->isHidden());
}

void TestCustomDialog::acceptGate()
{
    NameDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The field is still empty: the click validates once, shows the error and leaves result() at
    // Rejected, the 0 a QDialog starts with.
    QTest::mouseClick(dialog.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(dialog.validations, 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.message->isVisible());
    QCOMPARE(dialog.message->text(), QStringLiteral("A name is needed."));
    dialog.grab().save(TestEnvironment::homePath() + QStringLiteral("/customdialog.png"));
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        dialog.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QStringLiteral("/customdialog.png"));

    // With "Notes" in the field the same click takes the count from 1 to 2 and this time passes,
    // so accepted() fires once.
    QTest::keyClicks(dialog.name, QStringLiteral("Notes"));
    QTest::mouseClick(dialog.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(dialog.validations, 2);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestCustomDialog::rejectSkipsValidation()
{
    NameDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // done() is called with no click in between, so the count of 0 shows that the code alone
    // decides whether validation runs.
    dialog.done(QDialog::Rejected);
    QCOMPARE(dialog.validations, 0);
    QVERIFY(!dialog.isVisible());
    // Any code but 1 closes without asking.
    dialog.show();
    dialog.done(7);
    QCOMPARE(dialog.validations, 0);
    QCOMPARE(dialog.result(), 7);
}

void TestCustomDialog::buttonWidths()
{
    NameDialog dialog;
    QPushButton *ok = dialog.buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = dialog.buttons->button(QDialogButtonBox::Cancel);
    // Both buttons share one width, which must hold the long Cancel text set in NameDialog; equal
    // minimum and maximum mean that the width is fixed.
    QCOMPARE(ok->width(), cancel->width());
    QCOMPARE(ok->minimumWidth(), ok->maximumWidth());
    QVERIFY(cancel->width() >= cancel->sizeHint().width());
    // One button keeps its own natural width; an empty list changes nothing.
    QPushButton single(QStringLiteral("Close"));
    dialog.adjustButtonsWidthAndStyle({&single});
    single.adjustSize();
    QCOMPARE(single.minimumWidth(), single.sizeHint().width());
    dialog.adjustButtonsWidthAndStyle({});
    // The pressed-state style holds while the button is down.
    QTest::mousePress(ok, Qt::LeftButton);
    QVERIFY(ok->styleSheet().contains(Appearance::current()->buttonBackgroundPressed.name()));
    QTest::mouseRelease(ok, Qt::LeftButton);
    QVERIFY(ok->styleSheet().isEmpty());
}

void TestCustomDialog::messageLabels()
{
    NameDialog dialog;
    dialog.resize(400, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int height = dialog.height();
    dialog.showWarning(dialog.message, QStringLiteral("Careful."));
    const int grown = dialog.height();
    QCOMPARE(grown, height + dialog.message->height());
    QCOMPARE(dialog.message->styleSheet(),
             QStringLiteral("QLabel { color: %1; }").arg(Appearance::current()->foregroundWarning.name()));
    // Already visible: text and colour change, the size stays.
    dialog.showSuccess(dialog.message, QStringLiteral("Done."));
    QCOMPARE(dialog.height(), grown);
    QCOMPARE(dialog.message->styleSheet(),
             QStringLiteral("QLabel { color: %1; }").arg(Appearance::current()->colorLightGreen.name()));
    dialog.showError(dialog.message, QStringLiteral("Failed."));
    QCOMPARE(dialog.message->styleSheet(),
             QStringLiteral("QLabel { color: %1; }").arg(Appearance::current()->foregroundError.name()));
    // Read before the label is hidden, since the dialog has to give back exactly this much: 150
    // grown to 166 by a label of 16 returns to 150.
    const int shownLabelHeight = dialog.message->height();
    dialog.hideWidgetAdjustHeight(dialog.message);
    QCOMPARE(dialog.height(), grown - shownLabelHeight);
    const int shrunk = dialog.height();
    // A second hide must not take the label's height off again, or repeated calls would shrink the
    // dialog step by step.
    dialog.hideWidgetAdjustHeight(dialog.message); // already hidden
    QCOMPARE(dialog.height(), shrunk);
}

void TestCustomDialog::messageLabelGrowsOnlyByWhatItNeeds_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << QStringLiteral("A name is needed.");
    // The line break makes the label need two lines, and its fixed vertical policy holds it at
    // that height.
    QTest::newRow("two lines") << QStringLiteral("A name is needed.\nIt may not begin with a dot.");
}

void TestCustomDialog::messageLabelGrowsOnlyByWhatItNeeds()
{
    QFETCH(QString, text);
    // At its smallest height, as a dialog is after adjustSize(): showing the
    // label makes the layout grow the dialog already; the dialog ends exactly
    // as high as its content needs, not higher by the label once more.
    NameDialog dialog;
    dialog.adjustSize();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(dialog.width(), dialog.minimumSizeHint().height());
    const int before = dialog.height();
    dialog.showError(dialog.message, text);
    QCOMPARE(dialog.height(), dialog.minimumSizeHint().height());
    QVERIFY(dialog.height() > before);
    // The whole label shows, and the buttons stay below it.
    QVERIFY(dialog.message->height() >= dialog.message->sizeHint().height());
    QVERIFY(dialog.buttons->geometry().bottom() < dialog.height());
    QVERIFY(dialog.message->geometry().bottom() < dialog.buttons->geometry().top());
}

void TestCustomDialog::windowMenuClose()
{
    NameDialog first;
    NameDialog second;
    NameDialog hidden;
    first.show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // The close command is meant for the active window, so second must have become active first;
    // activation arrives through the event loop, hence the wait.
    QApplication::setActiveWindow(&second);
    QTRY_VERIFY(second.isActiveWindow());
    QSignalSpy firstFinished(&first, &QDialog::finished);
    // No event loop runs between this and the checks, so the dialogs have to react within the
    // emit.
    emit SignalBus::get()->windowCloseMenuSelected();
    QVERIFY(!second.isVisible());
    QVERIFY(first.isVisible());
    QCOMPARE(firstFinished.count(), 0);

    // Open again so that close-all has two dialogs to close; first's finished() count goes from 0
    // to 1 through it.
    second.show();
    QSignalSpy hiddenFinished(&hidden, &QDialog::finished);
    emit SignalBus::get()->windowCloseAllMenuSelected();
    QVERIFY(!first.isVisible());
    QVERIFY(!second.isVisible());
    QCOMPARE(firstFinished.count(), 1);
    // Closing from the menu counts as cancelling, so neither dialog validates its empty name.
    QCOMPARE(first.validations + second.validations, 0);
}

QUILLORY_TEST_MAIN_GUI(TestCustomDialog)
#include "tst_customdialog.moc"
