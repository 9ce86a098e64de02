/*
 * Checks the mind map themes from the user's theme folder up to the widgets: the thumbnail list,
 * the selection popup, the customise dialog and the map panel that opens it. A test typically
 * writes theme files, has the registry or the list read them again, drives a widget with clicks,
 * and then compares files, registry, list and emitted signals. The folder, the MindMapThemeFactory
 * singleton, the SignalBus and the count of rendered pictures are shared by the whole process, so
 * init() empties the folder and reloads the registry before each run, and signals and renderings
 * are compared from a point taken inside the test. Modal questions are answered by
 * ScriptedModalCalls, whose answers have to be queued before the click that raises them.
 */
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/mindmap/themes/MindMapThemeCustomiseDialog.h"
#include "app/mindmap/themes/MindMapThemeNames.h"
#include "app/mindmap/themes/MindMapThemeSelectionPanel.h"
#include "app/mindmap/themes/MindMapThemeThumbnail.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "support/ScriptedModalCalls.h"
#include "tidytree/theme/ThemeRanges.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"
#include "utils/widgets/BorderedPanel.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Takes the bare theme name: for "Mine" the path ends in "Mine.json", which
// failedWriteIsReported() relies on when it removes that entry by name.
QString themeFile(const QString &name)
{
    return MindMapThemeFactory::customThemePath(name);
}

// A missing or unreadable file gives an empty array, so a comparison with a theme's text fails
// then too instead of passing by accident.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file and closes it on return, so a reload right after the call reads the
// complete text. A failing QVERIFY leaves just this helper: the test is marked as failed but its
// next lines still run.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A user theme: the text of a built-in one with another background.
QByteArray customThemeText(const QString &background)
{
    // Editing the text, not a parsed object, keeps the rest of the theme character for character.
    // It takes the first "backgroundColor" in the text, which has to be the canvas's own for the
    // background checks to hold.
    QString text = MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh"));
    const int at = text.indexOf(QStringLiteral("\"backgroundColor\""));
    // Despite its name this is the position of the value's opening quote. In "backgroundColor":
    // "#ffffff" starting at 0, the colon is at 17, the opening quote at 19 and the closing one at
    // 27, so the 27 - 19 - 1 = 7 characters from 20 on are replaced.
    const int colon = text.indexOf(QLatin1Char('"'), text.indexOf(QLatin1Char(':'), at));
    const int end = text.indexOf(QLatin1Char('"'), colon + 1);
    text.replace(colon + 1, end - colon - 1, background);
    return text.toUtf8();
}

// The answer to the theme-name question: types the name and accepts, after
// noting the proposal.
QVariant typeName(const QString &name, QString *proposal = nullptr)
{
    // The proposal pointer is written when the question is answered, so its target must live until
    // then. The cast is unchecked: this answer may be queued just for a question asked with a
    // QInputDialog.
    return QVariant::fromValue(ScriptedModalCalls::DialogAnswer([name, proposal](QDialog &dialog) {
        auto &input = static_cast<QInputDialog &>(dialog);
        if (proposal)
            *proposal = input.textValue();
        // Overwrites the proposed text, so the proposal has to be read before this.
        input.setTextValue(name);
        return int(QDialog::Accepted);
    }));
}

// The text of a user theme with one number set: "branchSpacing", or
// "centralTopic.paddingLeft" for a topic style's.
QString themeTextWith(const QString &field, double value)
{
    // Goes through JSON, so key order and spacing may differ from the file's text; callers compare
    // with the string returned here, not with customThemeText().
    QJsonObject theme = QJsonDocument::fromJson(customThemeText(QStringLiteral("#fdf6e3"))).object();
    // "branchSpacing" gives one part and is set on the theme itself; "centralTopic.paddingLeft"
    // gives two, the topic and its field.
    const QStringList parts = field.split(QLatin1Char('.'));
    if (parts.size() == 1) {
        theme.insert(field, value);
    } else {
        // toObject() returns a copy, so the changed topic has to be inserted again or the theme
        // keeps its old number.
        QJsonObject item = theme.value(parts.first()).toObject();
        item.insert(parts.last(), value);
        theme.insert(parts.first(), item);
    }
    return QString::fromUtf8(QJsonDocument(theme).toJson());
}

// The worst theme seen: a central topic 80,000 px wider than its text.
QByteArray worstThemeText()
{
    // Padding is 40,000 on each side. The text is meant to be written straight to a file, because
    // the dialog refuses such a number on Apply.
    QJsonObject theme = QJsonDocument::fromJson(customThemeText(QStringLiteral("#fdf6e3"))).object();
    QJsonObject central = theme.value(QStringLiteral("centralTopic")).toObject();
    central.insert(QStringLiteral("paddingLeft"), 40000);
    central.insert(QStringLiteral("paddingRight"), 40000);
    theme.insert(QStringLiteral("centralTopic"), central);
    return QJsonDocument(theme).toJson();
}

