#include "DbTestUtils.h"
#include "support/GitFixture.h"
#include "support/HostileGitRepository.h"
#include "support/OtherProgramSteps.h"
#include "support/TestEnvironment.h"

#include "core/db/DbConnection.h"
#include "core/db/FileMetadataDao.h"
#include "core/db/FileRowReconciler.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Which row each file is after another program changed the files: the
// reconciliation reads the files alone, and a row moves only where a file
// proves the move.
class TstFileRowReconciler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsFollowWhatTheFilesShow_data();
    void rowsFollowWhatTheFilesShow();
    void renamedAndEditedInAGitWorkTree();
    void aRepositorysOwnConfigurationRunsNothing_data();
    void aRepositorysOwnConfigurationRunsNothing();
    void renamedAndEditedAsGitStoresTheBytes_data();
    void renamedAndEditedAsGitStoresTheBytes();
    void aRenameRightAfterTheProgramsSaveIsKnown();
    void rowsReadAreThoseOfFilesPresentAndMarkedRows();
    void picturesAreReadOnlyWhereAProofNeedsThem();
    void identityIsRecordedAndBytesReadOnlyWhenChanged();
    void aRefusedWriteChangesNothing();
    void rowsAreHandedOnOnlyWhenNoneChanged();
    void olderTableGainsTheIdentityColumnsKeepingItsRows();

private:
    void write(const QString &relative, const QByteArray &bytes)
    {
        QVERIFY(OtherProgramSteps::writeFile(QDir(m_project).filePath(relative), bytes));
    }
    void run(const QString &step);
    FileRowReconciler::Result reconcile()
    {
        FileRowReconciler reconciler(m_db->fileMetadataDao);
        return reconciler.reconcile();
    }
    // A look once the files written last have long stayed as they are.
    FileRowReconciler::Result reconcileLater()
    {
        FileRowReconciler reconciler(m_db->fileMetadataDao);
        reconciler.setLookTime(QDateTime::currentDateTime().addSecs(60));
        return reconciler.reconcile();
    }
    FileMetadata::Ptr rowAt(const QString &relative) const
    {
        return m_db->fileMetadataDao.findByFullPath(QDir(m_project).filePath(relative));
    }

    QString m_project;
    std::shared_ptr<ProjectConfigDatabase> m_db;
};

void TstFileRowReconciler::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_db = ProjectConfigDatabase::create(m_project);
}

void TstFileRowReconciler::cleanup()
{
    m_db.reset();
}

// One step of another program (OtherProgramSteps), or "meet|P": a listing
// of the folder met the entry, a blank row, before the file was seen, or
// "judge": a reconciliation in between.
void TstFileRowReconciler::run(const QString &step)
{
    const QStringList words = step.split(QLatin1Char('|'));
    if (words.at(0) == QLatin1String("judge")) {
        QVERIFY(reconcile().ok);
        return;
    }
    if (words.at(0) == QLatin1String("meet")) {
        QCOMPARE(int(m_db->fileMetadataDao.meet({QFileInfo(QDir(m_project).filePath(words.at(1)))})->size()), 1);
        return;
    }
    bool known = false;
    QVERIFY2(OtherProgramSteps::run(m_project, step, &known), qPrintable(step));
}

