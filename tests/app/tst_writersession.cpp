// A writer's session with the real program on a virtual X display: open a
// document from the projects tree, type, move a section in the outline, undo
// and redo, rename a topic in the mind map, type while another program
// changes the file (the typing put into its text unasked; where both wrote
// on one line, asked on the bar above the text and kept), empties it and
// deletes it (asked on the bar, no typed key answers), save as PDF, export the
// project as a website, run it, type while another program moves the file
// into another folder (the tab goes along, the typing reaches the moved
// file; then moved back), add a link on an empty line with Ctrl+K, make
// a word bold in a rich-text document and undo it, and quit from the File
// menu. The program is driven from outside with xdotool, like a
// user at the keyboard, and every step is checked from outside too: the files
// on disk, the preview page, the PDF, the exported folder, the served site
// and pictures of the screen (kept in the build folder as writersession-*.png).

#include "ProgramLogCheck.h"
#include "VirtualDisplayRun.h"
#include "app/mainwindow/MainWindow.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/PathUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const char *WS_SAMPLE_NAME = "Garden Journal";
// The program is slow in the sanitizer builds and beside other tests: every
// condition gets a generous time to come true. No step waits for a fixed
// time: the keys and clicks reach the program in the order they are sent,
// and each step waits for what it needs to see on screen or on disk.
const int WS_DEADLINE_MS = 60000;

// Places in the main window (relative to its top left corner), as the
// scenario finds them: the window's geometry on the 1440x900 screen and the
// column layout of a fresh home are fixed.
const QPoint WS_TREE_BLANK(120, 400);        // the projects tree below its rows
const QRect WS_TREE_WELCOME_ROW(50, 216, 100, 18);
const QRect WS_TREE_LETTER_ROW(50, 197, 100, 18);
const QRect WS_TREE_ROWS(0, 110, 245, 135);
const QPoint WS_PROJECTS_BUTTON(22, 93);     // the left column's first button
const QPoint WS_OUTLINE_BUTTON(55, 93);      // and its second
const QPoint WS_OUTLINE_ROW4_CENTRE(96, 186);
const QRect WS_OUTLINE_ROW4(40, 177, 150, 18);
const QPoint WS_EDITOR(492, 375);             // the editor's column
const QRect WS_EDITOR_TEXT(300, 100, 420, 200); // its first lines
const QRect WS_PREVIEW_AREA(790, 90, 370, 500);
const QRect WS_MAP_AREA(60, 100, 1100, 500);
const QPoint WS_MAP_TOPIC_CENTRE(812, 360);   // the root's second topic
const QRect WS_MAP_TOPIC(760, 345, 110, 40);
const QPoint WS_PDF_PREVIEW_STYLE(392, 220);  // the PDF settings' "Use preview style"
const QPoint WS_RUN_BUTTON(1055, 54);         // the top bar's buttons
const QPoint WS_EXPORT_BUTTON(1124, 54);
const QPoint WS_EXPORT_OPEN_INDEX(431, 312);  // the export dialog's "Open index.html"
const QRect WS_RUN_PAGE(30, 460, 700, 130);   // the bottom bar's run page
const QPoint WS_LETTER_SALUTATION(312, 347);  // the middle of the letter's "Dear committee," line
const QRect WS_LETTER_TEXT(260, 330, 420, 90); // round that line
const QPoint WS_FILE_MENU(28, 20);

QByteArray wsReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another program's write as sync tools and many editors make it: the new
// text beside the file, renamed over it.
bool wsWriteBesideAndRename(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString beside = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".sync");
    QFile file(beside);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0;
}

// Whether the file holds the text before, with what the pattern (a regular
// expression) matches after it.
bool wsHoldsWithTail(const QString &path, const QByteArray &before, const QString &tailPattern)
{
    const QByteArray bytes = wsReadFile(path);
    return bytes.startsWith(before) &&
           QRegularExpression(QStringLiteral("\\A(?:") + tailPattern + QStringLiteral(")\\z"))
               .match(QString::fromUtf8(bytes.mid(before.size())))
               .hasMatch();
}

// Every file of a folder, by path relative to it, with the digest of its content.
QMap<QString, QByteArray> wsFolderDigests(const QString &folder)
{
    QMap<QString, QByteArray> digests;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        digests.insert(QDir(folder).relativeFilePath(path),
                       QCryptographicHash::hash(wsReadFile(path), QCryptographicHash::Sha256));
    }
    return digests;
}

} // namespace

class TestWriterSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writerSession();

