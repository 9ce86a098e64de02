// The main window as the program builds it (its own editors, dialogs and
// tray icon), reached the way a writer reaches it: keys pressed in an
// editor, menu and tray entries chosen. Each test checks what the command
// must show on screen or write on disk.

#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/editing/thumbnails/ImageThumbnailsPanel.h"
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"
#include "app/export/UserRecentChoice.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/richtext/RichTextPanels.h"
#include "app/shell/SignalBus.h"
#include "app/shell/SystemTrayIcon.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/widgets/CustomTabButtonFlat.h"
#include "app/widgets/SvgButton.h"
#include "app/worker/BackgroundTask.h"
#include "app/workspace/CentralWorkspace.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/TestKeys.h"
#include "support/WidgetGrab.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <jwt.h>

#include <cstdlib>
#include <memory>

namespace {

const char *WC_ISSUER = "https://login.quillory.test/";

QString wcWriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

QByteArray wcReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A rich-text document as the program writes one: the sample letter.
QString wcRichTextDocument(const QString &folder, const QString &name)
{
    return wcWriteFile(folder + QLatin1Char('/') + name,
                       wcReadFile(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt")));
}

DocumentEditPanel *wcCurrentPanel(MainWindow *window)
{
    auto *pages = window->centralWorkspace()->findChild<QStackedWidget *>(QStringLiteral("pageStack"));
    return pages ? qobject_cast<DocumentEditPanel *>(pages->currentWidget()) : nullptr;
}

// Closes a dialog run modally the way a writer does: Escape once it shows.
int wcCloseWhenShown(QDialog &dialog)
{
    QTimer::singleShot(0, &dialog, [&dialog]() {
        if (QTest::qWaitForWindowExposed(&dialog))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.reject();
    });
    return dialog.exec();
}

// Renames the map's topic at the path as the writer does: the topic opened
// for its name, the name typed over the old one, then Return.
void wcTypeTopicName(MindMapView *map, const std::vector<int> &path, const QString &name)
{
    tidytree::TreeGraphicsScene *scene = map->treeScene();
    QTRY_VERIFY(scene->itemOfPath(path));
    scene->setSelectedPath(path);
    scene->restoreSelection();
    tidytree::TreeGraphicsItem *item = scene->itemOfPath(path);
    item->startEditing();
    QTRY_VERIFY(item->hasFocus());
    QTest::keyClick(map->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(map->viewport(), name);
    QTest::keyClick(map->viewport(), Qt::Key_Return);
}

} // namespace

class TestWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findKeysOpenTheFindBar_data();
    void findKeysOpenTheFindBar();
    void altDigitSelectsTabBeforeWindowMenuOpened();
    void trayDialogsCloseWithoutCrash_data();
    void trayDialogsCloseWithoutCrash();
    void saveAsCommandsAddTheExtension_data();
    void saveAsCommandsAddTheExtension();
    void mindMapEditDialogIsTheWorkspaces();
    void mapFollowsAnUndoAfterTabClicks();
    void closingProjectKeepsPreviewColumn();
    void restartedWindowPreviewsAndCountsCurrentTab();
    void ctrlWClosesThePrintPreview();
    void insertPicturePopupIsActiveAndOnScreen();

private:
    // The production window, shown and active, with a project of its own.
    void makeWindow(const QString &projectName);
    // Opens a document in a tab and waits until its editor holds the text.
    DocumentEditPanel *openDocument(const QString &path);
    QString signToken() const;

    std::unique_ptr<MainWindow> m_window;
    QString m_project;
    TestKeyPair m_keys;
    QString m_keysDir;
};

void TestWindowCommands::initTestCase()
{
    // The login's keys, before anything asks for the account: it reads them once.
    m_keysDir = TestEnvironment::makeTempDir(QStringLiteral("traykeys"));
    m_keys = TestKeyPair::make(m_keysDir);
    if (m_keys.isValid()) {
        QSettings settings;
        settings.setValue(HostingSettings::TOKEN_ISSUER_KEY, QString::fromLatin1(WC_ISSUER));
        settings.setValue(HostingSettings::TOKEN_PUBLIC_KEY_KEY, QString::fromLatin1(m_keys.publicKeyPem));
        // Nothing leaves this machine: the service address leads nowhere.
        settings.setValue(HostingSettings::WEBSITE_BASE_URL_KEY, QStringLiteral("http://127.0.0.1:9"));
        settings.sync();
    }
    registerMarkdownPanels();
    registerRichTextPanels();
    ImageThumbnailsPopup::registerForEditors();
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

void TestWindowCommands::init()
{
    WorkspaceTest::showAllColumns();
    AppConfigDatabase::instance()->projectDao.removeAll();
    AppConfigDatabase::instance()->projectFileDao.removeAll();
}

void TestWindowCommands::cleanup()
{
    MainWindow::set(nullptr);
    m_window.reset();
}

void TestWindowCommands::makeWindow(const QString &projectName)
{
    m_window = WorkspaceTest::makeMainWindow();
    MainWindow::set(m_window.get());
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_project = ToolbarTest::makeProject(projectName);
    m_window->openProjectFolder(m_project);
}

DocumentEditPanel *TestWindowCommands::openDocument(const QString &path)
{
    m_window->openFileTab(path);
    DocumentEditPanel *panel = wcCurrentPanel(m_window.get());
    if (!panel || panel->filePath() != path)
        return nullptr;
    if (!QTest::qWaitFor([panel]() { return !panel->documentEdit()->toPlainText().trimmed().isEmpty(); }, 20000))
        return nullptr;
    m_window->activateWindow();
    panel->setFocusInEditor();
    if (!QTest::qWaitFor([panel]() { return panel->documentEdit()->hasFocus(); }, 10000))
        return nullptr;
    return panel;
}

// ---- Keys ----

void TestWindowCommands::findKeysOpenTheFindBar_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("replaceShown");
    const QKeySequence find(QKeySequence::Find);
    const QKeySequence replace(QStringLiteral("Ctrl+R"));
    QTest::newRow("Markdown, find") << QStringLiteral("notes.md") << find << false;
    QTest::newRow("Markdown, replace") << QStringLiteral("notes.md") << replace << true;
    QTest::newRow("rich text, find") << QStringLiteral("letter.rtxt") << find << false;
    QTest::newRow("rich text, replace") << QStringLiteral("letter.rtxt") << replace << true;
}

void TestWindowCommands::findKeysOpenTheFindBar()
{
    QFETCH(QString, document);
    QFETCH(QKeySequence, keys);
    QFETCH(bool, replaceShown);
    makeWindow(QStringLiteral("Find"));
    const QString path = document.endsWith(QLatin1String(".md"))
                             ? wcWriteFile(m_project + QLatin1Char('/') + document, "# Seeds\n\nSow the beans.\n")
                             : wcRichTextDocument(m_project, document);
    DocumentEditPanel *panel = openDocument(path);
    QVERIFY(panel);
    const QString before = panel->documentEdit()->toPlainText();
    FindReplacePanel *bar = panel->findReplacePanel();
    QVERIFY(!bar->lineEditFind()->isVisible());

    QTest::keySequence(panel->documentEdit(), keys);
    QTRY_VERIFY(bar->lineEditFind()->isVisible());
    QTRY_VERIFY(bar->lineEditFind()->hasFocus());
    QCOMPARE(bar->lineEditReplace()->isVisible(), replaceShown);
    // The word typed next is searched for, not written into the document.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("beans"));
    QCOMPARE(bar->lineEditFind()->text(), QStringLiteral("beans"));
    QCOMPARE(panel->documentEdit()->toPlainText(), before);
}

void TestWindowCommands::altDigitSelectsTabBeforeWindowMenuOpened()
{
    makeWindow(QStringLiteral("Tabs"));
    const QString first = wcWriteFile(m_project + QStringLiteral("/first.md"), "# First\n");
    const QString second = wcWriteFile(m_project + QStringLiteral("/second.md"), "# Second\n");
    const QString letter = wcRichTextDocument(m_project, QStringLiteral("letter.rtxt"));
    QVERIFY(openDocument(first));
    QVERIFY(openDocument(second));
    DocumentEditPanel *richText = openDocument(letter);
    QVERIFY(richText);
    QCOMPARE(m_window->centralWorkspace()->currentIndex(), 2);
    const QString text = richText->documentEdit()->toPlainText();

    // The Window menu was never opened.
    QTest::keyClick(richText->documentEdit(), Qt::Key_1, Qt::AltModifier);
    QTRY_COMPARE(m_window->centralWorkspace()->currentIndex(), 0);
    QCOMPARE(m_window->centralWorkspace()->currentFilePath(), first);
    QCOMPARE(richText->documentEdit()->toPlainText(), text);
    // A key beyond the open tabs has no entry; Alt+3 goes to the letter.
    QTest::keyClick(wcCurrentPanel(m_window.get())->documentEdit(), Qt::Key_3, Qt::AltModifier);
    QTRY_COMPARE(m_window->centralWorkspace()->currentFilePath(), letter);

    // Closing a tab moves the keys along.
    m_window->openFilesModel()->removeByIndex(0);
    QTRY_COMPARE(m_window->openFilesModel()->count(), 2);
    QTest::keyClick(wcCurrentPanel(m_window.get())->documentEdit(), Qt::Key_1, Qt::AltModifier);
    QTRY_COMPARE(m_window->centralWorkspace()->currentFilePath(), second);
}

// ---- The tray ----

void TestWindowCommands::trayDialogsCloseWithoutCrash_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Send Feedback") << QStringLiteral("actionTraySendFeedback");
    QTest::newRow("Account") << QStringLiteral("actionTrayAccount");
}

void TestWindowCommands::trayDialogsCloseWithoutCrash()
{
    QFETCH(QString, entry);
    if (entry == QLatin1String("actionTrayAccount")) {
        if (!m_keys.isValid())
            QSKIP("openssl is not installed");
        QVERIFY(AccountInfo::get()->setIdTokenStr(signToken()));
        QVERIFY(AccountInfo::get()->isIdTokenValid());
    }
    makeWindow(QStringLiteral("Tray"));
    // The tray with the dialogs it makes itself.
    SystemTrayIcon tray(m_window.get(), nullptr);
    QAction *action = tray.findChild<QAction *>(entry);
    QVERIFY(action);

    ScriptedModalCalls modal;
    QPointer<QDialog> shown;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&shown](QDialog &dialog) {
        shown = &dialog;
        return wcCloseWhenShown(dialog);
    }));
    action->trigger();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("dialog"));
    QTRY_VERIFY(shown.isNull());
    // Again: the entry still works after its first dialog went.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer(wcCloseWhenShown));
    action->trigger();
    QCOMPARE(modal.calls.size(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AccountInfo::get()->setIdTokenStr(QString());
}

QString TestWindowCommands::signToken() const
{
    const QByteArray key = wcReadFile(m_keys.privateKeyPath);
    jwt_t *jwt = nullptr;
    if (jwt_new(&jwt) != 0)
        return QString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    jwt_add_grant(jwt, "iss", WC_ISSUER);
    jwt_add_grant(jwt, "sub", "writer@example.org");
    jwt_add_grant(jwt, "ftn", "Local");
    jwt_add_grant(jwt, "ltn", "Writer");
    jwt_add_grant_int(jwt, "iat", now - 60);
    jwt_add_grant_int(jwt, "exp", now + 3600);
    jwt_set_alg(jwt, JWT_ALG_RS256, reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    char *encoded = jwt_encode_str(jwt);
    const QString token = encoded ? QString::fromLatin1(encoded) : QString();
    std::free(encoded);
    jwt_free(jwt);
    return token;
}

// ---- The File menu ----

void TestWindowCommands::saveAsCommandsAddTheExtension_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("extension");
    QTest::newRow("Save as PDF") << QStringLiteral("actionSave_as_PDF") << QStringLiteral(".pdf");
    QTest::newRow("Save as Picture") << QStringLiteral("actionSave_as_Picture") << QStringLiteral(".png");
}

void TestWindowCommands::saveAsCommandsAddTheExtension()
{
    QFETCH(QString, entry);
    QFETCH(QString, extension);
    makeWindow(QStringLiteral("Exports"));
    auto *page = m_window->findChild<PreviewHtml5Page *>();
    QVERIFY(page);
    QSignalSpy shown(page, &PreviewHtml5Page::previewShown);
    const QString path = wcWriteFile(m_project + QStringLiteral("/plan.md"), "# Seed Plan\n\nBeans in May.\n");
    QVERIFY(openDocument(path));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);

    // A PDF of the same name is there already; the picture must not ask
    // about it, nor the PDF command write over it unasked.
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("exports"));
    const QString other = extension == QLatin1String(".pdf") ? QStringLiteral(".png") : QStringLiteral(".pdf");
    QVERIFY(!wcWriteFile(folder + QStringLiteral("/Seed Plan") + other, "kept").isEmpty());
    ScriptedModalCalls modal;
    modal.answers << folder + QStringLiteral("/Seed Plan");
    m_window->mainMenuBar()->action(entry)->trigger();
    QTRY_VERIFY(!modal.calls.isEmpty());
    QCOMPARE(modal.calls.first().kind, QStringLiteral("saveFile"));
    // The name offered carries the format's extension.
    QVERIFY2(modal.calls.first().dir.endsWith(QStringLiteral("Seed Plan") + extension),
             qPrintable(modal.calls.first().dir));
    const QString written = folder + QStringLiteral("/Seed Plan") + extension;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(written).size() > 0, 60000);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/Seed Plan")));
    QCOMPARE(wcReadFile(folder + QStringLiteral("/Seed Plan") + other), QByteArray("kept"));
    QCOMPARE(modal.calls.size(), 1);

    // Chosen again without the extension, the file now there is replaced
    // only when the writer says so.
    const QDateTime firstWrite = QFileInfo(written).lastModified();
    modal.answers << folder + QStringLiteral("/Seed Plan") << int(QMessageBox::No);
    m_window->mainMenuBar()->action(entry)->trigger();
    QTRY_COMPARE(modal.calls.size(), 3);
    QCOMPARE(modal.calls.at(2).kind, QStringLiteral("question"));
    QVERIFY(modal.calls.at(2).text.contains(QStringLiteral("Seed Plan") + extension));
    QCOMPARE(QFileInfo(written).lastModified(), firstWrite);
}

