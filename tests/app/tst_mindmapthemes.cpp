#include "app/mindmap/themes/MindMapThemeCustomiseDialog.h"
#include "app/mindmap/themes/MindMapThemeNames.h"
#include "app/mindmap/themes/MindMapThemeSelectionPanel.h"
#include "app/mindmap/themes/MindMapThemeThumbnail.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"
#include "utils/widgets/BorderedPanel.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString themeFile(const QString &name)
{
    return MindMapThemeFactory::customThemePath(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A user theme: the text of a built-in one with another background.
QByteArray customThemeText(const QString &background)
{
    QString text = MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh"));
    const int at = text.indexOf(QStringLiteral("\"backgroundColor\""));
    const int colon = text.indexOf(QLatin1Char('"'), text.indexOf(QLatin1Char(':'), at));
    const int end = text.indexOf(QLatin1Char('"'), colon + 1);
    text.replace(colon + 1, end - colon - 1, background);
    return text.toUtf8();
}

// The answer to the theme-name question: types the name and accepts, after
// noting the proposal.
QVariant typeName(const QString &name, QString *proposal = nullptr)
{
    return QVariant::fromValue(ScriptedModalCalls::DialogAnswer([name, proposal](QDialog &dialog) {
        auto &input = static_cast<QInputDialog &>(dialog);
        if (proposal)
            *proposal = input.textValue();
        input.setTextValue(name);
        return int(QDialog::Accepted);
    }));
}

const QString BROKEN_TEXT = QStringLiteral("{\n  \"backgroundColor\": \"#102030\",\n  oops\n}\n");

} // namespace

class TestMindMapThemes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onePicturePerBuiltInTheme();
    void builtInPicturesAreRenderedOncePerProcess();
    void customThemeAddedChangedAndRemoved();
    void removingTheSelectedThemeAnnouncesANeighbour_data();
    void removingTheSelectedThemeAnnouncesANeighbour();
    void unknownThemeSelectsNothing();
    void themePopupSize_data();
    void themePopupSize();
    void duplicateProposesAFreeName();
    void newProposesAFreeName();
    void refusedNames_data();
    void refusedNames();
    void builtInNameGetsACounter();
    void existingNameAsksBeforeReplacing();
    void invalidJsonIsRefusedWithItsPosition();
    void usersBrokenFileKeepsItsOwnText();
    void failedWriteIsReported();
    void builtInThemesAreReadOnly();
    void removeAsksAndSelectsTheNextTheme();
    void screenshots();
};

void TestMindMapThemes::init()
{
    QDir folder(PathUtils::mindMapThemeDir());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
    MindMapThemeFactory::get()->reload();
}

void TestMindMapThemes::onePicturePerBuiltInTheme()
{
    MindMapThemeThumbnailsScrollArea list(QStringLiteral("Colorful Clear"));
    const QStringList names = MindMapThemeFactory::get()->names();
    QCOMPARE(names.size(), 15);
    QCOMPARE(list.themeNames(), names);
    QCOMPARE(list.selectedThemeName(), QStringLiteral("Colorful Clear"));
    const QSize size = list.thumbnail(names.first())->themePixmap().size();
    QVERIFY(size.width() > 50);
    QCOMPARE(size.height(), size.width() / 2);
    for (const QString &name : names) {
        MindMapThemeThumbnail *thumbnail = list.thumbnail(name);
        QCOMPARE(thumbnail->themePixmap().size(), size);
        // A built-in theme offers its copy icon, never its edit icon.
        QVERIFY(!thumbnail->copyIcon()->isHidden());
        QVERIFY(thumbnail->editIcon()->isHidden());
        // Each picture shows the sample on the theme's own background.
        const QColor corner = thumbnail->themePixmap().toImage().pixelColor(0, 0);
        QCOMPARE(corner.rgb(), MindMapThemeFactory::get()->getTheme(name).backgroundColor.rgb());
    }
    QCOMPARE(list.thumbnailWidth(), size.width() + 2 * MindMapThemeThumbnail::MARGIN);
}