private:
    // The scenario's steps, in order; each stops at its first failed check.
    void openWelcomeFromTree();
    void typeParagraphAndHeading();
    void previewAndOutlineShowHeading();
    void moveSectionUndoRedo();
    void renameTopicInMindMap();
    void outsideChangeWhileTyping();
    void emptiedOrDeletedWhileTyping();
    void movedWhileTyping();
    void saveAsPdf();
    void exportWebsite();
    void runAndStopSite();
    void linkOnAnEmptyLine();
    void boldWordInRichText();
    void undoInRichText();
    void quitFromFileMenu();

    // Home, display and program.
    bool prepareHome();
    bool startProgram();
    QString log() const;
    QString mainWindowId();
    void followWindowGeometry();
    QString failure(const QString &what) const;
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = WS_DEADLINE_MS);
    QString xdotool(const QStringList &arguments);
    void key(const QString &keys);
    void type(const QString &text);
    void clickAt(const QPoint &place, int button = 1, int repeat = 1);
    QImage picture(const QString &name);
    QImage region(const QImage &screen, const QRect &inWindow) const;
    QString windowTitle();
    QString focusedWindowName();
    bool waitForMainWindowFocus();
    bool waitForWindow(const QString &titlePattern);
    int visibleWindowCount();
    bool clickOpensPopup(const QPoint &place);
    bool waitForDrawn(const QRect &inWindow, const QString &pictureName);
    bool waitForSteady(const QRect &inWindow, const QString &pictureName);
    void openFromTree(const QString &name);

    // What the documents and the served and exported pages must hold.
    QByteArray originalWelcome() const;
    QByteArray typedText() const;
    QByteArray movedText() const;
    QByteArray renamedText() const;
    QByteArray keptText() const;
    QByteArray movedAlongText() const;
    QByteArray linkedText() const;
    QByteArray originalLetter() const;
    void expectDocument(const QString &path, const QByteArray &text, const QString &what);
    static QStringList pdfBookmarks(const QString &pdf);
    static QString httpGet(const QUrl &url);

    QString m_step;
    QString m_home;
    QString m_project;
    QString m_welcome;
    // The document as the step with another program's changes left it.
    QByteArray m_kept;
    QString m_letter;
    QString m_logPath;
    QString m_display;
    QString m_xauthority;
    QString m_windowId;
    QRect m_window;
    QMap<QString, QByteArray> m_projectBefore;
    QProcess m_run;
};

// A failed check names the step and shows the end of the program's log.
#define WS_VERIFY(condition, what)                                                                                   \
    QVERIFY2(condition, qPrintable(failure(what)))
#define WS_STEP(number, function)                                                                                    \
    do {                                                                                                             \
        m_step = QStringLiteral(#number " (" #function ")");                                                          \
        function();                                                                                                  \
        if (QTest::currentTestFailed())                                                                              \
            return;                                                                                                  \
    } while (false)

void TestWriterSession::initTestCase()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool", "import", "pdfinfo", "qpdf"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
}

void TestWriterSession::writerSession()
{
    m_step = QStringLiteral("start");
    QVERIFY(prepareHome());
    WS_VERIFY(startProgram(), QStringLiteral("the main window did not show"));
    WS_STEP(1, openWelcomeFromTree);
    WS_STEP(2, typeParagraphAndHeading);
    WS_STEP(3, previewAndOutlineShowHeading);
    WS_STEP(4, moveSectionUndoRedo);
    WS_STEP(5, renameTopicInMindMap);
    WS_STEP(5b, outsideChangeWhileTyping);
    WS_STEP(5c, emptiedOrDeletedWhileTyping);
    WS_STEP(6, saveAsPdf);
    WS_STEP(7, exportWebsite);
    WS_STEP(8, runAndStopSite);
    WS_STEP(8b, movedWhileTyping);
    WS_STEP(9, linkOnAnEmptyLine);
    WS_STEP(10, boldWordInRichText);
    WS_STEP(11, undoInRichText);
    WS_STEP(12, quitFromFileMenu);
}

// ---- Home, display and program ----

bool TestWriterSession::prepareHome()
{
    m_home = TestEnvironment::makeTempDir(QStringLiteral("writerhome"));
    m_project = m_home + QStringLiteral("/projects/") + QLatin1String(WS_SAMPLE_NAME);
    m_welcome = m_project + QStringLiteral("/Welcome.md");
    m_letter = m_project + QStringLiteral("/Letter.rtxt");
    m_logPath = m_home + QStringLiteral("/quillory.out");
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(WS_SAMPLE_NAME);
    // The whole folder, with its hidden project database.
    if (!FileUtils::copyDirRecursively(sample, m_project, true)
        || !QFile::copy(sample + QStringLiteral("/.qyconfig"), m_project + QStringLiteral("/.qyconfig")))
        return false;
    m_projectBefore = wsFolderDigests(m_project);

    // The program's settings and database in its own home, outside the test
    // mode of this process: the debug log on (the run page's address is read
    // from it), no look for updates, and the sample project open with no
    // document yet.
    VirtualDisplayRun::inProgramHome(m_home, [this] {
        QSettings ini(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                      QStringLiteral("Quillory"));
        ini.setValue(QStringLiteral("debugEnabled"), true);
        ini.setValue(QStringLiteral("updateDisabled"), true);
        ini.sync();
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        Project record(m_project);
        record.setName(QLatin1String(WS_SAMPLE_NAME));
        record.setOpened(true);
        record.setRecent(true);
        database.projectDao.insert(record);
    });
    return true;
}

bool TestWriterSession::startProgram()
{
    const QString handshake = m_home + QStringLiteral("/display");
    VirtualDisplayRun::start(m_run, m_home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/writer-session.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), m_logPath, handshake});
    if (!waitFor([&] { return QFile::exists(handshake); }))
        return false;
    const QStringList display = QString::fromUtf8(wsReadFile(handshake)).trimmed().split(QLatin1Char(' '));
    m_display = display.value(0);
    m_window = MainWindow::centeredGeometry(QRect(0, 0, 1440, 900));
    m_xauthority = display.value(1);
    // The projects tree has loaded when the window is there and its title is
    // the project's (no document is open yet).
    if (!waitFor([&] {
            m_windowId = mainWindowId();
            return !m_windowId.isEmpty();
        }))
        return false;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_windowId});
    return waitForMainWindowFocus();
}

bool TestWriterSession::waitForMainWindowFocus()
{
    return waitFor([&] { return focusedWindowName() == windowTitle(); });
}

// The title of the window that takes the keys now.
QString TestWriterSession::focusedWindowName()
{
    const QString focused = xdotool({QStringLiteral("getwindowfocus")});
    return focused.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), focused});
}

