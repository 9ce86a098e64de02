/*
 * Tests the rich text toolbar with its overflow popup, and the print preview dialog. The toolbar
 * tests size a host so that controls stay in the bar or move to the popup, then check that both
 * sets show the same state and that user actions reach the bar's signals while setters stay
 * silent. The preview tests feed generated pages to the dialog and follow zoom and paging from the
 * toolbar to the preview widget, and the last one prints a sample to PDF and inspects it with
 * command line tools. Dialogs that would block are answered from a queue filled before the click.
 */
#include "app/printpreview/PrintPreviewDialog.h"
#include "app/printpreview/PrintPreviewPanel.h"
#include "app/printpreview/PrintPreviewToolbar.h"
#include "app/richtext/RichTextDocumentEditPanel.h"
#include "app/richtext/RichTextTablePopup.h"
#include "app/richtext/toolbar/RichTextColorButtons.h"
#include "app/richtext/toolbar/RichTextToolbar.h"
#include "app/richtext/toolbar/RichTextToolbarMorePopup.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/fontdialog/CustomFontDialog.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/model/CustomListModel.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A toolbar at the top of a host the size of a panel, shown.
struct RichToolbarHost
{
    QWidget host;
    RichTextToolbar *bar = nullptr;

    // The bar belongs to the host. Its controls are laid out by an explicit adjustToolbarWidgets()
    // once the size is set and the host is shown, so the tests need not wait for a resize event.
    explicit RichToolbarHost(int width)
    {
        host.resize(width, 400);
        bar = new RichTextToolbar(&host);
        bar->setGeometry(0, 0, width, bar->height());
        host.show();
        bar->adjustToolbarWidgets();
    }

    // The bar is in no layout, so it must be resized along with the host before the controls are
    // distributed again.
    void setWidth(int width)
    {
        host.resize(width, 400);
        bar->resize(width, bar->height());
        bar->adjustToolbarWidgets();
    }
};

// The HTML of a document that takes `pages` pages in the preview.
QString printPagesHtml(int pages)
{
    QString html;
    for (int page = 1; page <= pages; ++page) {
        // The first paragraph has no forced break, which keeps an empty sheet from coming before
        // it. Three pages therefore need two breaks.
        html += QStringLiteral("<p style='page-break-before: %1;'>Page %2</p>")
                    .arg(page == 1 ? QStringLiteral("auto") : QStringLiteral("always"))
                    .arg(page);
    }
    return html;
}

// Returns the standard output alone. A program that cannot be started, or runs longer than 30
// seconds, gives an empty string, which the callers notice when the text or file they expect is
// absent.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Qt Test takes the private slots below as tests, and the _data slots as the rows for the test of
// the same name.
class TestRichTextToolbar : public QObject
{
    Q_OBJECT

private slots:
    void barKeepsItsHeightAndOverflowsFromTheEnd_data();
    void barKeepsItsHeightAndOverflowsFromTheEnd();
    void setAlignmentChecksBothButtonsOfOneAlignment_data();
    void setAlignmentChecksBothButtonsOfOneAlignment();
    void popupListsAndButtonsDriveTheBarSignals();
    void cancelledColourShowsForegroundAndReportsInvalid();
    void fontButtonsOpenTheFontDialog_data();
    void fontButtonsOpenTheFontDialog();
    void zoomSteps_data();
    void zoomSteps();
    void pagingDisablesButtonsAtTheEnds();
    void printsToPdf();

private:
    // Lives as long as the test object and removes itself with its contents afterwards.
    QTemporaryDir m_dir;
};

void TestRichTextToolbar::barKeepsItsHeightAndOverflowsFromTheEnd_data()
{
    QTest::addColumn<int>("shortBy");      // pixels below the width all controls need
    QTest::addColumn<bool>("moreShown");
    QTest::addColumn<int>("firstInPopup"); // index of the first control moved, -1 none

    QTest::newRow("wide") << -200 << false << -1;
    // A negative value makes the bar wider than the measured sum. At 7 pixels more than the sum,
    // the control at index 30, the table button, is still expected in the popup.
    QTest::newRow("only the table overflows") << -7 << true << 30;
    // Two pixels narrower than the row above, and one more control moves, so the overflow begins
    // at 29.
    QTest::newRow("right edge on the available width") << -5 << true << 29;
    // -2 stands for some index from 1 to 29, for a width where the exact one does not matter.
    QTest::newRow("narrow") << 300 << true << -2;
}

