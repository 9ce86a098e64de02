/*
 * Tests the bar at the bottom of the window: its page toggles, word counts, progress display and
 * buttons for exported files. Most tests build a bar on its own with makeBar, drive it through the
 * signal bus, the background task or direct slot calls, and read back the state of its widgets.
 * Two tests build the whole main window to check that toggles, pages and the View preference stay
 * in step. Files that would open on the desktop are caught by a URL recorder. The bus, preferences
 * and recent choices are process-wide, so init puts back the ones that would leak from test to
 * test.
 */
#include "app/bottombar/BottomBar.h"
#include "app/bottombar/BottomBarFileButton.h"
#include "app/bottombar/BottomFindPage.h"
#include "app/export/UserRecentChoice.h"
#include "app/mainwindow/BottomOutputPages.h"
#include "app/mainwindow/MainWindow.h"
#include "app/publish/BottomBuildPage.h"
#include "app/publish/BottomPublishPage.h"
#include "app/run/BottomRunStatusPage.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/PdfTestFiles.h"
#include "utils/widgets/ResizableElidedLabel.h"
#include "QyVersion.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Records the addresses the desktop was asked to open.
class BottomBarUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // In order of arrival, and emptied by init, so sizes and first or last entries refer to the
    // running test alone.
    QList<QUrl> opened;

public slots:
    // Invoked by its name as a string from setUrlHandler, so renaming it or changing its parameter
    // still compiles but breaks the recording.
    void open(const QUrl &url) { opened.append(url); }
};

namespace {

// Returns the full path, or an empty string when the file cannot be opened. The folder must exist
// already; a file of the same name is overwritten.
QString writeBottomBarFile(const QString &dir, const QString &name, const QByteArray &content)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

QByteArray bottomBarFileBytes(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be read distinct from an empty one, which yields an
    // empty array and is a valid case in the PDF test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Asks isHidden rather than isVisible, because isVisible is also false for a button whose bar is
// hidden. This way the count depends on the buttons' own state alone.
int visibleButtons(const BottomBar &bar)
{
    int count = 0;
    for (BottomBarFileButton *button : bar.fileButtons())
        count += button->isHidden() ? 0 : 1;
    return count;
}

QStringList visibleEntries(QMenu *menu)
{
    // Emitted by hand so that the menu can refresh its entries as it would on opening, without
    // popping up and blocking the test.
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction *action : menu->actions()) {
        // Separators become "-" so that the expected lists can state where the groups are divided.
        if (action->isVisible())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries;
}

} // namespace

class TstBottomBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void togglesReportTheirPage_data();
    void togglesReportTheirPage();
    void wordCountsFollowTheEditor_data();
    void wordCountsFollowTheEditor();
    void progressDisplay_data();
    void progressDisplay();
    void fileButtonSpaceRule_data();
    void fileButtonSpaceRule();
    void resizingHidesAndBringsBackButtons();
    void shownTogglesAndProgressNeverWidenTheWindow_data();
    void shownTogglesAndProgressNeverWidenTheWindow();
    void clickingAFileButtonOpensAndRemovesIt();
    void exportsThatFailedAddNoButton_data();
    void exportsThatFailedAddNoButton();
    void pdfIsStampedOrLeftAlone_data();
    void pdfIsStampedOrLeftAlone();
    void fileButtonMenu_data();
    void fileButtonMenu();
    void closeButtonTurnsThePreferenceOff();
    void windowTogglesShowAndHidePages();
    void closingTheBarHidesItsToolPage_data();
    void closingTheBarHidesItsToolPage();
    void grabBar();

private:
    // The caller owns the bar and lets it go at the end of the test function, so that it does not
    // react to the next test's signals.
    std::unique_ptr<BottomBar> makeBar(int width = 1200);

    BottomBarUrlRecorder m_urls;
    QString m_dir;
};

void TstBottomBar::initTestCase()
{
    // Only the file scheme is redirected. The recorder is a member, so it lives as long as the
    // registration is needed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

void TstBottomBar::init()
{
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("bottombar"));
    m_urls.opened.clear();
    UserRecentChoice *choice = UserRecentChoice::get();
    // With these choices on, an export opens its file without a click, as pdfIsStampedOrLeftAlone
    // relies on. They start off so that the recorder holds only what a test asked for.
    choice->setExportOpenPdfFile(false);
    choice->setExportOpenPicture(false);
    // closeButtonTurnsThePreferenceOff leaves this preference off, so it has to be turned on again
    // before the next test.
    PreferencesData::get()->setViewShowStatusBar(true, false);
}

