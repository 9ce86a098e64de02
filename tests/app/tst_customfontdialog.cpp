/*
 * Checks the font dialog from outside: its child widgets are found by object name and its inputs
 * are two signals of the background task. The writing systems fill the first list and settle which
 * system is current; the families for a named system then fill the second list, enable OK and stop
 * the busy indicator. Choosing a family updates the sample, and accepting sends out the family's
 * name. Tests that need an installed family ask QFontDatabase for one and are skipped where there
 * is none.
 */
#include "app/widgets/controls/CustomListItemDelegate.h"
#include "app/widgets/fontdialog/CustomFontDialog.h"
#include "app/worker/BackgroundTask.h"
#include "support/TestEnvironment.h"
#include "utils/widgets/QtBusyIndicator.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The dialog's lists come from the worker front it is given. Most cases hand
// it the results themselves, before any event is processed, so that the
// worker's own answers never reach the dialog; the last case lets the real
// worker read this machine's fonts.
namespace {

// Borrowed pointers into a dialog's children; the dialog owns them, so a Parts is good only while
// that dialog lives.
struct Parts
{
    QListWidget *systems;
    QListWidget *families;
    QLabel *sample;
    QPushButton *ok;
    QPushButton *cancel;
    QtBusyIndicator *busy;
};

// Looks the children up by object name. The returned list has to keep the field order of Parts,
// and the button box must exist, since it is dereferenced right here.
Parts partsOf(CustomFontDialog &dialog)
{
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return {dialog.findChild<QListWidget *>(QStringLiteral("listWritingSystem")),
            dialog.findChild<QListWidget *>(QStringLiteral("listFontFamily")),
            dialog.findChild<QLabel *>(QStringLiteral("labelSample")),
            buttons->button(QDialogButtonBox::Ok),
            buttons->button(QDialogButtonBox::Cancel),
            dialog.findChild<QtBusyIndicator *>(QStringLiteral("busyIndicator"))};
}

// An installed family and one writing system it supports.
QString installedFamily(QFontDatabase::WritingSystem *supported)
{
    const QFontDatabase fonts;
    for (const QString &family : fonts.families(QFontDatabase::Latin)) {
        // families() has already filtered by Latin; asking the family back makes sure both queries
        // agree, since later tests expect the dialog to match the two.
        if (fonts.writingSystems(family).contains(QFontDatabase::Latin)) {
            *supported = QFontDatabase::Latin;
            return family;
        }
    }
    // Nothing found: *supported is left as the caller set it, and the empty name makes the callers
    // skip.
    return QString();
}

// A writing system the family does not support.
QFontDatabase::WritingSystem unsupportedBy(const QString &family)
{
    const QList<QFontDatabase::WritingSystem> supported = QFontDatabase().writingSystems(family);
    // Starts at Latin, the entry after Any, so Any is returned only as the fallback for a family
    // that supports everything. A family with Latin and Greek but no Cyrillic gives Cyrillic.
    for (int system = QFontDatabase::Latin; system < QFontDatabase::WritingSystemsCount; ++system) {
        if (!supported.contains(QFontDatabase::WritingSystem(system)))
            return QFontDatabase::WritingSystem(system);
    }
    return QFontDatabase::Any;
}

} // namespace

class TstCustomFontDialog : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void okDisabledUntilFamiliesArrive();
    void preselection_data();
    void preselection();
    void familyChoiceAndAccept();
    void cancelBeforeFamilies();
    void emptyFamilyList();
    void realFontLists();
};

