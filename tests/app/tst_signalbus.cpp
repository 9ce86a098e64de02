/*
 * Checks SignalBus in two ways: its Qt meta-object is compared with the signal table below, and
 * its single instance is exercised with real connections. The table feeds both declaration tests,
 * one going from the list to the class and the other from the class back to the list, so a signal
 * that is added, removed or given other parameters has to be changed in both places. The remaining
 * tests fetch the instance through get() and share it, since it belongs to the application and not
 * to a test. Their listeners are local objects, so the connections end with the test function that
 * made them.
 */
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "app/shell/SignalBus.h"

#include <QMetaMethod>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// Every signal of the hub, as declared, with its parameter types.
const char *const EXPECTED_SIGNALS[] = {
    "activateMainWindow()",
    "trayIconMenuPreferencesTriggered()",
    "windowActivated()",
    "windowDeactivated()",
    "escKeyPressed()",
    "takingScreenshotRequested(qlonglong,QString)",
    "takingScreenshotFinished(qlonglong,QString,QString)",
    "takingScreenshotCancelled()",
    "leftColumnStateChanged(bool)",
    "centralColumnStateChanged(bool)",
    "rightColumnStateChanged(bool)",
    "layoutSwitcherChanged(bool,bool,bool)",
    "mindMapViewToggled(bool)",
    "projectFolderOpened(QModelIndex)",
    "projectOpenedFromListView(QString)",
    "openProjectOfNewDocumentOrFolder(QString)",
    "newDocumentCreated(QModelIndex)",
    "newFolderCreated(QModelIndex)",
    "currentTabChanged(QString)",
    "tabSelectedByUser(QString)",
    "requestingImageThumbnails()",
    "imageThumbnailsGenerated(QString,QString,QStringList)",
    "markdownHtmlPreviewRequested(QString,QString,double)",
    "richTextHtmlPreviewRequested(QString,QString,double)",
    "previewNotFound()",
    "printPreviewNotFound()",
    "previewSaveAsPdf()",
    "previewSaveAsPdfSettings()",
    "previewSaveAsPicture()",
    "previewSaveAsPictureSettings()",
    "previewShowDocInfo()",
    "pdfFileExported(QString)",
    "pictureFileExported(QString)",
    "otherFileExported(QString)",
    "showPreviewCustomiseStyle(bool)",
    "previewRefreshRequired()",
    "previewStyleChanging(QString,QString,bool)",
    "showAppearanceEditDialog(QString,QString)",
    "outlineHeadingsBuilt(QString,std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>>,bool)",
    "outlineNotFound()",
    "scrollRatioChanged(QString,QString,double)",
    "mouseMoveInDocumentEditor(int,int)",
    "mouseLeaveDocumentEditor()",
    "mouseLeaveEditorContainer()",
    "beforeAppClosing()",
    "appearanceModified(QString)",
    "fileActivated(QString)",
    "openingFileTab(QString,bool)",
    "fileAddedInternally(QString)",
    "fileModifiedInternally(qlonglong,QString,QString)",
    "projectCountChanged()",
    "openFilesCountChanged(int)",
    "updatingWindowTitle()",
    "wordsCountNotFound()",
    "outlineSelectionChanged(int)",
    "mindMapSelectionChanged(int)",
    "mindMapUndoTriggered(QString)",
    "mindMapRedoTriggered(QString)",
    "mindMapThemeThumbnailSelected(QString)",
    "mindMapThemeThumbnailCopyIconClicked(QString)",
    "mindMapThemeThumbnailEditIconClicked(QString)",
    "mindMapThemeContentChanged(QString)",
    "outlineActivated(int)",
    "outlineMovingSectionBefore(std::shared_ptr<OutlineHeading>,std::shared_ptr<OutlineHeading>)",
    "outlineMovingSectionAfter(std::shared_ptr<OutlineHeading>,std::shared_ptr<OutlineHeading>)",
    "outlineMovingSectionInto(std::shared_ptr<OutlineHeading>,std::shared_ptr<OutlineHeading>)",
    "outlineCopyingSectionInto(std::shared_ptr<OutlineHeading>,std::shared_ptr<OutlineHeading>)",
    "outlineDeletingSection(std::shared_ptr<OutlineHeading>)",
    "outlineInsertingSectionInto(std::shared_ptr<OutlineHeading>,QString,int)",
    "outlineInsertingSectionAfter(std::shared_ptr<OutlineHeading>,QString)",
    "outlineRenamingSection(std::shared_ptr<OutlineHeading>,QString)",
    "hidingToolPageRequested(int)",
    "projectRunRequested(QString)",
    "projectStopRequested(QString)",
    "projectBuildRequested(QString,QString,bool,QString,bool)",
    "projectPublishRequested(QString,QString,QString,QString,bool)",
    "openCurrentWebPage(QString)",
    "updateSplashFilesProgress(int,int)",
    "showProgressNotification(bool,QString)",
    "updateProgressNotification(QString,int,bool)",
    "backupRequested()",
    "backupFinished()",
    "restoreBackupRequested(QString)",
    "restoreBackupFinished(QString)",
    "deleteBackupRequested(QString)",
    "deleteBackupFinished()",
    "newFolderMenuSelected()",
    "newDocumentMenuSelected()",
    "closeProjectMenuSelected()",
    "closeAllProjectsMenuSelected()",
    "undoMenuSelected()",
    "redoMenuSelected()",
    "cutMenuSelected()",
    "copyMenuSelected()",
    "pasteMenuSelected()",
    "findMenuSelected()",
    "replaceMenuSelected()",
    "insertImageMenuSelected()",
    "insertTableMenuSelected()",
    "insertHorizontalLineMenuSelected()",
    "insertCodeBlockMenuSelected()",
    "heading1MenuSelected()",
    "heading2MenuSelected()",
    "heading3MenuSelected()",
    "heading4MenuSelected()",
    "heading5MenuSelected()",
    "heading6MenuSelected()",
    "increaseHeadingLevelMenuSelected()",
    "decreaseHeadingLevelMenuSelected()",
    "cancelHeadingMenuSelected()",
    "boldTextMenuSelected()",
    "italicTextMenuSelected()",
    "strikethroughTextMenuSelected()",
    "underlineTextMenuSelected()",
    "markTextMenuSelected()",
    "bigSizeTextMenuSelected()",
    "smallSizeTextMenuSelected()",
    "subscriptTextMenuSelected()",
    "superscriptTextMenuSelected()",
    "hyperlinkMenuSelected()",
    "blockquoteMenuSelected()",
    "orderedListMenuSelected()",
    "unorderedListMenuSelected()",
    "taskListMenuSelected()",
    "inlineCodeMenuSelected()",
    "editorOnlyMenuSelected(bool)",
    "viewTabBarMenuSelected(bool)",
    "runMenuSelected()",
    "stopMenuSelected()",
    "windowCloseMenuSelected()",
    "windowCloseAllMenuSelected()",
    "windowTabMenuSelected(int)",
    "previousWindowTabMenuSelected()",
    "nextWindowTabMenuSelected()",
    "fileAddedExternally(QString)",
    "fileRenamedExternally(QString,QString)",
    "fileModifiedExternally(QString)",
    "fileDeletedExternally(QString)",
};

} // namespace

