// An open, unchanged document whose file another program replaces again
// and again, each of the ways programs replace a file (written beside and
// renamed over it, deleted and made again, `rm` and `cp`, `git pull`), in a
// project folder the tree lists and in a folder no one lists: after each
// replacement the editor shows the file's text, also where another program
// (a reader, an indexer) still holds the replaced file open, so that no
// notice of its end comes; and a key typed at the end
// is written after the last replacement without a question. The program's
// window with the real Markdown editors and the real file system monitor.

#include "WorkspaceTestSupport.h"

#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/workspace/CentralWorkspace.h"
#include "support/GitFixture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <vector>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray rofReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a new file (it must not be there): opened to be created, as a
// program that makes a file does.
bool rofCreate(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

bool rofShell(const QString &command)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) == 0;
}

QString rofQuoted(const QString &path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// A file held open for reading until the end of the test.
class RofHeldFile
{
public:
    explicit RofHeldFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    RofHeldFile(RofHeldFile &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    RofHeldFile(const RofHeldFile &) = delete;
    RofHeldFile &operator=(const RofHeldFile &) = delete;
    RofHeldFile &operator=(RofHeldFile &&) = delete;
    ~RofHeldFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

class TstReplacedOpenFile : public QObject
{
    Q_OBJECT

private slots:
    void followsEveryReplacement_data();
    void followsEveryReplacement();
};

void TstReplacedOpenFile::followsEveryReplacement_data()
{
    QTest::addColumn<QString>("way");
    // In the open project, whose folder the tree lists, or in a folder of
    // no project: only the file is watched.
    QTest::addColumn<bool>("inProject");
    // Each file replaced is still held open by another reader.
    QTest::addColumn<bool>("heldOpen");
    for (const char *way : {"rename over", "unlink and create", "rm and cp", "git pull"}) {
        for (const bool held : {false, true}) {
            const char *holder = held ? ", held open" : "";
            QTest::addRow("%s, in the project%s", way, holder) << QString::fromLatin1(way) << true << held;
            QTest::addRow("%s, watched alone%s", way, holder) << QString::fromLatin1(way) << false << held;
        }
    }
}

void TstReplacedOpenFile::followsEveryReplacement()
{
    QFETCH(QString, way);
    QFETCH(bool, inProject);
    QFETCH(bool, heldOpen);
    const bool pull = way == QLatin1String("git pull");
    if (pull && QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("git is not installed");

    const QString root = TestEnvironment::makeTempDir(QStringLiteral("replaced"));
    const QString project = root + QStringLiteral("/Book");
    // The document's folder: the project itself, or a clone of its own
    // outside it.
    const QString folder = inProject ? project : root + QStringLiteral("/Loose");
    const QString other = root + QStringLiteral("/other");
    const QString path = folder + QStringLiteral("/notes.md");
    QVERIFY(QDir().mkpath(project));
    const QByteArray first("# Notes\n\nAs it was first.\n");
    if (pull) {
        // The document's folder is a clone; another clone pushes the
        // changes it pulls.
        const QStringList identity{QStringLiteral("-c"), QStringLiteral("user.name=Other Writer"),
                                   QStringLiteral("-c"), QStringLiteral("user.email=other@example.com")};
        QVERIFY(GitFixture::runGit(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"),
                                          QStringLiteral("origin.git")}));
        QVERIFY(GitFixture::runGit(root, {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("origin.git"),
                                          other}));
        QVERIFY(TestEnvironment::writeFile(other + QStringLiteral("/notes.md"), first));
        QVERIFY(GitFixture::runGit(other, {QStringLiteral("add"), QStringLiteral("notes.md")}));
        QVERIFY(GitFixture::runGit(other, identity + QStringList{QStringLiteral("commit"), QStringLiteral("-q"),
                                                                 QStringLiteral("-m"), QStringLiteral("First")}));
        QVERIFY(GitFixture::runGit(other, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                                           QStringLiteral("HEAD")}));
        if (inProject)
            QVERIFY(QDir(project).removeRecursively());
        QVERIFY(GitFixture::runGit(root, {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("origin.git"),
                                          folder}));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(TestEnvironment::writeFile(path, first));
    }
    QCOMPARE(rofReadBytes(path), first);

    registerMarkdownPanels();
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->openProjectFolder(project);
    window->openFileTab(path);
    CentralWorkspace *workspace = window->centralWorkspace();
    auto *panel = qobject_cast<DocumentEditPanel *>(workspace->pageAt(workspace->currentIndex()));
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->contentLoaded(), 10000);
    // Another program's text is taken once it has stopped changing: the
    // check of that is not what is seen here.
    panel->setSteadyFileInterval(20);
    QCOMPARE(panel->filePath(), path);
    QCOMPARE(panel->editorText(), QString::fromUtf8(first));
    ScriptedModalCalls modal;

    QByteArray last;
    std::vector<RofHeldFile> holders;
    for (int round = 1; round <= 10; ++round) {
        if (heldOpen)
            holders.emplace_back(path);
        QVERIFY(!heldOpen || holders.back().isOpen());
        // Each round of another size, so that no check takes it for the one
        // before.
        last = "# Notes\n\nRound " + QByteArray::number(round) + " as " + way.toUtf8() + " left it.\n"
            + QByteArray("More.\n").repeated(round);
        const QString tag = QStringLiteral("round %1").arg(round);
        if (way == QLatin1String("rename over")) {
            const QString beside = folder + QStringLiteral("/.notes.md.swp");
            QVERIFY2(TestEnvironment::writeFile(beside, last), qPrintable(tag));
            QVERIFY2(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0,
                     qPrintable(tag));
        } else if (way == QLatin1String("unlink and create")) {
            QVERIFY2(::unlink(QFile::encodeName(path).constData()) == 0, qPrintable(tag));
            QVERIFY2(rofCreate(path, last), qPrintable(tag));
        } else if (way == QLatin1String("rm and cp")) {
            const QString source = root + QStringLiteral("/source.md");
            QVERIFY2(TestEnvironment::writeFile(source, last), qPrintable(tag));
            QVERIFY2(rofShell(QStringLiteral("rm %1 && cp %2 %1").arg(rofQuoted(path), rofQuoted(source))),
                     qPrintable(tag));
        } else {
            QVERIFY2(TestEnvironment::writeFile(other + QStringLiteral("/notes.md"), last), qPrintable(tag));
            QVERIFY2(GitFixture::runGit(other, {QStringLiteral("-c"), QStringLiteral("user.name=Other Writer"),
                                                QStringLiteral("-c"), QStringLiteral("user.email=other@example.com"),
                                                QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-a"),
                                                QStringLiteral("-m"), tag}),
                     qPrintable(tag));
            QVERIFY2(GitFixture::runGit(other, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                                                QStringLiteral("HEAD")}),
                     qPrintable(tag));
            QVERIFY2(GitFixture::runGit(folder, {QStringLiteral("pull"), QStringLiteral("-q"),
                                                 QStringLiteral("--ff-only")}),
                     qPrintable(tag));
        }
        QCOMPARE(rofReadBytes(path), last);
        // The tab stays and shows the file's text.
        QTRY_COMPARE_WITH_TIMEOUT(panel->editorText(), QString::fromUtf8(last), 10000);
        QCOMPARE(window->openFilesModel()->indexOfItemValue(path), workspace->currentIndex());
        QVERIFY2(!panel->hasUnsavedChanges(), qPrintable(tag));
    }

    // One key typed at the end: written after the last replacement, with no
    // question asked.
    panel->setSaveInterval(100);
    panel->documentEdit()->setFocus();
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(panel->documentEdit(), Qt::Key_X);
    QTRY_COMPARE_WITH_TIMEOUT(rofReadBytes(path), last + "x", 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->hasUnsavedChanges(), 10000);
    QCOMPARE(panel->editorText(), QString::fromUtf8(last + "x"));
    QVERIFY2(modal.calls.isEmpty(), qPrintable(modal.calls.isEmpty() ? QString() : modal.calls.first().text));

    QApplication::setActiveWindow(nullptr);
    window.reset();
    WorkspaceTest::useTestPanels();
}

QUILLORY_TEST_MAIN_GUI(TstReplacedOpenFile)
#include "tst_replacedopenfile.moc"
