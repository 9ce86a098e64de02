// Icons drawn on a scheme's colours stand out from them in every built-in
// scheme: the projects tree, document tabs, combo boxes and their pop-ups,
// radio items and the menus of the top bar and the left column. Each widget
// is rendered and the icon's pixels are measured against the background
// around them. The text of rich-text documents stands out as well, in
// documents open across a switch of scheme in the main window and in those
// opened after it. The pictures are kept in the build folder (iconcontrast/).

#include "ProjectsTreeTestSupport.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/mainwindow/MainWindow.h"
#include "app/richtext/RichTextPanels.h"
#include "app/workspace/CentralWorkspace.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/projects/ProjectsTreeView.h"
#include "app/toolbar/TopRightToolbar.h"
#include "app/widgets/CustomTabButton.h"
#include "app/widgets/CustomTabButtonFlat.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/controls/CustomRadioBox.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "support/ColorContrast.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/widgets/SvgWidget.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QMenu>
#include <QStackedWidget>
#include <QStringListModel>
#include <QtTest>

#include <functional>

namespace {

// The smallest contrast of an icon against its background that we accept:
// the guidelines' floor for graphics.
const double ICON_CONTRAST_FLOOR = 3.0;
// And of body text: the guidelines' floor for text.
const double TEXT_CONTRAST_FLOOR = 4.5;

// Switches the whole test process to a built-in scheme by hand: the stored name first, then the
// loaded colours, then the theme, and the style sheet built from that theme. Each step reads what
// the one before it left, so the order matters.
void useSchemeWithStyleSheet(const QString &name)
{
    PreferencesData::get()->setGeneralAppearance(name, false);
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
    // The style sheet goes on the application because the renderers build widgets on their own,
    // without a main window to inherit one from.
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    // Sent last, so that whatever listens to the signal finds the new colours and the new style
    // sheet already in place.
    emit PreferencesData::get()->currentAppearanceChanged();
}

// The colour most pixels of the area have (the background round the icon)
// and the strongest contrast any pixel of the icon's own area has against it.
double iconContrast(const QImage &image, const QRect &iconArea, QColor *background = nullptr)
{
    // A margin of 4 pixels on each side lets the background outvote the icon. A 16x16 icon gives a
    // 24x24 area of 576 pixels, 256 of them in the icon's box and 320 around it, so even a solid
    // icon stays in the minority. The clipping keeps every coordinate inside the image.
    const QRect around = iconArea.adjusted(-4, -4, 4, 4).intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb dominant = 0;
    // Starts below any possible count so that the first colour met is taken. Between two colours
    // with equal counts the hash's iteration order decides, and that order is not fixed.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            dominant = it.key();
        }
    }
    // Drops the alpha channel, so the background is compared as an opaque colour. An empty area
    // leaves the dominant value at 0, which becomes black.
    const QColor back = QColor::fromRgb(dominant);
    if (background)
        *background = back;
    // The lowest ratio there is, that of a colour to itself. If no pixel does better, for instance
    // because the icon was not drawn or lies outside the image, 1.0 is returned and misses both
    // floors.
    double best = 1.0;
    // The strongest pixel counts and not an average, because antialiased edges blend into the
    // background and would pull an average down. It also means that one strong pixel inside the
    // area is enough to pass.
    const QRect inside = iconArea.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = qMax(best, ColorContrast::ratio(image.pixelColor(x, y), back));
    }
    return best;
}

// The child's rectangle in the coordinates of the widget that gets grabbed. The child must be a
// descendant of that widget, as mapTo requires. The result is used directly as image pixels, which
// holds at a device pixel ratio of 1.
QRect areaOf(const QWidget *child, const QWidget *top)
{
    return QRect(child->mapTo(top, QPoint(0, 0)), child->size());
}

// The icon column of a menu entry.
QRect menuIconArea(const QMenu &menu, QAction *action)
{
    // The geometry is in the menu's own coordinates, the same as those of its grabbed image, and
    // needs a menu that is already laid out. An entry at (1, 1) that is 26 high gives a 22x22 area
    // at (3, 3).
    const QRect entry = menu.actionGeometry(action);
    return QRect(entry.left() + 2, entry.top() + 2, 22, entry.height() - 4);
}

// A picture of a widget and the icon's place in that picture. A default-constructed one has a null
// image, which the renderers return when their window does not appear, and the test then fails on
// it.
struct Rendered
{
    QImage image;
    QRect iconArea;
};

using Renderer = std::function<Rendered()>;