// A theme with every number at the top of its range: the largest sample map
// a theme can make.
QByteArray largestThemeText()
{
    QJsonObject theme = QJsonDocument::fromJson(customThemeText(QStringLiteral("#fdf6e3"))).object();
    // Takes the limits from ThemeRanges, so a range widened there is tested at its new top without
    // a change here. The background is still #fdf6e3, which largeThemesKeepThePicturesSmall()
    // looks for in the picture.
    for (const ThemeRanges::Range &range : ThemeRanges::canvasRanges())
        theme.insert(QLatin1String(range.key), range.max);
    for (const QString &key : ThemeRanges::topicKeys()) {
        QJsonObject item = theme.value(key).toObject();
        for (const ThemeRanges::Range &range : ThemeRanges::topicRanges())
            item.insert(QLatin1String(range.key), range.max);
        theme.insert(key, item);
    }
    return QJsonDocument(theme).toJson();
}

// The comma after the colour is legal, so the first error is the bare word on the third line,
// where a quoted key has to stand.
const QString BROKEN_TEXT = QStringLiteral("{\n  \"backgroundColor\": \"#102030\",\n  oops\n}\n");

} // namespace

// QtTest runs each private slot as a test, except init(), which it calls before every test and
// every data row, and the slots ending in _data, which fill the rows for the test of the same
// name.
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
    void outOfRangeNumbersAreRefusedNamingTheField_data();
    void outOfRangeNumbersAreRefusedNamingTheField();
    void jsonEndingNamesTheThemeWithoutIt_data();
    void jsonEndingNamesTheThemeWithoutIt();
    void closingHidesTheDialogAndKeepsEdits_data();
    void closingHidesTheDialogAndKeepsEdits();
    void themeNamesShowAsPlainText_data();
    void themeNamesShowAsPlainText();
    void largeThemesKeepThePicturesSmall_data();
    void largeThemesKeepThePicturesSmall();
    void screenshots();
};

// Gives each run the built-in themes alone. The reload has to follow the removal, or the registry
// would still list the themes of the previous test. Just files are removed, so a test that makes a
// folder here must remove it itself.
void TestMindMapThemes::init()
{
    QDir folder(PathUtils::mindMapThemeDir());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
    MindMapThemeFactory::get()->reload();
}

// Checks the list against the registry while no user theme exists: same names in the same order,
// one picture size for all, and icons fit for themes that cannot be edited.
void TestMindMapThemes::onePicturePerBuiltInTheme()
{
    MindMapThemeThumbnailsScrollArea list(QStringLiteral("Colorful Clear"));
    const QStringList names = MindMapThemeFactory::get()->names();
    // The number of built-in themes. It is repeated in builtInPicturesAreRenderedOncePerProcess(),
    // so adding a theme means changing both.
    QCOMPARE(names.size(), 15);
    QCOMPARE(list.themeNames(), names);
    QCOMPARE(list.selectedThemeName(), QStringLiteral("Colorful Clear"));
    const QSize size = list.thumbnail(names.first())->themePixmap().size();
    QVERIFY(size.width() > 50);
    // Pictures are twice as wide as high; integer division rounds an odd width down, so 151 would
    // go with 75.
    QCOMPARE(size.height(), size.width() / 2);
    for (const QString &name : names) {
        MindMapThemeThumbnail *thumbnail = list.thumbnail(name);
        QCOMPARE(thumbnail->themePixmap().size(), size);
        // A built-in theme offers its copy icon, never its edit icon.
        QVERIFY(!thumbnail->copyIcon()->isHidden());
        // isHidden() tells whether the icon itself was hidden. isVisible() would be false for both
        // icons here, as the list is never shown.
        QVERIFY(thumbnail->editIcon()->isHidden());
        // Each picture shows the sample on the theme's own background.
        const QColor corner = thumbnail->themePixmap().toImage().pixelColor(0, 0);
        // rgb() leaves out the alpha value, so just red, green and blue have to match.
        QCOMPARE(corner.rgb(), MindMapThemeFactory::get()->getTheme(name).backgroundColor.rgb());
    }
    // The margin counts twice, once left and once right of the picture.
    QCOMPARE(list.thumbnailWidth(), size.width() + 2 * MindMapThemeThumbnail::MARGIN);
}

// The count is taken after the first list is built, not expected to be a fixed number, because
// earlier tests in the same process may already have rendered these pictures.
void TestMindMapThemes::builtInPicturesAreRenderedOncePerProcess()
{
    MindMapThemeThumbnailsScrollArea first(QStringLiteral("Fresh"));
    const int rendered = MindMapThemeThumbnailsScrollArea::renderedPixmapCount();
    MindMapThemeThumbnailsScrollArea second(QStringLiteral("Fresh"));
    // Shows that the second list is full, so an unchanged count means its pictures were reused and
    // not left out.
    QCOMPARE(second.themeNames().size(), 15);
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered);
    second.refresh();
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered);
}

