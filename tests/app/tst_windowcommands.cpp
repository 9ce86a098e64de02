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

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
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
    void closingProjectKeepsPreviewColumn();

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

QUILLORY_TEST_MAIN_GUI(TestWindowCommands)
#include "tst_windowcommands.moc"
