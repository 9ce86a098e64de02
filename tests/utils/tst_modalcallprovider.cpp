/*
 * Checks how modal dialogs are replaced by scripted answers. ModalCallProvider::get() returns the
 * native provider until a ScriptedModalCalls object exists, which then takes the calls for as long
 * as it lives. A test queues entries in answers, calls the provider, and reads the log in calls.
 * Answers are taken in order, and their type fits the call: an int or text for a button, a path, a
 * colour, or a function that acts on the dialog or menu.
 */
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMenu>
#include <QPushButton>
#include <QtTest>

class TestModalCallProvider : public QObject
{
    Q_OBJECT

private slots:
    void installedForItsLifetime();
    void standardBoxesAnswered_data();
    void standardBoxesAnswered();
    void customButtonsChosenByText();
    void unansweredCallsAreCancelled();
    void fileAndColorChoosers();
    void dialogRunByScript();
    void menuEntryChosenByText_data();
    void menuEntryChosenByText();
};

void TestModalCallProvider::installedForItsLifetime()
{
    ModalCallProvider *native = ModalCallProvider::get();
    QVERIFY(dynamic_cast<NativeModalCallProvider *>(native));
    {
        ScriptedModalCalls scripted;
        QCOMPARE(ModalCallProvider::get(), &scripted);
    }
    // Leaving the block destroys the scripted object, which must put the earlier provider back.
    // Passing null to setCurrent() leads to the native one as well, so get() still returns a
    // usable pointer.
    QCOMPARE(ModalCallProvider::get(), native);
    ModalCallProvider::setCurrent(nullptr);
    QCOMPARE(ModalCallProvider::get(), native);
}

void TestModalCallProvider::standardBoxesAnswered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("answer");
    // Each kind serves twice: it selects the method to call and is the name expected in the log.
    QTest::newRow("information") << "information" << int(QMessageBox::Ok);
    QTest::newRow("question") << "question" << int(QMessageBox::No);
    QTest::newRow("warning") << "warning" << int(QMessageBox::Retry);
    QTest::newRow("critical") << "critical" << int(QMessageBox::Abort);
}

void TestModalCallProvider::standardBoxesAnswered()
{
    QFETCH(QString, kind);
    QFETCH(int, answer);
    ScriptedModalCalls modal;
    modal.answers << answer;
    ModalCallProvider *provider = ModalCallProvider::get();
    const QString title = QStringLiteral("Title");
    const QString text = QStringLiteral("Text");
    QMessageBox::StandardButton result = QMessageBox::NoButton;
    if (kind == QLatin1String("information"))
        result = provider->information(nullptr, title, text);
    else if (kind == QLatin1String("question"))
        result = provider->question(nullptr, title, text);
    else if (kind == QLatin1String("warning"))
        result = provider->warning(nullptr, title, text);
    else
        result = provider->critical(nullptr, title, text);
    QCOMPARE(int(result), answer);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, kind);
    QCOMPARE(modal.calls.first().title, title);
    QCOMPARE(modal.calls.first().text, text);
}

void TestModalCallProvider::customButtonsChosenByText()
{
    ScriptedModalCalls modal;
    // A string picks a button by its text, an int picks a standard button. The label must match in
    // full, since "Don't Copy" also contains "Copy", the text of the button added first.
    modal.answers << QStringLiteral("Don't Copy") << int(QMessageBox::Cancel);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Attachments"), QStringLiteral("Copy them too?"));
    QPushButton *copy = box.addButton(QStringLiteral("Copy"), QMessageBox::AcceptRole);
    QPushButton *dontCopy = box.addButton(QStringLiteral("Don't Copy"), QMessageBox::RejectRole);
    box.addButton(QMessageBox::Cancel);
    ModalCallProvider::get()->execMessageBox(box);
    QCOMPARE(box.clickedButton(), dontCopy);
    // The same box runs a second time, so the second answer has to replace the button clicked in
    // the first run.
    ModalCallProvider::get()->execMessageBox(box);
    QCOMPARE(box.clickedButton(), box.button(QMessageBox::Cancel));
    QVERIFY(box.clickedButton() != copy);
    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("messageBox"));
    QCOMPARE(modal.calls.first().text, QStringLiteral("Copy them too?"));
}

