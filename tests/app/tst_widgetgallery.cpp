/*
 * Renders a table of small widget set-ups to picture files, once per appearance, and fails where a
 * picture shows nothing useful. Each table entry pairs a name with a function that fills a host
 * widget; the data function crosses the two appearances with the entry indexes, and the test
 * function switches the appearance, builds a fresh host, shows it, waits and grabs. The current
 * appearance, the preferences behind it and the style sheet are application-wide, so the switch
 * has to come before a builder runs, as builders read colours while they build. When the tests are
 * over, the pictures of each appearance are joined into one sheet. A separate test checks that
 * widgets already alive repaint in new colours after a switch.
 */
#include "app/widgets/CustomDialog.h"
#include "app/widgets/CustomFlowToolbar.h"
#include "app/widgets/CustomTabBar.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/widgets/CustomTabBarMoreButton.h"
#include "app/widgets/CustomTabWidget.h"
#include "app/widgets/CustomToolPage.h"
#include "app/widgets/CustomTreeView.h"
#include "app/widgets/RightColumnPanel.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "app/widgets/fontdialog/CustomFontDialog.h"
#include "app/worker/BackgroundTask.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/controls/CustomCornerWidget.h"
#include "app/widgets/controls/CustomListItemDelegate.h"
#include "app/widgets/controls/CustomRadioBox.h"
#include "app/widgets/controls/CustomRadioBoxGroup.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/widgets/BarButtonWidget.h"
#include "utils/widgets/BorderedPanel.h"
#include "utils/widgets/CustomFlowLayout.h"
#include "utils/widgets/IconButton.h"
#include "utils/widgets/PopupPanel.h"
#include "utils/widgets/QtBusyIndicator.h"
#include "utils/widgets/ResizableElidedLabel.h"
#include "utils/widgets/SvgWidget.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

// Every widget of the kit, built as its owners build it, in the Light and the
// Dark appearance. Each is grabbed to build/gallery/<appearance>/<name>.png
// for review; a grab that is empty or one single colour fails.
//
// To show another widget, add an entry to widgetgalleryEntries(): a name and a function
// that fills the host (a padded widget in the appearance's background, with
// the main style sheet) and returns the widget to grab, usually the host.
namespace {

using Builder = std::function<QWidget *(QWidget *host)>;

// The name serves both as the end of the test row's label and as the picture's name, so it must be
// unique in the list and usable as a file name.
struct Entry
{
    QString name;
    // Must return the host itself or something the host owns; gallery() treats a returned window
    // of its own differently from the host.
    Builder build;
    int settleMs = 0; // time the widget needs once shown (a delayed layout step)
};

// Installs the layout on the host, so a builder may call it once: Qt refuses a second layout on
// the same widget. The margin of 8 keeps the widget off the edge, so the host's background frames
// it in the grab.
QHBoxLayout *row(QWidget *host)
{
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(8, 8, 8, 8);
    return layout;
}

// The parent owns the model and the model owns its items, so nothing needs deleting by hand.
// Top-level rows are Chapters (0, with two children), Notes (1) and README.md (2); the tree view
// entry selects by these positions.
QStandardItemModel *treeModel(QObject *parent)
{
    auto *model = new QStandardItemModel(parent);
    auto *folder = new QStandardItem(QStringLiteral("Chapters"));
    folder->appendRow(new QStandardItem(QStringLiteral("01 Beginning.md")));
    folder->appendRow(new QStandardItem(QStringLiteral("02 Middle.md")));
    model->appendRow(folder);
    model->appendRow(new QStandardItem(QStringLiteral("Notes")));
    model->appendRow(new QStandardItem(QStringLiteral("README.md")));
    return model;
}

// A toolbar as the derived ones build it: buttons around a separator.
class GalleryFlowToolbar : public CustomFlowToolbar
{
public:
    explicit GalleryFlowToolbar(QWidget *parent)
        : CustomFlowToolbar(parent)
    {
        // Called from this constructor because a virtual call made while the base class is being
        // constructed would not reach the override below.
        initButtonsLayout();
    }