// The program's visible window as wide as the main window.
QString TestWriterSession::mainWindowId()
{
    const QString wanted = QStringLiteral("Geometry: %1x").arg(m_window.width());
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                     QStringLiteral("quillory")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        if (xdotool({QStringLiteral("getwindowgeometry"), id}).contains(wanted))
            return id;
    }
    return QString();
}

// Where the window is now: clicks and window pictures follow it, should the
// window have moved or grown since it was placed.
void TestWriterSession::followWindowGeometry()
{
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QString shown = xdotool({QStringLiteral("getwindowgeometry"), m_windowId});
    const QRegularExpressionMatch at = position.match(shown);
    const QRegularExpressionMatch size = geometry.match(shown);
    if (at.hasMatch() && size.hasMatch())
        m_window = QRect(at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(),
                         size.captured(2).toInt());
}

QString TestWriterSession::log() const
{
    return QString::fromUtf8(wsReadFile(m_logPath));
}

QString TestWriterSession::failure(const QString &what) const
{
    return QStringLiteral("step %1: %2\n--- the program's log, its end ---\n%3")
        .arg(m_step, what, log().right(3000));
}

bool TestWriterSession::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs || m_run.state() == QProcess::NotRunning)
            return condition();
        QThread::msleep(100);
    }
    return true;
}

QString TestWriterSession::xdotool(const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_xauthority.isEmpty())
        environment.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

void TestWriterSession::key(const QString &keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")}
            + keys.split(QLatin1Char(' ')));
}

void TestWriterSession::type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void TestWriterSession::clickAt(const QPoint &place, int button, int repeat)
{
    followWindowGeometry();
    const QPoint onScreen = m_window.topLeft() + place;
    xdotool({QStringLiteral("mousemove"), QString::number(onScreen.x()), QString::number(onScreen.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat), QString::number(button)});
}

QImage TestWriterSession::region(const QImage &screen, const QRect &inWindow) const
{
    return screen.copy(inWindow.translated(m_window.topLeft()));
}

QString TestWriterSession::windowTitle()
{
    return xdotool({QStringLiteral("getwindowname"), m_windowId});
}

int TestWriterSession::visibleWindowCount()
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QStringLiteral("quillory")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .size();
}

// A click that drops a menu down: true once the menu's window shows. The
// keys sent next go to the open menu, wherever the desktop's focus is.
bool TestWriterSession::clickOpensPopup(const QPoint &place)
{
    const int before = visibleWindowCount();
    clickAt(place);
    return waitFor([&] { return visibleWindowCount() > before; });
}

// True once a row of the projects tree shows something (several colours)
// and the tree has stopped changing: it fills in as its folders load.
bool TestWriterSession::waitForDrawn(const QRect &inWindow, const QString &pictureName)
{
    QImage previous;
    return waitFor([&] {
        QThread::msleep(400);
        const QImage shown = picture(pictureName);
        const bool steady = region(shown, WS_TREE_ROWS) == region(previous, WS_TREE_ROWS);
        previous = shown;
        return steady && WidgetGrab::distinctColors(region(shown, inWindow), 4) >= 4;
    });
}

// True once a window so titled shows and takes the keys: a modal dialog
// that shows before it has the focus would let the keys meant for it go
// to a window it blocks.
// True once an area of the window shows something (several colours) and
// looks the same in two pictures in a row.
bool TestWriterSession::waitForSteady(const QRect &inWindow, const QString &pictureName)
{
    QImage previous;
    return waitFor([&] {
        const QImage shown = picture(pictureName);
        const bool steady = !previous.isNull() && region(shown, inWindow) == region(previous, inWindow);
        previous = shown;
        return steady && WidgetGrab::distinctColors(region(shown, inWindow), 4) >= 4;
    });
}

bool TestWriterSession::waitForWindow(const QString &titlePattern)
{
    const QRegularExpression title(titlePattern);
    return waitFor([&] {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         titlePattern})
                    .isEmpty()
               && title.match(focusedWindowName()).hasMatch();
    });
}

QImage TestWriterSession::picture(const QString &name)
{
    const QString path =
        WidgetGrab::folder(QStringLiteral(".")) + QStringLiteral("/writersession-") + name + QStringLiteral(".png");
    QFile::remove(path);
    followWindowGeometry();
    QProcess import;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_xauthority.isEmpty())
        environment.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    import.setProcessEnvironment(environment);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    import.waitForFinished(30000);
    return QImage(path);
}

// ---- The steps ----

// As a writer at the keyboard: into the projects tree, the document's name
// typed (the tree goes to the first row so named), then Return. The rows'
// places do not matter.
void TestWriterSession::openFromTree(const QString &name)
{
    clickAt(WS_TREE_BLANK);
    type(name);
    key(QStringLiteral("Return"));
}

void TestWriterSession::openWelcomeFromTree()
{
    // The tree shows the project's root, its three folders, then its two files.
    WS_VERIFY(waitForDrawn(WS_TREE_WELCOME_ROW, QStringLiteral("1-projects-tree")),
              QStringLiteral("the projects tree never showed the document"));
    openFromTree(QStringLiteral("Welcome.md"));
    if (!waitFor([&] { return windowTitle() == QLatin1String("Welcome.md"); })) {
        // What the tree did, for the failure's record.
        const QStringList lines =
            log().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("Projects(Page|Tree)")));
        WS_VERIFY(false, QStringLiteral("the window's title never named the document: \"%1\"\n%2")
                             .arg(windowTitle(), lines.mid(qMax(0, lines.size() - 25)).join(QLatin1Char('\n'))));
    }
    // Its text loads after the tab opens: typing waits for it on screen.
    WS_VERIFY(waitForSteady(WS_EDITOR_TEXT, QStringLiteral("1-welcome")),
              QStringLiteral("the document's text never showed"));
}