void TstBottomBar::cleanup()
{
    // Objects released with deleteLater wait for an event loop. Delivering those events here, for
    // all receivers, destroys them before the next test begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<BottomBar> TstBottomBar::makeBar(int width)
{
    auto bar = std::make_unique<BottomBar>();
    // Sized before it is shown, so the first layout already uses the width the test asked for.
    bar->resize(width, BottomBar::BAR_HEIGHT);
    bar->show();
    return bar;
}

void TstBottomBar::togglesReportTheirPage_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("collapse");
    QTest::addColumn<QStringList>("reported");
    // Names the toggle still on at the end; empty means that none is.
    QTest::addColumn<QString>("checkedAfter");
    // Going from one toggle straight to another reports only the new page: there is no "run false"
    // in the expected list, though the run toggle ends up unchecked.
    QTest::newRow("export while run is on") << QStringList{"run", "export"} << false
                                            << QStringList{"run true", "build true"} << "export";
    QTest::newRow("export twice") << QStringList{"export", "export"} << false
                                  << QStringList{"build true", "build false"} << "";
    // Collapsing must stay silent when no page is open; otherwise a listener would be told to hide
    // a page that was never shown.
    QTest::newRow("collapse with nothing on") << QStringList{} << true << QStringList{} << "";
    QTest::newRow("collapse an open page") << QStringList{"publish"} << true
                                           << QStringList{"publish true", "publish false"} << "";
}

void TstBottomBar::togglesReportTheirPage()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, collapse);
    QFETCH(QStringList, reported);
    QFETCH(QString, checkedAfter);
    auto bar = makeBar();
    SignalBus *bus = SignalBus::get();
    // A toggle cannot be clicked until a job of its kind has been requested, so all three are
    // requested first. The find toggle has no such job and stays hidden.
    emit bus->projectRunRequested(QStringLiteral("/p"));
    emit bus->projectBuildRequested(QStringLiteral("/p"), QStringLiteral("/out"), false, QString(), false);
    emit bus->projectPublishRequested(QStringLiteral("/p"), QStringLiteral("s"), QString(), QString(), false);
    QVERIFY(bar->btnRun()->isVisible());
    QVERIFY(bar->btnExport()->isAnimated());
    QVERIFY(bar->btnFind()->isHidden());

    // Connected only after the job requests, so the list holds the reports caused by the clicks
    // and the collapse. The export toggle reports under the name build.
    QStringList received;
    connect(bar.get(), &BottomBar::btnRunStateChanged, this, [&](bool on) { received << QStringLiteral("run %1").arg(on ? "true" : "false"); });
    connect(bar.get(), &BottomBar::btnBuildStateChanged, this, [&](bool on) { received << QStringLiteral("build %1").arg(on ? "true" : "false"); });
    connect(bar.get(), &BottomBar::btnPublishStateChanged, this, [&](bool on) { received << QStringLiteral("publish %1").arg(on ? "true" : "false"); });
    const QHash<QString, BarButtonWidget *> toggles = {
        {"run", bar->btnRun()}, {"export", bar->btnExport()}, {"publish", bar->btnPublish()}};
    for (const QString &click : clicks)
        QTest::mouseClick(toggles.value(click), Qt::LeftButton);
    if (collapse)
        bar->collapseToolPage();
    QCOMPARE(received, reported);
    // Checks each toggle against the one expected name, which also proves that no two of them are
    // on together.
    for (auto it = toggles.constBegin(); it != toggles.constEnd(); ++it)
        QCOMPARE(it.value()->checked(), it.key() == checkedAfter);
    QCOMPARE(bar->hasToolPageOpen(), !checkedAfter.isEmpty());
}

void TstBottomBar::wordCountsFollowTheEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<QString>("label");
    // Each ideograph is a word; runs of letters and digits are one word;
    // characters count UTF-16 units; lines are the editor's blocks.
    QTest::newRow("latin") << "Two words." << true << "2 words, 10 chars, 1 lines";
    // Four words: Garden, beans_2, and, peas; the underscore does not split a word, and the # and
    // - marks are not counted. The 28 characters are 8 for the heading, 2 line breaks and 18 for
    // the list item. The empty line makes the third block.
    QTest::newRow("heading and list") << "# Garden\n\n- beans_2 and peas" << true << "4 words, 28 chars, 3 lines";
    // The two ideographs count singly and "text" once, giving 3 words; 2 + 1 + 4 characters give
    // 7, the space included.
    QTest::newRow("ideographs") << "中文 text" << true << "3 words, 7 chars, 1 lines";
    // A hidden bar ignores the counts it receives, so the label keeps its zeros.
    QTest::newRow("bar hidden") << "Two words." << false << "0 words, 0 chars, 0 lines";
}