void TestMindMapThemes::builtInPicturesAreRenderedOncePerProcess()
{
    MindMapThemeThumbnailsScrollArea first(QStringLiteral("Fresh"));
    const int rendered = MindMapThemeThumbnailsScrollArea::renderedPixmapCount();
    MindMapThemeThumbnailsScrollArea second(QStringLiteral("Fresh"));
    QCOMPARE(second.themeNames().size(), 15);
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered);
    second.refresh();
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered);
}

void TestMindMapThemes::customThemeAddedChangedAndRemoved()
{
    MindMapThemeThumbnailsScrollArea list(QStringLiteral("Mine"));
    QVERIFY(list.selectedThemeName().isEmpty());
    int rendered = MindMapThemeThumbnailsScrollArea::renderedPixmapCount();

    writeFile(themeFile(QStringLiteral("Mine")), customThemeText(QStringLiteral("#123456")));
    list.refresh();
    QCOMPARE(list.themeNames().last(), QStringLiteral("Mine"));
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered + 1);
    MindMapThemeThumbnail *mine = list.thumbnail(QStringLiteral("Mine"));
    QVERIFY(mine->copyIcon()->isHidden());
    QVERIFY(!mine->editIcon()->isHidden());
    QCOMPARE(mine->themePixmap().toImage().pixelColor(0, 0), QColor(QStringLiteral("#123456")));

    // An unchanged file is not rendered again; a changed one is.
    list.refresh();
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered + 1);
    writeFile(themeFile(QStringLiteral("Mine")), customThemeText(QStringLiteral("#654321")));
    list.refresh();
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered + 2);
    QCOMPARE(mine->themePixmap().toImage().pixelColor(0, 0), QColor(QStringLiteral("#654321")));

    // Deleted outside while selected: gone, and no neighbour is announced.
    list.selectTheme(QStringLiteral("Mine"));
    QSignalSpy selected(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    QVERIFY(QFile::remove(themeFile(QStringLiteral("Mine"))));
    list.refresh();
    QVERIFY(!list.containsTheme(QStringLiteral("Mine")));
    QVERIFY(list.selectedThemeName().isEmpty());
    QCOMPARE(selected.count(), 0);
}

void TestMindMapThemes::removingTheSelectedThemeAnnouncesANeighbour_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("announced");
    QTest::newRow("middle: the next") << "Navigator" << "Navigator" << "Pragmatic";
    QTest::newRow("last: the previous") << "Slient Night" << "Slient Night" << "Simplified";
    QTest::newRow("not selected: nothing") << "Fresh" << "Navigator" << "";
}

void TestMindMapThemes::removingTheSelectedThemeAnnouncesANeighbour()
{
    QFETCH(QString, selected);
    QFETCH(QString, removed);
    QFETCH(QString, announced);
    MindMapThemeThumbnailsScrollArea list(selected);
    QSignalSpy spy(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    list.removeTheme(removed);
    QVERIFY(!list.containsTheme(removed));
    if (announced.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(list.selectedThemeName(), selected);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), announced);
    }
}

void TestMindMapThemes::unknownThemeSelectsNothing()
{
    MindMapThemeThumbnailsScrollArea list(QStringLiteral("No Such Theme"));
    QVERIFY(list.selectedThemeName().isEmpty());
    list.selectTheme(QStringLiteral("Nor This"));
    QVERIFY(list.selectedThemeName().isEmpty());
}

void TestMindMapThemes::themePopupSize_data()
{
    QTest::addColumn<int>("parentHeight");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("extraWidth");
    QTest::newRow("short parent") << 380 << 0 << 340 << 44;
    QTest::newRow("tall parent") << 500 << 0 << 416 << 24;
    QTest::newRow("beside the top of a docked toolbar") << 380 << 20 << 340 << 44;
    // Opened low, beside a floating toolbar: it ends 20 px above the bottom.
    QTest::newRow("beside a floating toolbar") << 500 << 100 << 380 << 44;
}