void TestWriterSession::typeParagraphAndHeading()
{
    // At the end of the text (the file ends with a line end, so the cursor
    // stands on an empty line after the quote: no quote continues).
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+End Return"));
    type(QStringLiteral("A paragraph typed in the session."));
    key(QStringLiteral("Return Return"));
    type(QStringLiteral("## Raised Beds"));
    key(QStringLiteral("Return Return"));
    type(QStringLiteral("Three beds along the fence."));
    expectDocument(m_welcome, typedText(), QStringLiteral("the typed text"));
}

void TestWriterSession::previewAndOutlineShowHeading()
{
    // The page the preview shows is written for the document under the
    // program's data folder, in the folder of its project; it holds the new
    // heading as a level-2 heading.
    const QString previewFile = m_home + QStringLiteral("/.local/share/Quillory/Quillory/cache/preview_cache/")
                                + PathUtils::md5Name(m_project) + QLatin1Char('/') + PathUtils::md5Name(m_welcome)
                                + QStringLiteral(".html");
    const QRegularExpression heading(QStringLiteral("<h2[^>]*>((?!</h2>).)*Raised Beds((?!</h2>).)*</h2>"));
    WS_VERIFY(waitFor([&] { return heading.match(QString::fromUtf8(wsReadFile(previewFile))).hasMatch(); }),
              QStringLiteral("the preview page %1 never held the new heading").arg(previewFile));
    const QString preview = QString::fromUtf8(wsReadFile(previewFile));
    WS_VERIFY(preview.contains(QLatin1String("A paragraph typed in the session.")),
              QStringLiteral("the preview page lacks the new paragraph"));

    // The outline, from the left column's second button: its fourth row
    // (the document's title, its two headings, the new one) is drawn.
    const QImage before = picture(QStringLiteral("3-before-outline"));
    clickAt(WS_OUTLINE_BUTTON);
    QImage shown;
    WS_VERIFY(waitFor([&] {
                  shown = picture(QStringLiteral("3-preview-outline"));
                  return WidgetGrab::distinctColors(region(shown, WS_OUTLINE_ROW4), 8) >= 8
                         && region(shown, WS_OUTLINE_ROW4) != region(before, WS_OUTLINE_ROW4);
              }),
              QStringLiteral("the outline's fourth row stayed empty"));
    // The preview column (right of the editor) shows text, not a blank page.
    WS_VERIFY(WidgetGrab::distinctColors(region(shown, WS_PREVIEW_AREA), 8) >= 8,
              QStringLiteral("the preview column is blank"));
}

void TestWriterSession::moveSectionUndoRedo()
{
    // Ctrl+Up on the selected row moves the section before the one above it.
    clickAt(WS_OUTLINE_ROW4_CENTRE);
    key(QStringLiteral("ctrl+Up"));
    expectDocument(m_welcome, movedText(), QStringLiteral("the text after the move"));
    if (QTest::currentTestFailed())
        return;
    // Undo and redo act on the editor's history: the editor takes the focus.
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+z"));
    expectDocument(m_welcome, typedText(), QStringLiteral("the text after undo"));
    if (QTest::currentTestFailed())
        return;
    key(QStringLiteral("ctrl+shift+z"));
    expectDocument(m_welcome, movedText(), QStringLiteral("the text after redo"));
}

void TestWriterSession::renameTopicInMindMap()
{
    const QImage document = picture(QStringLiteral("5-before-map"));
    key(QStringLiteral("ctrl+shift+m"));
    QImage map;
    WS_VERIFY(waitFor([&] {
                  map = picture(QStringLiteral("5-mind-map"));
                  return region(map, WS_MAP_AREA) != region(document, WS_MAP_AREA)
                         && WidgetGrab::distinctColors(region(map, WS_MAP_AREA), 12) >= 12
                         && WidgetGrab::distinctColors(region(map, WS_MAP_TOPIC), 6) >= 6;
              }),
              QStringLiteral("the mind map never showed its topics"));

    // The new topic is the middle one of the three beside the root: a click
    // selects it, typing replaces its text and Return ends the editing.
    clickAt(WS_MAP_TOPIC_CENTRE);
    type(QStringLiteral("Cold Frames"));
    key(QStringLiteral("Return"));
    expectDocument(m_welcome, renamedText(), QStringLiteral("the text after the rename in the map"));
    if (QTest::currentTestFailed())
        return;
    picture(QStringLiteral("5-mind-map-renamed"));
    key(QStringLiteral("ctrl+shift+Return"));
    WS_VERIFY(waitFor([&] {
                  return region(picture(QStringLiteral("5-back-to-document")), WS_PREVIEW_AREA)
                         != region(map, WS_PREVIEW_AREA);
              }),
              QStringLiteral("the document did not come back from the mind map"));
}