// With no answers queued, each method called here returns its own sign of cancelling: Cancel, an
// empty path or list, an invalid colour, Rejected. The calls are logged all the same, hence five
// entries.
void TestModalCallProvider::unansweredCallsAreCancelled()
{
    ScriptedModalCalls modal;
    ModalCallProvider *provider = ModalCallProvider::get();
    QCOMPARE(provider->question(nullptr, QString(), QString()), QMessageBox::Cancel);
    QVERIFY(provider->getOpenFileName(nullptr).isEmpty());
    QVERIFY(provider->getOpenFileNames(nullptr).isEmpty());
    QVERIFY(!provider->getColor(Qt::red, nullptr).isValid());
    QDialog dialog;
    QCOMPARE(provider->execDialog(dialog), int(QDialog::Rejected));
    QCOMPARE(modal.calls.size(), 5);
}

void TestModalCallProvider::fileAndColorChoosers()
{
    ScriptedModalCalls modal;
    // The entries stand in the order of the calls below. getOpenFileNames() takes a string list,
    // the other choosers of paths a single string.
    modal.answers << QStringLiteral("/tmp/a.md") << QStringList{QStringLiteral("/tmp/b.png")}
                  << QStringLiteral("/tmp/out.pdf") << QStringLiteral("/tmp") << QColor(Qt::green);
    ModalCallProvider *provider = ModalCallProvider::get();
    QCOMPARE(provider->getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("/home"),
                                       QStringLiteral("Markdown (*.md)")),
             QStringLiteral("/tmp/a.md"));
    QCOMPARE(provider->getOpenFileNames(nullptr), QStringList{QStringLiteral("/tmp/b.png")});
    QCOMPARE(provider->getSaveFileName(nullptr), QStringLiteral("/tmp/out.pdf"));
    QCOMPARE(provider->getExistingDirectory(nullptr), QStringLiteral("/tmp"));
    QCOMPARE(provider->getColor(Qt::red, nullptr, QStringLiteral("Colour")), QColor(Qt::green));
    QCOMPARE(modal.calls.first().dir, QStringLiteral("/home"));
    QCOMPARE(modal.calls.first().filter, QStringLiteral("Markdown (*.md)"));
    QCOMPARE(modal.calls.last().kind, QStringLiteral("color"));
}

void TestModalCallProvider::dialogRunByScript()
{
    ScriptedModalCalls modal;
    // The function stands in for the user: it gets the dialog, and its return value becomes the
    // result of execDialog(). accept() sets result() to Accepted, which is passed on.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        dialog.setWindowTitle(QStringLiteral("filled in"));
        dialog.accept();
        return dialog.result();
    }));
    QDialog dialog;
    QCOMPARE(ModalCallProvider::get()->execDialog(dialog), int(QDialog::Accepted));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("filled in"));
}

void TestModalCallProvider::menuEntryChosenByText_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("triggered");
    QTest::newRow("enabled entry") << QVariant(QStringLiteral("Open")) << QStringLiteral("Open");
    // An empty text stands for no choice. A disabled entry cannot be chosen by its text, just as
    // the user could not click it.
    QTest::newRow("disabled entry") << QVariant(QStringLiteral("Remove")) << QString();
    QTest::newRow("unknown entry") << QVariant(QStringLiteral("Rename")) << QString();
    QTest::newRow("no answer") << QVariant() << QString();
    QTest::newRow("picked by a function")
        << QVariant::fromValue(ScriptedModalCalls::MenuAnswer([](QMenu &menu) { return menu.actions().first(); }))
        << QStringLiteral("Open");
}

void TestModalCallProvider::menuEntryChosenByText()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, triggered);
    ScriptedModalCalls modal;
    // The invalid variant of the "no answer" row is not queued, so that row runs with an empty
    // list.
    if (answer.isValid())
        modal.answers << answer;
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove"))->setEnabled(false);
    QStringList fired;
    connect(&menu, &QMenu::triggered, this, [&fired](QAction *action) { fired << action->text(); });
    QAction *chosen = ModalCallProvider::get()->execMenu(menu, QPoint(40, 50));
    QCOMPARE(chosen ? chosen->text() : QString(), triggered);
    // Returning the action is not enough: it must also have been triggered, exactly once, so that
    // slots connected to the menu run.
    QCOMPARE(fired, triggered.isEmpty() ? QStringList() : QStringList{triggered});
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("menu"));
    // The log joins the entry texts with line breaks. The separator has an empty text, which
    // leaves the blank line between "Open" and "Remove".
    QCOMPARE(modal.calls.first().text, QStringLiteral("Open\n\nRemove"));
    QCOMPARE(modal.menuPositions.last(), QPoint(40, 50));
}

QUILLORY_TEST_MAIN_GUI(TestModalCallProvider)
#include "tst_modalcallprovider.moc"
