// The run task's pages after changes: an edited document is read again
// alone, into the page model already built, and the site configuration is
// loaded again only after changes to the site; documents that come or go
// have the model built again.

#include "publisher/site/ProjectSiteGenerator.h"
#include "support/SiteLinkCheck.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

const QByteArray CONTENT_TEMPLATE =
    "<html><head><title>t</title></head><body><nav>{{#documents}}<a>{{title}}</a>{{/documents}}</nav>"
    "<main>{{#currentDocument}}{{{htmlContent}}}{{/currentDocument}}</main></body></html>";

} // namespace

class TstSiteLiveChanges : public QObject
{
    Q_OBJECT

private slots:
    void editedDocumentIsReadAlone();
};

void TstSiteLiveChanges::editedDocumentIsReadAlone()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Live"));
    const QDir dir(project);
    writeFile(dir.filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nFirst text.\n");
    writeFile(dir.filePath(QStringLiteral("Beta.md")), "# Beta\n\nOther text.\n");
    writeFile(dir.filePath(QStringLiteral("__site__/content_template_0_page.html")), CONTENT_TEMPLATE);

    ProjectSiteGenerator generator(project, QString(), QString());
    generator.setGeneratorMode(SITE_GENERATOR_RUN);
    bool ok = false;
    captureStdoutBytes([&] { ok = generator.generate(); });
    QVERIFY(ok);
    captureStdoutBytes([&] { generator.processLiveSourceFiles({dir.filePath(QStringLiteral("Beta.md"))}); });
    QCOMPARE(generator.modelBuildCount(), 1);
    QCOMPARE(generator.configLoadCount(), 1);
    const QString alpha = dir.filePath(QStringLiteral("Alpha.md"));
    const QString alphaPage = QDir(generator.outputPath()).filePath(QStringLiteral("alpha.html"));
    const QString betaPage = QDir(generator.outputPath()).filePath(QStringLiteral("beta.html"));
    QVERIFY(SiteLinkCheck::readPage(betaPage).contains(QStringLiteral("<a>Alpha</a>")));
    // The project database changes while the site runs: it is no file of the site.
    QVERIFY(!generator.isProjectResource(dir.filePath(QStringLiteral(".qyconfig"))));
    QVERIFY(!generator.isProjectResource(dir.filePath(QStringLiteral(".git/config"))));
    QVERIFY(generator.isProjectResource(dir.filePath(QStringLiteral("images/pic.png"))));

    // An edit: the page carries the new text, and the pages rendered with it
    // list the new title; the model and the configuration are kept.
    writeFile(alpha, "# Alpha Renamed\n\nSecond text.\n");
    captureStdoutBytes([&] { generator.processLiveSourceFiles({alpha, dir.filePath(QStringLiteral("Beta.md"))}); });
    QVERIFY(SiteLinkCheck::readPage(alphaPage).contains(QStringLiteral("Second text.")));
    QVERIFY(SiteLinkCheck::readPage(betaPage).contains(QStringLiteral("<a>Alpha Renamed</a>")));
    QCOMPARE(generator.modelBuildCount(), 1);
    QCOMPARE(generator.configLoadCount(), 1);

    // A changed template: the configuration is loaded again, the model kept.
    writeFile(dir.filePath(QStringLiteral("__site__/content_template_0_page.html")),
              QByteArray(CONTENT_TEMPLATE).replace("<main>", "<main class=\"new\">"));
    generator.markSiteChanged();
    captureStdoutBytes([&] { generator.processLiveSourceFiles({alpha}); });
    QVERIFY(SiteLinkCheck::readPage(alphaPage).contains(QStringLiteral("<main class=\"new\">")));
    QCOMPARE(generator.configLoadCount(), 2);
    QCOMPARE(generator.modelBuildCount(), 1);

    // A new document: the model is built again and lists it.
    const QString gamma = dir.filePath(QStringLiteral("Gamma.md"));
    writeFile(gamma, "# Gamma\n\nNew.\n");
    generator.markStructureChanged();
    captureStdoutBytes([&] { generator.processLiveSourceFiles({gamma}); });
    QCOMPARE(generator.modelBuildCount(), 2);
    QVERIFY(SiteLinkCheck::readPage(QDir(generator.outputPath()).filePath(QStringLiteral("gamma.html")))
                .contains(QStringLiteral("<a>Alpha Renamed</a>")));

    // A document not yet in the model, named without a mark, is found too.
    const QString delta = dir.filePath(QStringLiteral("Delta.md"));
    writeFile(delta, "# Delta\n\nLate.\n");
    captureStdoutBytes([&] { generator.processLiveSourceFile(delta); });
    QCOMPARE(generator.modelBuildCount(), 3);
    QVERIFY(SiteLinkCheck::readPage(QDir(generator.outputPath()).filePath(QStringLiteral("delta.html")))
                .contains(QStringLiteral("Late.")));
}

QUILLORY_TEST_MAIN_CORE(TstSiteLiveChanges)
#include "tst_sitelivechanges.moc"