void TestRichTextToolbar::barKeepsItsHeightAndOverflowsFromTheEnd()
{
    QFETCH(int, shortBy);
    QFETCH(bool, moreShown);
    QFETCH(int, firstInPopup);

    RichToolbarHost fixture(1600);
    RichTextToolbar *bar = fixture.bar;
    QCOMPARE(bar->height(), 33);
    // Measured from the real controls, so the rows stay relative to the fonts and style in use
    // instead of fixed widths.
    const int all = bar->toolbarWidgetsWidth(bar->toolbarWidgets(), true);
    fixture.setWidth(all - shortBy);
    QCOMPARE(bar->height(), 33);
    QCOMPARE(!bar->btnMore()->isHidden(), moreShown);

    const QList<QWidget *> barWidgets = bar->toolbarWidgets();
    const QList<QWidget *> popupWidgets = bar->moreToolbarPopup()->toolbarWidgets();
    int firstMoved = -1;
    // Both lists hold the controls in the same order, so index i is the same control in the bar
    // and in the popup.
    for (int i = 0; i < barWidgets.size(); ++i) {
        // Each control is reachable exactly once.
        QVERIFY2(barWidgets.at(i)->isHidden() != popupWidgets.at(i)->isHidden(), qPrintable(QString::number(i)));
        // Remembers the first hidden control; from there on the check below demands that the rest
        // are hidden as well, so there can be no gaps.
        if (firstMoved < 0 && barWidgets.at(i)->isHidden())
            firstMoved = i;
        if (firstMoved >= 0)
            QVERIFY2(barWidgets.at(i)->isHidden(), "once one control overflows, every later one does");
    }
    if (firstInPopup == -2)
        QVERIFY(firstMoved > 0 && firstMoved < 30);
    else
        QCOMPARE(firstMoved, firstInPopup);
    if (firstMoved == 30)
        QCOMPARE(popupWidgets.at(firstMoved), static_cast<QWidget *>(bar->moreToolbarPopup()->btnTable()));
    if (moreShown) {
        // The More button is 22 x 22, 5 pixels from the top and the right edge, whatever the width
        // of the bar.
        QCOMPARE(bar->btnMore()->geometry(), QRect(bar->width() - 5 - 22, 5, 22, 22));
        // The controls shown stay left of the More button.
        for (QWidget *widget : barWidgets) {
            if (!widget->isHidden())
                QVERIFY(widget->geometry().right() < bar->btnMore()->x());
        }
        QTest::mouseClick(bar->btnMore(), Qt::LeftButton);
        QVERIFY(bar->moreToolbarPopup()->isVisible());
        const QRect popup = bar->moreToolbarPopup()->geometry();
        // Mapped to the host so that it can be compared with the popup's geometry. The popup hangs
        // directly below the button with their right edges in line.
        const QPoint moreCorner = bar->btnMore()->mapTo(&fixture.host, QPoint(0, 0));
        QCOMPARE(popup.right() + 1, moreCorner.x() + 22);
        QCOMPARE(popup.top(), moreCorner.y() + 22);
        const QString fault = WidgetGrab::grabAndCheck(&fixture.host, WidgetGrab::folder(QStringLiteral("richtoolbar")),
                                                       QStringLiteral("overflow-%1").arg(QTest::currentDataTag()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    } else {
        // Centred when there is room.
        const int left = barWidgets.first()->x();
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the free
        // space to the right of it.
        const int right = bar->width() - (barWidgets.last()->geometry().right() + 1);
        QVERIFY2(qAbs(left - right) <= 8, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
    }
}

void TestRichTextToolbar::setAlignmentChecksBothButtonsOfOneAlignment_data()
{
    QTest::addColumn<int>("alignment");
    QTest::newRow("left") << 0;
    QTest::newRow("justify") << 3;
    // 7 matches none of the four buttons, so the loop expects all of them unchecked.
    QTest::newRow("out of range") << 7;
}

void TestRichTextToolbar::setAlignmentChecksBothButtonsOfOneAlignment()
{
    QFETCH(int, alignment);
    RichToolbarHost fixture(1600);
    RichTextToolbar *bar = fixture.bar;
    QSignalSpy spy(bar, &RichTextToolbar::alignmentSelected);
    // Starts from a different alignment, so the test also shows that the earlier button is
    // unchecked again.
    bar->setAlignment(RichTextToolbarWidget::AlignCenter);
    bar->setAlignment(RichTextToolbarWidget::TextAlignment(alignment));
    const QList<SvgButton *> barButtons = bar->alignmentButtons();
    const QList<SvgButton *> popupButtons = bar->moreToolbarPopup()->alignmentButtons();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(barButtons.at(i)->checked(), i == alignment);
        QCOMPARE(popupButtons.at(i)->checked(), i == alignment);
    }
    // Setting the alignment from code must not look like a choice by the user; neither of the two
    // calls above may signal.
    QCOMPARE(spy.count(), 0);
}

void TestRichTextToolbar::popupListsAndButtonsDriveTheBarSignals()
{
    // The popup is not opened in this test. Its lists and buttons are driven directly, and the
    // signals are still expected from the bar.
    RichToolbarHost fixture(300);
    RichTextToolbar *bar = fixture.bar;
    RichTextToolbarMorePopup *popup = bar->moreToolbarPopup();
    QSignalSpy styles(bar, &RichTextToolbar::textStyleSelected);
    QSignalSpy sizes(bar, &RichTextToolbar::textSizeSelected);
    QSignalSpy alignments(bar, &RichTextToolbar::alignmentSelected);

    QCOMPARE(popup->comboBoxTextStyle()->model()->itemTextOfIndex(2), QStringLiteral("Heading 2"));
    // Choosing an entry in the popup's list has to come out as the bar's own signal, once,
    // carrying the style and not the row's text.
    popup->comboBoxTextStyle()->setCurrentIndex(2, true);
    QCOMPARE(styles.count(), 1);
    QCOMPARE(styles.first().first().toInt(), int(RichTextToolbarWidget::Heading2));
    // The row is looked up by its value, so the test does not depend on which sizes the list
    // offers before 18.
    const int row18 = popup->comboBoxTextSize()->model()->indexOfItemValue(18);
    popup->comboBoxTextSize()->setCurrentIndex(row18, true);
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.first().first().toInt(), 18);

    // Setters signal nothing; a size no item has leaves both lists alone.
    const int barSizeRow = bar->comboBoxTextSize()->currentIndex();
    // The two lists are compared with their own earlier rows, which need not be equal: the popup
    // must stay on 18, the bar on whatever it showed.
    bar->setTextSize(17);
    QCOMPARE(bar->comboBoxTextSize()->currentIndex(), barSizeRow);
    QCOMPARE(popup->comboBoxTextSize()->currentIndex(), row18);
    // Row 3 is expected in both lists, so one call on the bar has to update the popup too. The
    // count of styles stays at 1, from the choice made above.
    bar->setTextStyle(RichTextToolbarWidget::Heading3);
    QCOMPARE(popup->comboBoxTextStyle()->currentIndex(), 3);
    QCOMPARE(bar->comboBoxTextStyle()->currentIndex(), 3);
    QCOMPARE(styles.count(), 1);

    // A click signals the choice and also moves the check mark within the popup's group; centre is
    // index 1.
    QTest::mouseClick(popup->btnAlignCenter(), Qt::LeftButton);
    QCOMPARE(alignments.count(), 1);
    QCOMPARE(alignments.first().first().toInt(),
             int(RichTextToolbarWidget::AlignCenter));
    const QList<SvgButton *> group = popup->alignmentButtons();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(group.at(i)->checked(), i == 1);
}

void TestRichTextToolbar::cancelledColourShowsForegroundAndReportsInvalid()
{
    RichToolbarHost fixture(1600);
    RichTextToolbar *bar = fixture.bar;
    QSignalSpy colours(bar, &RichTextToolbar::textColorSelected);
    ScriptedModalCalls modal;
    // One answer for two clicks: the first takes red from the queue and the second finds it empty.
    // It has to be queued before the click, since the call is answered while the click is being
    // handled.
    modal.answers << QVariant::fromValue(QColor(Qt::red));
    QTest::mouseClick(bar->btnTextColor(), Qt::LeftButton);
    QCOMPARE(bar->btnTextColor()->textColor(), QColor(Qt::red));
    QTest::mouseClick(bar->btnTextColor(), Qt::LeftButton); // no answer: cancelled
    QCOMPARE(modal.calls.size(), 2);
    // A cancelled choice is reported as well. The second signal carries an invalid colour, which a
    // receiver must tell from a real one with isValid().
    QCOMPARE(colours.count(), 2);
    QCOMPARE(colours.at(0).first().value<QColor>(), QColor(Qt::red));
    QVERIFY(!colours.at(1).first().value<QColor>().isValid());
    QCOMPARE(bar->btnTextColor()->textColor(), Appearance::current()->foreground);
}

void TestRichTextToolbar::fontButtonsOpenTheFontDialog_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("inPopup");
    QTest::newRow("bar") << 1600 << false;
    // At 100 pixels the font button has moved to the popup, so the same test runs through the
    // other button.
    QTest::newRow("overflow popup") << 100 << true;
}

