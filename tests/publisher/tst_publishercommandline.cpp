// The publisher's tasks as its command line runs them, in this process.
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
    void siteExportSetsUpTheHighlighterAhead();
};

// A site export starts setting up the code highlighter (its libraries and
// syntax index) once the project is known to be usable, before it reads a
// document: the site's code blocks are met while the documents are read, and
// by then the set-up has had the time the project's model took. The site is
// written as ever.
void TstPublisherCommandLine::siteExportSetsUpTheHighlighterAhead()
{
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Plain Site"));
    QVERIFY(QDir().mkpath(QDir(project).filePath(QStringLiteral("notes"))));
    QVERIFY(TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("notes/Plain.md")),
                                       "# Plain\n\nNo code block in this site, only `inline code`.\n"));
    const QString output = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("site"));

    InputArguments args;
    args.setProjectDir(project);
    args.setOutputDir(output);
    args.setExportFormat(QStringLiteral("site"));
    args.setExportTask(true);
    int status = -1;
    const QByteArray printed = captureStdoutBytes([&] { status = PublisherCommandLine().execute(args); });
    QVERIFY2(status == 0, printed.right(2000).constData());

    QVERIFY(CodeBlockHighlighter::repositoryCount() >= 1);
    QFile page(QDir(output).filePath(QStringLiteral("notes/plain.html")));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    QVERIFY(page.readAll().contains("<code>inline code</code>"));
}

QUILLORY_TEST_MAIN_CORE(TstPublisherCommandLine)
#include "tst_publishercommandline.moc"