void TestWriterSession::outsideChangeWhileTyping()
{
    // The writer types at the end of the document; before the pause in
    // typing ends, another program (a sync tool: written beside, renamed
    // over) changes a line far from the typing, and the writer types on:
    // blanks, a Tab and a Return.
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+End"));
    const int windowsBefore = visibleWindowCount();
    // A paragraph of its own.
    key(QStringLiteral("Return"));
    key(QStringLiteral("Return"));
    type(QStringLiteral("Typed while another program wrote."));
    const QByteArray synced = QByteArray(renamedText()).replace("twenty years ago.", "twenty years ago, they say.");
    WS_VERIFY(synced != renamedText(), QStringLiteral("the sample has no line for the other program"));
    WS_VERIFY(wsWriteBesideAndRename(m_welcome, synced), QStringLiteral("the other program could not write"));
    type(QStringLiteral(" Typed on"));
    key(QStringLiteral("Tab"));
    type(QStringLiteral("after a Tab."));
    key(QStringLiteral("Return"));
    type(QStringLiteral("And a new line."));
    // Put into the other program's text unasked: its heading and every key
    // typed on disk, no box, the keys still the document's.
    const QString typedTail =
        QStringLiteral("\n\nTyped while another program wrote\\. Typed on[ \t]+after a Tab\\.\nAnd a new line\\.");
    WS_VERIFY(waitFor([&] { return wsHoldsWithTail(m_welcome, synced, typedTail); }),
              QStringLiteral("the typing did not reach the other program's text: ") +
                  QString::fromUtf8(wsReadFile(m_welcome).right(300)));
    WS_VERIFY(log().contains(QLatin1String("takeChangedText - the writer's changes put into the new text")),
              QStringLiteral("the merge was not logged"));
    WS_VERIFY(visibleWindowCount() == windowsBefore, QStringLiteral("a box showed"));
    WS_VERIFY(focusedWindowName() == windowTitle(), QStringLiteral("the keys went elsewhere: %1").arg(focusedWindowName()));
    m_kept = wsReadFile(m_welcome);

    // Then the other program writes on the writer's own last line: asked
    // on the bar above the text, which shows both. The writer types on, and
    // the file keeps the other program's text over pauses in typing until
    // the writer answers (Alt+K, Keep Mine).
    const QByteArray theirs = m_kept + " Added by another program.\n";
    type(QStringLiteral(" Both wrote here."));
    WS_VERIFY(wsWriteBesideAndRename(m_welcome, theirs), QStringLiteral("the other program could not write"));
    WS_VERIFY(waitFor([&] { return log().contains(QLatin1String("both changed the same lines, asked")); }),
              QStringLiteral("no question about the change on the writer's line"));
    type(QStringLiteral(" More"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    key(QStringLiteral("Return"));
    type(QStringLiteral("Still typing."));
    WS_VERIFY(waitFor([&] { return log().contains(QLatin1String("save - waiting for the answer")); }),
              QStringLiteral("no pause in typing came while asked"));
    WS_VERIFY(wsReadFile(m_welcome) == theirs,
              QStringLiteral("the other program's text was written over before the answer"));
    WS_VERIFY(visibleWindowCount() == windowsBefore, QStringLiteral("a box showed"));
    WS_VERIFY(focusedWindowName() == windowTitle(), QStringLiteral("the keys went elsewhere: %1").arg(focusedWindowName()));
    picture(QStringLiteral("5b-outside-change-question"));
    key(QStringLiteral("alt+k"));
    const QString keptTail = QStringLiteral(" Both wrote here\\. More[ \t]+ \nStill typing\\.");
    WS_VERIFY(waitFor([&] { return wsHoldsWithTail(m_welcome, m_kept, keptTail); }),
              QStringLiteral("the kept typing is not on disk: ") + QString::fromUtf8(wsReadFile(m_welcome).right(300)));
    WS_VERIFY(log().contains(QLatin1String("answerChange - takeFile=false")), QStringLiteral("the answer was not logged"));
    m_kept = wsReadFile(m_welcome);
}

void TestWriterSession::emptiedOrDeletedWhileTyping()
{
    const QString shown = QStringLiteral("QuestionBar::ask - shown, bar=fileQuestionBar");
    const QString held = QStringLiteral("save - waiting for the answer");
    // Another program empties the file while the writer types: asked on the
    // bar, the file left empty until the writer answers (Alt+K, Keep Mine),
    // every key in the text.
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+End"));
    const int windowsBefore = visibleWindowCount();
    int questions = log().count(shown);
    type(QStringLiteral(" Typed as it was emptied."));
    {
        QFile file(m_welcome);
        WS_VERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate), QStringLiteral("the other program could not empty the file"));
    }
    key(QStringLiteral("Tab"));
    type(QStringLiteral("on"));
    key(QStringLiteral("Return"));
    key(QStringLiteral("space"));
    WS_VERIFY(waitFor([&] { return log().count(shown) > questions; }), QStringLiteral("no question about the emptied file"));
    int holds = log().count(held);
    type(QStringLiteral("x"));
    WS_VERIFY(waitFor([&] { return log().count(held) > holds; }), QStringLiteral("no pause in typing came while asked"));
    WS_VERIFY(wsReadFile(m_welcome).isEmpty(), QStringLiteral("the emptied file was written before the answer"));
    WS_VERIFY(visibleWindowCount() == windowsBefore, QStringLiteral("a box showed"));
    key(QStringLiteral("alt+k"));
    WS_VERIFY(waitFor([&] {
                  return wsHoldsWithTail(m_welcome, m_kept, QStringLiteral(" Typed as it was emptied\\.[ \t]+on\n x"));
              }),
              QStringLiteral("the typing over the emptied file is not on disk: ") +
                  QString::fromUtf8(wsReadFile(m_welcome).right(300)));
    m_kept = wsReadFile(m_welcome);

    // Then it deletes the file while the writer types: asked on the bar;
    // Tab, blanks and Return (which once pressed Close Without Saving) go
    // into the text, the tab stays, and Save Again (Alt+S) writes it back.
    questions = log().count(shown);
    type(QStringLiteral(" Typed as it was deleted."));
    WS_VERIFY(QFile::remove(m_welcome), QStringLiteral("the other program could not delete the file"));
    WS_VERIFY(waitFor([&] { return log().count(shown) > questions; }), QStringLiteral("no question about the deleted file"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    key(QStringLiteral("Return"));
    key(QStringLiteral("space"));
    type(QStringLiteral("Kept."));
    holds = log().count(held);
    WS_VERIFY(waitFor([&] { return log().count(held) > holds; }), QStringLiteral("no pause in typing came while asked"));
    WS_VERIFY(!QFile::exists(m_welcome), QStringLiteral("the deleted file was written before the answer"));
    WS_VERIFY(windowTitle() == QLatin1String("Welcome.md"), QStringLiteral("the window's title is \"%1\"").arg(windowTitle()));
    WS_VERIFY(visibleWindowCount() == windowsBefore, QStringLiteral("a box showed"));
    WS_VERIFY(focusedWindowName() == windowTitle(), QStringLiteral("the keys went elsewhere: %1").arg(focusedWindowName()));
    picture(QStringLiteral("5c-deleted-question"));
    key(QStringLiteral("alt+s"));
    WS_VERIFY(waitFor([&] {
                  return wsHoldsWithTail(m_welcome, m_kept, QStringLiteral(" Typed as it was deleted\\.[ \t]+ \n Kept\\."));
              }),
              QStringLiteral("the typing is not on disk again: ") + QString::fromUtf8(wsReadFile(m_welcome).right(300)));
    WS_VERIFY(log().contains(QLatin1String("answerDeletedFile - close=false")), QStringLiteral("the answer was not logged"));
    m_kept = wsReadFile(m_welcome);
}

void TestWriterSession::movedWhileTyping()
{
    // The writer types at the end of the document; before the pause in
    // typing ends, another program (a sync client, `git mv`) moves the file
    // into one of the project's folders.
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+End"));
    type(QStringLiteral(" The tab went along."));
    const QString moved = m_project + QStringLiteral("/Seasons/Welcome.md");
    WS_VERIFY(QFile::rename(m_welcome, moved), QStringLiteral("the other program could not move the file"));
    // The typing reaches the moved file, byte for byte, and nothing comes
    // back at the old place.
    expectDocument(moved, movedAlongText(), QStringLiteral("the typing written to the moved file"));
    if (QTest::currentTestFailed())
        return;
    WS_VERIFY(!QFile::exists(m_welcome), QStringLiteral("the file came back at its old place"));
    const QString followed = QStringLiteral("followMovedFile - from %1 to %2").arg(m_welcome, moved);
    WS_VERIFY(log().contains(followed), QStringLiteral("the tab did not go along with the file"));
    WS_VERIFY(windowTitle() == QLatin1String("Welcome.md"),
              QStringLiteral("the window's title is \"%1\"").arg(windowTitle()));
    picture(QStringLiteral("8b-moved-along"));

    // Moved back by the other program, the tab follows again and the
    // session goes on with the document where it was.
    WS_VERIFY(QFile::rename(moved, m_welcome), QStringLiteral("the other program could not move the file back"));
    const QString back = QStringLiteral("followMovedFile - from %1 to %2").arg(moved, m_welcome);
    WS_VERIFY(waitFor([&] { return log().contains(back); }), QStringLiteral("the tab did not come back with the file"));
    expectDocument(m_welcome, movedAlongText(), QStringLiteral("the document moved back"));
}

void TestWriterSession::saveAsPdf()
{
    // The PDF settings: a file name, a folder outside the project, and the
    // document's own PDF style, whose files carry the headings as bookmarks.
    const QString folder = m_home + QStringLiteral("/pdf");
    const QString pdf = folder + QStringLiteral("/welcome.pdf");
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+alt+shift+s"));
    WS_VERIFY(waitForWindow(QStringLiteral("^Save as PDF$")), QStringLiteral("the PDF settings did not open"));
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("welcome"));
    key(QStringLiteral("Tab ctrl+a"));
    type(folder);
    clickAt(WS_PDF_PREVIEW_STYLE);
    picture(QStringLiteral("6-pdf-settings"));
    key(QStringLiteral("Return"));

    const QStringList headings = {QStringLiteral("Welcome to the Garden Journal"), QStringLiteral("What is inside"),
                                  QStringLiteral("Cold Frames"), QStringLiteral("Tasks for this week")};
    QStringList bookmarks;
    WS_VERIFY(waitFor([&] {
                  bookmarks = pdfBookmarks(pdf);
                  return bookmarks == headings;
              }),
              QStringLiteral("the PDF's outline is [%1]").arg(bookmarks.join(QStringLiteral(", "))));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    WS_VERIFY(info.waitForFinished(30000) && info.exitCode() == 0, QStringLiteral("pdfinfo cannot read the PDF"));
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
    WS_VERIFY(pages.hasMatch() && pages.captured(1).toInt() >= 1, QStringLiteral("the PDF has no page"));
}

void TestWriterSession::exportWebsite()
{
    // The top bar's export button opens its menu; its first entry is the
    // website export.
    const QString site = m_home + QStringLiteral("/site");
    WS_VERIFY(clickOpensPopup(WS_EXPORT_BUTTON), QStringLiteral("the export menu did not drop down"));
    key(QStringLiteral("Down Return"));
    WS_VERIFY(waitForWindow(QStringLiteral("^Export as a Website$")),
              QStringLiteral("the website export dialog did not open"));
    key(QStringLiteral("ctrl+a"));
    type(site);
    // Nothing is opened in a browser afterwards.
    clickAt(WS_EXPORT_OPEN_INDEX);
    picture(QStringLiteral("7-export-dialog"));
    key(QStringLiteral("Return"));

    const QRegularExpression heading(QStringLiteral("<h2[^>]*>((?!</h2>).)*Cold Frames((?!</h2>).)*</h2>"));
    const QString page = site + QStringLiteral("/welcome.html");
    WS_VERIFY(waitFor([&] { return heading.match(QString::fromUtf8(wsReadFile(page))).hasMatch(); }),
              QStringLiteral("the exported page %1 never held the renamed heading").arg(page));
    for (const char *name : {"index.html", "letter.html", "seasons.html", "recipes.html", "toc.html"}) {
        WS_VERIFY(waitFor([&] { return QFileInfo(site + QLatin1Char('/') + QLatin1String(name)).size() > 0; }),
                  QStringLiteral("the exported folder lacks %1").arg(QLatin1String(name)));
    }
    WS_VERIFY(!QFile::exists(site + QStringLiteral("/Welcome.md")),
              QStringLiteral("the exported folder holds the Markdown source"));
    picture(QStringLiteral("7-exported"));
}

void TestWriterSession::runAndStopSite()
{
    // The run page shows the address the project is served at (the log
    // carries the same line).
    clickAt(WS_RUN_BUTTON);
    const QRegularExpression started(
        QStringLiteral("BottomRunStatusPage::onRunOutputReceived - .*\"message\":\"(http://127\\.0\\.0\\.1:(\\d+))\""));
    QRegularExpressionMatch address;
    WS_VERIFY(waitFor([&] {
                  address = started.match(log());
                  return address.hasMatch();
              }),
              QStringLiteral("the run page never showed an address"));
    const QImage running = picture(QStringLiteral("8-run-page"));
    WS_VERIFY(WidgetGrab::distinctColors(region(running, WS_RUN_PAGE), 8) >= 8,
              QStringLiteral("the run page is blank"));

    const QString body = httpGet(QUrl(address.captured(1) + QStringLiteral("/welcome.html")));
    WS_VERIFY(body.contains(QLatin1String("Cold Frames")) && body.contains(QLatin1String("Three beds along the fence.")),
              QStringLiteral("the served page lacks the renamed section: %1").arg(body.left(500)));

    // Stopped from the Run menu's shortcut, it gives its port back.
    WS_VERIFY(waitForMainWindowFocus(), QStringLiteral("the main window never took the keys back"));
    key(QStringLiteral("ctrl+alt+t"));
    const quint16 port = quint16(address.captured(2).toUInt());
    WS_VERIFY(waitFor([&] {
                  QTcpServer probe;
                  return probe.listen(QHostAddress::LocalHost, port);
              }),
              QStringLiteral("port %1 is still taken after the stop").arg(port));
    picture(QStringLiteral("8-run-stopped"));
}

void TestWriterSession::linkOnAnEmptyLine()
{
    // A new empty line at the end of the document; Ctrl+K there shows the
    // link box at the caret, the address typed goes into it and Return
    // writes the link.
    clickAt(WS_EDITOR);
    key(QStringLiteral("ctrl+End"));
    key(QStringLiteral("Return"));
    key(QStringLiteral("ctrl+k"));
    picture(QStringLiteral("9-link-box"));
    type(QStringLiteral("https://example.org"));
    key(QStringLiteral("Return"));
    expectDocument(m_welcome, linkedText(), QStringLiteral("the text with the link"));
}

void TestWriterSession::boldWordInRichText()
{
    // Back to the projects tree, the rich-text letter opened; in
    // its first paragraph, "Dear committee,", the second word becomes bold.
    clickAt(WS_PROJECTS_BUTTON);
    WS_VERIFY(waitForDrawn(WS_TREE_LETTER_ROW, QStringLiteral("10-projects-tree")),
              QStringLiteral("the projects tree did not come back"));
    openFromTree(QStringLiteral("Letter.rtxt"));
    const QRegularExpression opened(QStringLiteral("openFileTab - Spent .* to open file in editor: .*/Letter\\.rtxt"));
    WS_VERIFY(waitFor([&] { return opened.match(log()).hasMatch(); }), QStringLiteral("the letter did not open"));
    // The letter's text is on screen, where the click goes, and has stopped
    // changing: it loads after its tab opens, and is laid out once loaded.
    WS_VERIFY(waitForSteady(WS_LETTER_TEXT, QStringLiteral("10-letter")),
              QStringLiteral("the letter's text never showed"));
    clickAt(WS_LETTER_SALUTATION);
    WS_VERIFY(waitForMainWindowFocus(), QStringLiteral("the main window does not take the keys"));
    key(QStringLiteral("Home Right Right Right Right Right"));
    key(QStringLiteral("shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right "
                       "shift+Right shift+Right"));
    key(QStringLiteral("ctrl+b"));
    QByteArray expected = originalLetter();
    const QByteArray plain(">Dear committee,<");
    WS_VERIFY(expected.count(plain) == 1, QStringLiteral("the sample letter changed"));
    expected.replace(plain, QByteArray(">Dear <span style=\" font-weight:600;\">committee</span>,<"));
    expectDocument(m_letter, expected, QStringLiteral("the letter with one bold word"));
}

void TestWriterSession::undoInRichText()
{
    // Ctrl+Z takes the bold word back: the letter is its file again, its
    // body font and its title's size as they were.
    key(QStringLiteral("ctrl+z"));
    expectDocument(m_letter, originalLetter(), QStringLiteral("the letter after undo"));
    picture(QStringLiteral("11-letter-undone"));
}

void TestWriterSession::quitFromFileMenu()
{
    // The File menu, opened from the menu bar's first title; Up from the top
    // reaches its last entry, the quit entry.
    WS_VERIFY(clickOpensPopup(WS_FILE_MENU), QStringLiteral("the File menu did not drop down"));
    key(QStringLiteral("Up"));
    key(QStringLiteral("Return"));
    WS_VERIFY(m_run.waitForFinished(WS_DEADLINE_MS), QStringLiteral("the program did not end"));
    const QString report = QString::fromUtf8(m_run.readAll());
    WS_VERIFY(report.contains(QLatin1String("exit=0")), QStringLiteral("the program's end: %1").arg(report));
    WS_VERIFY(!log().contains(QLatin1String("guiMain - quitting on signal")),
              QStringLiteral("the program ended on a signal"));

    // No resource, icon or file of the program was missing.
    const QStringList missing = ProgramLogCheck::missingResources(
        log(), {QStringLiteral(QUILLORY_BINARY_DIR), QStringLiteral(QUILLORY_SOURCE_DIR), m_home});
    WS_VERIFY(missing.isEmpty(), missing.join(QLatin1Char('\n')));

    // The project holds the same files; only the two edited documents and
    // the program's own project database (".qyconfig": open files, order of
    // the tree) changed.
    const QMap<QString, QByteArray> after = wsFolderDigests(m_project);
    WS_VERIFY(after.keys() == m_projectBefore.keys(),
              QStringLiteral("the project's files: %1, before: %2")
                  .arg(after.keys().join(QStringLiteral(", ")), m_projectBefore.keys().join(QStringLiteral(", "))));
    const QStringList edited = {QStringLiteral("Welcome.md"), QStringLiteral("Letter.rtxt"),
                                QStringLiteral(".qyconfig")};
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        WS_VERIFY(edited.contains(it.key()) || it.value() == m_projectBefore.value(it.key()),
                  QStringLiteral("%1 changed").arg(it.key()));
    }
    WS_VERIFY(wsReadFile(m_welcome) == linkedText(), QStringLiteral("Welcome.md changed after the link"));
}