// Renders the row of a document in a real project: a temporary folder with one subfolder and one
// empty document is opened in the model and shown through the projects page.
Rendered renderTree()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("contrast-project"));
    QDir(project).mkpath(QStringLiteral("notes"));
    QFile file(project + QStringLiteral("/Welcome.md"));
    file.open(QIODevice::WriteOnly);
    // The files have to be on disk before the model opens the project below.
    file.close();
    ProjectsTreeModel model;
    const QModelIndex root = TreeTest::open(model, project);
    // The projects page in the left column, on the column's own background.
    LeftColumnPanel column;
    LeftColumnToolbar toolbar;
    // The column owns the page, and the model is declared before the column, so the page is
    // destroyed while its model still exists.
    auto *page = new ProjectsPage(&toolbar, &model, &column);
    column.resize(280, 200);
    page->setGeometry(column.rect());
    ProjectsTreeView *view = page->treeView();
    view->expand(root);
    column.show();
    if (!QTest::qWaitForWindowExposed(&column))
        return Rendered();
    QApplication::processEvents();
    // Takes the last row under the root for the document, which relies on the model listing the
    // folder "notes" ahead of the file.
    const QModelIndex document = model.index(model.rowCount(root) - 1, 0, root);
    const QRect row = view->visualRect(document);
    // visualRect answers in viewport coordinates, so the mapping starts from the viewport and not
    // from the view, whose frame or header would shift it.
    const QPoint topLeft = view->viewport()->mapTo(&column, row.topLeft());
    Rendered rendered;
    rendered.image = column.grab().toImage();
    // The icon is taken to be 16x16, 6 pixels in from the row's left edge and centred vertically:
    // a row 24 high leaves 4 pixels above it. A change to how the tree draws its rows has to be
    // followed here.
    rendered.iconArea = QRect(topLeft.x() + 6, topLeft.y() + (row.height() - 16) / 2, 16, 16);
    return rendered;
}

// Takes ownership of the tab and deletes it once the picture is taken. It is a template because
// the two tab classes are rendered alike, and both need a child SvgWidget named "icon".
template<typename Tab>
Rendered renderTab(Tab *tab)
{
    // Keeps a larger size hint but never goes below 160x32 in either direction: a hint of 200x28
    // becomes 200x32.
    tab->resize(tab->sizeHint().expandedTo(QSize(160, 32)));
    tab->show();
    if (!QTest::qWaitForWindowExposed(tab))
        return Rendered();
    QApplication::processEvents();
    Rendered rendered;
    rendered.image = tab->grab().toImage();
    rendered.iconArea = areaOf(tab->template findChild<SvgWidget *>(QStringLiteral("icon")), tab);
    delete tab;
    return rendered;
}

// The caller owns the returned box, which has no parent and is already shown. Both the closed box
// and its pop-up are rendered from this one, so they show the same entries.
CustomComboBox *makeSchemeCombo()
{
    auto *combo = new CustomComboBox;
    combo->setUsingIcon(true);
    // The appearance list: a lock on built-in entries, a pen on the user's own.
    combo->model()->addItem(QStringLiteral("Light"), QStringLiteral("Light"), QStringLiteral(":/icons/lock.svg"));
    combo->model()->addItem(QStringLiteral("Mine"), QStringLiteral("Mine"), QStringLiteral(":/icons/edit.svg"));
    // The closed box therefore displays the lock icon, while the pop-up's picture is measured at
    // its second entry.
    combo->setCurrentIndex(0, false);
    combo->resize(220, 32);
    combo->show();
    if (!QTest::qWaitForWindowExposed(combo))
        qWarning("the combo box was not shown");
    return combo;
}

Rendered renderCombo()
{
    std::unique_ptr<CustomComboBox> combo(makeSchemeCombo());
    QApplication::processEvents();
    Rendered rendered;
    rendered.image = combo->grab().toImage();
    rendered.iconArea = areaOf(combo->findChild<SvgWidget *>(QStringLiteral("itemIcon")), combo.get());
    return rendered;
}

// Shows the menu without running it, so the call does not block, and hides it again after the
// grab. The entry must belong to this menu.
Rendered renderMenu(QMenu &menu, QAction *action)
{
    // Polishing applies the style sheet first, so that adjustSize measures the entries with its
    // paddings and the geometry read below matches the picture.
    menu.ensurePolished();
    menu.adjustSize();
    menu.show();
    if (!QTest::qWaitForWindowExposed(&menu))
        return Rendered();
    Rendered rendered;
    rendered.image = menu.grab().toImage();
    rendered.iconArea = menuIconArea(menu, action);
    menu.hide();
    return rendered;
}

