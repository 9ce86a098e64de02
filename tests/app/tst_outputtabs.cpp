/*
 * Checks the tabbed output pane from the model up to the page. The model is tested alone for its
 * rows, roles and signals; then whole pages are driven through signals of their tab bar or direct
 * slot calls, and model, bar, current index and shown log must agree afterwards. The last test
 * feeds text in arbitrary pieces to the splitter of a child's output and checks the messages,
 * reason and error drawn from it. Qt Test runs a slot once for each row of its namesake ending in
 * _data.
 */
#include "app/output/BottomTabbedOutputPage.h"
#include "app/output/ChildOutputLines.h"
#include "app/output/OpenTabsModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomTabBar.h"
#include "app/widgets/CustomTabBarMoreButton.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A page whose tabs named in m_kept refuse to close, as a running site's does.
class RefusingPage : public BottomTabbedOutputPage
{
public:
    // Holds tab values, not indexes, so an entry still names its tab after other rows have gone.
    // Empty means that every tab may close.
    QStringList m_kept;
    // Grows by one entry for each question, refused or not, in the order asked.
    QStringList m_asked;
    bool canCloseTab(int index) override
    {
        // The index is turned into a value at once, because rows shift as tabs close and a stored
        // index could later name another tab.
        const QString value = openTabsModel()->itemValueOfIndex(index);
        m_asked << value;
        return !m_kept.contains(value);
    }
};

// Values come in row order, so comparing the result with a list checks the order of the tabs as
// well as which ones are left.
QStringList valuesOf(const OpenTabsModel *model)
{
    QStringList values;
    for (int row = 0; row < model->count(); ++row)
        values << model->itemValueOfIndex(row);
    return values;
}

// Fills the page with tabs "a", "b", … and writes each tab's value into its
// log, so that the shown log tells which tab is current.
void fill(BottomTabbedOutputPage &page, int count)
{
    // Needs a page without tabs: only then is row i the tab just added. For i = 2 the title is "C"
    // and the value "c"; the more-menu test answers by that title.
    for (int i = 0; i < count; ++i) {
        const QString value = QString(QChar('a' + i));
        page.openTabsModel()->addItem(value.toUpper(), value, QStringLiteral(":/icons/project.svg"));
        // The log is used straight after addItem, so the page has to create it while the row is
        // being inserted, not later from the event loop.
        page.textEditAt(i)->setPlainText(value);
    }
}

QString shownLog(const BottomTabbedOutputPage &page)
{
    // With no tab left the current index is -1; a null view then gives an empty string, which
    // matches the "" in the data rows.
    const QPlainTextEdit *view = page.textEditAt(page.currentIndex());
    return view ? view->toPlainText() : QString();
}

} // namespace

class TestOutputTabs : public QObject
{
    Q_OBJECT

private slots:
    void modelAddsOncePerValue();
    void modelRemovals_data();
    void modelRemovals();
    void modelClippedFlags();
    void closingTabs_data();
    void closingTabs();
    void closingOthersAndAllAskEveryTab_data();
    void closingOthersAndAllAskEveryTab();
    void clippedTabsInMoreMenu();
    void childLinesSurviveSplitReads_data();
    void childLinesSurviveSplitReads();
};

void TestOutputTabs::modelAddsOncePerValue()
{
    OpenTabsModel model;
    // Both spies are attached before the first add, so they count the insertions from the very
    // start.
    QSignalSpy inserted(&model, &OpenTabsModel::rowsInserted);
    QSignalSpy counted(&model, &OpenTabsModel::countChanged);
    QCOMPARE(model.addItem(QStringLiteral("One"), QStringLiteral("/p/one"), QStringLiteral(":/icons/project.svg")), 0);
    QCOMPARE(model.addItem(QStringLiteral("Two"), QStringLiteral("/p/two"), QString()), 1);
    // The value is the key. Adding "/p/one" again returns its existing row 0, keeps the title
    // "One" and emits nothing, hence two signals for three calls.
    QCOMPARE(model.addItem(QStringLiteral("Again"), QStringLiteral("/p/one"), QString()), 0);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(counted.count(), 2);
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.getItemByIndex(0).itemText(), QStringLiteral("One"));
    QCOMPARE(model.data(model.index(0), OpenTabsModel::ItemValueRole).toString(), QStringLiteral("/p/one"));
    QCOMPARE(model.data(model.index(0), OpenTabsModel::ItemIconFileRole).toString(),
             QStringLiteral(":/icons/project.svg"));
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("Two"));
    // The model has rows 0 and 1 only. Here and in the two checks with 7 and -1, a row out of
    // range must yield an invalid or empty result.
    QVERIFY(!model.data(model.index(5), Qt::DisplayRole).isValid());
    // Pins the role's number, which is Qt::UserRole (256) plus 4, so that renumbering the roles
    // fails here.
    QCOMPARE(int(OpenTabsModel::ItemClippedRole), 260);
    QCOMPARE(model.roleNames().value(OpenTabsModel::ItemTextRole), QByteArray("itemText"));
    QCOMPARE(model.itemValueOfIndex(7), QString());
    QVERIFY(!model.getItemByIndex(-1).isValid());
}