void TstBottomBar::wordCountsFollowTheEditor()
{
    QFETCH(QString, typed);
    QFETCH(bool, barShown);
    QFETCH(QString, label);
    auto bar = makeBar();
    bar->applyCurrentLanguage();
    bar->setVisible(barShown);
    // The editor asks the worker for counts as its text changes.
    QPlainTextEdit editor;
    // Only the text and the block count are handed over, both read at the moment of the change, so
    // the worker does not need the editor itself.
    connect(&editor, &QPlainTextEdit::textChanged, this, [&editor]() {
        BackgroundTask::get()->countWords(editor.toPlainText(), editor.document()->blockCount());
    });
    QSignalSpy counted(BackgroundTask::get(), &BackgroundTask::wordsCounted);
    editor.setPlainText(typed);
    // The wait sees only signals emitted after it begins, so this also relies on the answer
    // arriving through the event loop rather than inside setPlainText.
    QVERIFY(counted.wait(10000));
    QCOMPARE(bar->labelCounting()->text(), label);
    // The label keeps the counts received while visible after a change of language.
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(bar->labelCounting()->text(), label);
}

void TstBottomBar::progressDisplay_data()
{
    QTest::addColumn<QList<int>>("updates");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<bool>("barAfterDone");
    QTest::newRow("percent shown") << QList<int>{10, 40} << 40 << "" << false;
    // An update to 100 that is not marked as done leaves the progress at 40, while its message is
    // still shown: the label is expected to read "step 100".
    QTest::newRow("100 is not shown") << QList<int>{40, 100} << 40 << "" << false;
    QTest::newRow("a toggle keeps the bar") << QList<int>{5} << 5 << "toggle" << true;
    // When the progress ends, the bar stays only if something else is on it, here a file button;
    // the first two rows have nothing and expect it to hide.
    QTest::newRow("a file button keeps the bar") << QList<int>{5} << 5 << "file" << true;
}

void TstBottomBar::progressDisplay()
{
    QFETCH(QList<int>, updates);
    QFETCH(int, value);
    QFETCH(QString, keep);
    QFETCH(bool, barAfterDone);
    auto bar = makeBar();
    bar->hide();
    if (keep == QLatin1String("toggle"))
        bar->onProjectRunRequested();
    if (keep == QLatin1String("file"))
        bar->insertFileButton(BottomBarFileButton::OtherFile, writeBottomBarFile(m_dir, "notes.txt", "x"));
    // Hidden again in case the toggle or file button above showed the bar. The visibility check
    // below then proves that the progress notification itself brings it up.
    bar->hide();
    SignalBus *bus = SignalBus::get();
    emit bus->showProgressNotification(true, QStringLiteral("Exporting as a website..."));
    QVERIFY(bar->isVisible());
    QVERIFY(bar->panelProgress()->isVisible());
    QCOMPARE(bar->progressBar()->value(), 0);
    QCOMPARE(bar->labelProgressMsg()->text(), QStringLiteral("Exporting as a website..."));
    for (int percent : updates)
        emit bus->updateProgressNotification(QStringLiteral("step %1").arg(percent), percent, false);
    QCOMPARE(bar->progressBar()->value(), value);
    QCOMPARE(bar->labelProgressMsg()->text(), QStringLiteral("step %1").arg(updates.last()));
    // The closing update hides the panel at once, and its own text is never put in the label,
    // which keeps the last step.
    emit bus->updateProgressNotification(QStringLiteral("finished"), 100, true);
    QVERIFY(bar->panelProgress()->isHidden());
    QCOMPARE(bar->labelProgressMsg()->text(), QStringLiteral("step %1").arg(updates.last()));
    QCOMPARE(bar->isVisible(), barAfterDone);
}

void TstBottomBar::fileButtonSpaceRule_data()
{
    QTest::addColumn<int>("fits");
    QTest::addColumn<int>("slack");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("visible");
    // Width = counts label + 300 + fits × button width + slack.
    QTest::newRow("room for two, three added") << 2 << 0 << 3 << 2;
    QTest::newRow("one pixel short of two") << 2 << -1 << 3 << 1;
    QTest::newRow("room for three, two added") << 3 << 0 << 2 << 2;
    QTest::newRow("room for one") << 1 << 0 << 4 << 1;
}