void TstCustomFontDialog::construction()
{
    // Declared ahead of the dialog that is given its address, so it is destroyed after it; the
    // other tests keep the same order.
    BackgroundTask task;
    CustomFontDialog dialog(QFont(), nullptr, &task);
    const Parts parts = partsOf(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose a System Font"));
    QCOMPARE(dialog.objectName(), QStringLiteral("CustomFontDialog"));
    QCOMPARE(dialog.size(), QSize(445, 328));
    QVERIFY(qobject_cast<CustomListItemDelegate *>(parts.systems->itemDelegate()));
    QVERIFY(qobject_cast<CustomListItemDelegate *>(parts.families->itemDelegate()));
    QCOMPARE(parts.systems->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(parts.families->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(parts.sample->font().pointSize(), 24);
    QCOMPARE(parts.ok->text(), QStringLiteral("OK"));
    QCOMPARE(parts.cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(parts.ok->width(), parts.cancel->width());
    QCOMPARE(dialog.findChild<QGroupBox *>(QStringLiteral("groupBoxSample"))->title(), QStringLiteral("Sample"));
    QCOMPARE(parts.busy->animationDelay(), 60);
}

void TstCustomFontDialog::okDisabledUntilFamiliesArrive()
{
    QFontDatabase::WritingSystem latin = QFontDatabase::Any;
    const QString family = installedFamily(&latin);
    if (family.isEmpty())
        QSKIP("No font with Latin script is installed");
    BackgroundTask task;
    CustomFontDialog dialog(QFont(family, 12), nullptr, &task);
    const Parts parts = partsOf(dialog);
    QVERIFY(!parts.ok->isEnabled());
    QVERIFY(parts.busy->isAnimated());

    // Three systems give four rows because the dialog puts Any on top: row 0 is Any, row 1 the
    // unsupported system, row 2 Latin, row 3 Runic.
    emit task.fontWritingSystemsLoad({unsupportedBy(family), latin, QFontDatabase::Runic});
    QCOMPARE(parts.systems->count(), 4);
    QCOMPARE(parts.systems->item(0)->text(), QFontDatabase::writingSystemName(QFontDatabase::Any));
    QCOMPARE(parts.systems->item(2)->text(), QFontDatabase::writingSystemName(latin));
    QVERIFY(!parts.ok->isEnabled()); // the writing systems alone are not enough
    QVERIFY(parts.busy->isAnimated());

    emit task.fontFamiliesLoaded(latin, {QStringLiteral("Alpha"), family, QStringLiteral("Omega")});
    QVERIFY(parts.ok->isEnabled());
    QVERIFY(!parts.busy->isAnimated());
}

void TstCustomFontDialog::preselection_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed family: its first supported system, the family itself") << true;
    QTest::newRow("family not installed: Any, then the first family") << false;
}

void TstCustomFontDialog::preselection()
{
    QFETCH(bool, installed);
    QFontDatabase::WritingSystem latin = QFontDatabase::Any;
    const QString family = installedFamily(&latin);
    if (family.isEmpty())
        QSKIP("No font with Latin script is installed");
    BackgroundTask task;
    // QFont keeps a name even when no such family exists, so the dialog can be given a family it
    // will not find in its lists.
    CustomFontDialog dialog(QFont(installed ? family : QStringLiteral("No Such Family Here"), 12), nullptr, &task);
    const Parts parts = partsOf(dialog);

    // The first system listed is one the family does not support.
    emit task.fontWritingSystemsLoad({unsupportedBy(family), latin});
    // Rows are Any, the unsupported system and Latin. The choice for the installed family passes
    // over row 1 and lands on 2; without a match it stays at 0.
    QCOMPARE(parts.systems->currentRow(), installed ? 2 : 0);
    QCOMPARE(dialog.writingSystem(), installed ? latin : QFontDatabase::Any);

    const QFontDatabase::WritingSystem listed = dialog.writingSystem();
    emit task.fontFamiliesLoaded(listed, {QStringLiteral("Alpha"), family, QStringLiteral("Omega")});
    QCOMPARE(parts.families->count(), 3);
    QCOMPARE(parts.families->currentRow(), installed ? 1 : 0);
    QCOMPARE(dialog.fontFamily(), installed ? family : QStringLiteral("Alpha"));
    QCOMPARE(parts.sample->text(), QFontDatabase::writingSystemSample(listed));
    // QFont::family() returns the name asked for, so this holds even though no font called Alpha
    // need be installed.
    QCOMPARE(parts.sample->font().family(), dialog.fontFamily());
    QCOMPARE(parts.sample->font().pointSize(), 24);
}

void TstCustomFontDialog::familyChoiceAndAccept()
{
    BackgroundTask task;
    CustomFontDialog dialog(QFont(QStringLiteral("No Such Family Here"), 12), nullptr, &task);
    const Parts parts = partsOf(dialog);
    QSignalSpy selected(&dialog, &CustomFontDialog::fontFamilySelected);
    emit task.fontWritingSystemsLoad({QFontDatabase::Latin, QFontDatabase::Greek});
    emit task.fontFamiliesLoaded(QFontDatabase::Greek, {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    // The list shown is the one received, for the writing system it names.
    QCOMPARE(dialog.writingSystem(), QFontDatabase::Greek);
    QCOMPARE(parts.sample->text(), QFontDatabase::writingSystemSample(QFontDatabase::Greek));

    // A family chosen with the keyboard.
    parts.families->setFocus();
    // Alpha was highlighted when the list came in, so one step down lands on Beta.
    QTest::keyClick(parts.families, Qt::Key_Down);
    QCOMPARE(dialog.fontFamily(), QStringLiteral("Beta"));
    QCOMPARE(parts.sample->font().family(), QStringLiteral("Beta"));

    QTest::mouseClick(parts.ok, Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("Beta"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TstCustomFontDialog::cancelBeforeFamilies()
{
    BackgroundTask task;
    CustomFontDialog dialog(QFont(), nullptr, &task);
    const Parts parts = partsOf(dialog);
    QSignalSpy selected(&dialog, &CustomFontDialog::fontFamilySelected);
    dialog.show();
    // Cancel has to work while OK is still disabled, so that the user need not wait for the fonts.
    QVERIFY(!parts.ok->isEnabled());
    QTest::mouseClick(parts.cancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(selected.count(), 0);
}

// A writing system without families: the list stays empty, OK is enabled and
// accepting announces the family last highlighted.
void TstCustomFontDialog::emptyFamilyList()
{
    BackgroundTask task;
    CustomFontDialog dialog(QFont(), nullptr, &task);
    const Parts parts = partsOf(dialog);
    QSignalSpy selected(&dialog, &CustomFontDialog::fontFamilySelected);
    emit task.fontWritingSystemsLoad({QFontDatabase::Latin, QFontDatabase::Runic});
    // Gives the dialog a highlighted family first, which the empty list below must not erase.
    emit task.fontFamiliesLoaded(QFontDatabase::Latin, {QStringLiteral("Alpha")});
    QCOMPARE(dialog.fontFamily(), QStringLiteral("Alpha"));
    emit task.fontFamiliesLoaded(QFontDatabase::Runic, {});
    QCOMPARE(parts.families->count(), 0);
    QVERIFY(parts.ok->isEnabled());
    dialog.accept();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("Alpha"));
}

// With the real worker: both lists are this machine's, the font's family is
// highlighted, and choosing "Any" lists every family.
void TstCustomFontDialog::realFontLists()
{
    QFontDatabase::WritingSystem latin = QFontDatabase::Any;
    const QString family = installedFamily(&latin);
    if (family.isEmpty())
        QSKIP("No font with Latin script is installed");
    const QFontDatabase fonts;
    BackgroundTask task;
    CustomFontDialog dialog(QFont(family, 12), nullptr, &task);
    dialog.setRequestDelay(0);
    const Parts parts = partsOf(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The wait runs the event loop in which the worker's answers arrive; the long limit leaves
    // time for a machine with many fonts.
    QTRY_VERIFY_WITH_TIMEOUT(parts.ok->isEnabled(), 10000);
    // One more than the database lists, for the Any row on top.
    QCOMPARE(parts.systems->count(), fonts.writingSystems().size() + 1);
    QCOMPARE(parts.families->currentItem()->text(), family);
    // Counted for the system the dialog chose, as the first one the family supports may differ
    // from Latin.
    QCOMPARE(parts.families->count(), fonts.families(dialog.writingSystem()).size());

    parts.systems->setFocus();
    QTest::keyClick(parts.systems, Qt::Key_Home);
    QCOMPARE(parts.systems->currentRow(), 0);
    // The row moves at once, but writingSystem() follows when the families for Any have arrived,
    // so this and the count are polled.
    QTRY_COMPARE(dialog.writingSystem(), QFontDatabase::Any);
    QTRY_COMPARE(parts.families->count(), fonts.families(QFontDatabase::Any).size());

    const QImage grab = dialog.grab().toImage();
    // Kept in the build directory for a look at the result; a failed save fails the test.
    QVERIFY(grab.save(QStringLiteral(QUILLORY_BINARY_DIR "/customfontdialog.png")));
}

QUILLORY_TEST_MAIN_GUI(TstCustomFontDialog)
#include "tst_customfontdialog.moc"