// Follows one user theme through the list's refresh() alone: no reload() is called here, so
// refresh() has to notice files that came, changed or went.
void TestMindMapThemes::customThemeAddedChangedAndRemoved()
{
    // The theme is asked for before its file exists, so the list starts with no selection.
    MindMapThemeThumbnailsScrollArea list(QStringLiteral("Mine"));
    QVERIFY(list.selectedThemeName().isEmpty());
    // Taken once the built-in pictures are there, so each later step counts just the renderings of
    // "Mine".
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
    // The new text has the same length as the old one, since both colours have seven characters,
    // so a change cannot be told by file size alone.
    writeFile(themeFile(QStringLiteral("Mine")), customThemeText(QStringLiteral("#654321")));
    list.refresh();
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered + 2);
    // The pointer fetched before the refresh is still used: a changed theme gets its new picture
    // in the same thumbnail, which is not replaced.
    QCOMPARE(mine->themePixmap().toImage().pixelColor(0, 0), QColor(QStringLiteral("#654321")));

    // Deleted outside while selected: gone, and no neighbour is announced.
    list.selectTheme(QStringLiteral("Mine"));
    // Created after selectTheme(), so a signal from that selection is not counted.
    QSignalSpy selected(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    QVERIFY(QFile::remove(themeFile(QStringLiteral("Mine"))));
    list.refresh();
    QVERIFY(!list.containsTheme(QStringLiteral("Mine")));
    QVERIFY(list.selectedThemeName().isEmpty());
    QCOMPARE(selected.count(), 0);
}

// The neighbours follow the registry's order of the built-in themes, so a theme added between or
// after these changes the expected names. An empty "announced" stands for no signal at all.
void TestMindMapThemes::removingTheSelectedThemeAnnouncesANeighbour_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("announced");
    QTest::newRow("middle: the next") << "Navigator" << "Navigator" << "Pragmatic";
    QTest::newRow("last: the previous") << "Slient Night" << "Slient Night" << "Simplified";
    QTest::newRow("not selected: nothing") << "Fresh" << "Navigator" << "";
}

// Takes the theme out of the list widget only; no file is involved, which is why built-in names
// can serve here. When another theme than the selected one goes, the selection must stay as it
// was.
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

// Covers both ways in, the constructor and selectTheme(): an unknown name leaves the selection
// empty and picks no substitute.
void TestMindMapThemes::unknownThemeSelectsNothing()
{
    MindMapThemeThumbnailsScrollArea list(QStringLiteral("No Such Theme"));
    QVERIFY(list.selectedThemeName().isEmpty());
    list.selectTheme(QStringLiteral("Nor This"));
    QVERIFY(list.selectedThemeName().isEmpty());
}

// With contents 400 high, the four heights fit the smallest of 400 + 16, parent height - 40, and
// parent height - top - 20. For 500 and top 100 these are 416, 460 and 380, so 380; for 380 and
// top 0 they are 416, 340 and 360, so 340. A popup that cuts its list short is 20 px wider, 44
// instead of 24, to hold the scroll bar.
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
    // A fixed height makes the expected numbers independent of how many themes there are. It is
    // set, like the position, before adjustSizeAndMargins(), because the result depends on both.
    popup.thumbnailList()->contentsWidget()->setFixedHeight(400);
    popup.adjustSizeAndMargins();
    QCOMPARE(popup.height(), height);
    QCOMPARE(popup.width(), popup.thumbnailList()->thumbnailWidth() + extraWidth);
    // Cut short, the list shows its vertical scroll bar in the room it got.
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QScrollBar *bar = popup.thumbnailList()->verticalScrollBar();
    // An extra width of 44 marks the rows where the list is cut short. The bar's visibility may
    // settle only after the window's events are handled, so the check waits for it.
    QTRY_COMPARE(bar->isVisible(), extraWidth == 44);
    if (bar->isVisible()) {
        // The bar's rectangle is carried into the popup's coordinates to show that it lies wholly
        // inside and is not cut off at the edge.
        const QRect inPopup(bar->mapTo(&popup, QPoint(0, 0)), bar->size());
        QVERIFY(popup.rect().contains(inPopup));
    }
}

