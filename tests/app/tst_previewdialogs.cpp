/*
 * Drives the preview's dialogs (document information, page source, style customising) without a
 * user. A test makes the dialog, reads its widgets through accessors or calls the button's handler
 * directly, while a ScriptedModalCalls object made beforehand answers the questions that the
 * handler asks and records them. A style change travels from the dialog over SignalBus, and a
 * PreviewHtml5Page alive at that moment does the storing, so tests that expect a stored style
 * create one first. Custom styles are files shared by the tests, and so are removed after each
 * one.
 */
#include "app/preview/DocInfoDialog.h"
#include "app/preview/PreviewCustomiseDialog.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/ViewPageSourceDialog.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// Qt Test finds the private slots by name: a slot ending in _data fills the rows, and the slot
// without that ending runs once for each row.
class TstPreviewDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readingTime_data();
    void readingTime();
    void documentInformation_data();
    void documentInformation();
    void pageSourceIsReadOnly();
    void newProposesFirstFreeName();
    void duplicateProposesCopyName();
    void refusedStyleNames_data();
    void refusedStyleNames();
    void replacingAskedFirst_data();
    void replacingAskedFirst();
    void builtInStyleIsReadOnly();
    void globalModeStoresDefaultAtOnce();
    void removeSelectsPreviousRow();
    void pageKeepsOneGlobalDialog();

private:
    // Answers the style-name question with the given name and records the proposal.
    static QVariant nameAnswer(const QString &name, QString *proposal);
    // Deletes the files of the custom styles, which the tests share; the built-in ones stay.
    static void removeCustomStyles();
};

void TstPreviewDialogs::initTestCase()
{
    // The preference is set before the appearance and the styles are first asked for, so that they
    // start from Light whatever was stored before.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
}

void TstPreviewDialogs::removeCustomStyles()
{
    // Goes from the listed names back to the file paths, as the list holds names only.
    for (const QString &name : PreviewStyle::customStyles())
        QFile::remove(PreviewStyle::customStylePath(name));
}

// Qt Test runs this after each test function and each data row, also when a check failed and
// returned early. A style left behind would change later results: with "New Preview Style 2" still
// there, the next free name would be another one.
void TstPreviewDialogs::cleanup()
{
    removeCustomStyles();
}

// Packs a callback into a QVariant, so that it can stand in the answers list beside plain button
// values. The callback runs later, inside the modal call, and keeps the proposal pointer: the
// string it points to must live until then. A null pointer means that the proposal is not wanted.
QVariant TstPreviewDialogs::nameAnswer(const QString &name, QString *proposal)
{
    return QVariant::fromValue(ScriptedModalCalls::DialogAnswer([name, proposal](QDialog &dialog) {
        auto *input = qobject_cast<QInputDialog *>(&dialog);
        // A dialog of another kind is rejected, so a question that the test did not expect is not
        // accepted by mistake.
        if (!input)
            return int(QDialog::Rejected);
        // Read before the field is overwritten below, otherwise the test would get its own answer
        // back as the proposal.
        if (proposal)
            *proposal = input->textValue();
        // A null name accepts the proposal as it stands. The test is isNull and not isEmpty, so an
        // empty but non-null name would still be typed in.
        input->setTextValue(name.isNull() ? input->textValue() : name);
        return int(QDialog::Accepted);
    }));
}

void TstPreviewDialogs::readingTime_data()
{
    QTest::addColumn<int>("latin");
    QTest::addColumn<int>("cjk");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << 0 << 0 << "0 SEC";
    // Below one minute Latin words give seconds, cut and not rounded: 219 / 220 of 60 seconds is
    // 59.7, shown as 59.
    QTest::newRow("219 Latin") << 219 << 0 << "59 SEC";
    QTest::newRow("220 Latin") << 220 << 0 << "1 MIN";
    // From one minute on, a half goes up: 330 / 220 is 1.5, shown as 2.
    QTest::newRow("330 Latin") << 330 << 0 << "2 MIN";
    // CJK characters count in whole minutes only: 379 of 380 give nothing, not even seconds, and
    // 759 are still one minute.
    QTest::newRow("379 CJK") << 0 << 379 << "0 SEC";
    QTest::newRow("380 CJK") << 0 << 380 << "1 MIN";
    QTest::newRow("759 CJK") << 0 << 759 << "1 MIN";
    // Both parts are added before rounding: 110 / 220 is 0.5, and with one minute of CJK the sum
    // 1.5 becomes 2.
    QTest::newRow("mixed") << 110 << 380 << "2 MIN";
}

