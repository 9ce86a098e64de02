// Another program's version of a document renamed over its file (as sync
// tools save) or written into it while the editor's own save is being
// written: the save is held by the write's test hook at its last look at the
// file, the moment before the new text would replace it. The save does not
// take the file for its own: the other program's change and the writer's
// typing both end in the editor and in the file, or, where both changed the
// same lines, the bar above the text asks and the file keeps the other
// text. The real Markdown and rich-text panels, saving through their file
// task, for a file replaced by its save and for one written in place (two
// hard links).

#include "DocumentPanelTestSupport.h"

#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/richtext/RichTextDocumentEditPanel.h"
#include "core/files/FileTask.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/files/QtSafeWrite.h"

#include <QDir>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace DocumentPanelTest;

namespace {

const char *const CDS_RICH_SAMPLE = QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt";

// What the other program does in the last moment of the save, once.
struct CdsOtherProgram
{
    QMutex mutex;
    QString path;
    QString how;
    QByteArray from;
    QByteArray to;
    bool done = false;
};
CdsOtherProgram g_cdsOther;

bool cdsWrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// On the file task's thread, held at the save's last look.
void cdsChangeInTheLastMoment(const QString &target)
{
    QMutexLocker lock(&g_cdsOther.mutex);
    if (g_cdsOther.done || QFileInfo(target).canonicalFilePath() != QFileInfo(g_cdsOther.path).canonicalFilePath())
        return;
    g_cdsOther.done = true;
    QFile file(target);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    bytes.replace(g_cdsOther.from, g_cdsOther.to);
    if (g_cdsOther.how == QLatin1String("renamed over")) {
        const QString beside = target + QStringLiteral(".sync-tmp");
        if (cdsWrite(beside, bytes))
            ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData());
    } else {
        cdsWrite(target, bytes);
    }
}

QByteArray cdsManuscript()
{
    QByteArray text = "# Manuscript\n\n";
    for (int i = 1; i <= 12; ++i)
        text += "Paragraph " + QByteArray::number(i) + " of the manuscript, as the writer left it.\n\n";
    return text;
}

// Puts text after the first place `after` stands in the editor's text, as
// typing there would.
bool cdsTypeAfter(DocumentEditPanel &panel, const QString &after, const QString &text)
{
    QTextCursor found = panel.documentEdit()->document()->find(after);
    if (found.isNull())
        return false;
    found.clearSelection();
    found.insertText(text);
    return true;
}

int cdsOutcomes(const QSignalSpy &saved, DocumentSaveResult::Outcome outcome)
{
    int count = 0;
    for (const QList<QVariant> &arguments : saved) {
        if (arguments.at(0).value<DocumentSaveResult>().outcome == outcome)
            ++count;
    }
    return count;
}

} // namespace

class TstChangeDuringSave : public QObject
{
    Q_OBJECT

private slots:
    void changeLandsDuringTheSave_data();
    void changeLandsDuringTheSave();
};

void TstChangeDuringSave::changeLandsDuringTheSave_data()
{
    QTest::addColumn<bool>("richText");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QString>("how");
    // Where the writer types, after the text named.
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<bool>("sameLines");

    const QString end = QStringLiteral("Paragraph 12 of the manuscript, as the writer left it.");
    const QString tenth = QStringLiteral("Paragraph 10 of the manuscript, as the writer left it.");
    const QString renamed = QStringLiteral("renamed over");
    const QString inPlace = QStringLiteral("written in place");
    QTest::addRow("plain, renamed over") << false << false << renamed << end << false;
    QTest::addRow("plain, written in place by the other") << false << false << inPlace << end << false;
    QTest::addRow("in place, renamed over") << false << true << renamed << end << false;
    QTest::addRow("in place, written in place by the other") << false << true << inPlace << end << false;
    QTest::addRow("rich text, renamed over") << true << false << renamed << QStringLiteral("Plot 14") << false;
    QTest::addRow("rich text in place, written in place by the other")
        << true << true << inPlace << QStringLiteral("Plot 14") << false;
    QTest::addRow("plain, the same lines") << false << false << renamed << tenth << true;
    QTest::addRow("in place, the same lines") << false << true << inPlace << tenth << true;
}

