// The names tools leave beside a file, and the marks such a file takes from
// the file it comes from while that file stands.

#include "core/db/FileMarks.h"
#include "core/db/FileMetadata.h"
#include "core/files/FileDerivatives.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtTest>

namespace {

// Puts a small file at the path, replacing what was there; the QFile closes it on return. A failed
// open marks the test as failed but leaves only this helper, so the calling test runs on.
void derivativesWrite(const QString &path)
{
    // Opening for writing creates the file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("text\n");
}

} // namespace

// The first tests treat names as plain strings and need no files. The marks are tested with real
// files in a temporary folder, because a source passes on its marks only while it stands on disk.
class TstFileDerivatives : public QObject
{
    Q_OBJECT

private slots:
    void namesOfTools_data();
    void namesOfTools();
    void copiesOfCopies();
    void marksOfTheSource_data();
    void marksOfTheSource();
};

void TstFileDerivatives::namesOfTools_data()
{
    QTest::addColumn<QString>("name");
    // The kind travels as an int, which QTest can hold and print without anything declared for the
    // enum.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("source");

    using K = FileDerivatives::Kind;
    // Editors.
    QTest::newRow("emacs backup") << "Beta.md~" << int(K::EditorFile) << "Beta.md";
    // The whole ".~3~" has to go: taking off just the last tilde, as in the row above, would leave
    // "Beta.md.~3" as the source.
    QTest::newRow("numbered backup") << "Beta.md.~3~" << int(K::EditorFile) << "Beta.md";
    QTest::newRow("emacs autosave") << "#Beta.md#" << int(K::EditorFile) << "Beta.md";
    QTest::newRow("emacs lock") << ".#Beta.md" << int(K::EditorFile) << "Beta.md";
    QTest::newRow("vim swap") << ".Beta.md.swp" << int(K::EditorFile) << "Beta.md";
    // The leading dot of a swap file is optional, and where it is present it is no part of the
    // source: ".x.md.swn" below gives "x.md" too.
    QTest::newRow("vim second swap") << "x.md.swo" << int(K::EditorFile) << "x.md";
    QTest::newRow("vim third swap") << ".x.md.swn" << int(K::EditorFile) << "x.md";
    QTest::newRow("kate swap") << "x.md.kate-swp" << int(K::EditorFile) << "x.md";
    QTest::newRow("hidden kate swap") << ".x.md.kate-swp" << int(K::EditorFile) << "x.md";
    QTest::newRow("nano save") << "x.md.save" << int(K::EditorFile) << "x.md";
    QTest::newRow("nano second save") << "x.md.save.1" << int(K::EditorFile) << "x.md";
    QTest::newRow("autosave") << "x.md.autosave" << int(K::EditorFile) << "x.md";
    // These suffixes match in either case, as with ".TMP" below, whose source "upload" has no
    // suffix of its own.
    QTest::newRow("backup upper case") << "x.md.BACKUP" << int(K::EditorFile) << "x.md";
    QTest::newRow("bak") << "photo.png.bak" << int(K::EditorFile) << "photo.png";
    QTest::newRow("tmp") << "upload.TMP" << int(K::EditorFile) << "upload";
    QTest::newRow("office owner file") << "~$x.docx" << int(K::EditorFile) << "x.docx";
    // Downloads and transfers.
    QTest::newRow("part") << "x.md.part" << int(K::PartialFile) << "x.md";
    QTest::newRow("crdownload") << "x.md.crdownload" << int(K::PartialFile) << "x.md";
    QTest::newRow("partial") << "x.md.partial" << int(K::PartialFile) << "x.md";
    // Merges and patches.
    QTest::newRow("merge backup") << "Gamma.md.orig" << int(K::MergeLeftover) << "Gamma.md";
    QTest::newRow("rejected hunks") << "x.md.rej" << int(K::MergeLeftover) << "x.md";
    // The side word and its number stand between stem and suffix, so the source is put together
    // from both ends: "Gamma" and ".md".
    QTest::newRow("merge side backup") << "Gamma_BACKUP_1234.md" << int(K::MergeSide) << "Gamma.md";
    QTest::newRow("merge side base") << "Gamma_BASE_1234.md" << int(K::MergeSide) << "Gamma.md";
    QTest::newRow("merge side local") << "Gamma_LOCAL_1234.md" << int(K::MergeSide) << "Gamma.md";
    QTest::newRow("merge side remote") << "Gamma_REMOTE_1234.md" << int(K::MergeSide) << "Gamma.md";
    QTest::newRow("merge side of a link") << "Gamma_LOCAL_LCONFL_77.md" << int(K::MergeSide) << "Gamma.md";
    // Only the last dot starts the suffix, so "v1.2" stays whole as the stem.
    QTest::newRow("merge side, dots in the stem") << "v1.2_REMOTE_9.txt" << int(K::MergeSide) << "v1.2.txt";
    QTest::newRow("merge side, no suffix") << "Makefile_BASE_12" << int(K::MergeSide) << "Makefile";
    // Just the last side word followed by a number is cut. The first "_BASE_" is followed by
    // "notes" and belongs to the document's own name.
    QTest::newRow("merge side, underscores") << "my_BASE_notes_BASE_5.md" << int(K::MergeSide)
                                             << "my_BASE_notes.md";
    // Sync tools.
    QTest::newRow("syncthing") << "Beta.sync-conflict-20261225-120000-ABCDEFG.md" << int(K::ConflictCopy)
                               << "Beta.md";
    // The marker sits before the last suffix only, so the source is "a.tar" with ".gz" put back.
    QTest::newRow("syncthing, two suffixes") << "a.tar.sync-conflict-20261225-120000-ABCDEF2.gz"
                                             << int(K::ConflictCopy) << "a.tar.gz";
    QTest::newRow("conflicted copy") << "Beta (conflicted copy 2026-12-25 182400).md" << int(K::ConflictCopy)
                                     << "Beta.md";
    // Other words may stand before "conflicted copy" inside the parentheses.
    QTest::newRow("owner's conflicted copy") << "Beta (Ann's conflicted copy 2026-12-25).rtxt"
                                             << int(K::ConflictCopy) << "Beta.rtxt";
    QTest::newRow("capital conflicted copy") << "Beta (Conflicted Copy 2026-12-25).md" << int(K::ConflictCopy)
                                             << "Beta.md";
    QTest::newRow("conflict suffix") << "Beta_conflict-20261225-182400.md" << int(K::ConflictCopy) << "Beta.md";
    QTest::newRow("sfconflict") << "Beta (SFConflict ann@example.org 2026-12-25-18-24-00).md"
                                << int(K::ConflictCopy) << "Beta.md";
    // Names that only look a little alike.
    QTest::newRow("document") << "Beta.md" << int(K::NotDerived) << "";
    QTest::newRow("tilde inside") << "a~b.png" << int(K::NotDerived) << "";
    // A hash counts only as a pair, one at each end of the name.
    QTest::newRow("hash first") << "#tag.png" << int(K::NotDerived) << "";
    // Here one character is both first and last; it must not pass for a pair around an empty name.
    QTest::newRow("lone hash") << "#" << int(K::NotDerived) << "";
    QTest::newRow("suffix inside") << "x.tmp.png" << int(K::NotDerived) << "";
    QTest::newRow("orig inside") << "origami.orig.md" << int(K::NotDerived) << "";
    // The name ends in "part" but has no dot before it, so it is no ".part" file.
    QTest::newRow("part of a word") << "counterpart" << int(K::NotDerived) << "";
    // The side word needs a number after it, and, as the next row shows, capitals; the suffixes
    // above are less strict about case.
    QTest::newRow("side word, no number") << "Gamma_BASE_notes.md" << int(K::NotDerived) << "";
    QTest::newRow("side word, lower case") << "gamma_base_12.md" << int(K::NotDerived) << "";
    QTest::newRow("copy by a file manager") << "Beta (copy).md" << int(K::NotDerived) << "";
    QTest::newRow("numbered copy") << "Beta (1).md" << int(K::NotDerived) << "";
    // The last group has three characters here and seven in the rows that match, so a date and
    // time alone are not enough.
    QTest::newRow("syncthing, short device") << "Beta.sync-conflict-20261225-120000-ABC.md" << int(K::NotDerived)
                                             << "";
    QTest::newRow("conflict words, no parentheses") << "conflicted copy notes.md" << int(K::NotDerived) << "";
    QTest::newRow("empty") << "" << int(K::NotDerived) << "";
}

