/*
 * Checks the shell's small widgets by what they paint, where their parts lie and which signals
 * they send, with events sent by hand and pixels read from grab(). Expected colours come from
 * Appearance::current(), an object the widgets and the tests share; a change to it reaches a
 * widget when PreferencesData emits currentAppearanceChanged. Hide requests come back over the
 * SignalBus with the page's position. CustomFlowToolbar is tested through a small derived class,
 * which builds its buttons, puts them into the flow layout and then styles them.
 */
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomFlowToolbar.h"
#include "app/widgets/CustomToolPage.h"
#include "app/widgets/RightColumnPanel.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "utils/fonts/EditorFonts.h"
#include "utils/widgets/BorderedPanel.h"
#include "utils/widgets/CustomFlowLayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

class TestShellWidgets : public QObject
{
    Q_OBJECT

private slots:
    void svgButtonTakesAppearanceColors();
    void svgButtonFollowsAppearanceChange();
    void rightColumnPanel();
    void editorFonts();
    void toolPageAtFirst();
    void toolPagePositionIcon_data();
    void toolPagePositionIcon();
    void toolPageHideRequest_data();
    void toolPageHideRequest();
    void toolPageHideButtonKeepsItsColorsOverTheButtons();
    void toolPageEmptyMessage();
    void toolPageLeftBarAndBody();
    void flowToolbarCentresAndWraps();
    void flowToolbarColors();
    void flowToolbarKeyboard();
};

namespace {

// A toolbar as a derived one builds it: five buttons, a separator between
// the third and the fourth.
class SampleFlowToolbar : public CustomFlowToolbar
{
public:
    // Buttons and separator have to exist before they can be styled, so the layout is built first.
    // The virtual call reaches the override below because the base part is complete by now; the
    // same call from the base constructor would not.
    explicit SampleFlowToolbar(QWidget *parent = nullptr)
        : CustomFlowToolbar(parent)
    {
        initButtonsLayout();
        for (SvgButton *button : buttons)
            applyButtonStyle(button);
        applySeparatorStyle(separator);
    }

    // Makes the five buttons first and the separator last, then adds them in the order they are
    // shown. Tab order follows the making, the place on the screen follows the layout.
    void initButtonsLayout() override
    {
        const QStringList icons{QStringLiteral(":/icons/zoom_in.svg"), QStringLiteral(":/icons/zoom_out.svg"),
                                QStringLiteral(":/icons/settings.svg"), QStringLiteral(":/icons/copy.svg"),
                                QStringLiteral(":/icons/close.svg")};
        // The second argument makes a button checkable; the settings button, at index 2, is the
        // one that gets it.
        for (const QString &icon : icons)
            buttons.append(newSvgBtn(icon, icon.contains(QLatin1String("settings"))));
        separator = newSeparator();
        for (int i = 0; i < 3; ++i)
            m_flowLayout->addWidget(buttons.at(i));
        m_flowLayout->addWidget(separator);
        for (int i = 3; i < buttons.size(); ++i)
            m_flowLayout->addWidget(buttons.at(i));
        // The layout comes from the base class and goes on the container, which becomes the parent
        // of the buttons and the separator and so deletes them.
        m_toolbarContainer->setLayout(m_flowLayout);
    }

    int childrenMaxWidth() { return getChildrenMaxWidth(); }

    QList<SvgButton *> buttons;
    SvgWidget *separator = nullptr;
};

// Counts the pixels in the area that differ from the colour. The area is in image pixels, which
// match widget points at a device pixel ratio of 1. A pixel outside the image has an invalid
// colour and counts as different.
int pixelsUnlike(const QImage &image, const QRect &area, const QColor &color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) != color;
    return count;
}

