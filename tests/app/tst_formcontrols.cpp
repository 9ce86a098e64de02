#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/controls/CustomCornerWidget.h"
#include "app/widgets/controls/CustomListItemDelegate.h"
#include "app/widgets/controls/CustomRadioBox.h"
#include "app/widgets/controls/CustomRadioBoxGroup.h"
#include "app/widgets/controls/CustomRadioBoxIcon.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/widgets/BorderedPanel.h"
#include "utils/widgets/SvgWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

enum class Input { Mouse, Space, Return };

void pressWith(QWidget *widget, Input input)
{
    switch (input) {
    case Input::Mouse: QTest::mousePress(widget, Qt::LeftButton); break;
    case Input::Space: QTest::keyClick(widget, Qt::Key_Space); break;
    case Input::Return: QTest::keyClick(widget, Qt::Key_Return); break;
    }
}

// The widget painted on a transparent image, without any background.
QImage paintOnly(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether some pixel is within a small distance of the colour (text is
// antialiased, so only its core takes the pen colour exactly).
bool hasPixelNear(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue()) < 24)
                return true;
        }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TstFormControls : public QObject
{
    Q_OBJECT

private slots:
    void checkBoxPress_data();
    void checkBoxPress();
    void checkBoxLook();
    void radioBoxPress_data();
    void radioBoxPress();
    void radioGroupIsExclusive();
    void radioIconPaint_data();
    void radioIconPaint();
    void comboFirstItemIsSilent();
    void comboCurrentItem();
    void comboUnknownValue();
    void comboFollowsModelChanges();
    void comboEnabledColors();
    void comboPopup();
    void comboKeyboard();
    void tabOrderAndSpace();
    void listRows_data();
    void listRows();
    void cornerWidget();
};

void TstFormControls::checkBoxPress_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("readonly");
    QTest::newRow("mouse") << Input::Mouse << false;
    QTest::newRow("space") << Input::Space << false;
    QTest::newRow("return") << Input::Return << false;
    QTest::newRow("read-only mouse") << Input::Mouse << true;
    QTest::newRow("read-only space") << Input::Space << true;
}

void TstFormControls::checkBoxPress()
{
    QFETCH(Input, input);
    QFETCH(bool, readonly);
    CustomCheckBox box;
    box.setReadonly(readonly);
    auto *icon = box.findChild<SvgWidget *>(QStringLiteral("indicatorIcon"));
    QVERIFY(icon);
    QVERIFY(!box.checked());
    QVERIFY(icon->isHidden());
    QSignalSpy pressed(&box, &CustomCheckBox::pressed);

    pressWith(&box, input);
    if (readonly) {
        QVERIFY(!box.checked());
        QCOMPARE(pressed.count(), 0);
        return;
    }
    QVERIFY(box.checked());
    QVERIFY(!icon->isHidden());
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.last().at(0).toBool(), true);
    pressWith(&box, input);
    QVERIFY(!box.checked());
    QCOMPARE(pressed.last().at(0).toBool(), false);

    // The setter reports nothing.
    box.setChecked(true);
    QVERIFY(box.checked());
    QVERIFY(!icon->isHidden());
    QCOMPARE(pressed.count(), 2);
}

void TstFormControls::checkBoxLook()
{
    Appearance *appearance = Appearance::current();
    CustomCheckBox box;
    box.setText(QStringLiteral("Show line numbers"));
    QCOMPARE(box.text(), QStringLiteral("Show line numbers"));
    auto *frame = box.findChild<BorderedPanel *>(QStringLiteral("indicatorFrame"));
    QVERIFY(frame);
    QCOMPARE(frame->size(), QSize(14, 14));
    QCOMPARE(frame->leftBorderWidth(), 1.0);
    QCOMPARE(frame->topBorderColor(), appearance->checkBoxBorderColor);
    QCOMPARE(frame->backgroundColor(), appearance->checkBoxBackground);

    // An appearance change recolours the indicator.
    const QColor before = appearance->checkBoxBorderColor;
    appearance->checkBoxBorderColor = QColor(QStringLiteral("#12ab34"));
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(frame->bottomBorderColor(), QColor(QStringLiteral("#12ab34")));
    appearance->checkBoxBorderColor = before;
    emit PreferencesData::get()->currentAppearanceChanged();

    box.setIndicatorBorderWidth(2);
    QCOMPARE(frame->rightBorderWidth(), 2.0);
    box.setIndicatorBackgroundColor(Qt::yellow);
    QCOMPARE(frame->backgroundColor(), QColor(Qt::yellow));
}