void TstFileDerivatives::namesOfTools()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, source);
    const FileDerivatives::Derivation derivation = FileDerivatives::of(name);
    QCOMPARE(int(derivation.kind), kind);
    QCOMPARE(derivation.sourceName, source);
    QCOMPARE(FileDerivatives::isDerived(name), kind != FileDerivatives::NotDerived);
    // Each derived kind falls in one of two groups: merge sides and conflict copies stand alone,
    // the others are leftovers. A new kind in the enum has to be placed here as well.
    const bool standalone = kind == FileDerivatives::MergeSide || kind == FileDerivatives::ConflictCopy;
    QCOMPARE(FileDerivatives::isStandaloneCopy(name), standalone);
    QCOMPARE(FileDerivatives::isLeftover(name), kind != FileDerivatives::NotDerived && !standalone);
    // For a name that is not derived the list is empty and value(0) gives an empty string, which
    // equals the empty source in the row.
    QCOMPARE(FileDerivatives::sourceNames(name).value(0), source);
}

// sourceNames() takes off one layer at a time and lists the nearest source first, ending with a
// name that is itself not derived.
void TstFileDerivatives::copiesOfCopies()
{
    QCOMPARE(FileDerivatives::sourceNames(
                 QStringLiteral("Beta (conflicted copy 2026-12-25 182400) (conflicted copy 2026-12-26 090000).md")),
             QStringList({QStringLiteral("Beta (conflicted copy 2026-12-25 182400).md"), QStringLiteral("Beta.md")}));
    // The layers may come from different tools: the tilde goes first, then the sync marker inside
    // the name that is left.
    QCOMPARE(FileDerivatives::sourceNames(QStringLiteral("Beta.sync-conflict-20261225-120000-ABCDEFG.md~")),
             QStringList({QStringLiteral("Beta.sync-conflict-20261225-120000-ABCDEFG.md"), QStringLiteral("Beta.md")}));
    QCOMPARE(FileDerivatives::sourceNames(QStringLiteral("Gamma.md.orig.rej")),
             QStringList({QStringLiteral("Gamma.md.orig"), QStringLiteral("Gamma.md")}));
    // Without the tilde no name remains, so there is no source to list.
    QCOMPARE(FileDerivatives::sourceNames(QStringLiteral("~")), QStringList());
    QCOMPARE(FileDerivatives::sourceNames(QStringLiteral("Beta.md")), QStringList());
}