// The first copy's name is taken by a file, so the counter starts: "(Copy)" becomes "(Copy 1)".
// For "Fresh", which has no copy yet, the proposal has no number.
void TestMindMapThemes::duplicateProposesAFreeName()
{
    writeFile(themeFile(QStringLiteral("Colorful Clear (Copy)")), customThemeText(QStringLiteral("#111111")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Colorful Clear"));
    ScriptedModalCalls modal;
    QString proposal;
    // Reads the proposal and cancels, so the name question stays the single modal call and no
    // theme is made.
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

// "My Theme" and "My Theme 1" both exist, so the first free number is 2. The test then types
// another name, which shows that the typed text counts and not the proposal.
void TestMindMapThemes::newProposesAFreeName()
{
    writeFile(themeFile(QStringLiteral("My Theme")), customThemeText(QStringLiteral("#111111")));
    writeFile(themeFile(QStringLiteral("My Theme 1")), customThemeText(QStringLiteral("#222222")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    ScriptedModalCalls modal;
    QString proposal;
    // Queued before the click, because the question opens and is answered while the click is being
    // handled.
    modal.answers << typeName(QStringLiteral("Brand New"), &proposal);
    QSignalSpy selected(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    QTest::mouseClick(dialog.btnNew(), Qt::LeftButton);
    QCOMPARE(proposal, QStringLiteral("My Theme 2"));
    // The new theme starts as the default theme's text and is selected.
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Brand New")),
             MindMapThemeFactory::loadThemeContent(MindMapThemeFactory::defaultThemeName()));
    QCOMPARE(dialog.thumbnailList()->selectedThemeName(), QStringLiteral("Brand New"));
    QCOMPARE(selected.count(), 1);
    // The dialog has moved from the read-only "Fresh" to the new user theme, whose text can be
    // edited.
    QVERIFY(!dialog.codeEditor()->isReadOnly());
}

// Names that could lead out of the theme folder, hide the file or be unreadable. In C++ escapes,
// "a\\b" holds one backslash and "tab\there" holds a real tab.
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

// A refused name costs two modal calls, the question and then a warning, and leaves folder and
// selection untouched. The name is also given to MindMapThemeNames::problem() directly, so the
// rule is checked apart from the dialog.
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

// A built-in name cannot be taken, so "Navigator" becomes "Navigator 1" without a further
// question. The content still comes from "Fresh", the theme being duplicated, not from the theme
// whose name was typed.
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

// The same duplicate is tried twice, first refused and then agreed to. Each block has its own
// ScriptedModalCalls, so calls and answers of the first try do not mix with the second's.
void TestMindMapThemes::existingNameAsksBeforeReplacing()
{
    const QByteArray mine = customThemeText(QStringLiteral("#abcdef"));
    writeFile(themeFile(QStringLiteral("Mine")), mine);
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    // Kept to show later that replacing a theme adds no second thumbnail.
    const int thumbnails = dialog.thumbnailList()->themeNames().size();
    {
        ScriptedModalCalls modal;
        // The answers are used in order: the name for the input dialog, then the button for the
        // message box.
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
        // Replacing changes the content of a theme that already exists, so listeners must hear of
        // it through this signal, once.
        QSignalSpy changed(SignalBus::get(), &SignalBus::mindMapThemeContentChanged);
        QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);
        QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Mine")),
                 MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")));
        QCOMPARE(dialog.thumbnailList()->themeNames().size(), thumbnails);
        QCOMPARE(changed.count(), 1);
    }
}

// Apply must check the text before it touches the file. Two bad texts and a good one are applied
// in turn in the same dialog, so a refusal must also leave it usable.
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
    // Stays enabled after a refusal, so the user can correct the text and apply again.
    QVERIFY(dialog.btnApply()->isEnabled());
    QVERIFY(!dialog.messageLabel()->isHidden());
    QVERIFY2(dialog.messageLabel()->text().contains(QStringLiteral("line 3, column 4")),
             qPrintable(dialog.messageLabel()->text()));

    // Valid JSON, but an array: a theme has to be an object, so this is refused as well.
    dialog.codeEditor()->setPlainText(QStringLiteral("[1, 2]"));
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(fileBytes(themeFile(QStringLiteral("Mine"))), mine);

    const QString fixed = QString::fromUtf8(customThemeText(QStringLiteral("#00ff00")));
    dialog.codeEditor()->setPlainText(fixed);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Mine")), fixed);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("Mine"));
    // Once saved there is nothing left to apply, and the message of the earlier refusal is gone.
    QVERIFY(!dialog.btnApply()->isEnabled());
    QVERIFY(dialog.messageLabel()->isHidden());
    // The registry knows the new colour without a reload() from the test, so Apply has to update
    // it. Qt::green is #00ff00.
    QCOMPARE(MindMapThemeFactory::get()->getTheme(QStringLiteral("Mine")).backgroundColor, QColor(Qt::green));
}

// A file that cannot be parsed is still listed as a theme, so that its owner can open and mend it.
// Applying the unchanged text is refused and must leave the file's bytes as they were.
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

// The text itself is good here, so what fails is the writing. The dialog is opened while the file
// is still in order, and the path is blocked afterwards.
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
    // The edit is not lost: Apply can be pressed again once the file can be written, and no change
    // was announced for content that was not stored.
    QVERIFY(dialog.btnApply()->isEnabled());
    QVERIFY(!dialog.messageLabel()->isHidden());
    QVERIFY(dialog.messageLabel()->text().contains(QStringLiteral("could not be saved")));
    // init() removes files but not folders, so this one has to go here. rmdir() succeeds just on
    // an empty folder, so it also shows that nothing was left inside.
    QVERIFY(QDir(PathUtils::mindMapThemeDir()).rmdir(QStringLiteral("Mine.json")));
}

// Opens a built-in theme: its text can be read but neither edited, applied nor removed.
void TestMindMapThemes::builtInThemesAreReadOnly()
{
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Navigator"));
    QVERIFY(dialog.codeEditor()->isReadOnly());
    QVERIFY(!dialog.btnApply()->isEnabled());
    QCOMPARE(dialog.codeEditor()->toPlainText(), MindMapThemeFactory::loadThemeContent(QStringLiteral("Navigator")));
    // The remove icon is disabled; its command, reached anyway, only informs.
    ScriptedModalCalls modal;
    // Queued before the click as well, so a dialog opened by mistake would be answered and counted
    // instead of blocking the test.
    modal.answers << QStringLiteral("OK");
    QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 0);
    // Calls the slot by its name as text, past the disabled button. Renaming the slot still
    // compiles and shows up as a failure when the test runs.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "onBtnRemoveClicked"));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, QStringLiteral("System mind map themes cannot be removed."));
    QVERIFY(dialog.thumbnailList()->containsTheme(QStringLiteral("Navigator")));
}

// Uses three themes so that the removed one has a user theme on either side: "C Mine" being
// selected shows that the next one is preferred to the previous.
void TestMindMapThemes::removeAsksAndSelectsTheNextTheme()
{
    for (const QString &name : {QStringLiteral("A Mine"), QStringLiteral("B Mine"), QStringLiteral("C Mine")})
        writeFile(themeFile(name), customThemeText(QStringLiteral("#334455")));
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("B Mine"));
    {
        ScriptedModalCalls modal;
        // These answers are button texts, unlike the numeric buttons in
        // existingNameAsksBeforeReplacing().
        modal.answers << QStringLiteral("Cancel");
        QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
        // The question is marked-up text, with the theme's name set in an em element, and is
        // compared as a whole.
        QCOMPARE(modal.calls.first().text,
                 QStringLiteral("Are you sure you want to remove the custom mind map theme \"<em>B Mine</em>\"?"));
        QVERIFY(QFile::exists(themeFile(QStringLiteral("B Mine"))));
    }
    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("Remove");
    QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
    // A removed theme has to vanish from three places: the folder, the dialog's list and the
    // registry.
    QVERIFY(!QFile::exists(themeFile(QStringLiteral("B Mine"))));
    QVERIFY(!dialog.thumbnailList()->containsTheme(QStringLiteral("B Mine")));
    QVERIFY(!MindMapThemeFactory::get()->contains(QStringLiteral("B Mine")));
    QCOMPARE(dialog.thumbnailList()->selectedThemeName(), QStringLiteral("C Mine"));
    QCOMPARE(dialog.codeEditor()->toPlainText(), MindMapThemeFactory::loadThemeContent(QStringLiteral("C Mine")));
}