// Leaves a picture in the test's home folder and, if QUILLORY_GRAB_DIR is set, another one there.
// The result of save() isn't looked at, so the pictures decide nothing about a test.
void saveGrab(QWidget &widget, const QString &name)
{
    widget.grab().save(TestEnvironment::homePath() + QLatin1Char('/') + name);
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        widget.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QLatin1Char('/') + name);
}

} // namespace

// Takes one button through its states in the order a pointer causes them: at rest, hovered,
// pressed, released, left. The colours depend on what came before, so the steps can't be
// rearranged.
void TestShellWidgets::svgButtonTakesAppearanceColors()
{
    const Appearance *appearance = Appearance::current();
    SvgButton button;
    button.setSvgFilename(QStringLiteral(":/icons/settings.svg"));
    button.setFixedSize(22, 22);
    button.setIconSize(22, 22);
    QCOMPARE(button.currentIconColor(), appearance->foreground);
    QCOMPARE(button.currentBackgroundColor(), appearance->background);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(button.currentIconColor(), appearance->colorPurple);
    QCOMPARE(button.currentBackgroundColor(), appearance->buttonBackgroundHovered);
    QCOMPARE(button.currentBorderColor(), appearance->buttonBorderColorHovered);
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.currentIconColor(), appearance->colorOrange);
    QCOMPARE(button.currentBackgroundColor(), appearance->buttonBackgroundPressed);
    QTest::mouseRelease(&button, Qt::LeftButton);
    // Released under the pointer: the hover colours stay until it leaves.
    QCOMPARE(button.currentIconColor(), appearance->colorPurple);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // Set last, with the button at rest again: a checkable button that isn't checked has to look
    // like a plain one.
    button.setCheckable(true);
    QCOMPARE(button.currentIconColor(), appearance->foreground); // unchecked
    button.grab().save(TestEnvironment::homePath() + QStringLiteral("/svgbutton.png"));
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        button.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QStringLiteral("/svgbutton.png"));
}

// Changes one colour in the shared Appearance and announces it. Writing the field by itself tells
// nobody; the signal makes the button take up the new colour.
void TestShellWidgets::svgButtonFollowsAppearanceChange()
{
    SvgButton button;
    Appearance *appearance = Appearance::current();
    const QColor before = appearance->foreground;
    appearance->foreground = QColor("#123456");
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(button.currentIconColor(), QColor("#123456"));
    // Put back and announced again, because the other tests compare with this same object.
    appearance->foreground = before;
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(button.currentIconColor(), before);
}

// The stack of pages fills the panel without margins, and the panel's own background shows where
// no page covers it, which is why the stack is hidden for the last check.
void TestShellWidgets::rightColumnPanel()
{
    RightColumnPanel panel;
    QCOMPARE(panel.objectName(), QStringLiteral("RightColumnPanel"));
    QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
    auto *stack = qobject_cast<QStackedWidget *>(panel.stackWidget());
    QVERIFY(stack);
    auto *page = new QLabel(QStringLiteral("Preview"));
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(stack->geometry(), QRect(0, 0, 400, 300));
    // The panel paints the right panel's background behind its pages.
    stack->hide();
    QCOMPARE(panel.grab().toImage().pixelColor(200, 150), Appearance::current()->rightPanelBackground);
}

void TestShellWidgets::editorFonts()
{
    if (!QFile::exists(EditorFonts::fontFiles().constLast()))
        QSKIP("The editor font was not fetched (no network at build time): nothing is built in");
    QCOMPARE(EditorFonts::install(), 4);
    QCOMPARE(EditorFonts::install(), 4); // a second call registers nothing new
    QVERIFY(QFontDatabase().families().contains(EditorFonts::IBM_PLEX_MONO));
    QVERIFY(QFontDatabase().isFixedPitch(EditorFonts::IBM_PLEX_MONO));
    QFont bold(EditorFonts::IBM_PLEX_MONO, 14);
    bold.setBold(true);
    // QFontInfo tells which font is really used, while QFont holds just what was asked for; a
    // silent substitution would show here.
    QCOMPARE(QFontInfo(bold).family(), EditorFonts::IBM_PLEX_MONO);
    QVERIFY(QFontInfo(bold).bold());
    // The duospaced family has no files here and resolves to IBM Plex Mono.
    QCOMPARE(QFontInfo(QFont(EditorFonts::IA_WRITER_DUOSPACE, 14)).family(), EditorFonts::IBM_PLEX_MONO);
}