// ---- Helpers of the steps ----

// The sample's text, then what the writer typed at its end.
QByteArray TestWriterSession::typedText() const
{
    return originalWelcome() + "\nA paragraph typed in the session.\n\n## Raised Beds\n\nThree beds along the fence.";
}

// The new section moved before "Tasks for this week": two line breaks open
// the gap before the target (three empty lines are cut to two), the section
// keeps a line end so that the target's heading stays a heading, and the
// blank lines that stood before it stay at the end.
QByteArray TestWriterSession::movedText() const
{
    const QByteArray original = originalWelcome();
    const int tasks = original.indexOf("## Tasks for this week");
    // The moved section takes the blank line in front of it along, which
    // parts it from the heading below it; the document's end stays as it
    // was, without a line end.
    return original.left(tasks) + "## Raised Beds\n\nThree beds along the fence.\n\n" + original.mid(tasks)
           + "\nA paragraph typed in the session.";
}

QByteArray TestWriterSession::renamedText() const
{
    return QByteArray(movedText()).replace("## Raised Beds", "## Cold Frames");
}

// The text after the rename, with what the writer typed and kept over the
// other program's change.
QByteArray TestWriterSession::keptText() const
{
    return m_kept;
}

// The kept typing, then what the writer typed as the file was moved.
QByteArray TestWriterSession::movedAlongText() const
{
    return keptText() + " The tab went along.";
}

