#include "ProjectsTreeTestSupport.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "support/ToolLeftovers.h"
#include "publisher/site/ProjectSiteGenerator.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace TreeTest;
using namespace WorkerTest;

// The files tools leave beside a draft, as the projects tree shows them: a
// conflict copy or a merge side (a document of its own) carries its
// document's marks in its icon, as the site treats it, while its own marks
// (those its menu switches) stay its row's; the other leftovers are files
// that never reach the site and keep their plain icon.
class TstProjectsTreeCopies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toolFilesBesideADraft_data();
    void toolFilesBesideADraft();
    void copiesFollowTheirDocument();

private:
    QString iconAt(const QString &path) const { return iconOf(m_model->getIndexByFullPath(path)); }

    std::unique_ptr<ProjectsTreeModel> m_model;
};

namespace {

const QByteArray COPIES_SECRET = "Nothing of this is for readers yet";
const QString TEXT_ICON = QStringLiteral(":/icons/file_text.svg");
const QString DRAFT_ICON = QStringLiteral(":/icons/file_text_draft.svg");
const QString UNLISTED_ICON = QStringLiteral(":/icons/file_text_unlisted.svg");
const QString OTHER_ICON = QStringLiteral(":/icons/file_other.svg");

// The name a pattern gives a tool's file of Gamma.md: "%1" is the
// document's name, "%2" its name without the suffix.
QString copiesName(const QString &pattern)
{
    return QString(pattern).replace(QLatin1String("%1"), QStringLiteral("Gamma.md")).replace(QLatin1String("%2"),
                                                                                          QStringLiteral("Gamma"));
}

void storeDraft(const QString &project, const QString &name, bool draft, bool unlisted = false)
{
    storeMarks(project, QDir(project).filePath(name), draft, unlisted);
}

// The pages of the site the command line exports of the project (into a new
// folder) that hold the words.
QStringList exportedWith(const QString &project, const QByteArray &words)
{
    ProjectSiteGenerator generator(project, TestEnvironment::makeTempDir(QStringLiteral("site")), QString());
    bool generated = false;
    captureStdoutBytes([&] { generated = generator.generate(); });
    if (!generated)
        return {QStringLiteral("<no site>")};
    QStringList found;
    QDirIterator it(generator.outputPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.fileName().endsWith(QLatin1String(".html")) && file.open(QIODevice::ReadOnly)
            && file.readAll().contains(words))
            found << QDir(generator.outputPath()).relativeFilePath(file.fileName());
    }
    return found;
}

} // namespace

void TstProjectsTreeCopies::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_model = std::make_unique<ProjectsTreeModel>();
    m_model->setSettleMs(20);
}

void TstProjectsTreeCopies::cleanup()
{
    m_model.reset();
}

void TstProjectsTreeCopies::toolFilesBesideADraft_data()
{
    // How the files are made ("write" a file named by the pattern, git's
    // merge tool, git apply --reject), the names of the files made, and the
    // icon each shows beside the draft Gamma.md.
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("icon");

    QTest::newRow("merge tool, resolved") << "mergetool-resolved" << "Gamma\\.md\\.orig" << OTHER_ICON;
    QTest::newRow("merge tool, interrupted") << "mergetool-interrupted" << "Gamma_(BACKUP|BASE|LOCAL|REMOTE)_[0-9]+\\.md"
                                             << DRAFT_ICON;
    QTest::newRow("rejected hunks") << "apply-reject" << "Gamma\\.md\\.rej" << OTHER_ICON;
    QTest::newRow("syncthing conflict copy") << "write" << "%2.sync-conflict-20261225-120000-ABCDEFG.md"
                                             << DRAFT_ICON;
    QTest::newRow("conflicted copy") << "write" << "%2 (conflicted copy 2026-12-25 182400).md" << DRAFT_ICON;
    QTest::newRow("owner's conflicted copy") << "write" << "%2 (Ann's conflicted copy 2026-12-25).md" << DRAFT_ICON;
    QTest::newRow("conflict copy of another tool") << "write" << "%2_conflict-20261225-182400.md" << DRAFT_ICON;
    QTest::newRow("nano emergency save") << "write" << "%1.save" << OTHER_ICON;
    QTest::newRow("vim second swap") << "write" << "%1.swo" << OTHER_ICON;
    QTest::newRow("kate swap") << "write" << "%1.kate-swp" << OTHER_ICON;
    QTest::newRow("partial download") << "write" << "%1.part" << OTHER_ICON;
    QTest::newRow("browser download") << "write" << "%1.crdownload" << OTHER_ICON;
    QTest::newRow("autosave") << "write" << "%1.autosave" << OTHER_ICON;
    QTest::newRow("backup in capitals") << "write" << "%1.BACKUP" << OTHER_ICON;
    QTest::newRow("emacs backup") << "write" << "%1~" << OTHER_ICON;
    QTest::newRow("office owner file") << "write" << "~$%2.docx" << OTHER_ICON;
}