void TestRichTextToolbar::fontButtonsOpenTheFontDialog()
{
    QFETCH(int, width);
    QFETCH(bool, inPopup);
    RichToolbarHost fixture(width);
    RichTextToolbar *bar = fixture.bar;
    bar->setFont(QFont(QStringLiteral("DejaVu Sans"), 15));
    SvgButton *button = bar->btnFont();
    if (inPopup) {
        QTest::mouseClick(bar->btnMore(), Qt::LeftButton);
        QVERIFY(bar->moreToolbarPopup()->isVisible());
        button = bar->moreToolbarPopup()->btnFont();
    }
    // isVisible() also requires the parents to be shown, so in the popup case the More button must
    // have been clicked first.
    QVERIFY(button->isVisible());
    QSignalSpy fonts(bar, &RichTextToolbar::fontSelected);

    // The font dialog runs through the modal-call provider; each family it
    // reports becomes the bar's fontSelected, also when it is then cancelled.
    ScriptedModalCalls modal;
    QWidget *dialogParent = nullptr;
    // The lambda stands in for the user and runs inside the click below, while the locals it
    // captures by reference still exist. If another kind of dialog came up, it would leave
    // dialogParent null and the parent check below would fail.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        auto *fontDialog = qobject_cast<CustomFontDialog *>(&dialog);
        if (!fontDialog)
            return -1;
        dialogParent = fontDialog->parentWidget();
        // Sends the signal on the dialog's behalf, as if a family had been picked, and then
        // rejects. The bar must pass the family on at once and not wait for the dialog to be
        // accepted.
        emit fontDialog->fontFamilySelected(QStringLiteral("DejaVu Serif"));
        return int(QDialog::Rejected);
    }));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("dialog"));
    // The dialog belongs to the bar even when it was opened from the popup's button.
    QCOMPARE(dialogParent, static_cast<QWidget *>(bar));
    QCOMPARE(fonts.count(), 1);
    QCOMPARE(fonts.first().first().toString(), QStringLiteral("DejaVu Serif"));
}