// ---- The mind map ----

void TestWindowCommands::mindMapEditDialogIsTheWorkspaces()
{
    makeWindow(QStringLiteral("Map"));
    const QString path =
        wcWriteFile(m_project + QStringLiteral("/map.md"), "# Garden\n\n## Beds\n\nThree.\n\n## Paths\n\nTwo.\n");
    QVERIFY(openDocument(path));
    CentralWorkspace *workspace = m_window->centralWorkspace();
    auto *mapPanel = workspace->findChild<MindMapViewPanel *>();
    QVERIFY(mapPanel);
    // Never opened, there is none to hide.
    QVERIFY(!workspace->madeDocumentEditDialog());

    m_window->mainMenuBar()->action(QStringLiteral("actionGo_to_Mind_Map_View"))->trigger();
    QTRY_VERIFY(workspace->isMindMapView());
    QWidget *dialog = workspace->documentEditDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog, static_cast<QWidget *>(mapPanel->view()->documentEditDialog()));
    QCOMPARE(workspace->madeDocumentEditDialog(), dialog);

    // Entering the mind map hides the dialog.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    emit SignalBus::get()->mindMapViewToggled(true);
    QTRY_VERIFY(!dialog->isVisible());

    // A screenshot started from it hides it with the window and brings it
    // back when done.
    dialog->show();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    emit SignalBus::get()->takingScreenshotRequested(1, path);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!m_window->isVisible());
    QVERIFY(static_cast<DocumentEditDialog *>(dialog)->isTakingScreenshot());
    emit SignalBus::get()->takingScreenshotCancelled();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(m_window->isVisible());
    dialog->hide();
}