void TstBottomBar::fileButtonSpaceRule()
{
    QFETCH(int, fits);
    QFETCH(int, slack);
    QFETCH(int, added);
    QFETCH(int, visible);
    auto bar = makeBar();
    // The label's width is part of the sum below, so it is given realistic counts and laid out
    // before it is measured.
    bar->onWordsCounted(120, 640, 12);
    QCoreApplication::processEvents();
    // Measured on a throwaway button with a short name. The check inside the loop confirms that
    // real buttons are equally wide, so the width does not depend on the file name.
    const int buttonWidth = BottomBarFileButton(BottomBarFileButton::PdfFile, QStringLiteral("/a.pdf")).sizeHint().width();
    const int width = bar->labelCounting()->width() + BottomBar::FREE_SPACE + fits * buttonWidth + slack;
    bar->resize(width, BottomBar::BAR_HEIGHT);
    QCoreApplication::processEvents();
    for (int i = 0; i < added; ++i) {
        QVERIFY(bar->insertFileButton(BottomBarFileButton::PdfFile,
                                      writeBottomBarFile(m_dir, QStringLiteral("out%1.pdf").arg(i), "x")));
        QCOMPARE(bar->fileButtons().first()->width(), buttonWidth);
    }
    QCOMPARE(bar->fileButtons().size(), added);
    QCOMPARE(visibleButtons(*bar), visible);
    // The newest are the ones shown.
    for (int i = 0; i < added; ++i)
        QCOMPARE(bar->fileButtons().at(i)->isHidden(), i >= visible);
    QCOMPARE(bar->fileButtons().first()->filePath(), QDir(m_dir).filePath(QStringLiteral("out%1.pdf").arg(added - 1)));
}

void TstBottomBar::resizingHidesAndBringsBackButtons()
{
    // Wide enough that all three buttons are shown, whatever the label and button widths turn out
    // to be with the fonts in use.
    auto bar = makeBar(4000);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i)
        bar->insertFileButton(BottomBarFileButton::Picture, writeBottomBarFile(m_dir, QStringLiteral("p%1.png").arg(i), "x"));
    QCOMPARE(visibleButtons(*bar), 3);
    const int buttonWidth = bar->fileButtons().first()->width();
    const int label = bar->labelCounting()->width();
    // Narrow: one button hidden per resize, the oldest shown first.
    bar->resize(label + 3 * buttonWidth + BottomBar::FREE_SPACE - 1, BottomBar::BAR_HEIGHT);
    QCOMPARE(visibleButtons(*bar), 2);
    QVERIFY(bar->fileButtons().last()->isHidden());
    // No button fits at this width, yet one remains: a single resize hides only one.
    bar->resize(label + BottomBar::FREE_SPACE, BottomBar::BAR_HEIGHT);
    QCOMPARE(visibleButtons(*bar), 1);
    // Wide again: the newest hidden one comes back once it fits with 300 to spare.
    bar->resize(label + 2 * buttonWidth + BottomBar::FREE_SPACE, BottomBar::BAR_HEIGHT);
    QCOMPARE(visibleButtons(*bar), 1);
    bar->resize(label + 2 * buttonWidth + BottomBar::FREE_SPACE + 1, BottomBar::BAR_HEIGHT);
    QCOMPARE(visibleButtons(*bar), 2);
    QVERIFY(!bar->fileButtons().at(1)->isHidden());
    QVERIFY(bar->fileButtons().at(2)->isHidden());
}

void TstBottomBar::shownTogglesAndProgressNeverWidenTheWindow_data()
{
    QTest::addColumn<QString>("shown");
    QTest::newRow("run: its toggle and the progress") << "run";
    QTest::newRow("export log toggle") << "export";
    QTest::newRow("every toggle and the progress") << "all";
}