void TestMindMapThemes::themePopupSize()
{
    QFETCH(int, parentHeight);
    QFETCH(int, top);
    QFETCH(int, height);
    QFETCH(int, extraWidth);
    QWidget parent;
    parent.resize(600, parentHeight);
    MindMapThemeSelectionPanel popup(QStringLiteral("Fresh"), &parent);
    popup.move(30, top);
    popup.thumbnailList()->contentsWidget()->setFixedHeight(400);
    popup.adjustSizeAndMargins();
    QCOMPARE(popup.height(), height);
    QCOMPARE(popup.width(), popup.thumbnailList()->thumbnailWidth() + extraWidth);
    // Cut short, the list shows its vertical scroll bar in the room it got.
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QScrollBar *bar = popup.thumbnailList()->verticalScrollBar();
    QTRY_COMPARE(bar->isVisible(), extraWidth == 44);
    if (bar->isVisible()) {
        const QRect inPopup(bar->mapTo(&popup, QPoint(0, 0)), bar->size());
        QVERIFY(popup.rect().contains(inPopup));
    }
}

void TestMindMapThemes::duplicateProposesAFreeName()
{
    writeFile(themeFile(QStringLiteral("Colorful Clear (Copy)")), customThemeText(QStringLiteral("#111111")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Colorful Clear"));
    ScriptedModalCalls modal;
    QString proposal;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&proposal](QDialog &d) {
        proposal = static_cast<QInputDialog &>(d).textValue();
        return int(QDialog::Rejected);
    }));
    QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);
    QCOMPARE(proposal, QStringLiteral("Colorful Clear (Copy 1)"));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().title, QStringLiteral("New Mind Map Theme"));
    QCOMPARE(MindMapThemeNames::duplicateProposal(QStringLiteral("Fresh")), QStringLiteral("Fresh (Copy)"));
}

void TestMindMapThemes::newProposesAFreeName()
{
    writeFile(themeFile(QStringLiteral("My Theme")), customThemeText(QStringLiteral("#111111")));
    writeFile(themeFile(QStringLiteral("My Theme 1")), customThemeText(QStringLiteral("#222222")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    ScriptedModalCalls modal;
    QString proposal;
    modal.answers << typeName(QStringLiteral("Brand New"), &proposal);
    QSignalSpy selected(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    QTest::mouseClick(dialog.btnNew(), Qt::LeftButton);
    QCOMPARE(proposal, QStringLiteral("My Theme 2"));
    // The new theme starts as the default theme's text and is selected.
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Brand New")),
             MindMapThemeFactory::loadThemeContent(MindMapThemeFactory::defaultThemeName()));
    QCOMPARE(dialog.thumbnailList()->selectedThemeName(), QStringLiteral("Brand New"));
    QCOMPARE(selected.count(), 1);
    QVERIFY(!dialog.codeEditor()->isReadOnly());
}

void TestMindMapThemes::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("separator") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("parent folder") << "../../outside";
    QTest::newRow("dots inside") << "a..b";
    QTest::newRow("leading dot") << ".hidden";
    QTest::newRow("control character") << "tab\there";
    QTest::newRow("blank") << "   ";
}

void TestMindMapThemes::refusedNames()
{
    QFETCH(QString, name);
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    const QStringList before = QDir(PathUtils::mindMapThemeDir()).entryList(QDir::Files);
    ScriptedModalCalls modal;
    modal.answers << typeName(name);
    QSignalSpy selected(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(modal.calls.at(1).kind, QStringLiteral("warning"));
    QVERIFY(!MindMapThemeNames::problem(name).isEmpty());
    QCOMPARE(QDir(PathUtils::mindMapThemeDir()).entryList(QDir::Files), before);
    QVERIFY(!QFile::exists(QDir(PathUtils::mindMapThemeDir()).filePath(QStringLiteral("../outside.json"))));
    QCOMPARE(selected.count(), 0);
}

void TestMindMapThemes::builtInNameGetsACounter()
{
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    ScriptedModalCalls modal;
    modal.answers << typeName(QStringLiteral("Navigator"));
    QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);
    QVERIFY(QFile::exists(themeFile(QStringLiteral("Navigator 1"))));
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Navigator 1")),
             MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")));
    QCOMPARE(dialog.thumbnailList()->selectedThemeName(), QStringLiteral("Navigator 1"));
}

void TestMindMapThemes::existingNameAsksBeforeReplacing()
{
    const QByteArray mine = customThemeText(QStringLiteral("#abcdef"));
    writeFile(themeFile(QStringLiteral("Mine")), mine);
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    const int thumbnails = dialog.thumbnailList()->themeNames().size();
    {
        ScriptedModalCalls modal;
        modal.answers << typeName(QStringLiteral("Mine")) << int(QMessageBox::No);
        QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);
        QCOMPARE(modal.calls.size(), 2);
        QCOMPARE(modal.calls.at(1).kind, QStringLiteral("question"));
        QVERIFY(modal.calls.at(1).text.contains(QStringLiteral("Mine")));
        QCOMPARE(fileBytes(themeFile(QStringLiteral("Mine"))), mine);
    }
    {
        ScriptedModalCalls modal;
        modal.answers << typeName(QStringLiteral("Mine")) << int(QMessageBox::Yes);
        QSignalSpy changed(SignalBus::get(), &SignalBus::mindMapThemeContentChanged);
        QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);
        QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Mine")),
                 MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")));
        QCOMPARE(dialog.thumbnailList()->themeNames().size(), thumbnails);
        QCOMPARE(changed.count(), 1);
    }
}