void TestWindowCommands::mapFollowsAnUndoAfterTabClicks()
{
    makeWindow(QStringLiteral("MapUndo"));
    const QByteArray original = "# Garden\n\n## Beds\n\nThree.\n\n## Paths\n\nTwo.\n";
    const QString path = wcWriteFile(m_project + QStringLiteral("/map.md"), original);
    const QString other = wcWriteFile(m_project + QStringLiteral("/other.md"), "# Shed\n\n## Tools\n");
    QVERIFY(openDocument(other));
    DocumentEditPanel *panel = openDocument(path);
    QVERIFY(panel);
    CustomTabBarFlat *tabBar = m_window->tabBar();
    QTRY_COMPARE(tabBar->count(), 2);
    QTRY_VERIFY(tabBar->isVisible());
    CentralWorkspace *workspace = m_window->centralWorkspace();
    MindMapView *map = workspace->findChild<MindMapViewPanel *>()->view();
    map->setRequestDelay(0);
    m_window->mainMenuBar()->action(QStringLiteral("actionGo_to_Mind_Map_View"))->trigger();
    QTRY_VERIFY(map->isVisible());
    QTRY_COMPARE(map->filePath(), path);
    map->setFocus();
    QTRY_VERIFY(map->hasFocus());

    wcTypeTopicName(map, {0, 0}, QStringLiteral("Borders"));
    const QByteArray renamed = QByteArray(original).replace("Beds", "Borders");
    QTRY_COMPARE(panel->documentFileText().toUtf8(), renamed);

    // The other document's tab (the first) and back, clicked, with the map
    // shown: the keys stay the map's, not the hidden editor's.
    QTest::mouseClick(tabBar->tabAt(0), Qt::LeftButton);
    QTRY_COMPARE(map->filePath(), other);
    QTest::mouseClick(tabBar->tabAt(1), Qt::LeftButton);
    QTRY_COMPARE(map->filePath(), path);
    QVERIFY(workspace->isMindMapView());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(map));

    // Control+Z where the keys go, as the writer presses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(panel->documentFileText().toUtf8(), original);
    QTRY_COMPARE(map->treeScene()->itemOfPath({0, 0})->toPlainText(), QStringLiteral("Beds"));

    wcTypeTopicName(map, {0, 0}, QStringLiteral("Hedges"));
    const QByteArray second = QByteArray(original).replace("Beds", "Hedges");
    QTRY_COMPARE(panel->documentFileText().toUtf8(), second);
    QTRY_VERIFY(!panel->hasUnsavedChanges());
    QCOMPARE(wcReadFile(path), second);
    const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
    if (!pictures.isEmpty())
        QVERIFY(m_window->grab().save(pictures + QStringLiteral("/map-after-undo-and-tabs.png")));
}