// File buttons give way to what the bar shows later: the window holding the
// bar keeps its width.
void TstBottomBar::shownTogglesAndProgressNeverWidenTheWindow()
{
    QFETCH(QString, shown);
    QWidget window;
    // The layout passes the bar's minimum size on to the window. If the bar did not make room by
    // hiding buttons, a new toggle would push the window wider.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the parent and deletes the bar, hence the plain pointer where other tests hold
    // a unique_ptr.
    auto *bar = new BottomBar(&window);
    layout->addWidget(bar);
    bar->onWordsCounted(120, 640, 12);
    const int buttonWidth = BottomBarFileButton(BottomBarFileButton::PdfFile, QStringLiteral("/a.pdf")).sizeHint().width();
    const int width = 1224;
    window.resize(width, BottomBar::BAR_HEIGHT);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 3; ++i)
        QVERIFY(bar->insertFileButton(BottomBarFileButton::PdfFile,
                                      writeBottomBarFile(m_dir, QStringLiteral("out%1.pdf").arg(i), "x")));
    QCoreApplication::processEvents();
    // Makes sure the starting state obeys the space rule, so that a later overflow can only come
    // from what is shown afterwards.
    QVERIFY2(visibleButtons(*bar) * buttonWidth + bar->labelCounting()->width() + BottomBar::FREE_SPACE <= width,
             "the three buttons fit before");
    // Taken before the toggles and progress appear. They may cost buttons but must not bring any.
    const int before = visibleButtons(*bar);

    SignalBus *bus = SignalBus::get();
    if (shown == QLatin1String("run") || shown == QLatin1String("all")) {
        // Called on the bar directly, so its toggle appears without a request for a job going out
        // on the bus.
        bar->onProjectRunRequested();
        emit bus->showProgressNotification(true, QStringLiteral("Launching website..."));
    }
    if (shown == QLatin1String("export") || shown == QLatin1String("all"))
        bar->onProjectBuildRequested();
    if (shown == QLatin1String("all"))
        bar->onProjectPublishRequested();
    // The layout applies a changed minimum size through posted events, so the window's width means
    // nothing until they have run.
    QCoreApplication::processEvents();
    QCOMPARE(window.width(), width);
    QVERIFY2(bar->minimumSizeHint().width() <= width, qPrintable(QString::number(bar->minimumSizeHint().width())));
    QVERIFY(visibleButtons(*bar) >= 1);
    // The newest stays, the oldest gave way.
    QVERIFY(!bar->fileButtons().first()->isHidden());
    QVERIFY(visibleButtons(*bar) <= before);

    // Done: the progress goes, a hidden button may come back on a resize.
    emit bus->updateProgressNotification(QStringLiteral("done"), 100, true);
    // One pixel wider, because resizing to the same size would send no resize event and the bar
    // would not look at its hidden buttons again.
    window.resize(width + 1, BottomBar::BAR_HEIGHT);
    QCoreApplication::processEvents();
    QVERIFY(bar->minimumSizeHint().width() <= window.width());
}

void TstBottomBar::clickingAFileButtonOpensAndRemovesIt()
{
    auto bar = makeBar();
    // Leaves the button alive just long enough for a second click, then removes it soon enough for
    // polling.
    bar->setRemovalDelayMs(10);
    const QString site = TestEnvironment::makeTempDir(QStringLiteral("site"));
    writeBottomBarFile(site, QStringLiteral("index.html"), "<p>home</p>");
    const QString pdf = writeBottomBarFile(m_dir, QStringLiteral("only.pdf"), "x");
    QVERIFY(bar->insertFileButton(BottomBarFileButton::WebsiteFolder, site));
    QVERIFY(bar->insertFileButton(BottomBarFileButton::PdfFile, pdf));
    // The PDF was added last and so comes first. QPointer turns null when the button is deleted,
    // which lets the test wait for the deletion without touching a dead object.
    QPointer<BottomBarFileButton> pdfButton = bar->fileButtons().first();
    QPointer<BottomBarFileButton> siteButton = bar->fileButtons().last();
    QCOMPARE(pdfButton->label()->text(), QStringLiteral("only.pdf"));
    QCOMPARE(pdfButton->toolTip(), pdf);

    // Two clicks within the delay: one removal, one deletion.
    QTest::mouseClick(pdfButton, Qt::LeftButton);
    // Both clicks open the file, hence the two addresses expected below, but the button must leave
    // the list only once and take no other button with it.
    QTest::mouseClick(pdfButton, Qt::LeftButton);
    QTRY_VERIFY(pdfButton.isNull());
    QCOMPARE(bar->fileButtons().size(), 1);
    QVERIFY(bar->isVisible());
    QTRY_COMPARE(m_urls.opened.size(), 2);
    QCOMPARE(m_urls.opened.first(), QUrl::fromLocalFile(pdf));

    // A website folder opens its home page; the last button takes the bar with it.
    QTest::mouseClick(siteButton, Qt::LeftButton);
    QTRY_VERIFY(siteButton.isNull());
    QVERIFY(bar->isHidden());
    QTRY_COMPARE(m_urls.opened.size(), 3);
    // The button was given the folder, yet the address is that of the index.html written into it
    // above.
    QCOMPARE(m_urls.opened.last(), QUrl::fromLocalFile(QDir(site).filePath(QStringLiteral("index.html"))));
}

void TstBottomBar::exportsThatFailedAddNoButton_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("document export failed") << "worker failed";
    QTest::newRow("pdf not written") << "pdf missing";
    QTest::newRow("picture not written") << "picture missing";
    QTest::newRow("project export failed") << "project failed";
}