void TestMindMapThemes::invalidJsonIsRefusedWithItsPosition()
{
    const QByteArray mine = customThemeText(QStringLiteral("#abcdef"));
    writeFile(themeFile(QStringLiteral("Mine")), mine);
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Mine"));
    QVERIFY(!dialog.codeEditor()->isReadOnly());
    QVERIFY(dialog.btnApply()->isEnabled());
    QSignalSpy changed(SignalBus::get(), &SignalBus::mindMapThemeContentChanged);

    dialog.codeEditor()->setPlainText(BROKEN_TEXT);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(fileBytes(themeFile(QStringLiteral("Mine"))), mine);
    QCOMPARE(changed.count(), 0);
    QVERIFY(dialog.btnApply()->isEnabled());
    QVERIFY(!dialog.messageLabel()->isHidden());
    QVERIFY2(dialog.messageLabel()->text().contains(QStringLiteral("line 3, column 4")),
             qPrintable(dialog.messageLabel()->text()));

    dialog.codeEditor()->setPlainText(QStringLiteral("[1, 2]"));
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(fileBytes(themeFile(QStringLiteral("Mine"))), mine);

    const QString fixed = QString::fromUtf8(customThemeText(QStringLiteral("#00ff00")));
    dialog.codeEditor()->setPlainText(fixed);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Mine")), fixed);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("Mine"));
    QVERIFY(!dialog.btnApply()->isEnabled());
    QVERIFY(dialog.messageLabel()->isHidden());
    QCOMPARE(MindMapThemeFactory::get()->getTheme(QStringLiteral("Mine")).backgroundColor, QColor(Qt::green));
}

void TestMindMapThemes::usersBrokenFileKeepsItsOwnText()
{
    writeFile(themeFile(QStringLiteral("Broken")), BROKEN_TEXT.toUtf8());
    MindMapThemeFactory::get()->reload();
    QVERIFY(MindMapThemeFactory::get()->contains(QStringLiteral("Broken")));
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Broken"));
    // The editor holds the user's text, not the default theme the registry
    // draws the file with.
    QCOMPARE(dialog.codeEditor()->toPlainText(), BROKEN_TEXT);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(fileBytes(themeFile(QStringLiteral("Broken"))), BROKEN_TEXT.toUtf8());
    QVERIFY(!dialog.messageLabel()->isHidden());
}