void TestRichTextToolbar::zoomSteps_data()
{
    // "in", "out", "pick:<n>%", or a text typed in the zoom box and ended
    // with Return ("blur:<text>": ended by moving the focus away)
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("previewZoom");
    QTest::addColumn<bool>("fitWidthChecked");

    QTest::newRow("in") << QStringList{QStringLiteral("in")} << QStringLiteral("110%") << 1.1 << false;
    // The two steps are not inverse: 100% x 1.1 = 110%, and 110% x 0.9 = 99%.
    QTest::newRow("in then out") << QStringList{QStringLiteral("in"), QStringLiteral("out")}
                                 << QStringLiteral("99%") << 0.99 << false;
    // An entry picked or typed in the box leaves the fit width button checked, while the in and
    // out buttons leave it unchecked.
    QTest::newRow("200% entry") << QStringList{QStringLiteral("pick:200%")} << QStringLiteral("200%") << 2.0 << true;
    // Typed values are held within 10% and 800%, and the box shows the limit instead of the number
    // typed.
    QTest::newRow("typed 0 stays at 10%") << QStringList{QStringLiteral("0")} << QStringLiteral("10%") << 0.1 << true;
    QTest::newRow("typed 5000 stays at 800%") << QStringList{QStringLiteral("5000")} << QStringLiteral("800%") << 8.0
                                              << true;
    QTest::newRow("typed 50 gives 50%") << QStringList{QStringLiteral("50")} << QStringLiteral("50%") << 0.5 << true;
    QTest::newRow("typed 150 gives 150%") << QStringList{QStringLiteral("150")} << QStringLiteral("150%") << 1.5
                                          << true;
    QTest::newRow("typed 75%, focus moved away") << QStringList{QStringLiteral("blur:75%")} << QStringLiteral("75%")
                                                 << 0.75 << true;
    // Builds a list of 60 "out" steps. The last comma is chopped because splitting would otherwise
    // add an empty step, which would be handled as typed text. At a tenth off per click, 21 clicks
    // give about 10.9% and the 22nd would fall below 10%, so 60 go well past the limit.
    QTest::newRow("zooming out stops at 10%") << QString(QStringLiteral("out,")).repeated(60).chopped(1).split(QLatin1Char(',')) << QStringLiteral("10%")
                                              << 0.1 << false;
}