// ---- Columns, preview and counts ----

void TestWindowCommands::closingProjectKeepsPreviewColumn()
{
    makeWindow(QStringLiteral("Columns"));
    // A second project stays open: the window is left with no document.
    const QString other = ToolbarTest::makeProject(QStringLiteral("Next"));
    m_window->openProjectFolder(other);
    const QString path = wcWriteFile(m_project + QStringLiteral("/notes.md"), "# Notes\n\nText.\n");
    QVERIFY(openDocument(path));
    QTRY_VERIFY(m_window->horizontalSplitter()->sizes().at(2) > 0);

    QMenu *file = m_window->mainMenuBar()->menu(QStringLiteral("menuFile"));
    emit file->aboutToShow();
    QAction *close = nullptr;
    for (QAction *entry : file->actions()) {
        if (entry->text().startsWith(QLatin1String("Close Project \"")) && entry->data().toString() == m_project)
            close = entry;
    }
    QVERIFY(close);
    close->trigger();
    QTRY_COMPARE(m_window->openFilesModel()->count(), 0);
    QVERIFY(PreferencesData::get()->viewShowRightPanel());

    // The next document shows its preview, and the View menu says so.
    m_project = other;
    QVERIFY(openDocument(wcWriteFile(other + QStringLiteral("/next.md"), "# Next\n\nText.\n")));
    QTRY_VERIFY(m_window->horizontalSplitter()->sizes().at(2) > 0);
    emit m_window->mainMenuBar()->menu(QStringLiteral("menuView"))->aboutToShow();
    QVERIFY(m_window->mainMenuBar()->action(QStringLiteral("actionShow_Right_Panel"))->isChecked());
}

