/*
 * Puts real projects in temporary folders through file operations and git commands while a tree
 * model has them open, then checks which row each file ends up with. The table-driven test records
 * row ids, stores draft marks, runs the steps, waits for the model to reconcile, and compares the
 * result with the expectations and with a generated site. The other test rewrites fifty notes over
 * twenty rounds and demands the same ids, marks and order after each. Both share the model and a
 * spy on its rowsReconciled signal, which init() builds anew, and both go through settle() before
 * they check anything.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/GitFixture.h"
#include "support/OtherProgramSteps.h"
#include "support/TestEnvironment.h"
#include "core/files/ProjectNodeType.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/ProjectSiteGenerator.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace TreeTest;
using namespace WorkerTest;

// Other programs change the files of an open project the way they really do
// (git, editors that keep backups, sync tools, file managers); the real file
// monitor reports it, and the projects tree keeps each document's row (its
// id, marks and place) with the file that is that document.
class TstProjectsOutsideChanges : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function and each data row, so no
    // model or signal count carries over from one case to the next.
    void init();
    void cleanup();

    void rowsFollowTheFiles_data();
    void rowsFollowTheFiles();
    void editsByUnlinkAndCreateKeepEveryRow();

private:
    void run(const QString &step);
    // Waits until the changes made have been judged.
    void settle();

    // Root folder of the current project. Each test sets it before its first step, because run()
    // and the row lookups resolve relative paths against it.
    QString m_project;
    std::unique_ptr<ProjectsTreeModel> m_model;
    // Declared after m_model, so it is also destroyed before the model it listens to.
    std::unique_ptr<QSignalSpy> m_reconciled;
};

namespace {
// Lets git commit and stash on a machine with no configured user. The -c options have to stand
// before the subcommand, so run() puts this list first: "git|commit|-q|-m|one" becomes git, the
// four words here, then commit -q -m one.
const QStringList GIT_IDENTITY = {"-c", "user.name=Writer", "-c", "user.email=writer@example.com"};
} // namespace

void TstProjectsOutsideChanges::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_model = std::make_unique<ProjectsTreeModel>();
    // A test's steps run without the event loop: each group is one burst.
    m_model->setSettleMs(20);
    // Attached before a project is opened and never cleared, so its count only grows; settle()
    // compares against the count it finds on entry.
    m_reconciled = std::make_unique<QSignalSpy>(m_model.get(), &ProjectsTreeModel::rowsReconciled);
}

void TstProjectsOutsideChanges::cleanup()
{
    m_reconciled.reset();
    m_model.reset();
}

void TstProjectsOutsideChanges::settle()
{
    // Both conditions are needed. Right after a step nothing may look unsettled because the notice
    // has not been delivered yet, so a new signal must arrive first; and a signal may come while
    // later changes still wait. With 3 signals on entry, it takes a fourth and no pending changes.
    // The wait runs the event loop, which lets notices in. Call this only after a change that
    // leads to a reconciliation, or it fails after 20 seconds.
    const int before = m_reconciled->count();
    QTRY_VERIFY_WITH_TIMEOUT(m_reconciled->count() > before && !m_model->hasUnsettledChanges(), 20000);
}

// One step of another program (OtherProgramSteps), "git|ARGS..." or
// "settle" (the changes so far judged before the next ones come).
void TstProjectsOutsideChanges::run(const QString &step)
{
    // Splitting at the bar lets paths and texts contain spaces, but never a bar. An empty last
    // word is kept, so "write|4913|" yields three words.
    const QStringList words = step.split(QLatin1Char('|'));
    if (words.at(0) == QLatin1String("git")) {
        QVERIFY(GitFixture::runGit(m_project, GIT_IDENTITY + words.mid(1)));
        return;
    }
    if (words.at(0) == QLatin1String("settle")) {
        settle();
        return;
    }
    bool known = false;
    QVERIFY2(OtherProgramSteps::run(m_project, step, &known), qPrintable(step));
}

void TstProjectsOutsideChanges::rowsFollowTheFiles_data()
{
    // files: the project ("path=text"), drafts: marked before; expanded:
    // the folders listed in the tree; steps: see run(); expected: "to<from"
    // for the row of from now at to, "to<" for a new row without marks,
    // "from-" for a row kept without its file.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("drafts");
    QTest::addColumn<QStringList>("expanded");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QStringList people{"People/Carbon logger 266.md=carbon logger notes", "People/Ada.md=ada"};
    // No settle between the two steps, so both reach the model together. The new file must not
    // inherit the row of the deleted draft just because one went as the other came.
    QTest::newRow("delete and add in one notice")
        << people << QStringList{"People/Carbon logger 266.md"} << QStringList{"People"}
        << QStringList{"rm|People/Carbon logger 266.md", "write|People/Nina Berg.md|nina"}
        << QStringList{"People/Nina Berg.md<", "People/Carbon logger 266.md-", "People/Ada.md<People/Ada.md"};
    // The old file lives on as Beta.md~, yet the row has to stay with the name Beta.md, and the
    // backup must get a fresh row without the draft mark.
    QTest::newRow("an emacs-style backup save")
        << QStringList{"Beta.md=beta text", "Alpha.md=alpha"} << QStringList{"Beta.md"} << QStringList()
        << QStringList{"mv|Beta.md|Beta.md~", "write|Beta.md|beta text, saved"}
        << QStringList{"Beta.md<Beta.md", "Beta.md~<"};
    QTest::newRow("a vim-style save")
        << QStringList{"Beta.md=beta text", "Alpha.md=alpha"} << QStringList{"Beta.md"} << QStringList()
        << QStringList{"write|4913|", "rm|4913", "mv|Beta.md|Beta.md~", "write|Beta.md|beta text, saved",
                       "rm|Beta.md~"}
        << QStringList{"Beta.md<Beta.md"};
    // The settle lets the temporary file be judged as a file of its own first. The rename then
    // replaces Beta.md with a file already seen under another name, and Beta.md must still keep
    // its old row.
    QTest::newRow("a sync tool's temporary name, then a rename over")
        << QStringList{"Beta.md=beta text", "Alpha.md=alpha"} << QStringList{"Beta.md"} << QStringList()
        << QStringList{"write|Beta.md.sync-3f2a|beta text from afar", "settle", "mv|Beta.md.sync-3f2a|Beta.md"}
        << QStringList{"Beta.md<Beta.md", "Alpha.md<Alpha.md"};
    QTest::newRow("a move into another folder")
        << QStringList{"Notes/Draft.md=draft words", "Archive/Old.md=old"} << QStringList{"Notes/Draft.md"}
        << QStringList{"Notes", "Archive"} << QStringList{"mv|Notes/Draft.md|Archive/Draft.md"}
        << QStringList{"Archive/Draft.md<Notes/Draft.md"};
    // The expanded list is empty, so the row has to follow the rename although the test never
    // loads the children of Closed.
    QTest::newRow("a rename in a folder never expanded")
        << QStringList{"Closed/Deep/Draft.md=draft words", "Closed/Other.md=other"}
        << QStringList{"Closed/Deep/Draft.md"} << QStringList()
        << QStringList{"mv|Closed/Deep/Draft.md|Closed/Deep/Renamed.md"}
        << QStringList{"Closed/Deep/Renamed.md<Closed/Deep/Draft.md"};
    // Everything up to the first settle is one burst that ends on main, with the files back under
    // their old names. The last checkout then renames three files at once, two of them in one
    // folder, where the rows of n1 and n2 must not be swapped.
    QTest::newRow("a checkout of a branch renaming two files in one folder, and back")
        << QStringList{"beta.md=beta words", "notes/n1.md=first note", "notes/n2.md=second note"}
        << QStringList{"beta.md", "notes/n1.md", "notes/n2.md"} << QStringList{"notes"}
        << QStringList{"git|init|-q|-b|main", "git|add|-A", "git|commit|-q|-m|one", "git|checkout|-q|-b|other",
                       "git|mv|notes/n1.md|notes/n1t.md", "git|mv|notes/n2.md|notes/n2t.md",
                       "git|mv|beta.md|betat.md", "git|commit|-q|-m|renamed", "git|checkout|-q|main", "settle",
                       "git|checkout|-q|other"}
        << QStringList{"betat.md<beta.md", "notes/n1t.md<notes/n1.md", "notes/n2t.md<notes/n2.md"};
    // At the settle Draft.md is missing from the folder, so its row and mark have to outlast a
    // judged absence until the checkout of main restores the file.
    QTest::newRow("a branch without the draft, and back")
        << QStringList{"Draft.md=draft words", "Public.md=public"} << QStringList{"Draft.md"} << QStringList()
        << QStringList{"git|init|-q|-b|main", "git|add|-A", "git|commit|-q|-m|one", "git|checkout|-q|-b|other",
                       "git|rm|-q|Draft.md", "git|commit|-q|-m|gone", "settle", "git|checkout|-q|main"}
        << QStringList{"Draft.md<Draft.md"};
    // The folder's absence is judged before git restores it. Draft.md, which is marked, must
    // return to its old id, while the unmarked Public.md must come back with an id not seen
    // before.
    QTest::newRow("rm -rf, then git checkout --")
        << QStringList{"Part/Draft.md=draft words", "Part/Public.md=public"} << QStringList{"Part/Draft.md"}
        << QStringList{"Part"}
        << QStringList{"git|init|-q|-b|main", "git|add|-A", "git|commit|-q|-m|one", "rmdir|Part", "settle",
                       "git|checkout|--|Part"}
        << QStringList{"Part/Draft.md<Part/Draft.md", "Part/Public.md<"};
    // Only Public.md is committed, which gives the stash a commit to build on. Draft.md stays
    // untracked, so it is the -u option that takes it away and pop that brings it back.
    QTest::newRow("git stash -u, then pop")
        << QStringList{"Draft.md=draft words", "Public.md=public"} << QStringList{"Draft.md"} << QStringList()
        << QStringList{"git|init|-q|-b|main", "git|add|Public.md", "git|commit|-q|-m|one", "git|stash|-q|-u",
                       "settle", "git|stash|pop|-q"}
        << QStringList{"Draft.md<Draft.md"};
    QTest::newRow("the desktop's trash, and back")
        << QStringList{"Trashed/Draft.md=draft words", "Other.md=other"} << QStringList{"Trashed/Draft.md"}
        << QStringList{"Trashed"} << QStringList{"trash|Trashed/Draft.md", "settle", "untrash|Trashed/Draft.md"}
        << QStringList{"Trashed/Draft.md<Trashed/Draft.md"};
}

void TstProjectsOutsideChanges::rowsFollowTheFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, drafts);
    QFETCH(QStringList, expanded);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    // The text is everything after the first equals sign, so it may contain more of them, but a
    // path may not.
    for (const QString &file : files)
        QVERIFY(OtherProgramSteps::writeFile(QDir(m_project).filePath(file.section(QLatin1Char('='), 0, 0)),
                                             file.section(QLatin1Char('='), 1).toUtf8()));
    QVERIFY(open(*m_model, m_project).isValid());
    for (const QString &folder : expanded)
        m_model->loadChildren(m_model->getIndexByFullPath(QDir(m_project).filePath(folder)));
    // Ids are taken before any step, keyed by the original relative path. Files in folders that
    // were not expanded must have a row here too.
    QHash<QString, int> idOf;
    for (const QString &file : files) {
        const QString path = file.section(QLatin1Char('='), 0, 0);
        const FileMetadata::Ptr row = metadataOf(m_project, QDir(m_project).filePath(path));
        QVERIFY2(row, qPrintable(path));
        idOf.insert(path, row->id());
    }
    for (const QString &draft : drafts)
        storeMarks(m_project, QDir(m_project).filePath(draft), true, false);

    for (const QString &step : steps)
        run(step);
    // Judges the last group of steps. A step list must therefore not end with "settle", since this
    // second wait would find no new reconciliation and time out.
    settle();

    QStringList publicDocuments;
    QStringList draftDocuments;
    for (const QString &expectation : expected) {
        // "Beta.md~<" gives to "Beta.md~" and an empty from; "betat.md<beta.md" gives both names;
        // a trailing hyphen makes to and from the same path. Because only the last character is
        // tested, no from path may end in a hyphen.
        const bool kept = expectation.endsWith(QLatin1Char('-'));
        const QString to = kept ? expectation.chopped(1) : expectation.section(QLatin1Char('<'), 0, 0);
        const QString from = kept ? to : expectation.section(QLatin1Char('<'), 1);
        const QString path = QDir(m_project).filePath(to);
        const FileMetadata::Ptr row = metadataOf(m_project, path);
        QVERIFY2(row, qPrintable(expectation));
        // A new row must differ from every id recorded at the start, including those of files that
        // have since gone.
        if (from.isEmpty()) {
            QVERIFY2(!idOf.values().contains(row->id()), qPrintable(expectation));
            QVERIFY(!row->isDraft());
        } else {
            // The from path has to be one of the files: for an unknown path value() returns 0,
            // which no longer stands for a recorded row.
            QVERIFY2(row->id() == idOf.value(from),
                     qPrintable(QStringLiteral("%1: id %2, was %3")
                                    .arg(expectation)
                                    .arg(row->id())
                                    .arg(idOf.value(from))));
            // Looked up by the old path, so a moved document must bring its mark along:
            // Archive/Draft.md is a draft because Notes/Draft.md was in the list.
            QCOMPARE(row->isDraft(), drafts.contains(from));
        }
        // A row kept without its file, or a file that is no document, has no page to look for in
        // the site.
        if (kept || !ProjectNodeType::isDocumentFile(to))
            continue;
        // The tree shows the mark the row holds, and the site keeps a draft out.
        QCOMPARE(m_model->isDraft(path), row->isDraft());
        (row->isDraft() ? draftDocuments : publicDocuments) << to;
    }
    // The site goes to a folder of its own, outside the project, and is generated once after all
    // rows are checked.
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
    ProjectSiteGenerator generator(m_project, output, QString());
    QVERIFY(generator.generate());
    for (const QString &document : qAsConst(publicDocuments))
        QVERIFY2(QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName(document))),
                 qPrintable(document));
    for (const QString &document : qAsConst(draftDocuments))
        QVERIFY2(!QFileInfo::exists(QDir(output).filePath(FileNameConverter::toHtmlFileName(document))),
                 qPrintable(document));
}

// A pull that only edits notes: each written anew by unlink and create, in
// a random order across the folder, round after round; no row moves to
// another note and none is made anew.
void TstProjectsOutsideChanges::editsByUnlinkAndCreateKeepEveryRow()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        // Pads the number to three digits, so 7 gives "Note 007.md" and the names sort in numeric
        // order.
        names << QStringLiteral("Note %1.md").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(OtherProgramSteps::writeFile(QDir(m_project).filePath(names.last()),
                                             "Note " + QByteArray::number(i) + "\n"));
    }
    // Order and marks are stored before the project is opened. The later checks rely on this
    // order: the note at index i holds position i + 1, and indexes 0, 5, up to 45 are drafts.
    storeOrder(m_project, names);
    for (int i = 0; i < 50; i += 5)
        storeMarks(m_project, QDir(m_project).filePath(names.at(i)), true, false);
    const QModelIndex root = open(*m_model, m_project);
    QVERIFY(root.isValid());
    QHash<QString, int> idOf;
    for (const QString &name : qAsConst(names))
        idOf.insert(name, metadataOf(m_project, QDir(m_project).filePath(name))->id());
    const QStringList order = childNames(*m_model, root);

    // The fixed seed repeats the same shuffles on each run. The generator lives outside the loop,
    // so the rounds continue one sequence instead of repeating one shuffle.
    QRandomGenerator random(50);
    for (int round = 0; round < 20; ++round) {
        QStringList shuffled = names;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // Unlinks and creations interleaved: a notice may meet one note gone
        // while another comes back.
        for (int i = 0; i < shuffled.size(); i += 2) {
            // Taking notes in pairs needs an even number of names; fifty make 25 pairs.
            const QString a = QDir(m_project).filePath(shuffled.at(i));
            const QString b = QDir(m_project).filePath(shuffled.at(i + 1));
            // Many file systems may give a freed inode number to the next file created. With both
            // notes and the .tmp file created and removed in this order, a note can come back with
            // a number that belonged to its partner, so such a number alone does not tell which
            // note it is.
            QVERIFY(QFile::remove(a));
            QVERIFY(OtherProgramSteps::writeFile(b + ".tmp", ""));
            QVERIFY(QFile::remove(b));
            QVERIFY(QFile::remove(b + ".tmp"));
            // The text changes each round and includes the note's own name, so it matches neither
            // the note's earlier text nor that of another note.
            const QByteArray roundText = ", round " + QByteArray::number(round) + "\n";
            QVERIFY(OtherProgramSteps::writeFile(a, "Note " + shuffled.at(i).toUtf8() + roundText));
            QVERIFY(OtherProgramSteps::writeFile(b, "Note " + shuffled.at(i + 1).toUtf8() + roundText));
        }
        // One wait per round, so all 25 pairs are judged as a single burst.
        settle();
        for (int i = 0; i < names.size(); ++i) {
            const FileMetadata::Ptr row = metadataOf(m_project, QDir(m_project).filePath(names.at(i)));
            QVERIFY2(row && row->id() == idOf.value(names.at(i)),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(names.at(i))));
            QCOMPARE(row->isDraft(), i % 5 == 0);
            QCOMPARE(row->positionId(), qint64(i + 1));
            QCOMPARE(m_model->isDraft(QDir(m_project).filePath(names.at(i))), i % 5 == 0);
        }
        // The rows as the tree lists them must also stand in their original order, beyond the
        // stored positions checked above.
        QCOMPARE(childNames(*m_model, root), order);
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file, not in a header.
QUILLORY_TEST_MAIN_GUI(TstProjectsOutsideChanges)
#include "tst_projectsoutsidechanges.moc"