// An empty range marks the row that must be saved. The limits belong to the range: 100 is accepted
// for a padding, while 21 is refused for a line width that ends at 20.
void TestMindMapThemes::outOfRangeNumbersAreRefusedNamingTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("range");
    QTest::newRow("huge central padding") << "centralTopic.paddingLeft" << 40000.0 << "between 0 and 100";
    QTest::newRow("negative branch spacing") << "branchSpacing" << -5.0 << "between 0 and 200";
    QTest::newRow("huge subtopic font") << "subtopic.fontPixelSize" << 500.0 << "between 0 and 96";
    QTest::newRow("huge main line width") << "mainTopic.lineWidth" << 21.0 << "between 0 and 20";
    QTest::newRow("within range: saved") << "centralTopic.paddingLeft" << 100.0 << "";
}

// Starts each row from a saved theme and applies one changed number, so a refusal can be told from
// a save by the file's bytes.
void TestMindMapThemes::outOfRangeNumbersAreRefusedNamingTheField()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(QString, range);
    const QByteArray mine = customThemeText(QStringLiteral("#abcdef"));
    writeFile(themeFile(QStringLiteral("Mine")), mine);
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Mine"));
    QSignalSpy changed(SignalBus::get(), &SignalBus::mindMapThemeContentChanged);
    const QString text = themeTextWith(field, value);
    dialog.codeEditor()->setPlainText(text);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    // The accepted row ends here: the checks after this block describe a refusal.
    if (range.isEmpty()) {
        QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Mine")), text);
        QCOMPARE(changed.count(), 1);
        QVERIFY(dialog.messageLabel()->isHidden());
        return;
    }
    QCOMPARE(fileBytes(themeFile(QStringLiteral("Mine"))), mine);
    QCOMPARE(changed.count(), 0);
    QVERIFY(dialog.btnApply()->isEnabled());
    QVERIFY(!dialog.messageLabel()->isHidden());
    const QString message = dialog.messageLabel()->text();
    QVERIFY2(message.contains(QLatin1Char('"') + field + QLatin1Char('"')), qPrintable(message));
    // QString::number() writes whole values without a decimal point, so 40000.0 is looked for as
    // "40000" and -5.0 as "-5". From seven digits on it would switch to a form such as "1e+06".
    QVERIFY2(message.contains(QString::number(value)), qPrintable(message));
    QVERIFY2(message.contains(range), qPrintable(message));
    // The text stays in the editor to be mended.
    QCOMPARE(dialog.codeEditor()->toPlainText(), text);
}