void TestRichTextToolbar::zoomSteps()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(double, previewZoom);
    QFETCH(bool, fitWidthChecked);

    PrintPreviewDialog dialog;
    dialog.setHtml(printPagesHtml(2));
    dialog.show();
    dialog.activateWindow();
    // The typed steps need keyboard focus, which Qt gives only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    PrintPreviewPanel *panel = dialog.printPreviewPanel();
    PrintPreviewToolbar *toolbar = panel->toolbar();
    // The toolbar and the preview widget keep separate zoom values. Both are set to 100%, so the
    // steps start from the same known point.
    toolbar->setZoomFactor(1.0);
    panel->previewWidget()->setZoomFactor(1.0);
    for (const QString &step : steps) {
        if (step == QLatin1String("in")) {
            QTest::mouseClick(toolbar->btnZoomIn(), Qt::LeftButton);
        } else if (step == QLatin1String("out")) {
            QTest::mouseClick(toolbar->btnZoomOut(), Qt::LeftButton);
        } else if (step.startsWith(QLatin1String("pick:"))) {
            // "pick:" is five characters long, so "pick:200%" leaves "200%", and without the
            // percent sign 200. The row is then found by that value.
            const int value = step.mid(5).chopped(1).toInt();
            toolbar->comboBoxZoom()->setCurrentIndex(toolbar->comboBoxZoom()->model()->indexOfItemValue(value), true);
        } else {
            // Typed as a writer types: every keystroke reaches the box, and
            // only the whole number counts.
            QLineEdit *edit = toolbar->comboBoxZoom()->lineEdit();
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            // With the old text selected, the first key replaces it; otherwise the digits would be
            // added to the number already there.
            edit->selectAll();
            const bool blur = step.startsWith(QLatin1String("blur:"));
            QTest::keyClicks(edit, blur ? step.mid(5) : step);
            if (blur) {
                // Leaving the field has to apply the number just as Return does. The focus change
                // is waited for, since the result is read right after the loop.
                panel->previewWidget()->setFocus();
                QTRY_VERIFY(!edit->hasFocus());
            } else {
                QTest::keyClick(edit, Qt::Key_Return);
            }
        }
    }
    // The text in the box and the factor of the preview are separate, so both are checked: a value
    // held at a limit must arrive in both places.
    QCOMPARE(toolbar->comboBoxZoom()->currentItem().itemText(), shown);
    QVERIFY2(qAbs(panel->previewWidget()->zoomFactor() - previewZoom) < 0.011,
             qPrintable(QString::number(panel->previewWidget()->zoomFactor())));
    QCOMPARE(toolbar->btnFitWidth()->checked(), fitWidthChecked);
    QVERIFY(!toolbar->btnFitPage()->checked());
}