    // Adds to the existing flow layout without clearing it, so a second call would append the same
    // buttons again.
    void initButtonsLayout() override
    {
        // The null pointer marks the place of the separator: two buttons, the separator, then two
        // more buttons.
        const char *icons[] = {":/icons/zoom_in.svg", ":/icons/zoom_out.svg", nullptr, ":/icons/settings.svg",
                               ":/icons/copy.svg"};
        for (const char *icon : icons) {
            if (!icon) {
                SvgWidget *separator = newSeparator();
                applySeparatorStyle(separator);
                m_flowLayout->addWidget(separator);
                continue;
            }
            SvgButton *button = newSvgBtn(QString::fromLatin1(icon), false);
            applyButtonStyle(button);
            m_flowLayout->addWidget(button);
        }
        // Hands the filled layout to the container, which becomes the parent of the widgets in it.
        m_toolbarContainer->setLayout(m_flowLayout);
    }
};

// Builds a new list on each call without running any builder. Test rows carry just an index into
// it, so the order must be the same from call to call within one run.
QList<Entry> widgetgalleryEntries()
{
    QList<Entry> list;
    list << Entry{QStringLiteral("SvgWidget"), [](QWidget *host) {
        // Read inside the builder and not while the list is made: gallery_data() makes the list
        // before the row's appearance is set, and colours taken then could belong to the other
        // one.
        const Appearance *appearance = Appearance::current();
        auto *layout = row(host);
        for (const char *icon : {":/icons/settings.svg", ":/icons/folder.svg", ":/icons/search.svg"}) {
            auto *svg = new SvgWidget(QString::fromLatin1(icon), host);
            svg->setFixedSize(24, 24);
            // The icon is smaller than its 24 by 24 widget, which leaves 6 pixels in each
            // direction where the background colour can be seen.
            svg->setIconSize(18, 18);
            svg->setSvgColorNormal(appearance->foreground);
            svg->setBackgroundColorNormal(appearance->background);
            layout->addWidget(svg);
        }
        return host;
    }};
    list << Entry{QStringLiteral("SvgButton"), [](QWidget *host) {
        auto *button = new SvgButton(host);
        button->setSvgFilename(QStringLiteral(":/icons/editor_bold.svg"));
        button->setFixedSize(26, 26);
        button->setIconSize(18, 18);
        row(host)->addWidget(button);
        return host;
    }};
    list << Entry{QStringLiteral("BarButtonWidget"), [](QWidget *host) {
        const Appearance *appearance = Appearance::current();
        auto *button = new BarButtonWidget(host);
        button->setSvgFilename(QStringLiteral(":/icons/btn_project.svg"));
        button->setText(QStringLiteral("Projects"));
        button->setSvgColor(appearance->foreground);
        button->setTextColorDefault(appearance->foreground);
        button->setBackgroundDefault(appearance->leftPanelBackground);
        button->setSeparatorColor(appearance->separatorColor);
        button->setFixedSize(110, 28);
        row(host)->addWidget(button);
        return host;
    }};
    list << Entry{QStringLiteral("BorderedPanel"), [](QWidget *host) {
        const Appearance *appearance = Appearance::current();
        auto *panel = new BorderedPanel(host);
        panel->setFixedSize(120, 40);
        panel->setBackgroundColor(appearance->rightPanelBackground);
        // Runs once, with 1.0, and gives the bottom and the right border the same width. With more
        // values in the braces the last would win, as the panel is the same one each time.
        for (double width : {1.0}) {
            panel->setBottomBorderWidth(width);
            panel->setRightBorderWidth(width);
        }
        panel->setBottomBorderColor(appearance->separatorColor);
        panel->setRightBorderColor(appearance->separatorColor);
        auto *label = new QLabel(QStringLiteral("Panel"), panel);
        // The panel has no layout, so the label is placed by hand, in the panel's own coordinates;
        // the fixed size above is what makes room for it.
        label->move(8, 10);
        row(host)->addWidget(panel);
        return host;
    }};
    list << Entry{QStringLiteral("IconButton"), [](QWidget *host) {
        const Appearance *appearance = Appearance::current();
        auto *button = new IconButton(host);
        button->setSvgFilename(QStringLiteral(":/icons/plus.svg"));
        button->setSvgColor(appearance->colorBlue);
        button->setText(QStringLiteral("New project"));
        button->setTextColor(appearance->colorBlue);
        row(host)->addWidget(button);
        return host;
    }};
    list << Entry{QStringLiteral("PopupPanel"), [](QWidget *host) {
        const Appearance *appearance = Appearance::current();
        auto *panel = new PopupPanel(host);
        panel->setBackgroundColor(appearance->rightPanelBackground);
        panel->setBorderColor(appearance->separatorColor);
        panel->setFixedSize(160, 70);
        auto *inner = new QVBoxLayout(panel);
        inner->addWidget(new QLabel(QStringLiteral("Find in project"), panel));
        row(host)->addWidget(panel);
        return host;
    }};
    list << Entry{QStringLiteral("QtBusyIndicator"), [](QWidget *host) {
        auto *busy = new QtBusyIndicator(host);
        busy->setColor(Appearance::current()->foreground);
        busy->setFixedSize(24, 24);
        // The builder does not start the indicator, so it has to be drawn at rest for the grab to
        // hold more than background. A resting indicator also keeps the picture free of animation
        // timing.
        busy->setDisplayedWhenStopped(true);
        row(host)->addWidget(busy);
        return host;
    }};
    list << Entry{QStringLiteral("ResizableElidedLabel"), [](QWidget *host) {
        auto *label = new ResizableElidedLabel(host);
        label->setColor(Appearance::current()->foreground);
        label->setText(QStringLiteral("A long document title that does not fit its column"));
        // Deliberately too narrow: 50 characters in 150 pixels leaves 3 pixels for each, so the
        // text has to be shortened.
        label->setFixedSize(150, 20);
        row(host)->addWidget(label);
        return host;
    }};
    list << Entry{QStringLiteral("RightColumnPanel"), [](QWidget *host) {
        auto *panel = new RightColumnPanel(host);
        // The cast is what makes addWidget() reachable, so this entry counts on the panel's stack
        // being a QStackedWidget.
        auto *stack = qobject_cast<QStackedWidget *>(panel->stackWidget());
        stack->addWidget(new QLabel(QStringLiteral("Outline"), stack));
        panel->setFixedSize(160, 80);
        row(host)->addWidget(panel);
        return host;
    }};
    // The settle time at the end of this entry is the editor's own margin delay plus 50 ms, so the
    // grab comes after the delayed margin update and not before it.
    list << Entry{QStringLiteral("PlainTextEditor"), [](QWidget *host) {
        auto *editor = new PlainTextEditor(host);
        editor->setPlainText(QStringLiteral("{\n  \"background\": \"#ffffff\",\n  \"foreground\": \"#333333\"\n}\n"));
        editor->setFixedSize(280, 110);
        row(host)->addWidget(editor);
        return host;
    }, PlainTextEditor::MARGINS_UPDATE_DELAY_MS + 50};
    list << Entry{QStringLiteral("CustomTreeView"), [](QWidget *host) {
        auto *view = new CustomTreeView(host);
        view->setHeaderHidden(true);
        // Set before the next two calls, which work on the rows of the model then in place. The
        // view is the model's parent, so both go together.
        view->setModel(treeModel(view));
        view->expandAll();
        // Row 1 at the top level is Notes, so the picture shows a selected row next to unselected
        // ones.
        view->setCurrentIndex(view->model()->index(1, 0));
        view->setFixedSize(200, 120);
        row(host)->addWidget(view);
        return host;
    }};
    list << Entry{QStringLiteral("CustomDialog"), [](QWidget *host) {
        // A window of its own, as dialogs are; the host owns it.
        auto *dialog = new CustomDialog(host);
        dialog->setWindowTitle(QStringLiteral("Rename"));
        dialog->setStyleSheet(host->styleSheet());
        auto *layout = new QVBoxLayout(dialog);
        // Created empty and placed between the prompt and the buttons; showWarning() below fills
        // it once it is in the layout.
        auto *message = new QLabel(dialog);
        layout->addWidget(new QLabel(QStringLiteral("The new name of the file:"), dialog));
        layout->addWidget(message);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        layout->addWidget(buttons);
        dialog->showWarning(message, QStringLiteral("A file of that name exists."));
        dialog->adjustButtonsWidthAndStyle(buttons->buttons());
        // The host is shown too and would otherwise be blank, so it carries a note while the
        // dialog is what gets returned and grabbed.
        row(host)->addWidget(new QLabel(QStringLiteral("(the dialog is a window of its own)"), host));
        return dialog;
    }};
    list << Entry{QStringLiteral("CustomFontDialog"), [](QWidget *host) {
        // The lists this machine's worker would send, handed over at once.
        auto *task = new BackgroundTask(host);
        auto *dialog = new CustomFontDialog(QFont(QApplication::font().family(), 13), host, task);
        // One hour in milliseconds (3,600,000), far beyond the length of a test, so that the
        // dialog's own delayed requests do not mix with the lists emitted below.
        dialog->setRequestDelay(60 * 60 * 1000);
        dialog->setStyleSheet(host->styleSheet());
        const QFontDatabase fonts;
        emit task->fontWritingSystemsLoad(fonts.writingSystems());
        // Emitted after the writing systems, and for the writing system the dialog reports at that
        // point, so that the families match its current choice.
        emit task->fontFamiliesLoaded(dialog->writingSystem(), fonts.families(dialog->writingSystem()));
        row(host)->addWidget(new QLabel(QStringLiteral("(the dialog is a window of its own)"), host));
        return dialog;
    }};
    list << Entry{QStringLiteral("CustomCheckBox"), [](QWidget *host) {
        auto *layout = row(host);
        auto *on = new CustomCheckBox(host);
        on->setText(QStringLiteral("Spell check"));
        on->setChecked(true);
        auto *off = new CustomCheckBox(host);
        off->setText(QStringLiteral("Typing sounds"));
        auto *disabled = new CustomCheckBox(host);
        disabled->setText(QStringLiteral("Read-only"));
        disabled->setChecked(true);
        // Checked as well as disabled, so the picture shows how the mark itself looks when greyed,
        // beside an enabled box with it and one without.
        disabled->setEnabled(false);
        layout->addWidget(on);
        layout->addWidget(off);
        layout->addWidget(disabled);
        return host;
    }};
    list << Entry{QStringLiteral("CustomRadioBox"), [](QWidget *host) {
        auto *layout = row(host);
        auto *group = new CustomRadioBoxGroup(host);
        const QStringList texts = {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Automatic")};
        for (const QString &text : texts) {
            auto *box = new CustomRadioBox(host);
            box->setText(text);
            group->add(box);
            layout->addWidget(box);
        }
        // Done after the loop, when the group holds three boxes and the indexes 1 and 2 exist. The
        // checked box is fixed and has nothing to do with the appearance being tested.
        group->radioBoxes().at(1)->setChecked(true);
        group->radioBoxes().at(2)->setIcon(QStringLiteral(":/icons/palette.svg"));
        return host;
    }};
    list << Entry{QStringLiteral("CustomComboBox"), [](QWidget *host) {
        auto *layout = row(host);
        auto *withIcon = new CustomComboBox(host);
        withIcon->model()->addItem(QStringLiteral("Portrait"), 0, QStringLiteral(":/icons/layout_portrait.svg"));
        withIcon->model()->addItem(QStringLiteral("Landscape"), 1, QStringLiteral(":/icons/layout_landscape.svg"));
        withIcon->setFixedWidth(130);
        auto *editable = new CustomComboBox(host);
        // Icons are switched off here to match the item, which has an empty icon path, unlike the
        // two of the combo box above.
        editable->setUsingIcon(false);
        editable->model()->addItem(QStringLiteral("100%"), 100, QString());
        editable->setEditable(true);
        editable->setFixedWidth(90);
        auto *disabled = new CustomComboBox(host);
        disabled->model()->addItem(QStringLiteral("Disabled"), 0, QString());
        disabled->setEnabled(false);
        disabled->setFixedWidth(120);
        layout->addWidget(withIcon);
        layout->addWidget(editable);
        layout->addWidget(disabled);
        return host;
    }};
    list << Entry{QStringLiteral("CustomListItemDelegate"), [](QWidget *host) {
        auto *list = new QListWidget(host);
        // Style sheets can select by object name, so the list takes on whatever the main sheet
        // sets for this one.
        list->setObjectName(QStringLiteral("prefsListWidget"));
        list->setItemDelegate(new CustomListItemDelegate(list, list));
        // The last text is longer than the 160 pixels of the list, which makes the delegate deal
        // with a name that does not fit.
        list->addItems({QStringLiteral("General"), QStringLiteral("Editor"), QStringLiteral("Preview"),
                        QStringLiteral("A section with a name too long for the list")});
        // Must follow addItems(), since an empty list has no row 1. It makes Editor the current
        // row and leaves the others in their normal look.
        list->setCurrentRow(1);
        list->setFixedSize(160, 110);
        row(host)->addWidget(list);
        return host;
    }};
    list << Entry{QStringLiteral("CustomCornerWidget"), [](QWidget *host) {
        auto *corner = new CustomCornerWidget(host);
        corner->setBackground(Appearance::current()->separatorColor);
        corner->setFixedSize(14, 14);
        // The host is returned and not the 14 by 14 corner, so the picture also takes in the
        // padding around it.
        row(host)->addWidget(corner);
        return host;
    }};
    list << Entry{QStringLiteral("CustomTabBarFlat"), [](QWidget *host) {
        auto *bar = new CustomTabBarFlat(host);
        bar->addTab(QStringLiteral(":/icons/file_text.svg"), QStringLiteral("01 Beginning.md"));
        bar->addTab(QStringLiteral(":/icons/file_rtxt.svg"), QStringLiteral("A chapter with a rather long name.md"));
        bar->addTab(QStringLiteral(":/icons/file_text.svg"), QStringLiteral("Notes.md"));
        // Selects the tab with the long name, so the current tab is also the one that presses
        // hardest on the 420 pixels the three share.
        bar->setCurrentIndex(1);
        bar->setFixedWidth(420);
        row(host)->addWidget(bar);
        return host;
    }};
    list << Entry{QStringLiteral("CustomTabWidget"), [](QWidget *host) {
        // The owner shows the more button with the number of clipped tabs.
        auto *widget = new CustomTabWidget(host);
        // The last argument of addTab() is true for Preview alone, so the bar holds tabs of both
        // kinds.
        for (const QString &name : {QStringLiteral("Output"), QStringLiteral("Problems"),
                                    QStringLiteral("Search results"), QStringLiteral("Preview")})
            widget->addTab(new QLabel(QStringLiteral("Page: ") + name), QStringLiteral(":/icons/file_text.svg"),
                           name, name == QLatin1String("Preview"));
        widget->setCurrentIndex(1);
        CustomTabBar *bar = widget->tabBar();
        // Takes the state afresh from the bar on each call: two clipped tabs give a count of 2 and
        // a visible button, none gives 0 and a hidden one.
        const auto showClipped = [bar]() {
            const QList<int> clipped = bar->clippedIndexes();
            bar->buttonMore()->setCount(clipped.size());
            bar->buttonMore()->setVisible(!clipped.isEmpty());
        };
        // The bar is the context object here and in the timer below, so neither can call the
        // lambda once the bar is gone.
        QObject::connect(bar, &CustomTabBar::clippedIndexesChanged, bar, showClipped);
        // Covers the first layout even if no change is signalled for it. The entry's settle time
        // of 150 ms starts later, after the host is exposed, so this has at least 50 ms to take
        // effect before the grab.
        QTimer::singleShot(100, bar, showClipped);
        widget->setFixedSize(300, 90);
        row(host)->addWidget(widget);
        return host;
    }, 150};
    list << Entry{QStringLiteral("CustomFlowToolbar"), [](QWidget *host) {
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(8, 8, 8, 8);
        // The width is the wide toolbar's 300 plus the margins of 8 on both sides.
        host->setMinimumSize(316, 140);
        auto *wide = new GalleryFlowToolbar(host);
        wide->setFixedWidth(300);
        auto *narrow = new GalleryFlowToolbar(host);
        // Same buttons in a third of the width, to show how the flow layout breaks them into rows.
        narrow->setFixedWidth(100);
        layout->addWidget(wide);
        layout->addWidget(narrow);
        // Takes up the spare height, so the toolbars stay together at the top.
        layout->addStretch();
        return host;
    }};
    list << Entry{QStringLiteral("CustomToolPage"), [](QWidget *host) {
        auto *page = new CustomToolPage(host);
        auto *title = new QLabel(QStringLiteral("Search"), page);
        page->setPageTitle(title);
        page->headerContentLayout()->addWidget(new QLabel(QStringLiteral("3 found"), page));
        auto *command = new SvgButton(page);
        command->setSvgFilename(QStringLiteral(":/icons/settings.svg"));
        command->setFixedSize(20, 20);
        command->setIconSize(14, 14);
        page->leftBarContentLayout()->addWidget(command);
        page->setLeftBarVisible(true);
        page->setToolPagePosition(CustomToolPage::Bottom);
        page->setEmptyMessage(QStringLiteral("No results"));
        page->setFixedSize(300, 120);
        row(host)->addWidget(page);
        return host;
    }};
    return list;
}

// Switches the whole application and leaves it switched, so a test that depends on an appearance
// has to call this itself. The order matters: the preference is stored first, the colours are
// loaded from it, and the style sheet is applied after the colours are in place.
void galleryUseAppearance(const QString &name)
{
    PreferencesData::get()->setGeneralAppearance(name, false);
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
    // Comes last because directly connected slots run inside this call, and they should find the
    // new colours and style sheet.
    emit PreferencesData::get()->currentAppearanceChanged();
}

} // namespace

// Qt Test finds these private slots by name. gallery_data() is no test but supplies the rows for
// gallery(), which runs once for each; cleanupTestCase() runs after the last test although it is
// declared first.
class TstWidgetGallery : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void gallery_data();
    void gallery();
    void followsAppearanceChange();
};