void TstBottomBar::exportsThatFailedAddNoButton()
{
    QFETCH(QString, source);
    auto bar = makeBar();
    bar->hide();
    // Automatic opening is switched on, so a failed export that was wrongly treated as finished
    // would show up in the recorder.
    UserRecentChoice::get()->setExportOpenPdfFile(true);
    UserRecentChoice::get()->setExportOpenPicture(true);
    // A file the failed export left behind is not touched either.
    const QString leftOver = writeBottomBarFile(m_dir, QStringLiteral("half.pdf"), "%PDF-1.4 half");
    const QString missing = QDir(m_dir).filePath(QStringLiteral("never.png"));
    BackgroundTask *task = BackgroundTask::get();
    if (source == QLatin1String("worker failed"))
        emit task->documentPdfFileExported(leftOver, false);
    else if (source == QLatin1String("pdf missing"))
        emit SignalBus::get()->pdfFileExported(QDir(m_dir).filePath(QStringLiteral("never.pdf")));
    else if (source == QLatin1String("picture missing"))
        emit SignalBus::get()->pictureFileExported(missing);
    else
        emit task->projectPdfFilesExported(m_dir, true, leftOver, true, false);
    QVERIFY(bar->fileButtons().isEmpty());
    QVERIFY(bar->isHidden());
    // Gives an opening that was merely posted the chance to arrive before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(m_urls.opened.isEmpty());
    QCOMPARE(bottomBarFileBytes(leftOver), QByteArray("%PDF-1.4 half"));
}

void TstBottomBar::pdfIsStampedOrLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("written by Qt") << "qt" << true;
    QTest::newRow("damaged") << "damaged" << false;
    QTest::newRow("empty") << "empty" << false;
}

void TstBottomBar::pdfIsStampedOrLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(bool, stamped);
    // The document fields are read back with this external tool, so without it there is nothing to
    // compare and the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo is not installed");
    auto bar = makeBar();
    UserRecentChoice::get()->setExportOpenPdfFile(true);
    const QString path = QDir(m_dir).filePath(QStringLiteral("garden.pdf"));
    QVERIFY(PdfTestFiles::writeQtPdf(path, 2));
    QByteArray bytes = bottomBarFileBytes(path);
    if (kind == QLatin1String("damaged"))
        bytes = bytes.left(bytes.size() * 2 / 3);
    else if (kind == QLatin1String("empty"))
        bytes.clear();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closed before the signal, so the bytes are on the disk and the handle is free when the bar
    // works on the file.
    file.close();

    emit BackgroundTask::get()->documentPdfFileExported(path, true);
    // Damaged and empty files get a button and are opened too: the export was reported as
    // successful and the file exists, so only the stamp is left out.
    QCOMPARE(bar->fileButtons().size(), 1);
    QTRY_COMPARE(m_urls.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    const QString expected = QStringLiteral("Quillory %1").arg(QString::fromLatin1(getQyAppVersion()));
    if (stamped) {
        QCOMPARE(PdfTestFiles::infoField(path, QStringLiteral("Creator")), expected);
        QCOMPARE(PdfTestFiles::infoField(path, QStringLiteral("Producer")), expected);
        // The page count shows that stamping changed the document fields without losing content.
        QCOMPARE(PdfTestFiles::infoField(path, QStringLiteral("Pages")), QStringLiteral("2"));
    } else {
        // Byte for byte, so a file that cannot be stamped must not even be rewritten.
        QCOMPARE(bottomBarFileBytes(path), bytes);
    }
    // No temporary file is left beside the output.
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QStringLiteral("garden.pdf")});
}

void TstBottomBar::fileButtonMenu_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("homePage");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("pdf file") << int(BottomBarFileButton::PdfFile) << false
                              << QStringList{"Open PDF File", "Always Open PDF File", "-", "Show in File Manager"};
    QTest::newRow("picture") << int(BottomBarFileButton::Picture) << false
                             << QStringList{"Open Picture", "Always Open Picture", "-", "Show in File Manager"};
    // The only kind without an "always" entry, which is why the test ends early for it.
    QTest::newRow("other file") << int(BottomBarFileButton::OtherFile) << false
                                << QStringList{"Open File", "-", "Show in File Manager"};
    QTest::newRow("pdf folder") << int(BottomBarFileButton::PdfFolder) << false
                                << QStringList{"Open PDF Folder", "Always Open PDF Folder"};
    QTest::newRow("site without home page")
        << int(BottomBarFileButton::WebsiteFolder) << false
        << QStringList{"Open Website Folder", "-", "Always Open Site Folder"};
    // The home page entries depend on index.html being in the folder: the same type without that
    // file has the shorter list above.
    QTest::newRow("site with home page") << int(BottomBarFileButton::WebsiteFolder) << true
                                         << QStringList{"Open Home Page", "Open Website Folder", "-",
                                                        "Always Open Home Page", "Always Open Site Folder"};
}