void TstFormControls::radioBoxPress_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("readonly");
    QTest::newRow("mouse") << Input::Mouse << false;
    QTest::newRow("space") << Input::Space << false;
    QTest::newRow("read-only") << Input::Mouse << true;
}

void TstFormControls::radioBoxPress()
{
    QFETCH(Input, input);
    QFETCH(bool, readonly);
    CustomRadioBox box;
    box.setReadonly(readonly);
    QSignalSpy clicked(&box, &CustomRadioBox::clicked);
    pressWith(&box, input);
    QCOMPARE(box.checked(), !readonly);
    QCOMPARE(clicked.count(), readonly ? 0 : 1);
    // A press on a checked box reports again.
    pressWith(&box, input);
    QCOMPARE(clicked.count(), readonly ? 0 : 2);
    box.setChecked(false);
    QVERIFY(!box.checked());
    QCOMPARE(clicked.count(), readonly ? 0 : 2);
}

void TstFormControls::radioGroupIsExclusive()
{
    CustomRadioBox a, b, c, loose;
    auto *itemIcon = a.findChild<SvgWidget *>(QStringLiteral("itemIcon"));
    QVERIFY(itemIcon->isHidden());
    a.setIcon(QStringLiteral(":/icons/settings.svg"));
    QVERIFY(!itemIcon->isHidden());
    QCOMPARE(itemIcon->svgFilename(), QStringLiteral(":/icons/settings.svg"));

    CustomRadioBoxGroup group;
    group.add(&a);
    group.add(&b);
    group.add(&b);
    group.add(&c);
    QCOMPARE(group.radioBoxes(), (QList<CustomRadioBox *>{&a, &b, &c}));
    a.setChecked(true);
    loose.setChecked(true);

    QTest::mousePress(&b, Qt::LeftButton);
    QVERIFY(!a.checked());
    QVERIFY(b.checked());
    QVERIFY(!c.checked());
    QVERIFY(loose.checked());
    // Clicking the checked box again keeps the others unchecked.
    c.setChecked(true); // a setter: the group does not react
    QVERIFY(b.checked());
    QTest::mousePress(&b, Qt::LeftButton);
    QVERIFY(b.checked());
    QVERIFY(!c.checked());

    // A member destroyed before the group leaves it.
    {
        CustomRadioBox gone;
        group.add(&gone);
        QCOMPARE(group.radioBoxes().size(), 4);
    }
    QCOMPARE(group.radioBoxes().size(), 3);
    QTest::mousePress(&a, Qt::LeftButton);
    QVERIFY(a.checked());
    QVERIFY(!b.checked());
}

void TstFormControls::radioIconPaint_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("borderWidth");
    QTest::addColumn<bool>("checked");
    QTest::newRow("bare, checked: the dot only") << QColor() << 0.0 << true;
    QTest::newRow("bare, unchecked: nothing") << QColor() << 0.0 << false;
    QTest::newRow("filled and bordered, checked") << QColor(Qt::white) << 1.0 << true;
    QTest::newRow("filled and bordered, unchecked") << QColor(Qt::white) << 1.0 << false;
}

void TstFormControls::radioIconPaint()
{
    QFETCH(QColor, background);
    QFETCH(double, borderWidth);
    QFETCH(bool, checked);
    CustomRadioBoxIcon icon;
    icon.resize(14, 14);
    icon.setBackgroundColor(background);
    icon.setBorderWidth(borderWidth);
    icon.setBorderColor(Qt::blue);
    icon.setForegroundColor(Qt::red);
    icon.setChecked(checked);
    const QImage image = paintOnly(&icon);

    QCOMPARE(image.pixelColor(7, 7) == QColor(Qt::red), checked);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // outside the circle
    // Between the dot and the edge: the background, or nothing.
    const QColor ring = image.pixelColor(7, 3);
    if (background.isValid())
        QCOMPARE(ring, background);
    else
        QCOMPARE(ring.alpha(), 0);
    // The border passes through the middle of the left edge.
    QCOMPARE(image.pixelColor(1, 7).blue() > 100 && image.pixelColor(1, 7).red() < 100, borderWidth > 0);
    if (!background.isValid() && !checked)
        QVERIFY(std::all_of(image.constBits(), image.constBits() + image.sizeInBytes(),
                            [](uchar byte) { return byte == 0; }));
}

