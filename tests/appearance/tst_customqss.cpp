/*
 * Checks that the style sheets and the custom button drawing use the colours of the current
 * scheme, by searching the generated text and by reading pixels from widgets and images painted in
 * memory. initTestCase() installs one CustomProxyStyle for the whole application, and later tests
 * either draw with it directly or grab widgets that use it. The scheme is shared by the whole
 * process and isn't reset between tests, so a test that compares colours first selects its own.
 */
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "appearance/style/CustomProxyStyle.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The order matters: the preference is stored, then made the current scheme, and only then are the
// sheets rebuilt from it.
void useAppearance(const QString &name)
{
    PreferencesData::get()->setGeneralAppearance(name, false);
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
}

// grab() paints the widget with its children without showing it. The point is in image pixels,
// which match widget coordinates at a device pixel ratio of 1.
QColor pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

class TstCustomQss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sheetsRenderCompletely_data();
    void sheetsRenderCompletely();
    void mainSheetOrderAndValues();
    void followsAppearanceChange();
    void styledWidgetTakesSheetColours_data();
    void styledWidgetTakesSheetColours();
    void buttonPanelColours_data();
    void buttonPanelColours();
    void invalidRectDrawsNothing();
    void labelColour();
    void polishAndHints();

private:
    // Set once in initTestCase(), which Qt Test runs before the other tests. QApplication takes
    // ownership in setStyle(), so the test must not delete it.
    CustomProxyStyle *m_style = nullptr;
};

void TstCustomQss::initTestCase()
{
    // Fusion is drawn by Qt itself and not by the desktop, so the base style doesn't change with
    // the platform's native look.
    m_style = new CustomProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setStyle(m_style);
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("CustomProxyStyle"));
}