void TstFileDerivatives::marksOfTheSource_data()
{
    // The folder holds the files listed (a trailing "/" makes a folder); the
    // rows say which paths are drafts (d) or unlisted (u); the marks are
    // those the first file is shown and published with.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<bool>("unlisted");

    const QString copy = QStringLiteral("Beta (conflicted copy 2026-12-25 182400).md");
    // With its last parentheses taken off this is exactly the name in copy, so the rows can have
    // the middle file present or missing.
    const QString copyOfCopy = QStringLiteral("Beta (conflicted copy 2026-12-25 182400) (conflicted copy 2026-12-26 0900).md");
    QTest::newRow("copy of a draft") << copy << QStringList{"Beta.md"} << QStringList{"d:Beta.md"} << true << false;
    QTest::newRow("copy of an unlisted document")
        << copy << QStringList{"Beta.md"} << QStringList{"u:Beta.md"} << false << true;
    QTest::newRow("copy of a public document") << copy << QStringList{"Beta.md"} << QStringList{} << false << false;
    QTest::newRow("own draft mark of a public document's copy")
        << copy << QStringList{"Beta.md"} << QStringList{"d:" + copy} << true << false;
    // Marks add up: the copy keeps its own and takes the one of its source as well.
    QTest::newRow("own unlisted mark beside a draft")
        << copy << QStringList{"Beta.md"} << QStringList{"d:Beta.md", "u:" + copy} << true << true;
    // A row in the database is not enough; the source must still exist as a file, and in the next
    // row a folder of that name does not count either.
    QTest::newRow("draft gone, row kept") << copy << QStringList{} << QStringList{"d:Beta.md"} << false << false;
    QTest::newRow("draft is a folder now")
        << copy << QStringList{"Beta.md/"} << QStringList{"d:Beta.md"} << false << false;
    // The middle copy has no row of its own, so the mark has to come from two steps away.
    QTest::newRow("copy of a copy of a draft")
        << copyOfCopy << QStringList{"Beta.md", copy} << QStringList{"d:Beta.md"} << true << false;
    // A missing file in the middle does not end the search; Beta.md is still asked.
    QTest::newRow("copy of a copy, the middle one gone")
        << copyOfCopy << QStringList{"Beta.md"} << QStringList{"d:Beta.md"} << true << false;
    QTest::newRow("merge side of a draft")
        << QStringLiteral("Gamma_REMOTE_4711.md") << QStringList{"Gamma.md"} << QStringList{"d:Gamma.md"} << true
        << false;
    QTest::newRow("swap file of an unlisted document")
        << QStringLiteral(".x.md.swp") << QStringList{"x.md"} << QStringList{"u:x.md"} << false << true;
    // Nothing is listed as present because the test itself always writes the file asked about.
    QTest::newRow("a document of its own") << QStringLiteral("Beta.md") << QStringList{} << QStringList{"d:Beta.md"}
                                           << true << false;
    QTest::newRow("a name only alike") << QStringLiteral("Beta (copy).md") << QStringList{"Beta.md"}
                                       << QStringList{"d:Beta.md"} << false << false;
}