void TstFormControls::comboFirstItemIsSilent()
{
    CustomComboBox combo;
    QCOMPARE(combo.height(), 24);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.lineEdit()->objectName(), QStringLiteral("flatLineEdit"));
    QVERIFY(!combo.editable());
    QSignalSpy changed(&combo, &CustomComboBox::currentIndexChanged);
    auto *label = combo.findChild<QLabel *>(QStringLiteral("itemLabel"));
    auto *icon = combo.findChild<SvgWidget *>(QStringLiteral("itemIcon"));
    QVERIFY(label && icon);
    QVERIFY(label->text().isEmpty());

    combo.model()->addItem(QStringLiteral("Markdown"), QStringLiteral("md"), QStringLiteral(":/icons/file_text.svg"));
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(label->text(), QStringLiteral("Markdown"));
    QVERIFY(!icon->isHidden());
    QCOMPARE(icon->svgFilename(), QStringLiteral(":/icons/file_text.svg"));
    combo.model()->addItem(QStringLiteral("Plain"), QStringLiteral("txt"), QString());
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(changed.count(), 0);

    // Removing every item clears what is shown, without a signal.
    combo.model()->clearItems();
    QCOMPARE(combo.currentIndex(), -1);
    QVERIFY(label->text().isEmpty());
    QVERIFY(combo.lineEdit()->text().isEmpty());
    QVERIFY(icon->isHidden());
    QVERIFY(!combo.currentItem().isValid());
    QCOMPARE(changed.count(), 0);
}

void TstFormControls::comboCurrentItem()
{
    CustomComboBox combo;
    combo.model()->addItem(QStringLiteral("Small"), 1, QString());
    combo.model()->addItem(QStringLiteral("Medium"), 2, QString());
    combo.model()->addItem(QStringLiteral("Large"), 3, QString());
    QSignalSpy changed(&combo, &CustomComboBox::currentIndexChanged);

    combo.setCurrentIndex(2, false);
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(changed.count(), 0);
    combo.setCurrentIndex(1, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 1);
    // The current row again, or its value: nothing.
    combo.setCurrentIndex(1, true);
    combo.setCurrentItem(QStringLiteral("Medium"), 2);
    QCOMPARE(changed.count(), 1);
    // Another listed value selects its row and reports it.
    combo.setCurrentItem(QStringLiteral("ignored"), 3);
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(combo.currentItem().itemText(), QStringLiteral("Large"));
    QCOMPARE(changed.count(), 2);

    // The editable form shows the text in the line edit, sized to it.
    combo.setEditable(true);
    QVERIFY(combo.editable());
    QCOMPARE(combo.lineEdit()->text(), QStringLiteral("Large"));
    QCOMPARE(combo.lineEdit()->width(),
             QFontMetrics(combo.lineEdit()->font()).boundingRect(QStringLiteral("Large")).width() + 5);
    QIntValidator validator(1, 500);
    combo.setInputValidator(&validator);
    QCOMPARE(combo.lineEdit()->validator(), &validator);
}

void TstFormControls::comboUnknownValue()
{
    CustomComboBox combo;
    combo.model()->addItem(QStringLiteral("100%"), 100, QString());
    combo.model()->addItem(QStringLiteral("150%"), 150, QString());
    QSignalSpy changed(&combo, &CustomComboBox::currentIndexChanged);
    auto *label = combo.findChild<QLabel *>(QStringLiteral("itemLabel"));

    combo.setCurrentItem(QStringLiteral("133%"), 133);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.currentItem().itemText(), QStringLiteral("133%"));
    QCOMPARE(combo.currentItem().itemValue(), QVariant(133));
    QCOMPARE(label->text(), QStringLiteral("133%"));
    QCOMPARE(changed.count(), 0);

    combo.setCurrentItem(QString(), 140);
    QCOMPARE(combo.currentIndex(), -1);
    QVERIFY(!combo.currentItem().isValid());
    QVERIFY(label->text().isEmpty());
    QCOMPARE(changed.count(), 0);

    // Out of range clears the selection.
    combo.setCurrentIndex(1, false);
    combo.setCurrentIndex(7, true);
    QCOMPARE(combo.currentIndex(), -1);
    QVERIFY(label->text().isEmpty());
    QCOMPARE(changed.count(), 0);
}