// One picture per appearance with every grab, for a quick look.
void TstWidgetGallery::cleanupTestCase()
{
    // The sheet is written beside the folder it is made from, not into it: for an appearance named
    // Light, gallery/Light/ is read and gallery/Light.png written. That keeps a sheet from
    // becoming one of its own source pictures on the next run.
    for (const QString &appearance : {PreferencesData::GENERAL_APPEARANCE_LIGHT, PreferencesData::GENERAL_APPEARANCE_DARK})
        WidgetGrab::contactSheet(WidgetGrab::folder(QStringLiteral("gallery/") + appearance),
                                 WidgetGrab::folder(QStringLiteral("gallery")) + QLatin1Char('/') + appearance + QStringLiteral(".png"));
}

// Makes one row for each pair of appearance and entry; the 22 entries give 44 rows. The row holds
// the entry's index, as an int fits a test column without registering Entry as a meta type.
void TstWidgetGallery::gallery_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<int>("entry");
    const QList<Entry> all = widgetgalleryEntries();
    for (const QString &appearance : {PreferencesData::GENERAL_APPEARANCE_LIGHT, PreferencesData::GENERAL_APPEARANCE_DARK}) {
        // The label joins appearance and name, as in Light/SvgButton, which tells a failing
        // picture at once and lets that row be run alone.
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(appearance + QLatin1Char('/') + all[i].name)) << appearance << i;
    }
}