// The ending is dropped in any mix of cases, and more than once: "x.json.Json" also means "x". An
// answer of -1 says that no question is expected, and "replaced" says that the file holds the text
// of "Fresh" afterwards, for a new theme too.
void TestMindMapThemes::jsonEndingNamesTheThemeWithoutIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("x.json over x: kept") << "x.json" << true << int(QMessageBox::No) << false;
    QTest::newRow("x.json over x: replaced with consent") << "x.json" << true << int(QMessageBox::Yes) << true;
    QTest::newRow("x.JSON over x: kept") << "x.JSON" << true << int(QMessageBox::No) << false;
    QTest::newRow("x.json.Json over x: kept") << "x.json.Json" << true << int(QMessageBox::No) << false;
    QTest::newRow("x.JSON, new") << "x.JSON" << false << -1 << true;
    QTest::newRow("x.json, new") << "x.json" << false << -1 << true;
}

// Typing the file's name instead of the theme's must neither get round the question before
// replacing nor make a second file such as "x.json.json".
void TestMindMapThemes::jsonEndingNamesTheThemeWithoutIt()
{
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QByteArray old = customThemeText(QStringLiteral("#abcdef"));
    if (existing)
        writeFile(themeFile(QStringLiteral("x")), old);
    MindMapThemeFactory::get()->reload();
    MindMapThemeCustomiseDialog dialog(QStringLiteral("Fresh"));
    ScriptedModalCalls modal;
    modal.answers << typeName(typed);
    // A second answer is queued just where the name exists and the replacement question is due.
    if (answer >= 0)
        modal.answers << answer;
    QSignalSpy selected(SignalBus::get(), &SignalBus::mindMapThemeThumbnailSelected);
    QTest::mouseClick(dialog.btnDuplicate(), Qt::LeftButton);

    QStringList kinds;
    for (const auto &call : modal.calls)
        kinds << call.kind;
    QCOMPARE(kinds, existing ? QStringList({"dialog", "question"}) : QStringList({"dialog"}));
    // Only the one file "x.json" is ever there.
    QCOMPARE(QDir(PathUtils::mindMapThemeDir()).entryList(QDir::Files), QStringList({"x.json"}));
    if (!replaced) {
        QCOMPARE(fileBytes(themeFile(QStringLiteral("x"))), old);
        QCOMPARE(selected.count(), 0);
        return;
    }
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("x")),
             MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")));
    // The theme is "x", a name the map can use.
    QVERIFY(MindMapThemeFactory::get()->contains(QStringLiteral("x")));
    // Filters by substring, whatever the case, so a stray "x.json" or "X" would show up here. It
    // also means that a built-in theme with an x in its name would break this check.
    QCOMPARE(MindMapThemeFactory::get()->names().filter(QStringLiteral("x"), Qt::CaseInsensitive),
             QStringList({"x"}));
    QCOMPARE(dialog.thumbnailList()->selectedThemeName(), QStringLiteral("x"));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toString(), QStringLiteral("x"));
    QCOMPARE(MindMapThemeFactory::get()->getTheme(QStringLiteral("x")).backgroundColor,
             MindMapThemeFactory::get()->getTheme(QStringLiteral("Fresh")).backgroundColor);
}

void TestMindMapThemes::closingHidesTheDialogAndKeepsEdits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window close") << "close";
}