void TstCustomQss::sheetsRenderCompletely_data()
{
    QTest::addColumn<QString>("appearance");
    for (const char *name : {"Light", "Dark", "Sidebar Dark"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TstCustomQss::sheetsRenderCompletely()
{
    QFETCH(QString, appearance);
    useAppearance(appearance);
    const CustomQss *qss = CustomQss::get();
    const QVariantHash colors = Appearance::current()->toHash();
    for (const QString &sheet : {qss->mainQss(), qss->pushButtonQss(), qss->dropdownQss(), qss->menuQss()}) {
        QVERIFY(!sheet.trimmed().isEmpty());
        // Double braces mark a placeholder that was not filled in. The whole sheet is printed on
        // failure so that its name can be found.
        QVERIFY2(!sheet.contains(QLatin1String("{{")), qPrintable(sheet));
        QVERIFY(!sheet.contains(QLatin1String("}}")));
        // An uneven count would mean that a rule was cut off or left open.
        QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    }
    QVERIFY(!qss->mainQss().contains(QLatin1String("proxy style")));
    QVERIFY(qss->pushButtonQss().contains(QStringLiteral("background-color: %1;").arg(colors.value("buttonBackgroundPrimary").toString())));
    QVERIFY(qss->menuQss().contains(QStringLiteral("color: %1;").arg(colors.value("foregroundDisabled").toString())));
    // The main sheet contains the menu and push button sheets in full, so a change to either must
    // show up there as well.
    QVERIFY(qss->mainQss().contains(qss->menuQss()));
    QVERIFY(qss->mainQss().contains(qss->pushButtonQss()));
    // Without a "#" the dropdown sheet can hold neither a hex colour nor a selector by object
    // name.
    QVERIFY(!qss->dropdownQss().contains(QLatin1Char('#')));
}

void TstCustomQss::mainSheetOrderAndValues()
{
    useAppearance("Light");
    const QString main = CustomQss::get()->mainQss();
    // Compares the line breaks and the four-space indent too, so reformatting the start of the
    // sheet breaks this check. The two colours are Light's background and foreground.
    QVERIFY(main.startsWith(QLatin1String("QMenuBar {\n    background-color: #ececec;\n    color: #333333;")));
    const int menuBarPressed = main.indexOf(QLatin1String("QMenuBar::item:pressed"));
    // The space and brace keep the search from stopping at "QMenuBar {". "QPushButton {" below
    // likewise finds the plain rule and not one with a state such as ":hover".
    const int menu = main.indexOf(QLatin1String("QMenu {"));
    const int splitter = main.indexOf(QLatin1String("QSplitter"));
    // Between Qt style sheet rules of equal weight the later one wins, so the order of the parts
    // affects the look and not only the text.
    QVERIFY(menuBarPressed < menu && menu < splitter);
    const int lineEditLink = main.indexOf(QLatin1String("QLineEdit#lineEditLink"));
    const int pushButton = main.indexOf(QLatin1String("QPushButton {"));
    const int checkBox = main.indexOf(QLatin1String("QCheckBox {"));
    QVERIFY(lineEditLink < pushButton && pushButton < checkBox);
}

void TstCustomQss::followsAppearanceChange()
{
    useAppearance("Light");
    // Holds a copy of the text, which the rebuild for Dark can't change.
    const QString light = CustomQss::get()->mainQss();
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Dark"), false);
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
    const QString dark = CustomQss::get()->mainQss();
    QVERIFY(light != dark);
    QVERIFY(dark.startsWith(QLatin1String("QMenuBar {\n    background-color: #3c3f41;\n    color: #c3c3c3;")));
}

void TstCustomQss::styledWidgetTakesSheetColours_data()
{
    // Columns and rows go into the table of the test being prepared, so the other function can be
    // called to supply the same three schemes.
    sheetsRenderCompletely_data();
}

void TstCustomQss::styledWidgetTakesSheetColours()
{
    QFETCH(QString, appearance);
    useAppearance(appearance);
    const Appearance *colors = Appearance::current();

    QDialog dialog;
    // Set on the dialog and not on the application: it reaches the child widgets below and ends
    // with the dialog.
    dialog.setStyleSheet(CustomQss::get()->mainQss());
    auto *layout = new QVBoxLayout(&dialog);
    // The wide margin keeps child widgets away from (5, 5), where the dialog's own background is
    // read.
    layout->setContentsMargins(20, 20, 20, 20);
    auto *label = new QLabel(QStringLiteral("Name of the new document"), &dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setMinimumWidth(260);
    auto *button = new QPushButton(QStringLiteral("Cancel"), &dialog);
    // Push buttons in a QDialog are auto-default and may take on the default look, so this is
    // turned off to keep Cancel in the plain colours.
    button->setAutoDefault(false);
    auto *primary = new QPushButton(QStringLiteral("Create"), &dialog);
    primary->setDefault(true);
    // The casts give the list a single element type; the compiler can't deduce one from three
    // different widget classes.
    for (QWidget *widget : {static_cast<QWidget *>(label), static_cast<QWidget *>(edit),
                            static_cast<QWidget *>(button), static_cast<QWidget *>(primary)})
        layout->addWidget(widget);
    dialog.resize(320, 200);
    // The dialog is never shown, so polishing and layout are done by hand. Polishing comes first
    // because the sheet can change the size hints the layout works with. The positions below
    // depend on the final sizes.
    dialog.ensurePolished();
    layout->activate();

    QCOMPARE(pixelAt(&dialog, QPoint(5, 5)), colors->background);
    // Six pixels in from the right edge and halfway down lies inside the fill, clear of the border
    // and the text. The next line reads x = 0 to hit the border itself.
    QCOMPARE(pixelAt(edit, QPoint(edit->width() - 6, edit->height() / 2)), colors->textBoxBackground);
    QCOMPARE(pixelAt(edit, QPoint(0, edit->height() / 2)), colors->textBoxBorderColor);
    QCOMPARE(pixelAt(button, QPoint(button->width() - 6, button->height() / 2)), colors->buttonBackground);
    QCOMPARE(pixelAt(primary, QPoint(primary->width() - 6, primary->height() / 2)), colors->buttonBackgroundPrimary);
}

void TstCustomQss::buttonPanelColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("border");
    // Kept as int to match the column type and cast back in the test. The rows fix which state
    // wins: disabled, pressed and hovered each beat default, pressed also beats hovered, and
    // checked looks like pressed.
    const int enabled = QStyle::State_Enabled;
    QTest::newRow("plain") << enabled << false << "buttonBackground" << "buttonBorderColor";
    QTest::newRow("default") << enabled << true << "buttonBackgroundPrimary" << "buttonBorderColorPrimary";
    QTest::newRow("disabled default") << int(QStyle::State_None) << true << "buttonBackgroundDisabled"
                                      << "buttonBorderColorDisabled";
    QTest::newRow("pressed default") << (enabled | QStyle::State_Sunken) << true << "buttonBackgroundPressed"
                                     << "buttonBorderColorPressed";
    QTest::newRow("checked") << (enabled | QStyle::State_On) << false << "buttonBackgroundPressed"
                             << "buttonBorderColorPressed";
    QTest::newRow("hovered default") << (enabled | QStyle::State_MouseOver) << true << "buttonBackgroundHovered"
                                     << "buttonBorderColorHovered";
    QTest::newRow("pressed and hovered") << (enabled | QStyle::State_Sunken | QStyle::State_MouseOver) << false
                                         << "buttonBackgroundPressed" << "buttonBorderColorPressed";
}

void TstCustomQss::buttonPanelColours()
{
    QFETCH(int, state);
    QFETCH(bool, isDefault);
    // A key into the flat colour map and not a colour, so the rows hold for whichever scheme is
    // selected.
    QFETCH(QString, fill);
    QFETCH(QString, border);
    useAppearance("Sidebar Dark");
    const QVariantHash colors = Appearance::current()->toHash();

    QStyleOptionButton option;
    option.state = QStyle::State(state);
    option.features = isDefault ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    option.rect = QRect(0, 0, 60, 24);
    QImage image(60, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // No widget is passed, so state, default flag and rectangle can only come from the option.
    m_style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
    painter.end();

    QCOMPARE(image.pixelColor(30, 12).name(), colors.value(fill).toString());
    // The antialiased one-pixel border lies on the rectangle's edge, half over
    // the fill: the edge pixel is the mean of fill and border.
    const QColor fillColor(colors.value(fill).toString());
    const QColor borderColor(colors.value(border).toString());
    const QColor edge = image.pixelColor(30, 0);
    // Allows 3 steps per channel for rounding. With a fill of 200 and a border of 100 the mean is
    // 150, and 147 to 153 passes.
    QVERIFY2(qAbs(edge.red() - (fillColor.red() + borderColor.red()) / 2) <= 3
                 && qAbs(edge.green() - (fillColor.green() + borderColor.green()) / 2) <= 3
                 && qAbs(edge.blue() - (fillColor.blue() + borderColor.blue()) / 2) <= 3,
             qPrintable(edge.name()));
}

void TstCustomQss::invalidRectDrawsNothing()
{
    useAppearance("Light");
    QStyleOptionButton option;
    option.state = QStyle::State_Enabled;
    // The corners give a width of 10 - 40 + 1 = -29 and a height of 5 - 20 + 1 = -14.
    option.rect = QRect(QPoint(40, 20), QPoint(10, 5)); // right of left, bottom above top
    QImage image(60, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // QImage copies its pixels on the first write, so painting on the other image leaves this one
    // transparent.
    const QImage blank = image;
    QPainter painter(&image);
    m_style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
    // The rectangle is valid this time, so only the type of the option, which isn't a button
    // option, can keep the style from drawing. The single comparison at the end covers both calls.
    QStyleOption notAButton;
    notAButton.rect = QRect(0, 0, 60, 24);
    m_style->drawPrimitive(QStyle::PE_PanelButtonCommand, &notAButton, &painter);
    painter.end();
    QCOMPARE(image, blank);
}

void TstCustomQss::labelColour()
{
    useAppearance("Dark");
    const Appearance *colors = Appearance::current();
    // Full blocks give solid areas of text colour. Ordinary letters might consist only of edge
    // pixels blended with the fill, and the exact comparison below would find none.
    QPushButton button(QStringLiteral("███"));
    button.setDefault(true);
    button.resize(120, 30);
    QFont font = button.font();
    font.setPixelSize(20);
    button.setFont(font);
    const QImage image = button.grab().toImage();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixelColor(x, y) == colors->buttonForegroundPrimary;
    QVERIFY(found);
    // Near the left edge at half the height, away from the centred label, so this reads the fill.
    QCOMPARE(image.pixelColor(4, 15), colors->buttonBackgroundPrimary);
}

void TstCustomQss::polishAndHints()
{
    QPushButton button;
    QLabel label;
    // The label's own value is recorded because polish() must leave widgets other than buttons as
    // they were, whatever the default is.
    const bool labelHover = label.testAttribute(Qt::WA_Hover);
    m_style->polish(&button);
    m_style->polish(&label);
    // With WA_Hover set, Qt repaints the button when the mouse enters or leaves, which the hovered
    // colours need. unpolish() has to take it away again.
    QVERIFY(button.testAttribute(Qt::WA_Hover));
    QCOMPARE(label.testAttribute(Qt::WA_Hover), labelHover);
    m_style->unpolish(&button);
    QVERIFY(!button.testAttribute(Qt::WA_Hover));
    QCOMPARE(m_style->styleHint(QStyle::SH_EtchDisabledText), 1);
    QCOMPARE(m_style->styleHint(QStyle::SH_DitherDisabledText), 0);
    // Compared with the base style and not with a fixed number: a hint the custom style doesn't
    // set itself must be passed through.
    QCOMPARE(m_style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons),
             m_style->baseStyle()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons));
}

QUILLORY_TEST_MAIN_GUI(TstCustomQss)
#include "tst_customqss.moc"