void TstFileDerivatives::marksOfTheSource()
{
    QFETCH(QString, file);
    QFETCH(QStringList, present);
    QFETCH(QStringList, rows);
    QFETCH(bool, draft);
    QFETCH(bool, unlisted);

    const QDir folder(TestEnvironment::makeTempDir(QStringLiteral("marks")));
    derivativesWrite(folder.filePath(file));
    for (const QString &name : present) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(folder.mkpath(name));
        else
            derivativesWrite(folder.filePath(name));
    }
    // Stands in for the database table, keyed by full path because that is what the lookup below
    // is asked for.
    QHash<QString, FileMetadata::Ptr> stored;
    for (const QString &row : rows) {
        // The first two characters are the mark, so "d:Beta.md" gives the path of "Beta.md".
        const QString path = folder.filePath(row.mid(2));
        // A reference into the hash: a new path starts with a null record, filled in below, while
        // a second row for the same path adds its mark to the record already there.
        FileMetadata::Ptr &record = stored[path];
        if (!record)
            record = std::make_shared<FileMetadata>(path);
        if (row.startsWith(QLatin1String("d:")))
            record->setIsDraft(true);
        else
            record->setIsUnlisted(true);
    }
    // value() gives a null pointer for a path without a row and, unlike operator[], does not add
    // an entry.
    const FileMarks marks =
        FileMarks::of(folder.filePath(file), [&stored](const QString &path) { return stored.value(path); });
    QCOMPARE(marks.isDraft(), draft);
    QCOMPARE(marks.isUnlisted(), unlisted);
}

QUILLORY_TEST_MAIN_CORE(TstFileDerivatives)
#include "tst_filederivatives.moc"