void TstWidgetGallery::gallery()
{
    QFETCH(QString, appearance);
    QFETCH(int, entry);
    galleryUseAppearance(appearance);
    // Stops the row if the switch did not take, before a picture of one appearance is filed in the
    // other's folder.
    QCOMPARE(Appearance::current()->isDark(), appearance == PreferencesData::GENERAL_APPEARANCE_DARK);
    // A copy, because the list is a temporary that is gone after this statement; a reference into
    // it would dangle.
    const Entry item = widgetgalleryEntries().at(entry);

    // On the stack, so the widgets it owns are also deleted when a failed check returns early.
    QWidget host;
    host.setObjectName(QStringLiteral("galleryHost"));
    // Set before the builder runs, since the dialog entries copy the host's style sheet while they
    // are built.
    host.setStyleSheet(CustomQss::get()->mainQss());
    QPalette palette = host.palette();
    // With automatic filling switched on below, the Window colour is what the host paints behind
    // the widget, so the padding matches the appearance.
    palette.setColor(QPalette::Window, Appearance::current()->background);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    QWidget *shown = item.build(&host);
    host.show();
    // A failure returns here, while a dialog made by the builder is still owned by the host and is
    // deleted with it.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // A window of its own goes before its owner.
    std::unique_ptr<QWidget> window(shown != &host && shown->isWindow() ? shown : nullptr);
    // Null when the builder returned the host or an ordinary child, as showing the host has
    // covered those. A dialog stays hidden when its owner is shown, so it needs a show and a wait
    // of its own. Its pointer is declared after the host and so is destroyed first, which takes
    // the dialog out of the host's children before the host deletes them.
    if (window) {
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
    }
    // Counted from the moment the window is exposed. qWait() keeps the event loop running, which
    // the delayed layout steps and timers need; a plain sleep would hold them back.
    if (item.settleMs > 0)
        QTest::qWait(item.settleMs);
    // Returns the reason for a failure as text, or an empty string for a good picture, so the same
    // value decides the check and explains it.
    const QString fault = WidgetGrab::grabAndCheck(shown, WidgetGrab::folder(QStringLiteral("gallery/") + appearance), item.name);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The same widget looks different in the two appearances: each follows the
// change of appearance it is told about.
void TstWidgetGallery::followsAppearanceChange()
{
    // Sets the starting point explicitly, because the gallery rows before it end in the dark
    // appearance.
    galleryUseAppearance(PreferencesData::GENERAL_APPEARANCE_LIGHT);
    CustomComboBox combo;
    combo.model()->addItem(QStringLiteral("Item"), 1, QString());
    CustomCheckBox check;
    check.setChecked(true);
    // Neither widget is ever shown, so no layout gives it a size. Fixed sizes also keep the two
    // grabs comparable: images of different sizes count as unequal, whatever their colours.
    combo.resize(100, 24);
    check.resize(100, 20);
    // Both light pictures are taken before the switch, from the same objects that are grabbed
    // again afterwards; new widgets would merely prove that construction picks up the dark
    // colours.
    const QImage lightCombo = combo.grab().toImage();
    const QImage lightCheck = check.grab().toImage();
    galleryUseAppearance(PreferencesData::GENERAL_APPEARANCE_DARK);
    QVERIFY(combo.grab().toImage() != lightCombo);
    QVERIFY(check.grab().toImage() != lightCheck);
    // The picture could differ for some other reason, so this ties the change to the colour of the
    // appearance now in force.
    QCOMPARE(combo.backgroundColor(), Appearance::current()->comboBoxBackground);
    galleryUseAppearance(PreferencesData::GENERAL_APPEARANCE_LIGHT);
}

// The class is declared in a .cpp file, so the moc output has to be included below; without it the
// meta-object that Q_OBJECT declares would have no definition.
QUILLORY_TEST_MAIN_GUI(TstWidgetGallery)
#include "tst_widgetgallery.moc"