void TestOutputTabs::modelRemovals_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");
    // Counts rowsRemoved signals, which is one for each contiguous range, not one for each row.
    QTest::addColumn<int>("removals");

    QTest::newRow("one") << "index" << 1 << QStringList{"a", "c", "d"} << 1;
    QTest::newRow("outside") << "index" << 9 << QStringList{"a", "b", "c", "d"} << 0;
    // The rows to go lie on both sides of "b": row 0 and rows 2 to 3, so two ranges and two
    // signals. Keeping the first or last row leaves a single range.
    QTest::newRow("others of the second") << "others" << 1 << QStringList{"b"} << 2;
    QTest::newRow("others of the first") << "others" << 0 << QStringList{"a"} << 1;
    QTest::newRow("others of the last") << "others" << 3 << QStringList{"d"} << 1;
    // The row is not used here, as clearItems takes none.
    QTest::newRow("all") << "all" << -1 << QStringList{} << 1;
}

void TestOutputTabs::modelRemovals()
{
    QFETCH(QString, operation);
    QFETCH(int, row);
    QFETCH(QStringList, left);
    QFETCH(int, removals);
    OpenTabsModel model;
    for (const char *value : {"a", "b", "c", "d"})
        model.addItem(QString::fromLatin1(value), QString::fromLatin1(value), QString());
    // Attached after the four adds, so that their countChanged signals are not counted.
    QSignalSpy removed(&model, &OpenTabsModel::rowsRemoved);
    QSignalSpy counted(&model, &OpenTabsModel::countChanged);
    if (operation == QLatin1String("index"))
        model.removeByIndex(row);
    else if (operation == QLatin1String("others"))
        model.removeOthersExceptIndex(row);
    else
        model.clearItems();
    QCOMPARE(valuesOf(&model), left);
    QCOMPARE(removed.count(), removals);
    // The count is announced once per operation, even when two ranges were removed, and not at all
    // when nothing went.
    QCOMPARE(counted.count(), removals > 0 ? 1 : 0);
}

void TestOutputTabs::modelClippedFlags()
{
    OpenTabsModel model;
    for (const char *value : {"a", "b", "c"})
        model.addItem(QString::fromLatin1(value), QString::fromLatin1(value), QString());
    QSignalSpy changed(&model, &OpenTabsModel::dataChanged);
    QSignalSpy clipped(&model, &OpenTabsModel::clippedCountChanged);
    // Only the first call changes anything: the second repeats the same flag and the third names a
    // row that does not exist. One signal of each kind is therefore expected.
    model.setItemClipped(2, true);
    model.setItemClipped(2, true);
    model.setItemClipped(7, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(clipped.count(), 1);
    QCOMPARE(model.clippedCount(), 1);
    QCOMPARE(model.clippedItems().size(), 1);
    QCOMPARE(model.clippedItems().first().itemValue(), QStringLiteral("c"));
}

void TestOutputTabs::closingTabs_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("newCurrent");
    QTest::addColumn<QString>("shown");

    // Closing the current tab moves to its left neighbour: of a, b, c with "b" closed, "a" is
    // shown.
    QTest::newRow("middle, current") << 3 << 1 << 1 << 0 << "a";
    // The same tab stays current, but its index drops from 1 to 0 because a row before it went.
    QTest::newRow("before the current") << 3 << 1 << 0 << 0 << "b";
    QTest::newRow("after the current") << 3 << 1 << 2 << 1 << "b";
    // There is no left neighbour, so the index stays 0 and the next tab, "b", moves into it.
    QTest::newRow("first, current") << 2 << 0 << 0 << 0 << "b";
    QTest::newRow("the only one") << 1 << 0 << 0 << -1 << "";
}