// The documents open at the last quit come back, the one then being edited
// the current tab: the preview shows that one, and the bottom bar counts it.
void TestWindowCommands::restartedWindowPreviewsAndCountsCurrentTab()
{
    makeWindow(QStringLiteral("Restart"));
    const QStringList paths = {
        wcWriteFile(m_project + QStringLiteral("/apples.md"), "# Apples\n\nTwo words.\n"),
        wcWriteFile(m_project + QStringLiteral("/beans.md"), "# Beans\n\nSow them in May, a finger deep.\n\nWater.\n"),
        wcWriteFile(m_project + QStringLiteral("/carrots.md"),
                    "# Carrots\n\nThin them out.\n\nKeep the soil moist and loose, and weed often.\n"),
    };
    for (const QString &path : paths)
        QVERIFY(openDocument(path));
    // Back to the second tab, then the session is stored and the program quits.
    m_window->openFileTab(paths.at(1));
    const ProjectFileDao &files = AppConfigDatabase::instance()->projectFileDao;
    const auto stored = [&files, &paths]() {
        const QList<ProjectFile> opened = files.loadListOfOpened(15);
        QStringList editing;
        for (const ProjectFile &file : opened) {
            if (file.editing())
                editing << file.fullPath();
        }
        return opened.size() == paths.size() && editing == QStringList{paths.at(1)};
    };
    QTRY_VERIFY_WITH_TIMEOUT(stored(), 10000);
    // Opened a second apart, as a writer does: they come back in this
    // order, and the current tab is not the last one loaded.
    const QDateTime opened = QDateTime::currentDateTime().addSecs(-60);
    for (int i = 0; i < paths.size(); ++i) {
        ProjectFile file = files.findByFullPath(paths.at(i));
        QVERIFY(file.isValid());
        file.setLastOpened(opened.addSecs(i));
        files.update(file);
    }
    m_window->close();
    MainWindow::set(nullptr);
    m_window.reset();

    // The next start, as the program makes it.
    m_window = WorkspaceTest::makeMainWindow();
    MainWindow::set(m_window.get());
    auto *page = m_window->findChild<PreviewHtml5Page *>();
    QVERIFY(page);
    QSignalSpy shown(page, &PreviewHtml5Page::previewShown);
    QSignalSpy counted(BackgroundTask::get(), &BackgroundTask::wordsCounted);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    BackgroundTask::get()->loadOpenProjects(50);
    BackgroundTask::get()->loadOpenFiles();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openFilesLoaded(), 20000);
    CentralWorkspace *workspace = m_window->centralWorkspace();
    QCOMPARE(m_window->openFilesModel()->count(), paths.size());
    QCOMPARE(workspace->currentFilePath(), paths.at(1));
    // Another document was loaded after the current one.
    QVERIFY(workspace->currentIndex() < m_window->openFilesModel()->count() - 1);

    // The preview is the current document's.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(wcReadFile(shown.last().at(0).toString()).contains("Beans"), 30000);
    QVERIFY(!wcReadFile(shown.last().at(0).toString()).contains("Carrots"));

    // The last count the bar was given before the worker ran one more is
    // the current document's: the one it gives again when the writer comes
    // back to that tab from another.
    int marker = 4242;
    const auto settledCount = [&counted, &marker]() -> QString {
        // A count of no text with a line number of its own.
        ++marker;
        BackgroundTask::get()->countWords(QString(), marker);
        const auto answered = [&counted, marker]() {
            return !counted.isEmpty() && counted.last().at(2).toInt() == marker;
        };
        if (!QTest::qWaitFor(answered, 20000) || counted.size() < 2)
            return QString();
        const QList<QVariant> last = counted.at(counted.size() - 2);
        return QStringList{last.at(0).toString(), last.at(1).toString(), last.at(2).toString()}.join(QLatin1Char(' '));
    };
    const QString atStart = settledCount();
    QVERIFY(!atStart.isEmpty());
    workspace->setCurrentIndex(2);
    const QString other = settledCount();
    workspace->setCurrentIndex(1);
    const QString current = settledCount();
    QVERIFY(!current.isEmpty());
    QVERIFY2(other != current, qPrintable(other));
    QCOMPARE(atStart, current);
}