Rendered renderComboPopup()
{
    std::unique_ptr<CustomComboBox> combo(makeSchemeCombo());
    ScriptedModalCalls modal;
    Rendered rendered;
    // The pop-up would wait for a choice, so the scripted answer stands in for the user: it
    // renders the menu it is handed and returns null for no choice. It writes through a reference
    // to the local result, which is filled by the time showPopup returns. If the answer is not
    // called, the image stays null and the test fails.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::MenuAnswer([&rendered](QMenu &menu) -> QAction * {
        rendered = renderMenu(menu, menu.actions().at(1));
        return nullptr;
    }));
    combo->showPopup();
    return rendered;
}

Rendered renderRadio()
{
    // In a dialog, on the dialog's own background, as the new-document
    // dialog shows its two kinds.
    QDialog dialog;
    auto *radio = new CustomRadioBox(&dialog);
    radio->setText(QStringLiteral("Markdown"));
    radio->setIcon(QStringLiteral(":/icons/file_text.svg"));
    radio->setGeometry(10, 10, 200, 30);
    dialog.resize(220, 50);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return Rendered();
    QApplication::processEvents();
    Rendered rendered;
    rendered.image = dialog.grab().toImage();
    rendered.iconArea = areaOf(radio->findChild<SvgWidget *>(QStringLiteral("itemIcon")), &dialog);
    return rendered;
}

Rendered renderExportMenu()
{
    // Both models are declared ahead of the toolbar, so they outlive it.
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    TopRightToolbar toolbar(&projects, &openFiles);
    QMenu *menu = toolbar.exportMenu();
    return renderMenu(*menu, menu->actions().first());
}

Rendered renderFilterMenu()
{
    LeftColumnToolbar toolbar;
    // Without a name findChild returns the first QMenu it meets below the toolbar, so adding
    // another menu there can change which one is measured.
    QMenu *menu = toolbar.findChild<QMenu *>();
    return renderMenu(*menu, menu->actions().at(1));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot it is named after.
class TestIconContrast : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void iconsStandOutInEveryScheme_data();
    void iconsStandOutInEveryScheme();
    void richTextStandsOutAcrossSchemeSwitch_data();
    void richTextStandsOutAcrossSchemeSwitch();
};

// The scheme and the application's style sheet are shared by the whole process. This also runs
// after a test that stopped early at a failed check.
void TestIconContrast::cleanupTestCase()
{
    useSchemeWithStyleSheet(QStringLiteral("Light"));
}

void TestIconContrast::iconsStandOutInEveryScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("widget");
    Appearance::loadFromPreferences();
    QStringList builtIn;
    for (const QString &name : Appearance::names()) {
        const Appearance *appearance = Appearance::get(name);
        if (appearance && appearance->isBuiltIn())
            builtIn << name;
    }
    // The rows come from this list, so a built-in scheme that went missing would otherwise just
    // mean fewer rows and no failure.
    QVERIFY(builtIn.contains(QStringLiteral("Dark")));
    QVERIFY(builtIn.contains(QStringLiteral("Light")));
    for (const QString &scheme : qAsConst(builtIn)) {
        for (const char *widget : {"projects tree", "document tab", "flat document tab", "combo box",
                                   "combo box pop-up", "radio item", "export menu", "filter menu"})
            QTest::addRow("%s: %s", qPrintable(scheme), widget) << scheme << QString::fromLatin1(widget);
    }
}

void TestIconContrast::iconsStandOutInEveryScheme()
{
    QFETCH(QString, scheme);
    QFETCH(QString, widget);
    useSchemeWithStyleSheet(scheme);
    // The keys must match the widget names in the data function exactly: an unknown name yields an
    // empty function, and calling that throws. The tabs are created inside lambdas so that they
    // are built only when called, after the scheme is set.
    const QHash<QString, Renderer> renderers = {
        {QStringLiteral("projects tree"), renderTree},
        {QStringLiteral("document tab"),
         [] { return renderTab(new CustomTabButton(QStringLiteral(":/icons/file_text.svg"), QStringLiteral("Welcome.md"), false)); }},
        {QStringLiteral("flat document tab"),
         [] { return renderTab(new CustomTabButtonFlat(QStringLiteral(":/icons/file_text.svg"), QStringLiteral("Welcome.md"))); }},
        {QStringLiteral("combo box"), renderCombo},
        {QStringLiteral("combo box pop-up"), renderComboPopup},
        {QStringLiteral("radio item"), renderRadio},
        {QStringLiteral("export menu"), renderExportMenu},
        {QStringLiteral("filter menu"), renderFilterMenu},
    };
    const Rendered rendered = renderers.value(widget)();
    QVERIFY(!rendered.image.isNull());
    QVERIFY(rendered.iconArea.isValid());
    const QString folder = WidgetGrab::folder(QStringLiteral("iconcontrast"));
    // The scheme "Dark" with "combo box pop-up" is saved as Dark-combo_box_pop-up.png. Saving
    // comes before the contrast check, so the picture is there to look at when the check fails.
    QString name = scheme + QLatin1Char('-') + widget;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    rendered.image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    QColor background;
    const double contrast = iconContrast(rendered.image, rendered.iconArea, &background);
    QVERIFY2(contrast >= ICON_CONTRAST_FLOOR,
             qPrintable(QStringLiteral("contrast %1 of the icon on %2").arg(contrast).arg(background.name())));
}