void TestOutputTabs::closingTabs()
{
    QFETCH(int, tabs);
    QFETCH(int, current);
    QFETCH(int, closed);
    QFETCH(int, newCurrent);
    QFETCH(QString, shown);
    BottomTabbedOutputPage page;
    fill(page, tabs);
    page.setCurrentIndex(current);
    QSignalSpy hiding(SignalBus::get(), &SignalBus::hidingToolPageRequested);

    // The checks follow with no event loop in between, so the page must finish closing within this
    // emit.
    emit page.tabBar()->tabClosingRequested(closed);

    QCOMPARE(page.openTabsModel()->count(), tabs - 1);
    QCOMPARE(page.tabBar()->count(), tabs - 1);
    QCOMPARE(page.currentIndex(), newCurrent);
    QCOMPARE(page.tabBar()->currentIndex(), newCurrent);
    // The log is checked besides the indexes, since a right index could still go with the wrong
    // text view.
    QCOMPARE(shownLog(page), shown);
    // Only when the last tab goes is the pane asked to hide, once and naming the bottom one.
    QCOMPARE(hiding.count(), tabs == 1 ? 1 : 0);
    if (tabs == 1)
        QCOMPARE(hiding.first().first().toInt(), int(CustomToolPage::Bottom));
}

void TestOutputTabs::closingOthersAndAllAskEveryTab_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("shown");

    QTest::newRow("others, none running") << false << QStringList{} << QStringList{"b"} << "b";
    // "d" was current and stays open, yet "b" is shown: the tab whose others are closed becomes
    // the current one.
    QTest::newRow("others, one running") << false << QStringList{"d"} << QStringList{"b", "d"} << "b";
    QTest::newRow("all, none running") << true << QStringList{} << QStringList{} << "";
    // The current "d" closes while "a" and "c" refuse; the page then shows "a", not the nearer
    // "c".
    QTest::newRow("all, two running") << true << QStringList{"a", "c"} << QStringList{"a", "c"} << "a";
}

void TestOutputTabs::closingOthersAndAllAskEveryTab()
{
    QFETCH(bool, all);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, left);
    QFETCH(QString, shown);
    RefusingPage page;
    fill(page, 4);
    page.m_kept = kept;
    // Makes a tab other than the requested row 1 current, so that the page has to change its
    // current tab in each data row.
    page.setCurrentIndex(3);

    if (all)
        emit page.tabBar()->closingAllRequested(1);
    else
        emit page.tabBar()->closingOthersRequested(1);

    QCOMPARE(valuesOf(page.openTabsModel()), left);
    QCOMPARE(page.tabBar()->count(), left.size());
    QCOMPARE(shownLog(page), shown);
    // Every tab that would go was asked; the kept one was not.
    QStringList expectedAsked{"a", "b", "c", "d"};
    if (!all)
        expectedAsked.removeAll(QStringLiteral("b"));
    // Comparing whole lists also requires that each tab is asked exactly once and in row order.
    QCOMPARE(page.m_asked, expectedAsked);
}

void TestOutputTabs::clippedTabsInMoreMenu()
{
    BottomTabbedOutputPage page;
    fill(page, 3);
    QVERIFY(page.tabBar()->buttonMore()->isHidden());
    // Takes the indexes of the clipped tabs, here row 2, "c". The flag in the model and the
    // visible button both follow from this call.
    page.onClippedIndexesChanged({2});
    QCOMPARE(page.openTabsModel()->clippedCount(), 1);
    QVERIFY(!page.tabBar()->buttonMore()->isHidden());

    ScriptedModalCalls modal;
    // The answer is queued before the press, because the menu's result is checked as soon as the
    // call returns.
    modal.answers << QStringLiteral("C");
    page.onButtonMorePressed(QPoint(10, 10));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, QStringLiteral("C"));
    QCOMPARE(page.currentIndex(), 2);
    QCOMPARE(shownLog(page), QStringLiteral("c"));

    // The list replaces the earlier one rather than adding to it, so an empty list clears the flag
    // of row 2 and hides the button.
    page.onClippedIndexesChanged({});
    QCOMPARE(page.openTabsModel()->clippedCount(), 0);
    QVERIFY(page.tabBar()->buttonMore()->isHidden());
}