void TstPreviewDialogs::readingTime()
{
    QFETCH(int, latin);
    QFETCH(int, cjk);
    QFETCH(QString, expected);
    QCOMPARE(DocInfoDialog::readingTime(latin, cjk), expected);
}

void TstPreviewDialogs::documentInformation_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("chars");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("reading");
    QStringList latin219;
    for (int i = 0; i < 219; ++i)
        latin219 << QStringLiteral("word");
    // An empty document still has one line.
    QTest::newRow("empty file") << QString() << "0" << "0" << "1" << "0 SEC";
    // 219 words of four letters with 218 blanks between them: 876 + 218 = 1094, which is 219 * 5 -
    // 1.
    QTest::newRow("219 Latin words") << latin219.join(' ') << "219" << QString::number(219 * 5 - 1) << "1"
                                     << "59 SEC";
    // The 1094 characters above and the six of " last\n" make 1100, so the line feed counts as a
    // character; it also opens a second, empty line.
    QTest::newRow("220 words, final line feed")
        << latin219.join(' ') + QStringLiteral(" last\n") << "220" << QString::number(220 * 5) << "2" << "1 MIN";
    // A run of CJK without blanks counts one word for each character.
    QTest::newRow("380 CJK words") << QString(380, QChar(0x4E2D)) << "380" << "380" << "1" << "1 MIN";
}