// ---- The print preview ----

void TestWindowCommands::ctrlWClosesThePrintPreview()
{
    makeWindow(QStringLiteral("Print"));
    DocumentEditPanel *panel = openDocument(wcRichTextDocument(m_project, QStringLiteral("letter.rtxt")));
    QVERIFY(panel);
    SvgButton *printPreview = nullptr;
    for (SvgButton *button : panel->findChildren<SvgButton *>()) {
        if (button->toolTip() == QLatin1String("Print Preview") && button->isVisible())
            printPreview = button;
    }
    QVERIFY(printPreview);

    // The preview runs modally; the writer presses the Window menu's Close
    // key in it (Ctrl+W on the desktops). A preview the key leaves open is
    // closed by the test, which then fails.
    const QKeySequence close = m_window->mainMenuBar()->action(QStringLiteral("actionClose"))->shortcut();
    QVERIFY(!close.isEmpty());
    ScriptedModalCalls modal;
    bool active = false;
    bool closedByKey = false;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        QTimer::singleShot(0, &dialog, [&]() {
            // The dialog itself, not only its main window (the dialog's
            // window counts as active with it).
            active = QTest::qWaitFor([&dialog]() { return QApplication::activeWindow() == &dialog; }, 10000);
            if (active) {
                QWidget *focus = QApplication::focusWidget();
                QTest::keySequence(focus && focus->window() == &dialog ? focus : &dialog, close);
                closedByKey = QTest::qWaitFor([&dialog]() { return !dialog.isVisible(); }, 10000);
            }
            dialog.reject();
        });
        return dialog.exec();
    }));
    QTest::mouseClick(printPreview, Qt::LeftButton);
    QTRY_COMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().title, QStringLiteral("Print Preview"));
    QVERIFY(active);
    QVERIFY(closedByKey);
    // The key closed the preview only, not the document's tab behind it.
    QCOMPARE(m_window->openFilesModel()->count(), 1);
    QCOMPARE(wcCurrentPanel(m_window.get()), panel);
}