void TestIconContrast::richTextStandsOutAcrossSchemeSwitch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("light to dark") << QStringLiteral("Light") << QStringLiteral("Dark");
    QTest::newRow("dark to light") << QStringLiteral("Dark") << QStringLiteral("Light");
}

void TestIconContrast::richTextStandsOutAcrossSchemeSwitch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The scheme the window starts in, its own style sheet and the editors
    // it registers.
    qApp->setStyleSheet(QString());
    ToolbarTest::useAppearance(from);
    CustomQss::get()->applyTheme();
    registerRichTextPanels();
    WorkspaceTest::showAllColumns();
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString project = ToolbarTest::makeProject(QStringLiteral("Letters"));
    const QByteArray letter =
        [] {
            QFile file(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
    QVERIFY(!letter.isEmpty());
    // Both tests documents are copies of the sample letter in the temporary project, so the sample
    // itself is not opened by the window.
    const auto writeLetter = [&](const QString &name) {
        QFile file(project + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(letter);
        return file.fileName();
    };
    const QString before = writeLetter(QStringLiteral("before.rtxt"));
    const QString after = writeLetter(QStringLiteral("after.rtxt"));
    window->openProjectFolder(project);
    auto *pages = window->centralWorkspace()->findChild<QStackedWidget *>(QStringLiteral("pageStack"));
    QVERIFY(pages);
    // Opens a file and waits up to 20 seconds for its text to arrive, since measuring an empty
    // editor would find only background. Returns null if the current page is not a document panel
    // or no text appears.
    const auto openLetter = [&](const QString &path) -> DocumentEditPanel * {
        window->openFileTab(path);
        auto *panel = qobject_cast<DocumentEditPanel *>(pages->currentWidget());
        if (!panel || !QTest::qWaitFor([panel] { return !panel->documentEdit()->toPlainText().isEmpty(); }, 20000))
            return nullptr;
        return panel;
    };
    // The text of the current document against the background round it.
    const auto textContrast = [&](DocumentEditPanel *panel, const QString &name, QColor *background) {
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        const QString folder = WidgetGrab::folder(QStringLiteral("iconcontrast"));
        image.save(folder + QStringLiteral("/richtext-") + name + QStringLiteral(".png"));
        QWidget *viewport = panel->documentEdit()->viewport();
        // Pulled in by 4 pixels because iconContrast adds 4 again when it looks for the
        // background. A viewport of 600x400 is measured over 592x392, and the background is
        // counted over exactly the viewport, without the frame around it.
        const QRect area = areaOf(viewport, window.get()).adjusted(4, 4, -4, -4);
        return iconContrast(image, area, background);
    };

    // This document has to be open before the switch, as it stands for text whose colours were set
    // under the old scheme.
    QVERIFY(openLetter(before));
    // The switch as the preferences make it.
    PreferencesData::get()->setGeneralAppearance(to, true);
    QCOMPARE(Appearance::current(), Appearance::get(to));
    DocumentEditPanel *opened = openLetter(after);
    QVERIFY(opened);

    // Goes back to each tab in turn, and the path check makes sure that the intended document is
    // the one in the picture.
    for (const QString &path : {before, after}) {
        window->openFileTab(path);
        auto *panel = qobject_cast<DocumentEditPanel *>(pages->currentWidget());
        QVERIFY(panel && panel->filePath() == path);
        QColor background;
        const QString name = from + QLatin1Char('-') + to + QLatin1Char('-') + QFileInfo(path).baseName();
        const double contrast = textContrast(panel, name, &background);
        QVERIFY2(contrast >= TEXT_CONTRAST_FLOOR,
                 qPrintable(QStringLiteral("%1: contrast %2 of the text on %3")
                                .arg(QFileInfo(path).fileName())
                                .arg(contrast)
                                .arg(background.name())));
    }
    // The window goes first, so that the return to Light is not carried out on an open main
    // window.
    window.reset();
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
}

QUILLORY_TEST_MAIN_GUI(TestIconContrast)
#include "tst_iconcontrast.moc"
