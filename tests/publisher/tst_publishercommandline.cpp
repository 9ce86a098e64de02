// The publisher's tasks as its command line runs them, in this process.
#include "core/text/CodeBlockCache.h"
#include "core/text/CodeBlockHighlighter.h"
#include "publisher/cli/InputArguments.h"
#include "publisher/cli/PublisherCommandLine.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

class TstPublisherCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs a process that has highlighted nothing yet.
    void siteExportSetsUpTheHighlighterOnlyForCode();

private:
    static int exportSite(const QString &project, const QString &output, QByteArray *printed);
};

int TstPublisherCommandLine::exportSite(const QString &project, const QString &output, QByteArray *printed)
{
    InputArguments args;
    args.setProjectDir(project);
    args.setOutputDir(output);
    args.setExportFormat(QStringLiteral("site"));
    args.setExportTask(true);
    int status = -1;
    *printed = captureStdoutBytes([&] { status = PublisherCommandLine().execute(args); });
    return status;
}

// With no code blocks kept from earlier exports, a site export sets up the
// code highlighter (its libraries and syntax index) while the project's
// documents are read, once one of them holds a code block: by the time the
// block is highlighted, the set-up has had the time the rest of the model
// took. A site without a code block never sets it up, however empty the
// kept blocks are. Both sites are written as ever.
void TstPublisherCommandLine::siteExportSetsUpTheHighlighterOnlyForCode()
{
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);
    QFile::remove(CodeBlockCache::defaultFilePath());
    const QString plain = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Plain Site"));
    QVERIFY(QDir().mkpath(QDir(plain).filePath(QStringLiteral("notes"))));
    QVERIFY(TestEnvironment::writeFile(QDir(plain).filePath(QStringLiteral("notes/Plain.md")),
                                       "# Plain\n\nNo code block in this site, only `inline code`.\n"));
    const QString plainOutput = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("site"));
    QByteArray printed;
    QVERIFY2(exportSite(plain, plainOutput, &printed) == 0, printed.right(2000).constData());
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);
    QFile plainPage(QDir(plainOutput).filePath(QStringLiteral("notes/plain.html")));
    QVERIFY2(plainPage.open(QIODevice::ReadOnly), qPrintable(plainPage.fileName()));
    QVERIFY(plainPage.readAll().contains("<code>inline code</code>"));

    const QString coded = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Code Site"));
    QVERIFY(QDir().mkpath(QDir(coded).filePath(QStringLiteral("notes"))));
    QVERIFY(TestEnvironment::writeFile(QDir(coded).filePath(QStringLiteral("notes/Code.md")),
                                       "# Code\n\n```cpp\nint main() { return 0; }\n```\n"));
    const QString codedOutput = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("site"));
    QVERIFY2(exportSite(coded, codedOutput, &printed) == 0, printed.right(2000).constData());
    QVERIFY(CodeBlockHighlighter::repositoryCount() >= 1);
    QFile codedPage(QDir(codedOutput).filePath(QStringLiteral("notes/code.html")));
    QVERIFY2(codedPage.open(QIODevice::ReadOnly), qPrintable(codedPage.fileName()));
    QVERIFY(codedPage.readAll().contains("<span style=\"color:"));
}

QUILLORY_TEST_MAIN_CORE(TstPublisherCommandLine)
#include "tst_publishercommandline.moc"