void TstFormControls::comboFollowsModelChanges()
{
    CustomComboBox combo;
    CustomListModel *model = combo.model();
    model->addItem(QStringLiteral("One"), 1, QString());
    model->addItem(QStringLiteral("Two"), 2, QString());
    model->addItem(QStringLiteral("Three"), 3, QString());
    auto *label = combo.findChild<QLabel *>(QStringLiteral("itemLabel"));
    combo.setCurrentIndex(2, false);

    // A renamed current item is shown again; another row changes nothing.
    model->setItemText(2, QStringLiteral("Drei"));
    QCOMPARE(label->text(), QStringLiteral("Drei"));
    model->setItemText(0, QStringLiteral("Eins"));
    QCOMPARE(label->text(), QStringLiteral("Drei"));

    // A row removed before the current one: the current row follows its item.
    model->removeByIndex(0);
    QCOMPARE(combo.currentIndex(), 1);
    QCOMPARE(combo.currentItem().itemValue(), QVariant(3));
    // The current item removed: the first row becomes current.
    model->removeByIndex(1);
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(label->text(), QStringLiteral("Two"));
}

void TstFormControls::comboEnabledColors()
{
    const Appearance *appearance = Appearance::current();
    CustomComboBox combo;
    auto *label = combo.findChild<QLabel *>(QStringLiteral("itemLabel"));
    QCOMPARE(combo.borderColor(), appearance->comboBoxBorderColor);
    QCOMPARE(combo.backgroundColor(), appearance->comboBoxBackground);
    combo.setBackgroundColor(Qt::magenta);
    QCOMPARE(combo.backgroundColor(), QColor(Qt::magenta));

    combo.setEnabled(false);
    QCOMPARE(combo.borderColor(), appearance->foregroundDisabled);
    QVERIFY(label->styleSheet().contains(appearance->foregroundDisabled.name()));
    QCOMPARE(combo.backgroundColor(), appearance->comboBoxBackground);
    combo.setBackgroundColor(Qt::magenta);
    combo.setEnabled(true);
    QCOMPARE(combo.borderColor(), appearance->comboBoxBorderColor);
    QCOMPARE(label->styleSheet(), QStringLiteral("color: %1;").arg(appearance->foreground.name()));
    QCOMPARE(combo.backgroundColor(), appearance->comboBoxBackground);

    // The painted box: background inside, border on all four sides.
    combo.resize(120, 24);
    const QImage image = combo.grab().toImage();
    QCOMPARE(image.pixelColor(60, 12), appearance->comboBoxBackground);
    for (const QPoint &edge : {QPoint(0, 12), QPoint(119, 12), QPoint(60, 0), QPoint(60, 23)})
        QCOMPARE(image.pixelColor(edge), appearance->comboBoxBorderColor);
    combo.setBorderVisible(false);
    QCOMPARE(combo.grab().toImage().pixelColor(119, 12), appearance->comboBoxBackground);
}

void TstFormControls::comboPopup()
{
    ScriptedModalCalls modal;
    CustomComboBox combo;
    combo.model()->addItem(QStringLiteral("Light"), QStringLiteral("light"), QStringLiteral(":/icons/settings.svg"));
    combo.model()->addItem(QStringLiteral("Dark"), QStringLiteral("dark"), QString());
    combo.resize(120, 24);
    QSignalSpy changed(&combo, &CustomComboBox::currentIndexChanged);

    modal.answers << QStringLiteral("Dark");
    QTest::mousePress(&combo, Qt::LeftButton, {}, QPoint(60, 12));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.last().kind, QStringLiteral("menu"));
    QCOMPARE(modal.calls.last().text, QStringLiteral("Light\nDark"));
    QCOMPARE(modal.menuPositions.last(), combo.mapToGlobal(QPoint(-6, 26)));
    QCOMPARE(combo.currentIndex(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 1);

    // Dismissed: nothing changes. Without icons the menu sits 3 pixels left.
    combo.setUsingIcon(false);
    QTest::mousePress(&combo, Qt::LeftButton);
    QCOMPARE(modal.menuPositions.last(), combo.mapToGlobal(QPoint(-3, 26)));
    QCOMPARE(combo.currentIndex(), 1);
    QCOMPARE(changed.count(), 1);
    // The menu lists the model as it is at the time of the press.
    combo.model()->addItem(QStringLiteral("Sepia"), QStringLiteral("sepia"), QString());
    QTest::keyClick(&combo, Qt::Key_Space);
    QCOMPARE(modal.calls.last().text, QStringLiteral("Light\nDark\nSepia"));
}

void TstFormControls::comboKeyboard()
{
    ScriptedModalCalls modal;
    CustomComboBox combo;
    for (int i = 0; i < 3; ++i)
        combo.model()->addItem(QStringLiteral("Item %1").arg(i), i, QString());
    QSignalSpy changed(&combo, &CustomComboBox::currentIndexChanged);

    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Down); // stays on the last
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(changed.count(), 2);
    QTest::keyClick(&combo, Qt::Key_Up);
    QCOMPARE(combo.currentIndex(), 1);
    QTest::keyClick(&combo, Qt::Key_Home);
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(changed.count(), 4);
    QVERIFY(modal.calls.isEmpty());
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&combo, Qt::Key_Return);
    QCOMPARE(modal.calls.size(), 2);
}