void TstBottomBar::fileButtonMenu()
{
    QFETCH(int, type);
    QFETCH(bool, homePage);
    QFETCH(QStringList, entries);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("output"));
    if (homePage)
        writeBottomBarFile(folder, QStringLiteral("index.html"), "<p>home</p>");
    // A folder is passed even for the file types; the menu is built from the type and, for
    // websites, from what the folder holds.
    BottomBarFileButton button(BottomBarFileButton::OutputType(type), folder);
    QCOMPARE(button.svgFilename(), BottomBarFileButton::iconOf(type));
    QCOMPARE(visibleEntries(button.menu()), entries);

    // Ticking an "always" entry writes the choice at once; the next menu reads it back.
    QAction *always = nullptr;
    // Keeps the last match, so for a website with a home page it is "Always Open Site Folder" that
    // gets ticked.
    for (QAction *action : button.menu()->actions()) {
        if (action->isVisible() && action->isCheckable())
            always = action;
    }
    if (type == BottomBarFileButton::OtherFile) {
        QVERIFY(!always);
        return;
    }
    QVERIFY(always);
    QVERIFY(!always->isChecked());
    always->trigger();
    // A second object, not the shared one the button uses, so seeing the new value proves that it
    // was written to common storage.
    UserRecentChoice reader;
    const QList<bool> stored = {reader.exportOpenPdfFile(), reader.exportOpenPicture(), reader.exportOpenPdfFolder(),
                                reader.exportOpenHomePage(), reader.exportOpenSiteFolder()};
    // Exactly one of the five choices is on, so the entry changed no choice but its own.
    QCOMPARE(stored.count(true), 1);
    // The list returned is not needed; the call is made so that the menu refreshes its ticks from
    // the stored choices.
    visibleEntries(button.menu());
    QVERIFY(always->isChecked());
    // Also puts the choice back for the rows that follow, which expect an unticked entry; init
    // resets only the PDF file and picture choices.
    always->trigger();
    QCOMPARE(reader.exportOpenPdfFile() || reader.exportOpenPicture() || reader.exportOpenPdfFolder()
                 || reader.exportOpenHomePage() || reader.exportOpenSiteFolder(),
             false);
}

void TstBottomBar::closeButtonTurnsThePreferenceOff()
{
    auto bar = makeBar();
    bar->onProjectRunRequested();
    QSignalSpy changed(PreferencesData::get(), &PreferencesData::viewShowStatusBarChanged);
    // Looked up by object name, so renaming the widget in the bar makes the check below fail.
    QWidget *close = bar->findChild<QWidget *>(QStringLiteral("btnClose"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(bar->isHidden());
    QVERIFY(!PreferencesData::get()->viewShowStatusBar());
    QCOMPARE(changed.size(), 1);
    // The toggle itself is hidden, not just covered by its hidden parent, since isHidden looks at
    // the widget's own flag.
    QVERIFY(bar->btnRun()->isHidden());
    // The toggles stay hidden until the next job request.
    bar->show();
    QVERIFY(bar->btnRun()->isHidden());
    bar->onProjectRunRequested();
    QVERIFY(bar->btnRun()->isVisible());
}

void TstBottomBar::windowTogglesShowAndHidePages()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    BottomBar *bar = window->bottomBar();
    QStackedWidget *stack = window->bottomStack();
    // Fixes the find page as the first page of the stack, before other pages are shown.
    QCOMPARE(stack->widget(0), static_cast<QWidget *>(window->findPage()));
    QVERIFY(stack->isHidden());

    // A job request shows its page, and its toggle follows.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("job"));
    emit SignalBus::get()->projectRunRequested(project);
    QVERIFY(bar->btnRun()->isVisible());
    QVERIFY(!stack->isHidden());
    QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(window->bottomOutputPages()->runStatusPage()));
    QVERIFY(bar->btnRun()->checked());
    // Ends the job but not the display: the page stays open and the toggle stays on, otherwise the
    // next click would show the page instead of hiding it.
    emit SignalBus::get()->projectStopRequested(project);

    // The toggle hides the page area and shows it again.
    QTest::mouseClick(bar->btnRun(), Qt::LeftButton);
    QVERIFY(stack->isHidden());
    QVERIFY(!bar->btnRun()->checked());
    QTest::mouseClick(bar->btnRun(), Qt::LeftButton);
    QVERIFY(!stack->isHidden());

    // The page's hide button collapses the toggle too.
    emit SignalBus::get()->hidingToolPageRequested(CustomToolPage::Bottom);
    QVERIFY(stack->isHidden());
    QVERIFY(!bar->hasToolPageOpen());

    // The View preference shows and hides the bar.
    PreferencesData::get()->setViewShowStatusBar(false, true);
    QVERIFY(bar->isHidden());
    PreferencesData::get()->setViewShowStatusBar(true, true);
    QVERIFY(bar->isVisible());

    // A website the build page exported gets a button.
    const QString site = TestEnvironment::makeTempDir(QStringLiteral("built"));
    // Emitted on the page's behalf, so the link from the build page to the bar is tested without
    // running a build.
    emit window->bottomOutputPages()->buildPage()->websiteExported(site);
    QCOMPARE(bar->fileButtons().size(), 1);
    QCOMPARE(bar->fileButtons().first()->outputType(), BottomBarFileButton::WebsiteFolder);
}