// Works with the real panel and its context menu, because what is checked is who keeps the dialog:
// it must survive closing, come back as the same object and still hold the text that was not
// applied.
void TestMindMapThemes::closingHidesTheDialogAndKeepsEdits()
{
    QFETCH(QString, how);
    const QByteArray mine = customThemeText(QStringLiteral("#abcdef"));
    writeFile(themeFile(QStringLiteral("Mine")), mine);
    MindMapThemeFactory::get()->reload();

    // The map panel in a window, as the workspace holds it: the dialog is the
    // one its context menu opens.
    ProjectsTreeModel projects;
    // Declared after the projects model, so it is destroyed first and takes the panel with it
    // while the model the panel points to still exists.
    QWidget window;
    window.resize(900, 600);
    auto *panel = new MindMapViewPanel(&projects, nullptr, &window);
    panel->setGeometry(0, 0, 900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    panel->view()->setThemeName(QStringLiteral("Mine"));
    // Finds the command by its visible text. If that text changes, nothing is triggered and the
    // check for the dialog below fails.
    const auto openDialog = [panel]() {
        for (QAction *action : panel->view()->contextMenu()->actions()) {
            if (action->text() == QLatin1String("Customise Mind Map Theme..."))
                action->trigger();
        }
    };
    openDialog();
    // QPointer turns null when the dialog is deleted, which is how the later checks tell hiding
    // from destroying. findChild() also searches deeper levels, so the dialog may belong to the
    // panel or the view.
    QPointer<MindMapThemeCustomiseDialog> dialog = window.findChild<MindMapThemeCustomiseDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->editedThemeName(), QStringLiteral("Mine"));

    const QString edited = QString::fromUtf8(customThemeText(QStringLiteral("#00ff00")));
    dialog->codeEditor()->setPlainText(edited);
    if (how == QLatin1String("escape")) {
        // The key goes to the editor, where the user would be typing, so Escape has to close the
        // dialog from there too.
        dialog->codeEditor()->setFocus();
        QTest::keyClick(dialog->codeEditor(), Qt::Key_Escape);
    } else {
        dialog->close();
    }
    QTRY_VERIFY(!dialog->isVisible());
    // Carries out pending deleteLater() calls at once. Without this a dialog that deletes itself
    // on closing could still look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog);
    // Closing must not save: the edited text is in the dialog, the old one in the file.
    QCOMPARE(fileBytes(themeFile(QStringLiteral("Mine"))), mine);

    // Shown again: the same dialog, the edits still there to apply.
    openDialog();
    // Counts the dialogs, since a second one opened beside the hidden first would lose sight of
    // the edits.
    QCOMPARE(window.findChildren<MindMapThemeCustomiseDialog *>().size(), 1);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->codeEditor()->toPlainText(), edited);
    QVERIFY(dialog->btnApply()->isEnabled());

    // Another theme shown meanwhile keeps them too, and says so when they
    // come back.
    QTest::mouseClick(dialog->thumbnailList()->thumbnail(QStringLiteral("Fresh")), Qt::LeftButton);
    QCOMPARE(dialog->codeEditor()->toPlainText(), MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")));
    // Edits are kept by theme name, so "Mine" still has some while the editor shows "Fresh".
    QVERIFY(dialog->hasUnappliedEdits(QStringLiteral("Mine")));
    QTest::mouseClick(dialog->thumbnailList()->thumbnail(QStringLiteral("Mine")), Qt::LeftButton);
    QCOMPARE(dialog->codeEditor()->toPlainText(), edited);
    QVERIFY(!dialog->messageLabel()->isHidden());
    QVERIFY(dialog->btnApply()->isEnabled());
    QTest::mouseClick(dialog->btnApply(), Qt::LeftButton);
    QCOMPARE(MindMapThemeFactory::loadThemeContent(QStringLiteral("Mine")), edited);
    QVERIFY(!dialog->hasUnappliedEdits(QStringLiteral("Mine")));
    // The map shows the applied theme.
    QCOMPARE(panel->view()->theme().backgroundColor, QColor(Qt::green));
}

// The markup name leaves its tag open because "/" is not allowed in a theme name. The long one is
// 6 times 23 characters less the trailing space, 137 in all, enough to need shortening.
void TestMindMapThemes::themeNamesShowAsPlainText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("markup") << "<h1 style='color:red'>Big";
    QTest::newRow("entity") << "Tom &amp; Jerry";
    QTest::newRow("long") << QString(QStringLiteral("A very long theme name ")).repeated(6).trimmed();
    QTest::newRow("plain") << "Mine";
}

// A theme's name comes from a file name and may look like markup. The label has to show it letter
// by letter, in one line no wider than the picture.
void TestMindMapThemes::themeNamesShowAsPlainText()
{
    QFETCH(QString, name);
    writeFile(themeFile(name), customThemeText(QStringLiteral("#abcdef")));
    MindMapThemeFactory::get()->reload();
    QVERIFY(MindMapThemeFactory::get()->contains(name));
    MindMapThemeThumbnailsScrollArea list(name);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    MindMapThemeThumbnail *thumbnail = list.thumbnail(name);
    QVERIFY(thumbnail);
    QLabel *label = thumbnail->nameLabel();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    const int room = thumbnail->themePixmap().width();
    // The middle is cut out, so the beginning and end of a long name stay readable. The expected
    // text is worked out with the label's own font, so it holds for whatever font is in use.
    QCOMPARE(label->text(), label->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= room);
    // The tool tip and the shortening go together: a name shown in full has none, a shortened one
    // must have one.
    QCOMPARE(label->text() == name, label->toolTip().isEmpty());
    // One line of the list's own font, in the list's colour: no heading.
    QCOMPARE(label->sizeHint().height(), QLabel(QStringLiteral("x")).sizeHint().height());
    QVERIFY(thumbnail->width() <= list.thumbnailWidth());
    // Pictures are saved only where this variable names a folder; the row's tag in the file name
    // keeps the rows from overwriting each other.
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty())
        QVERIFY(thumbnail->grab().save(pictures + QStringLiteral("/mindmap-theme-name-%1.png").arg(QTest::currentDataTag())));
}