void TstFormControls::tabOrderAndSpace()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *check = new CustomCheckBox(&window);
    auto *radio = new CustomRadioBox(&window);
    auto *combo = new CustomComboBox(&window);
    auto *list = new QListWidget(&window);
    list->addItems({QStringLiteral("General"), QStringLiteral("Editor")});
    for (QWidget *w : std::initializer_list<QWidget *>{check, radio, combo, list})
        layout->addWidget(w);
    combo->model()->addItem(QStringLiteral("A"), 1, QString());
    combo->model()->addItem(QStringLiteral("B"), 2, QString());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    check->setFocus();
    QVERIFY(check->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(check->checked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), radio);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(radio->checked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), combo);
    QCOMPARE(combo->borderColor(), Appearance::current()->comboBoxBorderColorFocused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(combo->borderColor(), Appearance::current()->comboBoxBorderColor);
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(list->currentRow() >= 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), radio);
}

void TstFormControls::listRows_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("expectedKey");
    QTest::newRow("preferences list, active") << "prefsListWidget" << true << "leftPanelForegroundSelectedFocused";
    QTest::newRow("preferences list, inactive") << "prefsListWidget" << false << "leftPanelForegroundSelectedNoFocus";
    QTest::newRow("other list, active") << "listFontFamily" << true << "foregroundSelectedFocused";
    QTest::newRow("other list, inactive") << "listFontFamily" << false << "foregroundSelectedNoFocus";
}

void TstFormControls::listRows()
{
    QFETCH(QString, listName);
    QFETCH(bool, active);
    QFETCH(QString, expectedKey);
    Appearance *appearance = Appearance::current();
    // Distinct colours for the four candidates, so the text tells which was used.
    QColor *members[] = {&appearance->leftPanelForegroundSelectedFocused,
                         &appearance->leftPanelForegroundSelectedNoFocus, &appearance->foregroundSelectedFocused,
                         &appearance->foregroundSelectedNoFocus};
    const QStringList keys = {"leftPanelForegroundSelectedFocused", "leftPanelForegroundSelectedNoFocus",
                              "foregroundSelectedFocused", "foregroundSelectedNoFocus"};
    const QList<QColor> distinct = {QColor(255, 0, 0), QColor(0, 200, 0), QColor(0, 0, 255), QColor(255, 0, 255)};
    QList<QColor> saved;
    for (int i = 0; i < 4; ++i) {
        saved << *members[i];
        *members[i] = distinct[i];
    }

    QListWidget list;
    list.setObjectName(listName);
    list.setFont(QFont(list.font().family(), 30)); // rows stay 25 pixels high whatever the font
    CustomListItemDelegate delegate(&list, &list);
    list.setItemDelegate(&delegate);
    list.addItems({QStringLiteral("A fairly long writing system name that is elided"), QStringLiteral("Latin")});
    list.resize(160, 120);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    QCOMPARE(delegate.sizeHint(option, list.model()->index(0, 0)).height(), 25);

    QImage image(160, 25, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        option.rect = QRect(0, 0, 160, 25);
        option.state = QStyle::State_Enabled | QStyle::State_Selected;
        if (active)
            option.state |= QStyle::State_Active;
        option.widget = &list;
        delegate.paint(&painter, option, list.model()->index(0, 0));
    }
    for (int i = 0; i < 4; ++i)
        QCOMPARE(hasPixelNear(image, distinct[i]), keys[i] == expectedKey);
    // Nothing is drawn in the 15-pixel indent or past the row.
    for (int y = 0; y < 25; ++y)
        QVERIFY(!hasPixelNear(image.copy(0, 0, 14, 25), distinct[keys.indexOf(expectedKey)]));

    for (int i = 0; i < 4; ++i)
        *members[i] = saved[i];
}

void TstFormControls::cornerWidget()
{
    CustomCornerWidget corner;
    corner.resize(12, 12);
    QCOMPARE(corner.objectName(), QStringLiteral("CustomCornerWidget"));
    QCOMPARE(corner.grab().toImage().pixelColor(6, 6), QColor(Qt::red));
    corner.setBackground(Appearance::current()->background);
    QCOMPARE(corner.grab().toImage().pixelColor(6, 6), Appearance::current()->background);
}

QUILLORY_TEST_MAIN_GUI(TstFormControls)
#include "tst_formcontrols.moc"