void TstPreviewDialogs::documentInformation()
{
    QFETCH(QString, content);
    QFETCH(QString, words);
    QFETCH(QString, chars);
    QFETCH(QString, lines);
    QFETCH(QString, reading);
    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("info"))).filePath("doc.md");
    QVERIFY(FileUtils::writeStringToFile(path, content, "UTF-8"));
    DocInfoDialog dialog(path);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Document Information"));
    QCOMPARE(dialog.wordsCountText(), words);
    QCOMPARE(dialog.charsCountText(), chars);
    QCOMPARE(dialog.linesCountText(), lines);
    QCOMPARE(dialog.readingTimeText(), reading);
    // One row is enough for the picture. The tag is compared as a QByteArray because comparing two
    // char pointers would compare addresses.
    if (QTest::currentDataTag() == QByteArray("380 CJK words")) {
        const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("preview")),
                                                       QStringLiteral("docinfo"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void TstPreviewDialogs::pageSourceIsReadOnly()
{
    const QString html = QStringLiteral("<html><body><p>Source</p></body></html>");
    ViewPageSourceDialog dialog(html);
    QCOMPARE(dialog.codeEditor()->toPlainText(), html);
    QVERIFY(dialog.codeEditor()->isReadOnly());
    dialog.show();
    // Sends real key events, so the check below covers what typing does and not just the read-only
    // flag.
    QTest::keyClicks(dialog.codeEditor(), "typed");
    QCOMPARE(dialog.codeEditor()->toPlainText(), html);
    // The line-number gutter takes its width a moment after the editor is made.
    QTest::qWait(PlainTextEditor::MARGINS_UPDATE_DELAY_MS + 50);
    const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("preview")),
                                                   QStringLiteral("pagesource"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstPreviewDialogs::newProposesFirstFreeName()
{
    // Takes the plain name and the one with suffix 1, which leaves 2 as the first free one.
    PreviewStyle::saveCustomStyleContent(QStringLiteral("New Preview Style"), QStringLiteral("a {}"));
    PreviewStyle::saveCustomStyleContent(QStringLiteral("New Preview Style 1"), QStringLiteral("b {}"));
    PreviewCustomiseDialog dialog(nullptr, QString());
    // The preview page stores what the dialog announces.
    PreviewHtml5Page page(nullptr);
    QSignalSpy changing(SignalBus::get(), &SignalBus::previewStyleChanging);
    ScriptedModalCalls modal;
    QString proposal;
    // The answer must be queued before the handler is called, as the handler asks its question
    // before it returns.
    modal.answers << nameAnswer(QString(), &proposal);
    dialog.onBtnNewClicked();
    QCOMPARE(proposal, QStringLiteral("New Preview Style 2"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("New Preview Style"));
    QCOMPARE(dialog.currentStyleName(), QStringLiteral("New Preview Style 2"));
    QCOMPARE(dialog.codeEditor()->toPlainText(), PreviewStyle::newStyleInitialContent());
    QVERIFY(!changing.isEmpty());
    // The announcement carries the name first and the style's content second, matching what the
    // dialog shows.
    QCOMPARE(changing.first().at(0).toString(), QStringLiteral("New Preview Style 2"));
    QCOMPARE(changing.first().at(1).toString(), PreviewStyle::newStyleInitialContent());
    QCOMPARE(changing.first().at(2).toBool(), true);
}

void TstPreviewDialogs::duplicateProposesCopyName()
{
    PreviewCustomiseDialog dialog(nullptr, QString());
    // Name and text are read before the click, since the dialog moves on to the copy.
    const QString original = dialog.currentStyleName();
    const QString css = dialog.codeEditor()->toPlainText();
    QVERIFY(!original.isEmpty());
    PreviewHtml5Page page(nullptr);
    ScriptedModalCalls modal;
    QString proposal;
    modal.answers << nameAnswer(QString(), &proposal);
    dialog.onBtnDuplicateClicked();
    QCOMPARE(proposal, original + QStringLiteral(" (Copy)"));
    QCOMPARE(dialog.currentStyleName(), original + QStringLiteral(" (Copy)"));
    QCOMPARE(dialog.codeEditor()->toPlainText(), css);
    QVERIFY(!dialog.codeEditor()->isReadOnly());    const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("preview")),
                                                   QStringLiteral("customise"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstPreviewDialogs::refusedStyleNames_data()
{
    QTest::addColumn<QString>("name");
    // These names hold path separators, start with a dot, hold control characters or are blank;
    // the dialog must refuse each of them.
    QTest::newRow("slash") << "../escape";
    QTest::newRow("inner slash") << "dir/style";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("leading dot") << ".hidden";
    QTest::newRow("tab") << QStringLiteral("tab\tname");
    QTest::newRow("line feed") << QStringLiteral("line\nfeed");
    QTest::newRow("blank") << "   ";
}

void TstPreviewDialogs::refusedStyleNames()
{
    QFETCH(QString, name);
    PreviewCustomiseDialog dialog(nullptr, QString());
    const QString before = dialog.currentStyleName();
    // The path for "x" serves only to find the styles' folder. Hidden entries are listed too, or a
    // file named ".hidden" would go unseen.
    const QStringList filesBefore = QDir(QFileInfo(PreviewStyle::customStylePath("x")).path())
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QSignalSpy changing(SignalBus::get(), &SignalBus::previewStyleChanging);
    ScriptedModalCalls modal;
    modal.answers << nameAnswer(name, nullptr);
    dialog.onBtnNewClicked();
    // Two modal calls: the question for the name, then the warning that refuses it.
    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(modal.calls.at(1).kind, QStringLiteral("warning"));
    // Storing starts from this signal, so a refused name must not send it.
    QCOMPARE(changing.size(), 0);
    QCOMPARE(dialog.currentStyleName(), before);
    QCOMPARE(QDir(QFileInfo(PreviewStyle::customStylePath("x")).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             filesBefore);
}

void TstPreviewDialogs::replacingAskedFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("keep") << int(QMessageBox::No) << "old {}";
    QTest::newRow("replace") << int(QMessageBox::Yes) << "new {}";
}

void TstPreviewDialogs::replacingAskedFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, expected);
    // The two contents differ, so the file's text tells afterwards whether "Mine" was kept or
    // replaced by the copy of "Other".
    PreviewStyle::saveCustomStyleContent(QStringLiteral("Mine"), QStringLiteral("old {}"));
    PreviewStyle::saveCustomStyleContent(QStringLiteral("Other"), QStringLiteral("new {}"));
    PreviewCustomiseDialog dialog(nullptr, QString());
    dialog.comboBoxStyle()->setCurrentIndex(dialog.comboBoxStyle()->model()->indexOfItemValue("Other"), true);
    QCOMPARE(dialog.currentStyleName(), QStringLiteral("Other"));
    // The preview page stores what the dialog announces.
    PreviewHtml5Page page(nullptr);
    ScriptedModalCalls modal;
    // Answers are used in the order of the questions: first the name, which is already taken, then
    // whether to replace it.
    modal.answers << nameAnswer(QStringLiteral("Mine"), nullptr) << answer;
    dialog.onBtnDuplicateClicked();
    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(modal.calls.at(1).kind, QStringLiteral("question"));
    QVERIFY(modal.calls.at(1).text.contains("Mine"));
    QCOMPARE(FileUtils::readFileToString(PreviewStyle::customStylePath("Mine")), expected);
}

void TstPreviewDialogs::builtInStyleIsReadOnly()
{
    // Stored before the dialog is made, so that the dialog's list can hold it.
    PreviewStyle::saveCustomStyleContent(QStringLiteral("Editable"), QStringLiteral("p {}"));
    PreviewCustomiseDialog dialog(nullptr, QString());
    // isVisible() is true only when the parents are shown too; in a dialog not shown, the button
    // would count as invisible for both styles.
    dialog.show();
    CustomComboBox *combo = dialog.comboBoxStyle();
    combo->setCurrentIndex(combo->model()->indexOfItemValue("Cherry"), true);
    QVERIFY(dialog.codeEditor()->isReadOnly());
    QVERIFY(!dialog.applyButton()->isVisible());
    combo->setCurrentIndex(combo->model()->indexOfItemValue("Editable"), true);
    QVERIFY(!dialog.codeEditor()->isReadOnly());
    QVERIFY(dialog.applyButton()->isVisible());
    QCOMPARE(dialog.codeEditor()->toPlainText(), QStringLiteral("p {}"));
}

void TstPreviewDialogs::globalModeStoresDefaultAtOnce()
{
    PreviewCustomiseDialog global(nullptr, QString());
    // No parent and an empty second argument make the dialog edit the global default.
    QVERIFY(global.isGlobalDefault());
    QCOMPARE(global.windowTitle(), QStringLiteral("Customise Global Default Preview Style"));
    CustomComboBox *combo = global.comboBoxStyle();
    combo->setCurrentIndex(combo->model()->indexOfItemValue("Nocturne"), true);
    QCOMPARE(PreferencesData::get()->previewDefaultStyle(), QStringLiteral("Nocturne"));
    // The choice has to be in the settings as well as in the preferences object, with no button
    // pressed in between.
    QCOMPARE(QSettings().value("preview.default.style").toString(), QStringLiteral("Nocturne"));
    combo->setCurrentIndex(combo->model()->indexOfItemValue("Cherry"), true);
    QCOMPARE(QSettings().value("preview.default.style").toString(), QStringLiteral("Cherry"));
}

void TstPreviewDialogs::removeSelectsPreviousRow()
{
    // The names are chosen to stand next to each other in the list, "Zz One" just before "Zz Two",
    // which the check on the row selected after removal relies on.
    PreviewStyle::saveCustomStyleContent(QStringLiteral("Zz One"), QStringLiteral("a {}"));
    PreviewStyle::saveCustomStyleContent(QStringLiteral("Zz Two"), QStringLiteral("b {}"));
    PreviewCustomiseDialog dialog(nullptr, QString());
    CustomComboBox *combo = dialog.comboBoxStyle();
    const int row = combo->model()->indexOfItemValue("Zz Two");
    combo->setCurrentIndex(row, true);
    ScriptedModalCalls modal;
    // This question is answered by the text of its button.
    modal.answers << QStringLiteral("Remove");
    dialog.onBtnRemoveClicked();
    QVERIFY(!QFileInfo::exists(PreviewStyle::customStylePath("Zz Two")));
    QCOMPARE(dialog.currentStyleName(), QStringLiteral("Zz One"));
    // A built-in style is refused.
    combo->setCurrentIndex(combo->model()->indexOfItemValue("Cherry"), true);
    modal.answers << QStringLiteral("OK");
    dialog.onBtnRemoveClicked();
    QCOMPARE(modal.calls.last().text, QStringLiteral("System preview styles cannot be removed."));
    QVERIFY(QFileInfo::exists(PreviewStyle::systemStylePath("Cherry")));
}

void TstPreviewDialogs::pageKeepsOneGlobalDialog()
{
    PreviewHtml5Page page(nullptr);
    // The page must exist already, since a signal reaches only what is connected when it is
    // emitted. The checks follow at once, so the dialog has to open without blocking the emission.
    emit SignalBus::get()->showPreviewCustomiseStyle(true);
    PreviewCustomiseDialog *first = page.globalCustomiseDialog();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    emit SignalBus::get()->showPreviewCustomiseStyle(true);
    // The same pointer shows that the second request reused the open dialog.
    QCOMPARE(page.globalCustomiseDialog(), first);
    first->close();
}

// The class has Q_OBJECT and is declared in a .cpp file, so its moc output is included at the end,
// after the class; without it the meta-object would be missing at link time.
QUILLORY_TEST_MAIN_GUI(TstPreviewDialogs)
#include "tst_previewdialogs.moc"