void TestMindMapThemes::failedWriteIsReported()
{
    writeFile(themeFile(QStringLiteral("Mine")), customThemeText(QStringLiteral("#abcdef")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Mine"));
    // The theme's file turns into a folder: no file can be written there.
    QVERIFY(QFile::remove(themeFile(QStringLiteral("Mine"))));
    QVERIFY(QDir().mkpath(themeFile(QStringLiteral("Mine"))));
    QSignalSpy changed(SignalBus::get(), &SignalBus::mindMapThemeContentChanged);
    dialog.codeEditor()->setPlainText(QString::fromUtf8(customThemeText(QStringLiteral("#00ff00"))));
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(changed.count(), 0);
    QVERIFY(dialog.btnApply()->isEnabled());
    QVERIFY(!dialog.messageLabel()->isHidden());
    QVERIFY(dialog.messageLabel()->text().contains(QStringLiteral("could not be saved")));
    QVERIFY(QDir(PathUtils::mindMapThemeDir()).rmdir(QStringLiteral("Mine.json")));
}

void TestMindMapThemes::builtInThemesAreReadOnly()
{
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Navigator"));
    QVERIFY(dialog.codeEditor()->isReadOnly());
    QVERIFY(!dialog.btnApply()->isEnabled());
    QCOMPARE(dialog.codeEditor()->toPlainText(), MindMapThemeFactory::loadThemeContent(QStringLiteral("Navigator")));
    // The remove icon is disabled; its command, reached anyway, only informs.
    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("OK");
    QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "onBtnRemoveClicked"));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, QStringLiteral("System mind map themes cannot be removed."));
    QVERIFY(dialog.thumbnailList()->containsTheme(QStringLiteral("Navigator")));
}

void TestMindMapThemes::removeAsksAndSelectsTheNextTheme()
{
    for (const QString &name : {QStringLiteral("A Mine"), QStringLiteral("B Mine"), QStringLiteral("C Mine")})
        writeFile(themeFile(name), customThemeText(QStringLiteral("#334455")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("B Mine"));
    {
        ScriptedModalCalls modal;
        modal.answers << QStringLiteral("Cancel");
        QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
        QCOMPARE(modal.calls.first().text,
                 QStringLiteral("Are you sure you want to remove the custom mind map theme \"<em>B Mine</em>\"?"));
        QVERIFY(QFile::exists(themeFile(QStringLiteral("B Mine"))));
    }
    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("Remove");
    QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
    QVERIFY(!QFile::exists(themeFile(QStringLiteral("B Mine"))));
    QVERIFY(!dialog.thumbnailList()->containsTheme(QStringLiteral("B Mine")));
    QVERIFY(!MindMapThemeFactory::get()->contains(QStringLiteral("B Mine")));
    QCOMPARE(dialog.thumbnailList()->selectedThemeName(), QStringLiteral("C Mine"));
    QCOMPARE(dialog.codeEditor()->toPlainText(), MindMapThemeFactory::loadThemeContent(QStringLiteral("C Mine")));
}

void TestMindMapThemes::screenshots()
{
    const QString dir = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set QUILLORY_SCREENSHOT_DIR to save pictures of the theme dialog");
    writeFile(themeFile(QStringLiteral("My Theme")), customThemeText(QStringLiteral("#fdf6e3")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("My Theme"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);
    QVERIFY(dialog.grab().save(dir + QStringLiteral("/mindmap-theme-dialog.png")));
    dialog.codeEditor()->setPlainText(BROKEN_TEXT);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QVERIFY(dialog.grab().save(dir + QStringLiteral("/mindmap-theme-dialog-refused.png")));
}

QUILLORY_TEST_MAIN_GUI(TestMindMapThemes)
#include "tst_mindmapthemes.moc"