void TestShellWidgets::toolPageAtFirst()
{
    const Appearance *appearance = Appearance::current();
    CustomToolPage page;
    page.resize(300, 200);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.windowTitle(), QStringLiteral("Form"));
    // isHidden() tells that the bar itself is hidden; isVisible() would also be false if just a
    // parent weren't shown.
    QVERIFY(page.leftBar()->isHidden());
    QCOMPARE(page.toolPagePosition(), CustomToolPage::Left);
    auto *hide = qobject_cast<SvgButton *>(page.btnHide());
    QVERIFY(hide);
    QCOMPARE(hide->svgFilename(), QStringLiteral(":/icons/hide_pane_left.svg"));
    QCOMPARE(hide->size(), QSize(20, 20));
    QCOMPARE(hide->iconSize(), QSize(16, 16));
    QCOMPARE(hide->toolTip(), QStringLiteral("Hide Pane"));
    QCOMPARE(page.header()->height(), 29);
    QCOMPARE(page.header()->width(), 300);
    auto *header = qobject_cast<BorderedPanel *>(page.header());
    QCOMPARE(header->bottomBorderWidth(), 1.0);
    // The header's last pixel row is the separator line over its background.
    const QImage image = page.grab().toImage();
    // Rows count from 0, so row 28 is the last of the header's 29. The body has the remaining 200
    // - 29 = 171 rows.
    QCOMPARE(image.pixelColor(100, 28), appearance->separatorColor);
    QCOMPARE(image.pixelColor(100, 10), appearance->background);
    QCOMPARE(image.pixelColor(100, 120), appearance->workspaceBackground);
    QCOMPARE(pixelsUnlike(image, QRect(0, 29, 300, 171), appearance->workspaceBackground), 0);
}

// Positions are plain ints here so that a value outside the named ones can be tried: it gets the
// bottom icon, but is kept as given.
void TestShellWidgets::toolPagePositionIcon_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("icon");
    QTest::newRow("left") << 0 << ":/icons/hide_pane_left.svg";
    QTest::newRow("right") << 1 << ":/icons/hide_pane_right.svg";
    QTest::newRow("bottom") << 2 << ":/icons/hide_pane_bottom.svg";
    QTest::newRow("any other value") << 7 << ":/icons/hide_pane_bottom.svg";
}

void TestShellWidgets::toolPagePositionIcon()
{
    QFETCH(int, position);
    QFETCH(QString, icon);
    CustomToolPage page;
    page.setToolPagePosition(CustomToolPage::ToolPagePosition(position));
    QCOMPARE(qobject_cast<SvgWidget *>(page.btnHide())->svgFilename(), icon);
    QCOMPARE(int(page.toolPagePosition()), position);
}

// input names the way the button is used and picks the branch in the test; requested tells whether
// a hide request must follow.
void TestShellWidgets::toolPageHideRequest_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("requested");
    QTest::newRow("left, click") << 0 << "click" << true;
    QTest::newRow("right, click") << 1 << "click" << true;
    QTest::newRow("bottom, click") << 2 << "click" << true;
    QTest::newRow("bottom, released away") << 2 << "release away" << false;
    QTest::newRow("bottom, space") << 2 << "space" << true;
    QTest::newRow("right, return") << 1 << "return" << true;
    QTest::newRow("bottom, other key") << 2 << "key x" << false;
}