void TstProjectsTreeCopies::toolFilesBesideADraft()
{
    QFETCH(QString, maker);
    QFETCH(QString, made);
    QFETCH(QString, icon);

    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Tree Copies"));
    const QDir dir(project);
    if (maker == QLatin1String("write")) {
        QVERIFY(ToolLeftovers::write(dir.filePath(QStringLiteral("Gamma.md")), "# Gamma\n\n" + COPIES_SECRET + "\n"));
        QVERIFY(ToolLeftovers::write(dir.filePath(copiesName(made)), "# Gamma\n\n" + COPIES_SECRET + "\n"));
        made = QRegularExpression::escape(copiesName(made));
    } else {
        QVERIFY(ToolLeftovers::makeMergeConflict(project, QStringLiteral("Gamma.md"), COPIES_SECRET));
        if (maker == QLatin1String("mergetool-resolved")) {
            ToolLeftovers::runMergeTool(project, QStringLiteral("Gamma.md"), ToolLeftovers::resolvingTool());
        } else if (maker == QLatin1String("mergetool-interrupted")) {
            ToolLeftovers::runMergeTool(project, QStringLiteral("Gamma.md"), ToolLeftovers::interruptedTool());
        } else {
            QCOMPARE(ToolLeftovers::git(project, {"merge", "--abort"}), 0);
            QVERIFY(ToolLeftovers::applyWithRejects(project, QStringLiteral("Gamma.md"), COPIES_SECRET,
                                                    TestEnvironment::makeTempDir()));
        }
    }
    QVERIFY(ToolLeftovers::write(dir.filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nPublic.\n"));
    storeDraft(project, QStringLiteral("Gamma.md"), true);
    const QStringList files = ToolLeftovers::matching(project, made);
    QVERIFY2(!files.isEmpty(), qPrintable(made));

    open(*m_model, project);
    QCOMPARE(iconAt(dir.filePath(QStringLiteral("Gamma.md"))), DRAFT_ICON);
    QCOMPARE(iconAt(dir.filePath(QStringLiteral("Alpha.md"))), TEXT_ICON);
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        QVERIFY2(m_model->getIndexByFullPath(path).isValid(), qPrintable(name));
        QCOMPARE(iconAt(path), icon);
        // The mark is the document's; the file has none of its own.
        QVERIFY(!m_model->isDraft(path));
    }
    // What the tree shows is what the site does: nothing of the draft in it.
    QCOMPARE(exportedWith(project, COPIES_SECRET), QStringList());
}

void TstProjectsTreeCopies::copiesFollowTheirDocument()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Following"));
    const QDir dir(project);
    const QString beta = dir.filePath(QStringLiteral("Beta.md"));
    const QString copy = dir.filePath(QStringLiteral("Beta (conflicted copy 2026-12-25 182400).md"));
    const QString side = dir.filePath(QStringLiteral("Beta_BASE_4711.md"));
    const QString alphaCopy = dir.filePath(QStringLiteral("Alpha.sync-conflict-20261225-120000-ABCDEFG.md"));
    const QByteArray copyWords = "The copy's own words";
    QVERIFY(ToolLeftovers::write(beta, "# Beta\n\nThe document.\n"));
    QVERIFY(ToolLeftovers::write(copy, "# Beta\n\n" + copyWords + "\n"));
    QVERIFY(ToolLeftovers::write(side, "# Beta\n\nThe base.\n"));
    QVERIFY(ToolLeftovers::write(dir.filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nUnlisted.\n"));
    QVERIFY(ToolLeftovers::write(alphaCopy, "# Alpha\n\nAn unlisted copy.\n"));
    storeDraft(project, QStringLiteral("Beta.md"), true);
    storeDraft(project, QStringLiteral("Alpha.md"), false, true);
    // The changes are judged only when the test says so: a mark's change
    // shows on the copies at once, not with a later judgement.
    m_model->setSettleMs(600000);

    open(*m_model, project);
    QCOMPARE(iconAt(copy), DRAFT_ICON);
    QCOMPARE(iconAt(side), DRAFT_ICON);
    QCOMPARE(iconAt(alphaCopy), UNLISTED_ICON);
    // Its own marks are what its menu switches.
    QVERIFY(!m_model->isDraft(copy) && !m_model->isUnlisted(alphaCopy));
    QCOMPARE(exportedWith(project, copyWords), QStringList());

    // The document published: its copies are too.
    QSignalSpy unmarked(BackgroundTask::get(), &BackgroundTask::unmarkedAsDraft);
    BackgroundTask::get()->unmarkAsDraft(project, {beta});
    QTRY_COMPARE(unmarked.count(), 1);
    QTRY_VERIFY(!m_model->isDraft(beta));
    QCOMPARE(iconAt(beta), TEXT_ICON);
    QCOMPARE(iconAt(copy), TEXT_ICON);
    QCOMPARE(iconAt(side), TEXT_ICON);
    QCOMPARE(exportedWith(project, copyWords).size(), 1);

    // A draft again.
    QSignalSpy marked(BackgroundTask::get(), &BackgroundTask::markedAsDraft);
    BackgroundTask::get()->markAsDraft(project, {beta});
    QTRY_COMPARE(marked.count(), 1);
    QTRY_VERIFY(m_model->isDraft(beta));
    QCOMPARE(iconAt(copy), DRAFT_ICON);
    QCOMPARE(iconAt(side), DRAFT_ICON);
    QCOMPARE(exportedWith(project, copyWords), QStringList());

    // The document gone: the copy that outlived it is a document of its own.
    m_model->reconcileNow();
    QVERIFY(QFile::remove(beta));
    QTRY_VERIFY(m_model->hasUnsettledChanges());
    m_model->reconcileNow();
    QTRY_COMPARE(iconAt(copy), TEXT_ICON);
    QCOMPARE(exportedWith(project, copyWords).size(), 1);
}

QUILLORY_TEST_MAIN_GUI(TstProjectsTreeCopies)
#include "tst_projectstreecopies.moc"