void TstFileRowReconciler::rowsFollowWhatTheFilesShow_data()
{
    // before: the files first met ("path=text"); drafts: those marked; steps:
    // what another program did; expected: "to<from" for the row of from now
    // at to, "to<" for a new row without marks, "from-" for a row kept
    // without its file, "from~" for one that went with its file (it carried
    // nothing) once the judgement had settled.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("drafts");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("inGit");
    // Each case twice: in a plain folder, and in a git work tree whose last
    // commit holds the files as first met (git's rename detection then sees
    // every gone row it is given).
    struct Rows
    {
        const char *name;
        QStringList values[4];
        Rows &operator<<(const QStringList &list)
        {
            values[filled++] = list;
            if (filled == 4) {
                QTest::newRow(name) << values[0] << values[1] << values[2] << values[3] << false;
                QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(", in a git work tree")))
                    << values[0] << values[1] << values[2] << values[3] << true;
            }
            return *this;
        }
        int filled = 0;
    };
    std::vector<std::unique_ptr<Rows>> rows;
    const auto row = [&rows](const char *name) -> Rows & {
        rows.push_back(std::make_unique<Rows>());
        rows.back()->name = name;
        return *rows.back();
    };

    row("delete and add in one go")
        << QStringList{"People/Carbon logger 266.md=carbon", "People/Other.md=other"}
        << QStringList{"People/Carbon logger 266.md"}
        << QStringList{"rm|People/Carbon logger 266.md", "write|People/Nina Berg.md|nina"}
        << QStringList{"People/Nina Berg.md<", "People/Carbon logger 266.md-", "People/Other.md<People/Other.md"};
    row("edited by unlink and create")
        << QStringList{"Soil decay 007.md=soil", "Result flux 006.md=flux"} << QStringList{"Soil decay 007.md"}
        << QStringList{"rm|Soil decay 007.md", "rm|Result flux 006.md", "write|Result flux 006.md|flux 2",
                       "write|Soil decay 007.md|soil 2"}
        << QStringList{"Soil decay 007.md<Soil decay 007.md", "Result flux 006.md<Result flux 006.md"};
    row("renamed with rename(2) and edited")
        << QStringList{"a.md=alpha", "b.md=beta"} << QStringList{"a.md"}
        << QStringList{"mv|a.md|notes/z.md", "write|notes/z.md|entirely new words"}
        << QStringList{"notes/z.md<a.md", "b.md<b.md"};
    row("renamed, and the new name met by a listing first")
        << QStringList{"a.md=alpha", "b.md=beta"} << QStringList{"a.md"}
        << QStringList{"mv|a.md|c.md", "meet|c.md", "rm|b.md", "write|d.md|delta", "meet|d.md"}
        << QStringList{"c.md<a.md", "d.md<", "b.md~"};
    row("written anew under another name, the same bytes")
        << QStringList{"a.md=alpha bytes", "b.md=beta"} << QStringList{"a.md"}
        << QStringList{"cp|a.md|Elsewhere/c.md", "rm|a.md"} << QStringList{"Elsewhere/c.md<a.md", "b.md<b.md"};
    row("an emacs-style backup save")
        << QStringList{"Beta.md=beta"} << QStringList{"Beta.md"}
        << QStringList{"mv|Beta.md|Beta.md~", "write|Beta.md|beta, saved"}
        << QStringList{"Beta.md<Beta.md", "Beta.md~<"};
    row("a vim-style save")
        << QStringList{"Beta.md=beta"} << QStringList{"Beta.md"}
        << QStringList{"write|4913|", "rm|4913", "mv|Beta.md|Beta.md~", "write|Beta.md|beta, saved", "rm|Beta.md~"}
        << QStringList{"Beta.md<Beta.md"};
    row("a sync tool's temporary name, then a rename over")
        << QStringList{"Beta.md=beta"} << QStringList{"Beta.md"}
        << QStringList{"write|Beta.md.sync-tmp|beta from afar", "mv|Beta.md.sync-tmp|Beta.md"}
        << QStringList{"Beta.md<Beta.md"};
    row("gone, then back")
        << QStringList{"Draft.md=draft", "Other.md=other"} << QStringList{"Draft.md"} << QStringList{"rm|Draft.md"}
        << QStringList{"Draft.md-"};
    row("a folder moved with mv")
        << QStringList{"Notes/one.md=one", "Notes/deep/two.md=two"} << QStringList{"Notes", "Notes/one.md"}
        << QStringList{"mv|Notes|Archive/Notes2"}
        << QStringList{"Archive/Notes2<Notes", "Archive/Notes2/one.md<Notes/one.md",
                       "Archive/Notes2/deep<Notes/deep", "Archive/Notes2/deep/two.md<Notes/deep/two.md"};
    row("a folder written anew elsewhere")
        << QStringList{"Notes/one.md=one", "Notes/deep/two.md=two"} << QStringList{"Notes", "Notes/deep/two.md"}
        << QStringList{"cp|Notes/one.md|Notes2/one.md", "cp|Notes/deep/two.md|Notes2/deep/two.md", "rmdir|Notes"}
        << QStringList{"Notes2<Notes", "Notes2/one.md<Notes/one.md", "Notes2/deep<Notes/deep",
                       "Notes2/deep/two.md<Notes/deep/two.md"};
    row("the same bytes twice prove nothing")
        << QStringList{"a.md=same", "b.md=same"} << QStringList{"a.md"}
        << QStringList{"cp|a.md|c.md", "cp|b.md|d.md", "rm|a.md", "rm|b.md"}
        << QStringList{"c.md<", "d.md<", "a.md-", "b.md~"};
    row("empty files prove nothing")
        << QStringList{"a.md="} << QStringList{"a.md"} << QStringList{"rm|a.md", "write|b.md|"}
        << QStringList{"b.md<", "a.md-"};
    row("a copy renamed by a sync tool, its original deleted long before")
        << QStringList{"Aa.md=the very same note", "Zz.md=the very same note"} << QStringList{"Aa.md"}
        << QStringList{"rm|Aa.md", "judge", "cp|Zz.md|Yy.md", "rm|Zz.md"}
        << QStringList{"Yy.md<Zz.md", "Aa.md-"};
    row("a note's bytes, a picture of its size never read gone too")
        << QStringList{"cover.png=0123456789", "Note.md=abcdefghij"} << QStringList{"Note.md"}
        << QStringList{"cp|Note.md|Moved.md", "rm|Note.md", "rm|cover.png"}
        << QStringList{"Moved.md<", "Note.md-", "cover.png~"};
    row("three notes of one text, two written anew elsewhere")
        << QStringList{"T1.md=template text", "T2.md=template text", "T3.md=template text"}
        << QStringList{"T3.md"} << QStringList{"cp|T1.md|U1.md", "cp|T2.md|U2.md", "rm|T1.md", "rm|T2.md"}
        << QStringList{"U1.md<", "U2.md<", "T3.md<T3.md", "T1.md~", "T2.md~"};
    row("a stub written again days after a stub was deleted")
        << QStringList{"Stub.md=# Chapter\n\nTo be written.\n", "Other.md=other"} << QStringList{"Stub.md"}
        << QStringList{"rm|Stub.md", "judge", "write|New chapter.md|# Chapter\n\nTo be written.\n"}
        << QStringList{"New chapter.md<", "Stub.md-"};
    row("a draft moved onto the name of a deleted note")
        << QStringList{"Chapter 3.md=the old public chapter", "Chapter 3 new.md=the new draft"}
        << QStringList{"Chapter 3.md", "Chapter 3 new.md"}
        << QStringList{"rm|Chapter 3.md", "judge", "mv|Chapter 3 new.md|Chapter 3.md"}
        << QStringList{"Chapter 3.md<Chapter 3 new.md"};
    row("a draft written anew under the name of a deleted note")
        << QStringList{"X.md=the old public note", "Y.md=the draft"} << QStringList{"X.md", "Y.md"}
        << QStringList{"rm|X.md", "judge", "cp|Y.md|X.md", "rm|Y.md"} << QStringList{"X.md<Y.md"};
    row("a note moved over another one")
        << QStringList{"A.md=alpha words", "B.md=beta words"} << QStringList{"A.md", "B.md"}
        << QStringList{"mv|A.md|B.md"} << QStringList{"B.md<A.md"};
    row("a sync tool's temporary file met, then renamed over its document")
        << QStringList{"Beta.md=beta"} << QStringList{"Beta.md"}
        << QStringList{"write|Beta.md.sync-tmp|beta from afar", "judge", "mv|Beta.md.sync-tmp|Beta.md"}
        << QStringList{"Beta.md<Beta.md"};
    row("a renamed draft arriving in pieces")
        << QStringList{"Draft.md=The draft's whole text, in several lines.\nA second line.\n", "Other.md=other"}
        << QStringList{"Draft.md"}
        << QStringList{"rm|Draft.md", "write|Moved.md|The draft's", "judge", "write|Moved.md|The draft's whole text",
                       "judge", "write|Moved.md|The draft's whole text, in several lines.\nA second line.\n"}
        << QStringList{"Moved.md<Draft.md"};
    row("a renamed draft arriving in pieces, looked at twice during a pause")
        << QStringList{"Draft.md=The draft's whole text, in several lines.\nA second line.\n", "Other.md=other"}
        << QStringList{"Draft.md"}
        << QStringList{"rm|Draft.md", "write|Moved.md|The draft's", "judge", "judge",
                       "write|Moved.md|The draft's whole text, in several lines.\nA second line.\n"}
        << QStringList{"Moved.md<Draft.md"};
    row("empty notes in a folder written anew elsewhere")
        << QStringList{"Notes/one.md=one", "Notes/empty.md=", "Notes/Sub/empty too.md="}
        << QStringList{"Notes/empty.md", "Notes/Sub/empty too.md"}
        << QStringList{"cp|Notes/one.md|Notes 2/one.md", "write|Notes 2/empty.md|",
                       "write|Notes 2/Sub/empty too.md|", "rmdir|Notes"}
        << QStringList{"Notes 2<Notes", "Notes 2/one.md<Notes/one.md", "Notes 2/empty.md<Notes/empty.md",
                       "Notes 2/Sub<Notes/Sub", "Notes 2/Sub/empty too.md<Notes/Sub/empty too.md"};
    row("two folders holding the same picture, written anew elsewhere")
        << QStringList{"A/cover.png=one picture", "A/a.md=alpha", "B/cover.png=one picture", "B/b.md=beta"}
        << QStringList{"A", "B", "A/cover.png", "B/cover.png"}
        << QStringList{"cp|A/a.md|A2/a.md", "cp|A/cover.png|A2/cover.png", "rmdir|A", "cp|B/b.md|B2/b.md",
                       "cp|B/cover.png|B2/cover.png", "rmdir|B"}
        << QStringList{"A2<A", "A2/cover.png<A/cover.png", "B2<B", "B2/cover.png<B/cover.png"};
    row("never onto a path back with its own row")
        << QStringList{"a.md=alpha", "b.md=beta"} << QStringList{"a.md"}
        << QStringList{"rm|b.md", "cp|a.md|b.md", "rm|a.md", "write|a.md|alpha again"}
        << QStringList{"a.md<a.md", "b.md<b.md"};
}