void TestShellWidgets::toolPageHideRequest()
{
    QFETCH(int, position);
    QFETCH(QString, input);
    QFETCH(bool, requested);
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    auto *page = new CustomToolPage;
    layout->addWidget(page);
    page->setToolPagePosition(CustomToolPage::ToolPagePosition(position));
    window.resize(500, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(SignalBus::get(), &SignalBus::hidingToolPageRequested);
    QWidget *hide = page->btnHide();
    if (input == QLatin1String("click")) {
        QTest::mouseClick(hide, Qt::LeftButton);
    } else if (input == QLatin1String("release away")) {
        QTest::mousePress(hide, Qt::LeftButton);
        // The point is relative to the button, which is 20 by 20, so the release falls outside it
        // and takes the press back.
        QTest::mouseRelease(hide, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    } else {
        // The hide button is the next stop after the line edit in the tab order.
        before->setFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(hide->hasFocus());
        const Qt::Key key = input == QLatin1String("space")    ? Qt::Key_Space
                            : input == QLatin1String("return") ? Qt::Key_Return
                                                               : Qt::Key_X;
        QTest::keyClick(hide, key);
    }
    QCOMPARE(spy.count(), requested ? 1 : 0);
    // Guarded, because first() on an empty list isn't allowed.
    if (requested)
        QCOMPARE(spy.first().first().toInt(), position);
}

// The hide button wears the status bar's button colours, which the page gives it, not the ones an
// SvgButton picks for itself.
void TestShellWidgets::toolPageHideButtonKeepsItsColorsOverTheButtons()
{
    Appearance *appearance = Appearance::current();
    CustomToolPage page;
    auto *hide = qobject_cast<SvgWidget *>(page.btnHide());
    QCOMPARE(hide->currentIconColor(), appearance->statusBarButtonForeground);
    // The button recolours itself first at every change; the page's colours win.
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(hide->currentIconColor(), appearance->statusBarButtonForeground);
    // If both colours were equal, the comparisons above would pass even with the button's own
    // colour in place.
    QVERIFY(appearance->statusBarButtonForeground != appearance->foreground);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(hide, &enter);
    QCOMPARE(hide->currentBackgroundColor(), appearance->statusBarButtonBackgroundHovered);
}

// The page isn't shown; grab() lays it out and paints it all the same. The body rectangle starts
// under the header's 29 rows.
void TestShellWidgets::toolPageEmptyMessage()
{
    const Appearance *appearance = Appearance::current();
    CustomToolPage page;
    page.resize(300, 200);
    const QRect body(0, 29, 300, 171);
    page.setEmptyMessage(QString());
    QCOMPARE(pixelsUnlike(page.grab().toImage(), body, appearance->workspaceBackground), 0);
    page.setEmptyMessage(QStringLiteral("No results"));
    QCOMPARE(page.emptyMessage(), QStringLiteral("No results"));
    const QImage withMessage = page.grab().toImage();
    saveGrab(page, QStringLiteral("toolpage-message.png"));
    // Glyphs differ from font to font, so the test asks for more than 20 changed pixels, not for
    // an exact picture.
    QVERIFY(pixelsUnlike(withMessage, body, appearance->workspaceBackground) > 20);
    // The message stands centred: nothing near the edges of the body.
    QCOMPARE(pixelsUnlike(withMessage, QRect(0, 29, 300, 40), appearance->workspaceBackground), 0);
    QCOMPARE(pixelsUnlike(withMessage, QRect(0, 29, 60, 171), appearance->workspaceBackground), 0);
    page.clearEmptyMessage();
    QVERIFY(page.emptyMessage().isEmpty());
    QCOMPARE(pixelsUnlike(page.grab().toImage(), body, appearance->workspaceBackground), 0);
}

void TestShellWidgets::toolPageLeftBarAndBody()
{
    CustomToolPage page;
    auto *title = new QLabel(QStringLiteral("Search"));
    page.setPageTitle(title);
    auto *extra = new QLabel(QStringLiteral("3 found"));
    page.headerContentLayout()->addWidget(extra);
    auto *command = new SvgButton;
    command->setFixedSize(20, 20);
    command->setSvgFilename(QStringLiteral(":/icons/settings.svg"));
    page.leftBarContentLayout()->addWidget(command);
    auto *body = new QWidget;
    page.containerLayout()->addWidget(body);
    page.setLeftBarVisible(true);
    page.resize(400, 200);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The bar takes 25 columns under the header; the body gets the other 400 - 25 = 375 and the
    // same 171 rows.
    QCOMPARE(page.leftBar()->geometry(), QRect(0, 29, 25, 171));
    QCOMPARE(body->geometry(), QRect(25, 29, 375, 171));
    QVERIFY(title->geometry().right() < extra->geometry().left());
    QVERIFY(extra->geometry().right() < page.btnHide()->geometry().left());
    // right() is the last column inside, so 394 leaves the five columns 395 to 399 free.
    QCOMPARE(page.btnHide()->geometry().right(), 400 - 5 - 1);
    QCOMPARE(command->mapTo(&page, QPoint(0, 0)).y(), 29 + 5);
    saveGrab(page, QStringLiteral("toolpage.png"));
    page.setLeftBarVisible(false);
    // The layout is redone from the event loop, so the wider body has to be waited for.
    QTRY_COMPARE(body->geometry(), QRect(0, 29, 400, 171));
}

// Checks the reckoned width, then the positions in one row and, in a narrow window, in two.
// Margins are 8 and gaps 6 throughout.
void TestShellWidgets::flowToolbarCentresAndWraps()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *toolbar = new SampleFlowToolbar;
    layout->addWidget(toolbar);
    // Takes up the height the toolbar doesn't need, so toolbar->height() is what its rows ask for.
    layout->addStretch();
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 2 x 8 + 6, then 6 + width for each of five buttons and the separator.
    const int maxWidth = 16 + 6 + 5 * (6 + 22) + (6 + 1);
    // 16 + 6 + 140 + 7 = 169. It is also the container's largest width, so in a wider toolbar the
    // container is centred instead of stretched.
    QCOMPARE(toolbar->childrenMaxWidth(), maxWidth);
    QCOMPARE(toolbar->toolbarContainer()->maximumWidth(), maxWidth);
    QWidget *container = toolbar->toolbarContainer();
    QCOMPARE(container->width(), maxWidth);
    // The 231 spare columns can't be halved evenly, so one point either way is accepted.
    QVERIFY(qAbs(container->x() - (400 - maxWidth) / 2) <= 1);
    QCOMPARE(toolbar->height(), 38);
    QCOMPARE(toolbar->buttons.at(3)->y(), 8);
    QCOMPARE(toolbar->separator->x(), 8 + 3 * 28);
    saveGrab(*toolbar, QStringLiteral("flowtoolbar.png"));
    // A hidden button still counts.
    toolbar->buttons.at(1)->hide();
    QCOMPARE(toolbar->childrenMaxWidth(), maxWidth);
    // Shown again before the narrow part, whose positions count on all five buttons.
    toolbar->buttons.at(1)->show();

    // Narrower than the row: the buttons wrap and the toolbar grows.
    window.resize(100, 200);
    // Of 100 columns, 84 lie between the margins. Three buttons take 3 * 22 + 2 * 6 = 78; the
    // separator with its gap would bring that to 85, so it opens the second row, at 8 + 22 + 6 =
    // 36.
    QTRY_COMPARE(container->width(), 100);
    QTRY_COMPARE(toolbar->height(), 8 + 22 + 6 + 22 + 8);
    QCOMPARE(toolbar->buttons.at(2)->pos(), QPoint(64, 8));
    QCOMPARE(toolbar->separator->pos(), QPoint(8, 36));
    QCOMPARE(toolbar->buttons.at(3)->pos(), QPoint(8 + 1 + 6, 36));
    saveGrab(*toolbar, QStringLiteral("flowtoolbar-narrow.png"));
}

void TestShellWidgets::flowToolbarColors()
{
    const Appearance *appearance = Appearance::current();
    SampleFlowToolbar toolbar;
    toolbar.resize(300, 60);
    const QImage image = toolbar.grab().toImage();
    // Row 59 is the last of 60. The line runs past the centred container, which is at most 169
    // columns wide, to both ends of the toolbar.
    QCOMPARE(image.pixelColor(2, 59), appearance->separatorColor);
    QCOMPARE(image.pixelColor(299, 59), appearance->separatorColor);
    QCOMPARE(image.pixelColor(2, 58), appearance->background);
    SvgButton *button = toolbar.buttons.first();
    QCOMPARE(button->size(), QSize(22, 22));
    QCOMPARE(button->iconSize(), QSize(22, 22));
    QCOMPARE(button->parentWidget(), toolbar.toolbarContainer());
    QCOMPARE(button->currentIconColor(), appearance->foreground);
    QCOMPARE(button->currentBackgroundColor(), appearance->background);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    // Hovered, this style takes buttonBackground, where a plain SvgButton takes
    // buttonBackgroundHovered. The border gets the toolbar's background colour, so it doesn't
    // stand out.
    QCOMPARE(button->currentBackgroundColor(), appearance->buttonBackground);
    QCOMPARE(button->currentBorderColor(), appearance->background);
    QVERIFY(toolbar.buttons.at(2)->checkable());
    QVERIFY(!toolbar.buttons.at(0)->checkable());
    QColor separatorColor = appearance->separatorColor;
    separatorColor.setAlphaF(0.8);
    QCOMPARE(toolbar.separator->currentIconColor(), separatorColor);
    QCOMPARE(toolbar.separator->size(), QSize(1, 22));
    QCOMPARE(toolbar.separator->svgFilename(), QStringLiteral(":/icons/toolbar_separator.svg"));
}

void TestShellWidgets::flowToolbarKeyboard()
{
    const Appearance *appearance = Appearance::current();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    auto *toolbar = new SampleFlowToolbar;
    layout->addWidget(toolbar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    before->setFocus();
    // Tab walks the buttons in the order they were made; the separator is no stop.
    for (SvgButton *button : toolbar->buttons) {
        // Goes to whatever has the focus at the moment: the line edit first, then the button
        // reached by the Tab before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
    }
    SvgButton *zoomIn = toolbar->buttons.at(0);
    SvgButton *settings = toolbar->buttons.at(2);
    settings->setFocus();
    QCOMPARE(settings->currentBackgroundColor(), appearance->buttonBackground);
    QSignalSpy checkedSpy(settings, &SvgWidget::checkedChanged);
    // Space checks the button and Return unchecks it, which makes two changes; Space with Ctrl is
    // left alone. So the button ends unchecked.
    QTest::keyClick(settings, Qt::Key_Space);
    QTest::keyClick(settings, Qt::Key_Return);
    QTest::keyClick(settings, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(checkedSpy.count(), 2);
    QVERIFY(!settings->checked());
    QSignalSpy releasedSpy(zoomIn, &SvgWidget::mouseReleased);
    zoomIn->setFocus();
    // Enter on the number pad carries KeypadModifier, which mustn't make the button ignore the key
    // as Ctrl does.
    QTest::keyClick(zoomIn, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(releasedSpy.count(), 1);
    zoomIn->setEnabled(false);
    QTest::keyClick(zoomIn, Qt::Key_Space);
    QCOMPARE(releasedSpy.count(), 1);
    before->setFocus();
    QCOMPARE(settings->currentBackgroundColor(), appearance->background);
}

QUILLORY_TEST_MAIN_GUI(TestShellWidgets)
#include "tst_shellwidgets.moc"