void TestRichTextToolbar::pagingDisablesButtonsAtTheEnds()
{
    PrintPreviewDialog dialog;
    dialog.setHtml(printPagesHtml(3));
    dialog.show();
    PrintPreviewPanel *panel = dialog.printPreviewPanel();
    PrintPreviewToolbar *toolbar = panel->toolbar();
    // The count may arrive some time after show(), so this runs the event loop until the toolbar
    // has it. Paging before that would work on an unknown number of pages.
    QTRY_COMPARE(toolbar->pageCount(), 3);
    QCOMPARE(panel->previewWidget()->pageCount(), 3);
    // Sets a known start, so the two clicks below go from 1 to 2 to 3 and end on the last page.
    toolbar->setCurrentPage(1);
    QVERIFY(!toolbar->btnPrevPage()->isEnabled());
    QVERIFY(toolbar->btnNextPage()->isEnabled());
    QTest::mouseClick(toolbar->btnNextPage(), Qt::LeftButton);
    QTest::mouseClick(toolbar->btnNextPage(), Qt::LeftButton);
    QCOMPARE(panel->previewWidget()->currentPage(), 3);
    QCOMPARE(toolbar->lineEditPage()->text(), QStringLiteral("3"));
    QVERIFY(!toolbar->btnNextPage()->isEnabled());
    QVERIFY(toolbar->btnPrevPage()->isEnabled());
    QCOMPARE(toolbar->labelPageCount()->text(), QStringLiteral("/ 3"));
    // Setting the text alone moves the preview, with no Return pressed. QLineEdit sends
    // textChanged for this but not textEdited, so the paging must not depend on the latter.
    toolbar->lineEditPage()->setText(QStringLiteral("2"));
    QCOMPARE(panel->previewWidget()->currentPage(), 2);
    QVERIFY(toolbar->btnNextPage()->isEnabled());
    const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("richtoolbar")),
                                                   QStringLiteral("print-preview"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestRichTextToolbar::printsToPdf()
{
    QVERIFY(m_dir.isValid());
    const QString pdf = m_dir.filePath(QStringLiteral("letter.pdf"));
    PrintPreviewDialog dialog;
    const QString letter = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt");
    // The path is passed along with the text of the file, so both describe the same document.
    dialog.setHtml(RichTextDocumentEditPanel::printPreviewHtml(FileUtils::readFileToString(letter), letter));
    dialog.show();
    PrintPreviewPanel *panel = dialog.printPreviewPanel();
    // The output goes to a file in the temporary folder, so no real printer is involved. This must
    // be set before the first click on Print.
    panel->printer()->setOutputFormat(QPrinter::PdfFormat);
    panel->printer()->setOutputFileName(pdf);
    panel->printer()->setPageSize(QPageSize(QPageSize::A4));
    ScriptedModalCalls modal;
    // The queue of answers is still empty, so this dialog counts as cancelled. It has to come
    // before the accepted one, because afterwards the file exists and its absence could no longer
    // be checked.
    QTest::mouseClick(panel->toolbar()->btnPrint(), Qt::LeftButton); // cancelled: nothing printed
    QVERIFY(!QFile::exists(pdf));
    modal.answers << int(QDialog::Accepted);
    QTest::mouseClick(panel->toolbar()->btnPrint(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 2);
    QVERIFY(QFile::exists(pdf));

    // pdfinfo and pdftoppm must be installed on the machine that runs the test. If pdfinfo is not
    // found, the text is empty and the next check fails with an empty message.
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QStringLiteral("595 x 842 pts (A4)")), qPrintable(info));
    // Accepts any page count that does not start with zero, so the sample letter may grow without
    // breaking the test.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+[1-9]"))), qPrintable(info));
    // The first page is kept under the build tree for review.
    const QString png = WidgetGrab::folder(QStringLiteral("richtoolbar")) + QStringLiteral("/letter-pdf-page1");
    // Removes the picture from an earlier run, so that a failed conversion cannot pass with the
    // old file.
    QFile::remove(png + QStringLiteral(".png"));
    // -singlefile keeps pdftoppm from adding a page number, so the result is exactly the given
    // name plus .png. At 60 dots per inch an A4 page of 595 x 842 points becomes roughly 496 x 702
    // pixels.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
    QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // A blank sheet would have a single colour, so two or more show that something was printed on
    // the page.
    QVERIFY(WidgetGrab::distinctColors(page) >= 2);
}

QUILLORY_TEST_MAIN_GUI(TestRichTextToolbar)
#include "tst_richtexttoolbar.moc"