void TstFileRowReconciler::rowsFollowWhatTheFilesShow()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, drafts);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(bool, inGit);

    for (const QString &file : before)
        write(file.section(QLatin1Char('='), 0, 0), file.section(QLatin1Char('='), 1).toUtf8());
    if (inGit) {
        QVERIFY(HostileGitRepository::git(m_project, {"init", "-q"}));
        QVERIFY(HostileGitRepository::git(m_project, {"add", "-A"}));
        QVERIFY(HostileGitRepository::git(m_project, {"commit", "-q", "-m", "first met"}));
    }
    // The project as it stood for a while before the steps.
    QVERIFY(reconcileLater().ok);
    QHash<QString, int> idOf;
    const FileMetadata::ListPtr met = m_db->fileMetadataDao.findAll();
    for (const FileMetadata::Ptr &row : *met)
        idOf.insert(row->fullPath(), row->id());
    for (const QString &draft : drafts) {
        FileMetadata::Ptr row = rowAt(draft);
        QVERIFY2(row, qPrintable(draft));
        row->setIsDraft(true);
        row->setPositionId(idOf.value(draft) + 10);
        QVERIFY(m_db->fileMetadataDao.update(*row));
    }

    for (const QString &step : steps)
        run(step);
    const FileRowReconciler::Result result = reconcile();
    QVERIFY(result.ok);

    for (const QString &expectation : expected) {
        if (expectation.endsWith(QLatin1Char('~')))
            continue;
        if (expectation.endsWith(QLatin1Char('-'))) {
            const QString path = expectation.chopped(1);
            const FileMetadata::Ptr row = rowAt(path);
            QVERIFY2(row, qPrintable(expectation));
            QCOMPARE(row->id(), idOf.value(path));
            QCOMPARE(row->isDraft(), drafts.contains(path));
            continue;
        }
        const QString to = expectation.section(QLatin1Char('<'), 0, 0);
        const QString from = expectation.section(QLatin1Char('<'), 1);
        const FileMetadata::Ptr row = rowAt(to);
        QVERIFY2(row, qPrintable(expectation));
        if (from.isEmpty()) {
            QVERIFY2(!idOf.values().contains(row->id()), qPrintable(expectation));
            QVERIFY(!row->isDraft());
            QCOMPARE(row->positionId(), qint64(0));
        } else {
            QVERIFY2(row->id() == idOf.value(from), qPrintable(expectation));
            QCOMPARE(row->isDraft(), drafts.contains(from));
            QCOMPARE(row->positionId(), drafts.contains(from) ? qint64(idOf.value(from) + 10) : qint64(0));
        }
        QVERIFY(row->fileIdentity().isKnown());
    }
    // A reconciliation of files that did not change, once they have
    // settled, changes nothing.
    const FileRowReconciler::Result again = reconcileLater();
    QVERIFY(again.ok);
    QVERIFY(again.moves.isEmpty());
    QCOMPARE(again.met, 0);
    QCOMPARE(again.refreshed, 0);
    QVERIFY(again.settled);
    // A gone row that carries nothing goes with its file, once no file
    // added is still open to proof.
    for (const QString &expectation : expected) {
        if (expectation.endsWith(QLatin1Char('~')))
            QVERIFY2(!rowAt(expectation.chopped(1)), qPrintable(expectation));
    }

    // A file coming back to its path gets the row kept there.
    for (const QString &expectation : expected) {
        if (!expectation.endsWith(QLatin1Char('-')))
            continue;
        const QString path = expectation.chopped(1);
        write(path, "back, with other words " + path.toUtf8());
        QVERIFY(reconcile().ok);
        QCOMPARE(rowAt(path)->id(), idOf.value(path));
        QCOMPARE(rowAt(path)->isDraft(), drafts.contains(path));
    }
}