// Both rows expect a padding of 100: the first because 40,000 is brought down to the top of its
// range, the second because it is already there.
void TestMindMapThemes::largeThemesKeepThePicturesSmall_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("centralPadding");
    QTest::newRow("paddings of 40000") << worstThemeText() << 100.0;
    QTest::newRow("every number at its largest") << largestThemeText() << 100.0;
}

// The file is written directly, as a user might do outside the program, so it does not pass the
// dialog's range check. Reading the theme has to limit the numbers instead, and the picture size
// has a limit of its own.
void TestMindMapThemes::largeThemesKeepThePicturesSmall()
{
    QFETCH(QByteArray, text);
    QFETCH(double, centralPadding);
    writeFile(themeFile(QStringLiteral("Worst")), text);
    MindMapThemeFactory::get()->reload();
    // Read within its range, the theme gives a sample map of sane size.
    QCOMPARE(MindMapThemeFactory::get()->getTheme(QStringLiteral("Worst")).centralTopic.paddingLeft, centralPadding);
    // Beside the map, as the map panel holds it.
    QWidget panel;
    panel.resize(900, 600);
    MindMapThemeSelectionPanel popup(QStringLiteral("Worst"), &panel);
    MindMapThemeThumbnailsScrollArea *list = popup.thumbnailList();
    QVERIFY(list->containsTheme(QStringLiteral("Worst")));
    QVERIFY(list->pixmapWidth() <= MindMapThemeThumbnailsScrollArea::MAX_PIXMAP_WIDTH);
    // Goes through all thumbnails, since one oversized theme must not enlarge the pictures of the
    // others either.
    for (const QString &name : list->themeNames()) {
        const QSize size = list->thumbnail(name)->themePixmap().size();
        QVERIFY2(size.width() <= MindMapThemeThumbnailsScrollArea::MAX_PIXMAP_WIDTH, qPrintable(name));
        QVERIFY2(size.height() <= MindMapThemeThumbnailsScrollArea::MAX_PIXMAP_WIDTH / 2, qPrintable(name));
    }
    QVERIFY(list->thumbnailWidth() <= MindMapThemeThumbnailsScrollArea::MAX_PIXMAP_WIDTH + 2 * MindMapThemeThumbnail::MARGIN);
    // The picture shows the whole sample on the theme's background: the
    // corners are background, the middle is not.
    const QImage picture = list->thumbnail(QStringLiteral("Worst"))->themePixmap().toImage();
    QCOMPARE(picture.pixelColor(0, 0), QColor(QStringLiteral("#fdf6e3")));
    QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1), QColor(QStringLiteral("#fdf6e3")));
    bool drawn = false;
    // Walks along the middle row and stops at the first pixel that is not background. An empty
    // picture would pass the corner checks, so this one is needed to show that the sample was
    // drawn.
    for (int x = 0; x < picture.width() && !drawn; ++x)
        drawn = picture.pixelColor(x, picture.height() / 2) != QColor(QStringLiteral("#fdf6e3"));
    QVERIFY(drawn);
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        list->selectTheme(QStringLiteral("Worst"));
        list->ensureSelectedVisible();
        // The list has to scroll to reach this theme, so a value above 0 shows that the scrolling
        // has happened before the picture is taken.
        QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
        QVERIFY(popup.grab().save(pictures + QStringLiteral("/mindmap-theme-popup-%1.png").arg(QTest::currentDataTag())));
    }
}

// Compares no pixels: it saves two pictures for a person to look at, one of the dialog as opened
// and one after a refused Apply, and is skipped when no folder is given.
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
    // Leaves time for the dialog to finish laying out and painting before it is grabbed.
    QTest::qWait(300);
    QVERIFY(dialog.grab().save(dir + QStringLiteral("/mindmap-theme-dialog.png")));
    dialog.codeEditor()->setPlainText(BROKEN_TEXT);
    QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
    QVERIFY(dialog.grab().save(dir + QStringLiteral("/mindmap-theme-dialog-refused.png")));
}

// The moc file is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
QUILLORY_TEST_MAIN_GUI(TestMindMapThemes)
#include "tst_mindmapthemes.moc"