void TestOutputTabs::childLinesSurviveSplitReads_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("error");

    const QString json = QStringLiteral("{\"done\":false,\"progressPercent\":25,\"message\":\"Processing assets...\"}");
    // Plain status lines tell nothing of how the child ended.
    QTest::newRow("whole") << QStringList{json + "\nplain status\n"} << QStringList{"Processing assets..."}
                           << "Processing assets..." << QString();
    QTest::newRow("split inside the json")
        << QStringList{json.left(20), json.mid(20) + "\n"} << QStringList{"Processing assets..."}
        << "Processing assets..." << QString();
    // The last piece has no line end, so its message comes out only through finish(). As the later
    // message it also becomes the reason.
    QTest::newRow("split before the line end")
        << QStringList{"plain\n" + json, "\n", "{\"done\":true,\"progressPercent\":100,\"message\":\"http://127.0.0.1:3000\"}"}
        << QStringList{"Processing assets...", "http://127.0.0.1:3000"} << "http://127.0.0.1:3000" << QString();
    // The text is plain ASCII, so one QChar is one byte. The lambda is called on the spot to build
    // the list.
    QTest::newRow("one byte at a time")
        << [&]() {
               QStringList bytes;
               for (const QChar c : json + "\n")
                   bytes << QString(c);
               return bytes;
           }()
        << QStringList{"Processing assets..."} << "Processing assets..." << QString();
    // None of these lines gives a message: blanks, JSON without a message, JSON with an empty one,
    // and text that is not JSON.
    QTest::newRow("empty and invalid lines")
        << QStringList{"\n\n  \n{\"done\":true,\"progressPercent\":5}\n{\"message\":\"\"}\nnot json\n"} << QStringList{}
        << QString() << QString();
    // With debug logging on, the log's lines come after everything else.
    QTest::newRow("debug log after the failure")
        << QStringList{json + "\n[Operation cancelled]: No user account found\n"
                              "2026-12-16 02:41:07.311 [I] ProjectSiteUploader::finish - cancelled: No user account found\n"
                              "2026-12-16 02:41:07.402 [D] DatabaseManager::close - Closing database\n"}
        << QStringList{"Processing assets..."} << "[Operation cancelled]: No user account found"
        << "[Operation cancelled]: No user account found";
    // The warning replaces the earlier message as the reason, without its time and level mark, but
    // is no error. The debug line after it changes nothing.
    QTest::newRow("warning after the message")
        << QStringList{json + "\n2026-12-16 02:41:07.311 [W] ProjectSiteRunner - the port is taken\n"
                              "2026-12-16 02:41:07.402 [D] ProjectSiteRunner - trying the next port\n"}
        << QStringList{"Processing assets..."} << "ProjectSiteRunner - the port is taken" << QString();
    // A critical line sets both the reason and the error, yet is not listed among the progress
    // messages.
    QTest::newRow("critical log line is an error")
        << QStringList{"2026-12-16 02:41:07.311 [C] HttpService - cannot listen\n"} << QStringList{}
        << "HttpService - cannot listen" << "HttpService - cannot listen";
    // A later progress message takes over as the reason and clears the error told before it.
    QTest::newRow("a message after the error")
        << QStringList{"[Operation cancelled]: Time out\n" + json + "\n"} << QStringList{"Processing assets..."}
        << "Processing assets..." << QString();
}

void TestOutputTabs::childLinesSurviveSplitReads()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, messages);
    QFETCH(QString, reason);
    QFETCH(QString, error);
    ChildOutputLines lines;
    QStringList complete;
    // append() hands back just the lines completed so far; an unfinished rest waits for the next
    // piece.
    for (const QString &piece : pieces)
        complete << lines.append(piece);
    // Must come after the last piece: it releases a final line that never got its line end.
    complete << lines.finish();
    QStringList texts;
    for (const ProcessMessage &message : ChildOutputLines::progressMessages(complete))
        texts << message.message();
    QCOMPARE(texts, messages);
    QCOMPARE(lines.reason(), reason);
    QCOMPARE(lines.lastError(), error);
    // After a reset the object must be as new: no reason, no error and no unfinished line left
    // over.
    lines.reset();
    QCOMPARE(lines.reason(), QString());
    QCOMPARE(lines.lastError(), QString());
    QCOMPARE(lines.finish(), QStringList());
}

// The class is declared in a .cpp, so moc's output is included below it; without that the members
// Q_OBJECT declares would have no definition.
QUILLORY_TEST_MAIN_GUI(TestOutputTabs)
#include "tst_outputtabs.moc"