// ---- The insert-picture pop-up ----

// The pop-up is a window of its own: it takes the keys only as the active
// window, and it must stay whole on the screen once the pictures fill it.
void TestWindowCommands::insertPicturePopupIsActiveAndOnScreen()
{
    makeWindow(QStringLiteral("Pictures"));
    QVERIFY(QDir(m_project).mkpath(QStringLiteral("pictures")));
    const int count = 7;
    for (int i = 0; i < count; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 45, 160, 220));
        QPainter painter(&image);
        painter.setBrush(QColor::fromHsv(i * 45, 200, 120));
        painter.drawEllipse(QRect(60, 40, 200, 160));
        painter.end();
        QVERIFY(image.save(m_project + QStringLiteral("/pictures/bed-%1.png").arg(i)));
    }
    QByteArray text = "# Beds\n\n";
    for (int line = 0; line < 60; ++line)
        text += "Sow the beans along the fence, water them each evening, and thin them in June.\n";
    DocumentEditPanel *panel = openDocument(wcWriteFile(m_project + QStringLiteral("/beds.md"), text));
    QVERIFY(panel);
    DocumentEdit *edit = panel->documentEdit();
    auto *popup = qobject_cast<ImageThumbnailsPopup *>(edit->imageThumbnailsPopup());
    QVERIFY(popup);
    QScreen *screen = m_window->screen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();

    // The caret at the end of a line half-way down the editor, as far right
    // as the text goes: the empty pop-up fits below it, the filled one not.
    QTextCursor cursor = edit->cursorForPosition(QPoint(edit->viewport()->width() / 2, edit->viewport()->height() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit->setTextCursor(cursor);
    QVERIFY(area.contains(edit->mapToGlobal(edit->cursorRect().center())));

    QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(popup->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(popup));
    QVERIFY(popup->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == popup);
    QTRY_COMPARE_WITH_TIMEOUT(popup->panel()->thumbnails().size(), count, 30000);
    QVERIFY(popup->panel()->scrollArea()->isVisible());
    const QString grabFault = WidgetGrab::grabAndCheck(popup, WidgetGrab::folder(QStringLiteral("windowcommands")),
                                                       QStringLiteral("insert-picture"));
    QVERIFY2(grabFault.isEmpty(), qPrintable(grabFault));
    QVERIFY2(area.contains(popup->frameGeometry()),
             qPrintable(QStringLiteral("pop-up %1,%2 %3x%4 on a screen area of %5x%6")
                            .arg(popup->x())
                            .arg(popup->y())
                            .arg(popup->width())
                            .arg(popup->height())
                            .arg(area.width())
                            .arg(area.height())));
    // Filled, it is no smaller than what its tiles ask for (once its layout
    // has taken in the last tiles).
    QTRY_VERIFY(popup->width() >= popup->minimumSizeHint().width());
    QTRY_VERIFY(popup->height() >= popup->minimumSizeHint().height());

    // Its keys: the first picture, then Enter inserts it and the editor
    // takes the keys back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(popup->panel()->currentThumbnail());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());
    QVERIFY2(edit->toPlainText().contains(QStringLiteral("](pictures/")), qPrintable(edit->toPlainText().right(200)));
}

QUILLORY_TEST_MAIN_GUI(TestWindowCommands)
#include "tst_windowcommands.moc"