void TstChangeDuringSave::changeLandsDuringTheSave()
{
    QFETCH(bool, richText);
    QFETCH(bool, hardLinked);
    QFETCH(QString, how);
    QFETCH(QString, typedAfter);
    QFETCH(bool, sameLines);

    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("duringsave"));
    const QString path = QDir(dir).filePath(richText ? QStringLiteral("Letter.rtxt") : QStringLiteral("book.md"));
    if (richText)
        QVERIFY(QFile::copy(QString::fromUtf8(CDS_RICH_SAMPLE), path));
    else
        QVERIFY(cdsWrite(path, cdsManuscript()));
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(QDir(dir).filePath(QStringLiteral("linked"))).constData()),
                 0);

    FileTask task;
    std::unique_ptr<DocumentEditPanel> panel;
    if (richText)
        panel = std::make_unique<RichTextDocumentEditPanel>(&task);
    else
        panel = std::make_unique<MarkdownDocumentEditPanel>(&task);
    panel->resize(800, 600);
    panel->setProjectPath(dir);
    panel->setSaveInterval(100);
    panel->setSteadyFileInterval(50);
    panel->setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QTRY_VERIFY(panel->contentLoaded());
    ScriptedModalCalls modal;
    QSignalSpy saved(&task, &FileTask::documentSaved);

    // A first save: the file holds the editor's own form of the text.
    QVERIFY(cdsTypeAfter(*panel, typedAfter, QStringLiteral(" A")));
    panel->save();
    QTRY_COMPARE(cdsOutcomes(saved, DocumentSaveResult::Written), 1);
    QTRY_VERIFY(!panel->hasUnsavedChanges());
    const QByteArray firstSave = readBytes(path);

    // The next one is held at its last look while the other program writes.
    const QByteArray theirsFrom = richText ? QByteArray("Dear committee,") : QByteArray("Paragraph 10 of the");
    const QByteArray theirsTo =
        richText ? QByteArray("Dear committee and friends,") : QByteArray("Paragraph 10, changed by the sync, of the");
    {
        QMutexLocker lock(&g_cdsOther.mutex);
        g_cdsOther.path = path;
        g_cdsOther.how = how;
        g_cdsOther.from = theirsFrom;
        g_cdsOther.to = theirsTo;
        g_cdsOther.done = false;
    }
    QtSafeWrite::setLastLookHook(&cdsChangeInTheLastMoment);
    const auto unhook = qScopeGuard([]() { QtSafeWrite::setLastLookHook(nullptr); });
    QVERIFY(cdsTypeAfter(*panel, typedAfter + QStringLiteral(" A"), QStringLiteral("BC")));
    panel->save();
    QTRY_VERIFY(cdsOutcomes(saved, DocumentSaveResult::Changed) == 1);
    QVERIFY(g_cdsOther.done);
    // The save that met the change reported no write over it.
    QCOMPARE(saved.at(1).at(0).value<DocumentSaveResult>().outcome, DocumentSaveResult::Changed);
    const QByteArray theirs = readBytes(path);
    QVERIFY(theirs.contains(theirsTo));
    QVERIFY(!theirs.contains("ABC"));

    if (sameLines) {
        // Both changed paragraph 10: asked above the text, the file keeps
        // the other program's text while the writer types on.
        QTRY_VERIFY(barQuestion(*panel).contains(QStringLiteral("Which text do you want to keep?")));
        QVERIFY(cdsTypeAfter(*panel, QStringLiteral("Paragraph 12 of the manuscript, as the writer left it."),
                             QStringLiteral(" More.")));
        panel->save();
        QCOMPARE(readBytes(path), theirs);
        QVERIFY(panel->editorText().contains(QStringLiteral(" ABC")));
        QVERIFY(answerBar(*panel, QStringLiteral("Keep Mine")));
        QTRY_VERIFY(!panel->hasUnsavedChanges());
        QCOMPARE(QString::fromUtf8(textBytes(path)), panel->editorText());
        QVERIFY(textBytes(path).contains("left it. ABC\n"));
        QVERIFY(textBytes(path).contains("left it. More.\n"));
        QCOMPARE(modal.calls.size(), 0);
        return;
    }
    // Put together unasked, and written.
    QTRY_VERIFY(!panel->hasUnsavedChanges() && readBytes(path) != theirs);
    QVERIFY(barQuestion(*panel).isEmpty());
    const QByteArray written = readBytes(path);
    QVERIFY2(written.contains(theirsTo), written.constData());
    QVERIFY2(written.contains(richText ? QByteArray("Plot 14 ABC") : QByteArray("left it. ABC\n")),
             written.constData());
    QVERIFY(panel->editorText().contains(QString::fromUtf8(theirsTo)));
    QVERIFY(panel->editorText().contains(QStringLiteral(" ABC")));
    if (!richText) {
        QByteArray expected = cdsManuscript();
        expected.replace(theirsFrom, theirsTo);
        expected.replace("Paragraph 12 of the manuscript, as the writer left it.",
                         "Paragraph 12 of the manuscript, as the writer left it. ABC");
        QCOMPARE(written, expected);
        QCOMPARE(panel->editorText(), QString::fromUtf8(expected));
    }
    if (hardLinked)
        QCOMPARE(readBytes(QDir(dir).filePath(QStringLiteral("linked"))),
                 how == QLatin1String("renamed over") ? firstSave : written);
    QCOMPARE(modal.calls.size(), 0);
}

QUILLORY_TEST_MAIN_GUI(TstChangeDuringSave)
#include "tst_changeduringsave.moc"