// git's own rename detection pairs a file renamed and edited in one step,
// whose bytes git still has, and does not pair an unrelated new file.
void TstFileRowReconciler::renamedAndEditedInAGitWorkTree()
{
    QByteArray text;
    for (int line = 0; line < 40; ++line)
        text += "Line " + QByteArray::number(line) + " of the chapter about the sea.\n";
    write(QStringLiteral("Chapter.md"), text);
    write(QStringLiteral("Gone.md"), "A note with a few words of its own.\n");
    QVERIFY(GitFixture::runGit(m_project, {"init", "-q"}));
    QVERIFY(GitFixture::runGit(m_project, {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q",
                                           "--allow-empty", "-m", "empty"}));
    QVERIFY(GitFixture::runGit(m_project, {"add", "Chapter.md", "Gone.md"}));
    QVERIFY(GitFixture::runGit(m_project,
                               {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-m", "one"}));
    QVERIFY(reconcile().ok);
    const int chapter = rowAt(QStringLiteral("Chapter.md"))->id();
    const int gone = rowAt(QStringLiteral("Gone.md"))->id();

    // Renamed, a line changed and one added; the other removed and another
    // note written.
    QVERIFY(QFile::remove(QDir(m_project).filePath(QStringLiteral("Chapter.md"))));
    QByteArray edited = text;
    edited.replace("Line 7 of", "Line seven of");
    edited += "A last line.\n";
    write(QStringLiteral("Book/Chapter one.md"), edited);
    QVERIFY(QFile::remove(QDir(m_project).filePath(QStringLiteral("Gone.md"))));
    write(QStringLiteral("New.md"), "Something else entirely, in other words.\n");
    const QStringList objectsBefore = QDir(m_project + "/.git/objects").entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    QVERIFY(reconcile().ok);
    QCOMPARE(rowAt(QStringLiteral("Book/Chapter one.md"))->id(), chapter);
    QVERIFY(rowAt(QStringLiteral("New.md"))->id() != gone);
    QCOMPARE(rowAt(QStringLiteral("Gone.md"))->id(), gone);
    // Nothing was written into the repository.
    QCOMPARE(QDir(m_project + "/.git/objects").entryList(QDir::Dirs | QDir::NoDotAndDotDot), objectsBefore);
}

void TstFileRowReconciler::aRepositorysOwnConfigurationRunsNothing_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : HostileGitRepository::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// A repository set up to run a command of its sender's (its configuration
// shown to run it for the writer's own git): the reconciliation judges a
// rename with an edit as git's rename detection does, and runs nothing.
void TstFileRowReconciler::aRepositorysOwnConfigurationRunsNothing()
{
    QFETCH(QString, kind);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("received"));
    HostileGitRepository::Fixture fixture;
    QVERIFY(HostileGitRepository::make(root, kind, &fixture));
    const auto database = ProjectConfigDatabase::create(fixture.project);
    FileRowReconciler reconciler(database->fileMetadataDao);
    QVERIFY(reconciler.reconcile().ok);
    const QDir project(fixture.project);
    const auto idAt = [&](const QString &relative) {
        const FileMetadata::Ptr row = database->fileMetadataDao.findByFullPath(project.filePath(relative));
        return row ? row->id() : -1;
    };
    QHash<QString, int> idOf{{"Chapter.md", idAt("Chapter.md")}, {"Gone.md", idAt("Gone.md")}};
    QVERIFY(idOf.value("Chapter.md") > 0 && idOf.value("Gone.md") > 0);

    QVERIFY(HostileGitRepository::step(root, &fixture));
    QCOMPARE(fixture.renames, QStringList{"Chapter.md>Part/Chapter one.md"});
    QVERIFY(HostileGitRepository::configure(root, kind, &fixture));
    QVERIFY2(HostileGitRepository::triggerRunsTheMarker(fixture), qPrintable("git " + fixture.trigger));

    const FileRowReconciler::Result result = reconciler.reconcile();
    QVERIFY(result.ok);
    QVERIFY2(!QFileInfo::exists(fixture.marker), "the repository's command ran");
    for (const QString &rename : qAsConst(fixture.renames))
        QCOMPARE(idAt(rename.section(QLatin1Char('>'), 1)), idOf.value(rename.section(QLatin1Char('>'), 0, 0)));
    QVERIFY(idAt("New.md") > 0 && idAt("New.md") != idOf.value("Gone.md"));
}

void TstFileRowReconciler::renamedAndEditedAsGitStoresTheBytes_data()
{
    // How the repository stores text, and how many notes one commit renames
    // and edits (past git's default rename limit of 1,000).
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("notes");
    QTest::newRow("as on disk") << QString() << 3;
    QTest::newRow("core.autocrlf") << QStringLiteral("core.autocrlf=true") << 3;
    QTest::newRow("eol=crlf") << QStringLiteral("*.md text eol=crlf") << 3;
    QTest::newRow("1,050 notes in one step") << QString() << 1050;
}

// Files with CRLF line ends that git stores with LF, and a step renaming
// and editing more notes than git compares by default: every rename git's
// own reading of the step finds is carried.
void TstFileRowReconciler::renamedAndEditedAsGitStoresTheBytes()
{
    QFETCH(QString, setting);
    QFETCH(int, notes);
    QVERIFY(HostileGitRepository::git(m_project, {"init", "-q"}));
    if (setting.startsWith(QLatin1String("core.")))
        QVERIFY(GitFixture::runGit(m_project, {"config", setting.section('=', 0, 0), setting.section('=', 1)}));
    else if (!setting.isEmpty())
        write(QStringLiteral(".gitattributes"), setting.toUtf8() + '\n');
    const QByteArray ending = setting.isEmpty() ? "\n" : "\r\n";
    const auto text = [&](int note, bool edited) {
        QByteArray bytes;
        for (int line = 0; line < 12; ++line) {
            bytes += "Note " + QByteArray::number(note) + ", line " + QByteArray::number(line)
                + (edited && line == 5 ? " with an edit" : "") + " of its own words." + ending;
        }
        return bytes;
    };
    for (int note = 0; note < notes; ++note)
        write(QStringLiteral("Notes/Note %1.md").arg(note), text(note, false));
    QVERIFY(HostileGitRepository::git(m_project, {"add", "-A"}));
    QVERIFY(HostileGitRepository::git(m_project, {"commit", "-q", "-m", "notes"}));
    QVERIFY(reconcile().ok);
    QHash<QString, int> idOf;
    for (int note = 0; note < notes; ++note) {
        const QString path = QStringLiteral("Notes/Note %1.md").arg(note);
        idOf.insert(path, rowAt(path)->id());
    }

    for (int note = 0; note < notes; ++note) {
        QVERIFY(QFile::remove(QDir(m_project).filePath(QStringLiteral("Notes/Note %1.md").arg(note))));
        write(QStringLiteral("Renamed/Chapter %1.md").arg(note), text(note, true));
    }
    QVERIFY(HostileGitRepository::git(m_project, {"add", "-A"}));
    QProcess diff;
    diff.setWorkingDirectory(m_project);
    diff.start(QStringLiteral("git"),
               {"-c", "diff.renameLimit=0", "diff", "--cached", "-M", "--name-status", "-z"});
    QVERIFY(diff.waitForFinished(60000));
    const QList<QByteArray> fields = diff.readAllStandardOutput().split('\0');
    QHash<QString, QString> renamed;
    for (int i = 0; i + 2 < fields.size();) {
        if (fields.at(i).startsWith('R')) {
            renamed.insert(QString::fromUtf8(fields.at(i + 2)), QString::fromUtf8(fields.at(i + 1)));
            i += 3;
        } else {
            i += 2;
        }
    }
    QCOMPARE(renamed.size(), notes);
    QVERIFY(HostileGitRepository::git(m_project, {"reset", "-q"}));

    QVERIFY(reconcile().ok);
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
        QVERIFY2(rowAt(it.key()) && rowAt(it.key())->id() == idOf.value(it.value()), qPrintable(it.key()));
}

// The program saves a document through a new file (its inode and bytes
// new) and another program renames it at once: the row goes along, known
// by what the save recorded.
void TstFileRowReconciler::aRenameRightAfterTheProgramsSaveIsKnown()
{
    write(QStringLiteral("Draft.md"), "The draft as first met.");
    write(QStringLiteral("Other.md"), "other");
    QVERIFY(reconcile().ok);
    const FileMetadata::Ptr row = rowAt(QStringLiteral("Draft.md"));
    row->setIsDraft(true);
    QVERIFY(m_db->fileMetadataDao.update(*row));

    const QString path = QDir(m_project).filePath(QStringLiteral("Draft.md"));
    QSaveFile save(path);
    QVERIFY(save.open(QIODevice::WriteOnly));
    save.write("The draft as the program saved it, with more words.");
    QVERIFY(save.commit());
    QVERIFY(FileRowReconciler::recordWritten(m_project, path));
    QCOMPARE(rowAt(QStringLiteral("Draft.md"))->fileIdentity().inode,
             FileRowReconciler::identityOf(path).inode);
    run(QStringLiteral("mv|Draft.md|Renamed.md"));

    QVERIFY(reconcile().ok);
    QCOMPARE(rowAt(QStringLiteral("Renamed.md"))->id(), row->id());
    QVERIFY(rowAt(QStringLiteral("Renamed.md"))->isDraft());
    // A path without a row, or outside a project, records nothing.
    QVERIFY(!FileRowReconciler::recordWritten(m_project, QDir(m_project).filePath(QStringLiteral("None.md"))));
    QVERIFY(!FileRowReconciler::recordWritten(TestEnvironment::makeTempDir(QStringLiteral("none")), path));
}

// A folder of 20,000 files deleted beside a project of 65: a row that
// carried nothing went with its file, so each later judgement reads the
// rows of the files present and those that carry a mark, no more.
void TstFileRowReconciler::rowsReadAreThoseOfFilesPresentAndMarkedRows()
{
    for (int note = 0; note < 65; ++note)
        write(QStringLiteral("Book/Note %1.md").arg(note), "Note " + QByteArray::number(note));
    for (int file = 0; file < 20000; ++file)
        write(QStringLiteral("Dump/%1/file %2.txt").arg(file / 1000).arg(file), QByteArray::number(file));
    // Looks once the files have long stayed as they are, however long
    // writing them took: the deletion's judgement settles.
    QVERIFY(reconcileLater().ok);
    QVERIFY(reconcileLater().ok);
    for (const int file : {3, 4000, 19999}) {
        const FileMetadata::Ptr row = rowAt(QStringLiteral("Dump/%1/file %2.txt").arg(file / 1000).arg(file));
        row->setIsDraft(true);
        QVERIFY(m_db->fileMetadataDao.update(*row));
    }
    QVERIFY(QDir(QDir(m_project).filePath(QStringLiteral("Dump"))).removeRecursively());

    FileRowReconciler later(m_db->fileMetadataDao);
    later.setLookTime(QDateTime::currentDateTime().addSecs(60));
    const FileRowReconciler::Result deleted = later.reconcile();
    QVERIFY(deleted.ok);
    QVERIFY(deleted.settled);
    // The project folder's entries: the notes and their folder.
    const int present = 65 + 1;
    const int marked = 3;
    for (int burst = 0; burst < 3; ++burst) {
        write(QStringLiteral("Book/Note %1.md").arg(burst), "Note, edited " + QByteArray::number(burst));
        const FileRowReconciler::Result result = reconcile();
        QVERIFY(result.ok);
        QVERIFY2(result.rowsRead <= present + marked, qPrintable(QString::number(result.rowsRead)));
        // The table itself, read apart from the reconciliation.
        const DbLock lock(m_db->connection());
        QSqlQuery count(lock.database());
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM file_metadata")) && count.next());
        QVERIFY2(count.value(0).toInt() <= present + marked + 1, qPrintable(count.value(0).toString()));
    }
    // The marked rows stay, their files gone.
    QVERIFY(rowAt(QStringLiteral("Dump/4/file 4000.txt")));
    QVERIFY(rowAt(QStringLiteral("Dump/4/file 4000.txt"))->isDraft());
}

// Pictures and other files that are no documents are known by their status
// when met and when touched; their bytes are read only where a gone row's
// bytes may be theirs (a gone row of their size).
void TstFileRowReconciler::picturesAreReadOnlyWhereAProofNeedsThem()
{
    write(QStringLiteral("cover.png"), "the bytes of a picture");
    write(QStringLiteral("a.md"), "a document");
    QVERIFY(reconcile().ok);
    QVERIFY(rowAt(QStringLiteral("cover.png"))->fileIdentity().isKnown());
    QVERIFY(rowAt(QStringLiteral("cover.png"))->fileIdentity().contentHash.isEmpty());
    QCOMPARE(rowAt(QStringLiteral("a.md"))->fileIdentity().contentHash, FileRowReconciler::gitObjectId("a document"));
    write(QStringLiteral("cover.png"), "the bytes of a picture, touched");
    QVERIFY(reconcile().ok);
    QVERIFY(rowAt(QStringLiteral("cover.png"))->fileIdentity().contentHash.isEmpty());
    QCOMPARE(rowAt(QStringLiteral("cover.png"))->fileIdentity().size, qint64(31));

    // A document gone, a picture of its size added: the picture is read.
    write(QStringLiteral("b.md"), "ten bytes!");
    write(QStringLiteral("big.png"), "a picture of another size");
    QVERIFY(reconcile().ok);
    QVERIFY(reconcile().ok);
    run(QStringLiteral("rm|b.md"));
    write(QStringLiteral("other.png"), "0123456789");
    write(QStringLiteral("bigger.png"), "a picture of yet another size");
    QVERIFY(reconcile().ok);
    QCOMPARE(rowAt(QStringLiteral("other.png"))->fileIdentity().contentHash, FileRowReconciler::gitObjectId("0123456789"));
    QVERIFY(rowAt(QStringLiteral("bigger.png"))->fileIdentity().contentHash.isEmpty());
    QVERIFY(rowAt(QStringLiteral("big.png"))->fileIdentity().contentHash.isEmpty());
}

void TstFileRowReconciler::identityIsRecordedAndBytesReadOnlyWhenChanged()
{
    write(QStringLiteral("a.md"), "alpha");
    QVERIFY(reconcile().ok);
    const FileIdentity first = rowAt(QStringLiteral("a.md"))->fileIdentity();
    QVERIFY(first.isKnown());
    QCOMPARE(first.size, qint64(5));
    // git's object id of the bytes, as `git hash-object` gives it.
    QCOMPARE(first.contentHash, FileRowReconciler::gitObjectId("alpha"));
    QProcess git;
    git.start(QStringLiteral("git"), {"hash-object", QDir(m_project).filePath(QStringLiteral("a.md"))});
    QVERIFY(git.waitForFinished(30000));
    QCOMPARE(QString::fromLatin1(git.readAllStandardOutput().trimmed()), first.contentHash);

    // An unchanged file keeps its recorded id without a read.
    FileIdentity recorded = first;
    recorded.contentHash = QStringLiteral("kept");
    QCOMPARE(FileRowReconciler::identityOf(QDir(m_project).filePath(QStringLiteral("a.md")), recorded).contentHash,
             QStringLiteral("kept"));
    // A changed one is read again.
    write(QStringLiteral("a.md"), "alpha, longer");
    QCOMPARE(FileRowReconciler::identityOf(QDir(m_project).filePath(QStringLiteral("a.md")), recorded).contentHash,
             FileRowReconciler::gitObjectId("alpha, longer"));
}

// A database that refuses the writes keeps every row where it was.
void TstFileRowReconciler::aRefusedWriteChangesNothing()
{
    write(QStringLiteral("a.md"), "alpha bytes");
    QVERIFY(reconcile().ok);
    const int id = rowAt(QStringLiteral("a.md"))->id();
    run(QStringLiteral("mv|a.md|b.md"));
    write(QStringLiteral("c.md"), "gamma");
    {
        const DbLock lock(m_db->connection());
        QSqlQuery query(lock.database());
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON file_metadata BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END")));
    }
    const FileRowReconciler::Result result = reconcile();
    QVERIFY(!result.ok);
    QVERIFY(result.moves.isEmpty());
    QCOMPARE(rowAt(QStringLiteral("a.md"))->id(), id);
    QVERIFY(!rowAt(QStringLiteral("b.md")));
    QVERIFY(!rowAt(QStringLiteral("c.md")));
}

// The rows the reconciliation read are handed on, for the reader that comes
// next, only when it stored nothing: they are then the table as it stands.
void TstFileRowReconciler::rowsAreHandedOnOnlyWhenNoneChanged()
{
    const auto described = [](const FileMetadata::ListPtr &rows) {
        QStringList lines;
        for (const FileMetadata::Ptr &row : *rows) {
            const FileIdentity identity = row->fileIdentity();
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                         .arg(row->id())
                         .arg(row->fullPath(), row->creationTime().toString(Qt::ISODateWithMs))
                         .arg(identity.inode)
                         .arg(identity.size)
                         .arg(identity.contentHash)
                         .arg(row->isDraft() ? 1 : 0);
        }
        lines.sort();
        return lines;
    };
    write(QStringLiteral("a.md"), "alpha");
    write(QStringLiteral("notes/b.md"), "beta");
    // Rows made for the files met: not handed on.
    FileRowReconciler::Result result = reconcile();
    QVERIFY(result.ok);
    QVERIFY(!result.rows);
    // Files just written may be still arriving: a look once they have
    // stayed unchanged for a while records that they have settled.
    result = reconcileLater();
    QVERIFY(result.ok);
    QVERIFY(!result.rows);
    QCOMPARE(result.refreshed, 0);
    // A mark set by the program itself is in the rows handed on.
    const FileMetadata::Ptr marked = rowAt(QStringLiteral("a.md"));
    marked->setIsDraft(true);
    QVERIFY(m_db->fileMetadataDao.update(*marked));

    result = reconcile();
    QVERIFY(result.ok);
    QVERIFY(result.rows);
    QCOMPARE(described(result.rows), described(m_db->fileMetadataDao.findAll()));
    QCOMPARE(result.rows->size(), size_t(3));

    // A file rewritten by another program: its identity is recorded anew.
    write(QStringLiteral("a.md"), "alpha, longer");
    result = reconcile();
    QVERIFY(result.ok);
    QCOMPARE(result.refreshed, 1);
    QVERIFY(!result.rows);
    // A move.
    run(QStringLiteral("mv|notes/b.md|notes/c.md"));
    result = reconcile();
    QCOMPARE(result.moves.size(), 1);
    QVERIFY(!result.rows);

    result = reconcile();
    QVERIFY(result.rows);
    QCOMPARE(described(result.rows), described(m_db->fileMetadataDao.findAll()));
}

// A table of the version before keeps its rows, marks and all, and records
// what it sees of their files from then on.
void TstFileRowReconciler::olderTableGainsTheIdentityColumnsKeepingItsRows()
{
    write(QStringLiteral("a.md"), "alpha");
    {
        FileMetadata row(QDir(m_project).filePath(QStringLiteral("a.md")));
        row.setIsDraft(true);
        row.setPositionId(4);
        QVERIFY(m_db->fileMetadataDao.addOrUpdate(row));
    }
    {
        // The table as version 15 made it.
        const DbLock lock(m_db->connection());
        QSqlQuery query(lock.database());
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE old AS SELECT id, full_path, dir_path, file_name, "
                                          "position_id, is_draft, is_unlisted, author_name, author_avatar, "
                                          "cover_image_url, cover_image_desc, content_template, directory_template, "
                                          "preview_style, mindmap_theme, mindmap_layout, mindmap_main_topic, "
                                          "creation_time, last_modified FROM file_metadata")));
        QVERIFY(query.exec(QStringLiteral("DROP TABLE file_metadata")));
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE old RENAME TO file_metadata")));
    }
    m_db->schemaVersionDao.setVersionNum(FileMetadataDao::SCHEMA_NAME, 15);
    m_db.reset();
    m_db = ProjectConfigDatabase::create(m_project);
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(FileMetadataDao::SCHEMA_NAME), FileMetadataDao::SCHEMA_VERSION);
    const FileMetadata::Ptr row = rowAt(QStringLiteral("a.md"));
    QVERIFY(row);
    QVERIFY(row->isDraft());
    QCOMPARE(row->positionId(), qint64(4));
    QVERIFY(!row->fileIdentity().isKnown());

    QVERIFY(reconcile().ok);
    QVERIFY(rowAt(QStringLiteral("a.md"))->fileIdentity().isKnown());
    QVERIFY(rowAt(QStringLiteral("a.md"))->isDraft());
}

QUILLORY_TEST_MAIN_CORE(TstFileRowReconciler)
#include "tst_filerowreconciler.moc"
