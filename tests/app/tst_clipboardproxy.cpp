#include "app/helpers/ClipboardProxy.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

class TestClipboardProxy : public QObject
{
    Q_OBJECT

private slots:
    void singleInstance();
    void filePathsRoundTrip_data();
    void filePathsRoundTrip();
    void textFromElsewhereHasNoPaths();
    void textAndHtml();
    void cuttingMarkAlwaysNotifies();
    void clearResetsEverything();
};

void TestClipboardProxy::singleInstance()
{
    LogCapture log;
    ClipboardProxy *proxy = ClipboardProxy::get();
    QCOMPARE(proxy->parent(), QGuiApplication::clipboard());
    QCOMPARE(ClipboardProxy::get(), proxy);
    // Created at most once; the second call logs nothing.
    QVERIFY(log.texts(QtDebugMsg).count(QStringLiteral("ClipboardProxy::get - created new ClipboardProxy instance.")) <= 1);
}

void TestClipboardProxy::filePathsRoundTrip_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("two files") << QStringList{QStringLiteral("/tmp/p/a.md"), QStringLiteral("/tmp/p/b folder")};
    QTest::newRow("special characters") << QStringList{QStringLiteral("/tmp/p/Notes #2.md"),
                                                       QStringLiteral("/tmp/p/50% done?.md"),
                                                       QStringLiteral("/tmp/p/été.md")};
    QTest::newRow("empty") << QStringList();
}

void TestClipboardProxy::filePathsRoundTrip()
{
    QFETCH(QStringList, paths);
    ClipboardProxy *proxy = ClipboardProxy::get();
    QSignalSpy data(proxy, &ClipboardProxy::dataChanged);
    QSignalSpy files(proxy, &ClipboardProxy::filePathsChanged);
    proxy->setFilePaths(paths);
    QCOMPARE(proxy->filePaths(), paths);
    QCOMPARE(proxy->text(), paths.join(QLatin1Char('\n')));
    QCOMPARE(proxy->mimeData()->urls().size(), paths.size());
    QVERIFY(data.count() >= 1);
    QCOMPARE(files.count(), 1);
}

void TestClipboardProxy::textFromElsewhereHasNoPaths()
{
    ClipboardProxy *proxy = ClipboardProxy::get();
    QSignalSpy data(proxy, &ClipboardProxy::dataChanged);
    // Another program (here: the clipboard directly) puts text there.
    QGuiApplication::clipboard()->setText(QStringLiteral("/tmp/p/a.md"));
    QVERIFY(data.count() >= 1);
    QVERIFY(proxy->filePaths().isEmpty());
    QCOMPARE(proxy->text(), QStringLiteral("/tmp/p/a.md"));
}

void TestClipboardProxy::textAndHtml()
{
    ClipboardProxy *proxy = ClipboardProxy::get();
    QSignalSpy data(proxy, &ClipboardProxy::dataChanged);
    proxy->setText(QStringLiteral("plain"));
    QCOMPARE(proxy->text(), QStringLiteral("plain"));
    QVERIFY(proxy->html().isEmpty());
    proxy->setHtml(QStringLiteral("<b>bold</b>"));
    QCOMPARE(proxy->html(), QStringLiteral("<b>bold</b>"));
    QVERIFY(!proxy->mimeData()->hasText());
    QVERIFY(data.count() >= 2);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    proxy->setImage(image);
    QCOMPARE(proxy->image().pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(proxy->property("text").toString(), proxy->text());
}

void TestClipboardProxy::cuttingMarkAlwaysNotifies()
{
    ClipboardProxy *proxy = ClipboardProxy::get();
    proxy->setCutting(false);
    QSignalSpy cutting(proxy, &ClipboardProxy::cuttingChanged);
    proxy->setCutting(false);
    proxy->setCutting(true);
    QCOMPARE(cutting.count(), 2);
    QVERIFY(proxy->cutting());
}

void TestClipboardProxy::clearResetsEverything()
{
    ClipboardProxy *proxy = ClipboardProxy::get();
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Heading")));
    QSignalSpy outline(proxy, &ClipboardProxy::outlineIndexChanged);
    proxy->setOutlineIndex(model.index(0, 0));
    proxy->setOutlineIndex(model.index(0, 0));
    QCOMPARE(outline.count(), 2);
    proxy->setCutting(true);
    proxy->setFilePaths({QStringLiteral("/tmp/x.md")});

    QSignalSpy cutting(proxy, &ClipboardProxy::cuttingChanged);
    QSignalSpy files(proxy, &ClipboardProxy::filePathsChanged);
    outline.clear();
    proxy->clear();
    QVERIFY(!proxy->cutting());
    QCOMPARE(cutting.count(), 0);
    QCOMPARE(files.count(), 1);
    QVERIFY(proxy->filePaths().isEmpty());
    QVERIFY(proxy->text().isEmpty());
    QVERIFY(!proxy->outlineIndex().isValid());
    QCOMPARE(outline.count(), 0);
}

QUILLORY_TEST_MAIN_GUI(TestClipboardProxy)
#include "tst_clipboardproxy.moc"
