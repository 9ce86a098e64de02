#include "app/widgets/RightColumnPanel.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "utils/fonts/EditorFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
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
};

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
    button.setCheckable(true);
    QCOMPARE(button.currentIconColor(), appearance->foreground); // unchecked
    button.grab().save(TestEnvironment::homePath() + QStringLiteral("/svgbutton.png"));
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        button.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QStringLiteral("/svgbutton.png"));
}

void TestShellWidgets::svgButtonFollowsAppearanceChange()
{
    SvgButton button;
    Appearance *appearance = Appearance::current();
    const QColor before = appearance->foreground;
    appearance->foreground = QColor("#123456");
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(button.currentIconColor(), QColor("#123456"));
    appearance->foreground = before;
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(button.currentIconColor(), before);
}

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
    QCOMPARE(QFontInfo(bold).family(), EditorFonts::IBM_PLEX_MONO);
    QVERIFY(QFontInfo(bold).bold());
    // The duospaced family has no files here and resolves to IBM Plex Mono.
    QCOMPARE(QFontInfo(QFont(EditorFonts::IA_WRITER_DUOSPACE, 14)).family(), EditorFonts::IBM_PLEX_MONO);
}

QUILLORY_TEST_MAIN_GUI(TestShellWidgets)
#include "tst_shellwidgets.moc"
