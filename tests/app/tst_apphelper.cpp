/*
 * Checks four small services of AppHelper: the path proposed for a new project, the state of the
 * modifier keys, the chain of parents of a model index, and the icon for a file name. Each test
 * builds its own helper, so nothing is carried over between them except the keyboard state, which
 * belongs to the application and is cleared again by a key release. The cases with folders use a
 * temporary directory in which just "A" exists.
 */
#include "app/helpers/AppHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStandardItemModel>
#include <QtTest>

class TestAppHelper : public QObject
{
    Q_OBJECT

private slots:
    void newProjectPath_data();
    void newProjectPath();
    void modifierTests_data();
    void modifierTests();
    void parentsOfIndex();
    void iconByFileName_data();
    void iconByFileName();
};

void TestAppHelper::newProjectPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("projects"));
    QDir(root).mkpath(QStringLiteral("A"));
    // Typing "B" with the path /x/A: inside /x/A when it is a folder, else
    // beside it, else unchanged.
    QTest::newRow("existing folder") << root + QStringLiteral("/A") << root + QStringLiteral("/A/B");
    QTest::newRow("previous name replaced") << root + QStringLiteral("/Old") << root + QStringLiteral("/B");
    QTest::newRow("neither exists") << root + QStringLiteral("/none/Old") << root + QStringLiteral("/none/Old");
    // "." and ".." typed as the name so far are replaced, not entered.
    QTest::newRow("dot") << root + QStringLiteral("/A/.") << root + QStringLiteral("/A/B");
    QTest::newRow("two dots") << root + QStringLiteral("/A/..") << root + QStringLiteral("/A/B");
    // Just the last piece is replaced: ".." gives way to "B" while the "." before it stays, so the
    // path is not normalised.
    QTest::newRow("dot after dot") << root + QStringLiteral("/A/./..") << root + QStringLiteral("/A/./B");
}

void TestAppHelper::newProjectPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    AppHelper helper;
    QCOMPARE(helper.determineNewProjectPath(QStringLiteral("B"), path), expected);
}

void TestAppHelper::modifierTests_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("onlyCtrl");
    QTest::addColumn<bool>("onlyCtrlShift");
    QTest::addColumn<bool>("shift");
    QTest::newRow("ctrl") << int(Qt::ControlModifier) << true << false << false;
    QTest::newRow("ctrl shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << false << true << true;
    // The "only" tests need an exact match, so Alt added to Ctrl+Shift turns onlyCtrlShift off.
    // The plain Shift test looks at its own key and stays true.
    QTest::newRow("ctrl shift alt") << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << false
                                    << false << true;
    // The keypad flag counts as a further modifier, so Ctrl with a keypad key is not "only Ctrl".
    QTest::newRow("ctrl keypad") << int(Qt::ControlModifier | Qt::KeypadModifier) << false << false << false;
    QTest::newRow("none") << int(Qt::NoModifier) << false << false << false;
}

void TestAppHelper::modifierTests()
{
    QFETCH(int, modifiers);
    QFETCH(bool, onlyCtrl);
    QFETCH(bool, onlyCtrlShift);
    QFETCH(bool, shift);
    QWidget widget;
    widget.show();
    // The key events below are sent to this widget, so it has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    AppHelper helper;
    // The helper is given no event. It has to read the application's keyboard state, which this
    // simulated key press sets.
    QTest::keyPress(&widget, Qt::Key_A, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(helper.onlyCtrlDown(), onlyCtrl);
    QCOMPARE(helper.onlyCtrlShiftDown(), onlyCtrlShift);
    QCOMPARE(helper.isShiftKeyDown(), shift);
    QCOMPARE(helper.isCtrlKeyDown(), bool(modifiers & Qt::ControlModifier));
    QCOMPARE(helper.isAltKeyDown(), bool(modifiers & Qt::AltModifier));
    QCOMPARE(helper.isKeypadKeyDown(), bool(modifiers & Qt::KeypadModifier));
    // Released without modifiers to clear that state; otherwise the next row would begin with keys
    // still reported as down.
    QTest::keyRelease(&widget, Qt::Key_A, Qt::NoModifier);
    QVERIFY(!helper.isCtrlKeyDown());
}

void TestAppHelper::parentsOfIndex()
{
    AppHelper helper;
    QStandardItemModel model;
    auto *top = new QStandardItem(QStringLiteral("project"));
    auto *folder = new QStandardItem(QStringLiteral("folder"));
    auto *file = new QStandardItem(QStringLiteral("file"));
    // The model takes over the top item, and each item takes over its children, so none of them is
    // deleted here.
    model.appendRow(top);
    top->appendRow(folder);
    folder->appendRow(file);
    QVERIFY(helper.getParentsOfIndex(top->index()).isEmpty());
    // The parents are listed from the outermost inwards and the index itself is left out: for the
    // file that is "project", then "folder".
    QCOMPARE(helper.getParentsOfIndex(file->index()), (QList<QModelIndex>{top->index(), folder->index()}));
    // An invalid index gives an empty list, just as a top-level one does.
    QVERIFY(helper.getParentsOfIndex(QModelIndex()).isEmpty());
    QVERIFY(!helper.emptyIndex().isValid());
}

void TestAppHelper::iconByFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<bool>("unlisted");
    QTest::addColumn<QString>("icon");
    QTest::newRow("markdown") << "notes.md" << false << false << ":/icons/file_text.svg";
    // Both marks go into the name, draft before unlisted: "file_text" becomes
    // "file_text_draft_unlisted".
    QTest::newRow("markdown draft unlisted") << "notes.md" << true << true << ":/icons/file_text_draft_unlisted.svg";
    QTest::newRow("rich text draft") << "letter.rtxt" << true << false << ":/icons/file_rtxt_draft.svg";
    // Both flags are set but the plain icon is expected, since images have no variants for these
    // marks.
    QTest::newRow("image") << "photo.png" << true << true << ":/icons/file_image.svg";
    QTest::newRow("other") << "data.bin" << false << false << ":/icons/file_other.svg";
}

void TestAppHelper::iconByFileName()
{
    QFETCH(QString, fileName);
    QFETCH(bool, draft);
    QFETCH(bool, unlisted);
    QFETCH(QString, icon);
    const QString path = AppHelper().getIconPathByFilename(fileName, draft, unlisted);
    QCOMPARE(path, icon);
    // The path begins with ":/", so this looks into the resources built into the program and
    // catches a name that is put together correctly but has no icon behind it.
    QVERIFY(QFile::exists(path));
}

QUILLORY_TEST_MAIN_GUI(TestAppHelper)
#include "tst_apphelper.moc"