// QtTest runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row.
class TstSignalBus : public QObject
{
    Q_OBJECT

private slots:
    void declaresSignal_data();
    void declaresSignal();
    void declaresOnlyTheListedSignals();
    void getReturnsOneInstanceAndLogsOnce();
    void deletedListenerReceivesNothing();
    void workerThreadEmissionArrivesOnGuiThread();
};

// Makes one row per table entry, tagged with the signature as written, so a missing signal is
// reported by name while the other rows still run.
void TstSignalBus::declaresSignal_data()
{
    QTest::addColumn<QByteArray>("signature");
    // The meta-object stores signatures in normalised form, without needless spaces or const
    // references, and looks them up by exact text. Normalising here keeps a mere difference in
    // spelling from looking like a missing signal.
    for (const char *signature : EXPECTED_SIGNALS)
        QTest::newRow(signature) << QMetaObject::normalizedSignature(signature);
}

// Looks up one signature and requires the class itself to declare it as a public signal returning
// void.
void TstSignalBus::declaresSignal()
{
    QFETCH(QByteArray, signature);
    const QMetaObject &meta = SignalBus::staticMetaObject;
    const int index = meta.indexOfSignal(signature.constData());
    // indexOfSignal() also searches the base classes and gives -1 when nothing matches. Inherited
    // signals have indexes below methodOffset(), so this one comparison rejects both an unknown
    // signature and one that merely comes from QObject.
    QVERIFY2(index >= meta.methodOffset(), signature.constData());
    const QMetaMethod method = meta.method(index);
    QCOMPARE(method.access(), QMetaMethod::Public);
    QCOMPARE(method.returnType(), int(QMetaType::Void));
}

// The reverse of declaresSignal(): walks what the class declares and requires it to equal the
// table. Without it, a signal added to the class but not to the table would go unnoticed.
void TstSignalBus::declaresOnlyTheListedSignals()
{
    QSet<QByteArray> expected;
    for (const char *signature : EXPECTED_SIGNALS)
        expected.insert(QMetaObject::normalizedSignature(signature));
    // A set drops duplicates, so this count fails when an entry is repeated or when two entries
    // normalise to the same signature. It has to be raised or lowered together with the table.
    QCOMPARE(expected.size(), 138);

    // No slots, no invokables, no properties of its own: only the signals above.
    const QMetaObject &meta = SignalBus::staticMetaObject;
    QSet<QByteArray> declared;
    // Starting at methodOffset() skips the methods inherited from QObject. A signal with a default
    // argument appears here once for each way it can be called, and each shorter form would then
    // need its own table entry.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QVERIFY2(method.methodType() == QMetaMethod::Signal, method.methodSignature().constData());
        declared.insert(method.methodSignature());
    }
    // Equal values mean that the class adds no properties to the inherited ones.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    // Sets have no order, so signals may be declared in a different order from the table.
    QCOMPARE(declared, expected);
}