void TstBottomBar::closingTheBarHidesItsToolPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("run log, close button") << "run" << true;
    QTest::newRow("find page, close button") << "find" << true;
    // Closing through the preference must have the same effect as the close button, although no
    // click reaches the bar.
    QTest::newRow("publish log, View preference") << "publish" << false;
}

void TstBottomBar::closingTheBarHidesItsToolPage()
{
    QFETCH(QString, page);
    QFETCH(bool, closeButton);
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    BottomBar *bar = window->bottomBar();
    QStackedWidget *stack = window->bottomStack();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("job"));
    QWidget *expected = nullptr;
    BarButtonWidget *toggle = nullptr;
    if (page == QLatin1String("run")) {
        // A run request opens its page by itself, so no click is needed; clicking the toggle here
        // would close the page again.
        emit SignalBus::get()->projectRunRequested(project);
        emit SignalBus::get()->projectStopRequested(project);
        expected = window->bottomOutputPages()->runStatusPage();
        toggle = bar->btnRun();
    } else if (page == QLatin1String("publish")) {
        // Told to the bar alone, so the page does not open by way of a bus request and the click
        // below does it.
        bar->onProjectPublishRequested();
        expected = window->bottomOutputPages()->publishPage();
        toggle = bar->btnPublish();
        toggle->show();
        QTest::mouseClick(toggle, Qt::LeftButton);
    } else {
        expected = window->findPage();
        toggle = bar->btnFind();
        // The find toggle starts out hidden, and a simulated click needs a visible widget.
        toggle->show();
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    QTRY_VERIFY(!stack->isHidden());
    QCOMPARE(stack->currentWidget(), expected);
    QVERIFY(toggle->checked());

    // Both ways out have to leave the same state: bar and page area hidden, toggle off and no page
    // counted as open.
    if (closeButton)
        QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("btnClose")), Qt::LeftButton);
    else
        PreferencesData::get()->setViewShowStatusBar(false, true);

    QVERIFY(bar->isHidden());
    QVERIFY(stack->isHidden());
    QVERIFY(!toggle->checked());
    QVERIFY(!bar->hasToolPageOpen());
    // Turns the preference on again, which also serves to check that only the bar returns.
    PreferencesData::get()->setViewShowStatusBar(true, true);
    QVERIFY(bar->isVisible());
    // Showing the bar again does not bring the page back by itself.
    QVERIFY(stack->isHidden());
}

void TstBottomBar::grabBar()
{
    auto bar = makeBar(1000);
    bar->onWordsCounted(1234, 7021, 88);
    bar->onProjectBuildRequested();
    bar->onProjectRunRequested();
    // A running animation would make the picture depend on the moment it is taken, so the toggles
    // and the new file button are stopped before the grab.
    bar->btnExport()->stopAnimation();
    bar->btnRun()->stopAnimation();
    QVERIFY(bar->insertFileButton(BottomBarFileButton::PdfFile,
                                  writeBottomBarFile(m_dir, QStringLiteral("Garden notes, summer edition.pdf"), "x")));
    bar->fileButtons().first()->stopAnimation();
    // Shown after the button is added, so the picture has toggles, file button, progress and
    // counts side by side in 1000 pixels.
    bar->onShowProgressNotification(true, QStringLiteral("Exporting as a website..."));
    bar->onUpdateProgressNotification(QStringLiteral("Writing pages 3/8"), 40, false);
    QCoreApplication::processEvents();
    const QString fault = WidgetGrab::grabAndCheck(bar.get(), WidgetGrab::folder(QStringLiteral("bottombar")),
                                                   QStringLiteral("bottombar"));
    // The check returns a description of what is wrong with the picture, empty when it passes, and
    // that text becomes the failure message.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TstBottomBar)
#include "tst_bottombar.moc"