// The link written on a new empty line after the typing.
QByteArray TestWriterSession::linkedText() const
{
    return movedAlongText() + "\n[](https://example.org)";
}

QByteArray TestWriterSession::originalLetter() const
{
    return wsReadFile(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(WS_SAMPLE_NAME)
                      + QStringLiteral("/Letter.rtxt"));
}

QByteArray TestWriterSession::originalWelcome() const
{
    return wsReadFile(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(WS_SAMPLE_NAME)
                      + QStringLiteral("/Welcome.md"));
}

// A document keeps its form: the samples have no byte-order mark, and
// their saved versions none either.
void TestWriterSession::expectDocument(const QString &path, const QByteArray &text, const QString &what)
{
    const QByteArray expected = text;
    const bool reached = waitFor([&] { return wsReadFile(path) == expected; });
    WS_VERIFY(reached, QStringLiteral("%1: the file %2 holds\n%3\n--- expected ---\n%4")
                           .arg(what, path, QString::fromUtf8(wsReadFile(path)), QString::fromUtf8(expected)));
}

QStringList TestWriterSession::pdfBookmarks(const QString &pdf)
{
    if (!QFile::exists(pdf))
        return {};
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), pdf});
    if (!qpdf.waitForFinished(30000))
        return {};
    const QJsonArray outlines = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object().value(
        QStringLiteral("outlines")).toArray();
    QStringList titles;
    std::function<void(const QJsonArray &)> walk = [&](const QJsonArray &items) {
        for (const QJsonValue &item : items) {
            titles << item.toObject().value(QStringLiteral("title")).toString();
            walk(item.toObject().value(QStringLiteral("kids")).toArray());
        }
    };
    walk(outlines);
    return titles;
}

QString TestWriterSession::httpGet(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QTimer::singleShot(WS_DEADLINE_MS, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString body = reply->isFinished() && reply->error() == QNetworkReply::NoError
                             ? QString::fromUtf8(reply->readAll())
                             : QString();
    reply->deleteLater();
    return body;
}

#undef WS_STEP
#undef WS_VERIFY

QUILLORY_TEST_MAIN_GUI(TestWriterSession)
#include "tst_writersession.moc"