// Requires repeated calls of get() to give one pointer, owned by the application object, and the
// creation message to be logged at most once.
void TstSignalBus::getReturnsOneInstanceAndLogsOnce()
{
    // The capture starts before get() is called, or a creation message from the next line would be
    // missed.
    LogCapture capture;
    SignalBus *const first = SignalBus::get();
    QVERIFY(first);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(SignalBus::get(), first);
    // As a child of the application object, the bus is deleted along with it, so callers must not
    // delete it.
    QCOMPARE(first->parent(), QCoreApplication::instance());
    // The first call may have come from an earlier test function: at most one line.
    const QStringList created = capture.texts(QtDebugMsg).filter(QStringLiteral("SignalBus::get"));
    QVERIFY(created.size() <= 1);
    for (const QString &line : created)
        QCOMPARE(line, QStringLiteral("SignalBus::get - created new SignalBus instance."));
    // Empties the capture so that a creation line from the first call cannot count against the
    // next check, which allows no line at all.
    capture.clear();
    SignalBus::get();
    QVERIFY(capture.texts(QtDebugMsg).filter(QStringLiteral("SignalBus::get")).isEmpty());
}

// Shows that a connection made with a context object ends when that object is deleted, while other
// listeners of the same signal go on hearing it.
void TstSignalBus::deletedListenerReceivesNothing()
{
    SignalBus *const bus = SignalBus::get();
    int heardByKept = 0;
    int heardByDeleted = 0;
    QObject kept;
    auto *doomed = new QObject;
    // The third argument ties the lambda to an object's lifetime. The lambdas write to local
    // counters, and the bus outlives this function, so a connection without a context would later
    // write to variables that are gone. Since kept is declared after the counters, it is destroyed
    // before them.
    connect(bus, &SignalBus::fileActivated, &kept, [&](const QString &) { ++heardByKept; });
    connect(bus, &SignalBus::fileActivated, doomed, [&](const QString &) { ++heardByDeleted; });

    emit bus->fileActivated(QStringLiteral("/p/a.md"));
    // Deleted at once and not with deleteLater(), which would leave the listener connected during
    // the next emission.
    delete doomed;
    emit bus->fileActivated(QStringLiteral("/p/b.md"));

    // Bus and listeners share a thread, so the lambdas run inside emit and the counts are final
    // here: the deleted listener heard a.md, the kept one a.md and b.md.
    QCOMPARE(heardByDeleted, 1);
    QCOMPARE(heardByKept, 2);
}

// Emits from a second thread and checks that the listener's code runs on the thread the listener
// lives in, and not before that thread's event loop turns.
void TstSignalBus::workerThreadEmissionArrivesOnGuiThread()
{
    // Fetched here and handed to the worker as a pointer, so get() is not called from the worker
    // thread.
    SignalBus *const bus = SignalBus::get();
    QThread *const gui = QThread::currentThread();
    QStringList received;
    bool onGui = false;
    QObject listener;
    // The default connection type compares the emitting thread with the listener's thread at each
    // emission. They differ here, so the arguments are copied into an event for the listener's
    // thread.
    connect(bus, &SignalBus::imageThumbnailsGenerated, &listener,
            [&](const QString &projectPath, const QString &, const QStringList &imagePaths) {
                onGui = QThread::currentThread() == gui;
                // Joins the first and third arguments into one list, so a single comparison covers
                // both and shows that the string list crossed the threads whole.
                received = QStringList{projectPath} + imagePaths;
            });

    // A plain thread: its join is visible to the thread sanitizer.
    std::thread worker([bus]() {
        emit bus->imageThumbnailsGenerated(QStringLiteral("/p"), QStringLiteral("/p/a.md"),
                                           {QStringLiteral("/p/x.png"), QStringLiteral("/p/y.png")});
    });
    // After the join the emission is complete, so an empty list in the next check means queued and
    // not merely late. It also has to come before any check that can return early, because
    // destroying a joinable std::thread terminates the program.
    worker.join();

    QVERIFY(received.isEmpty()); // queued, not yet delivered
    // Turns the event loop until the queued call has been delivered or the time limit passes.
    QTRY_COMPARE(received, QStringList({"/p", "/p/x.png", "/p/y.png"}));
    QVERIFY(onGui);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QUILLORY_TEST_MAIN_GUI(TstSignalBus)
#include "tst_signalbus.moc"
