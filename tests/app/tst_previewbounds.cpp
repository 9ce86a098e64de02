// What a document may cost the preview, through the preview page the
// program uses: a picture larger than the view shows reaches the engine as
// a copy scaled on a pool thread, no wider than the view, and is read once
// however often the page is written while it opens; a page that asks to be loaded again (a
// refresh in its markup) stays as it was loaded; and a page's animations
// are held by the page's own script: many stay paused, a few run for a
// moment and then pause, as the engine's own computed style tells.

#include "ProjectsTreeTestSupport.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewNetworkAccess.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/PngRowsWriter.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWebFrame>
#include <QWebPage>
#include <QtConcurrent>
#include <QtTest>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A picture of the size with a pattern that tells its halves apart.
QImage pbPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    for (int y = 0; y < size.height() / 2; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(220, 180, 40);
    }
    return image;
}

// A PNG file of the size in bands of grey, written a row at a time.
bool pbWriteBands(const QString &path, const QSize &size)
{
    return PngRowsWriter::write(path, size.width(), size.height(), false, [&size](int y, unsigned char *row) {
        std::memset(row, 40 + (y * 8 / size.height()) * 25, size_t(size.width()) * 3);
    });
}

// Every thread of the global pool waits until release() is called.
class PoolBlock
{
public:
    PoolBlock()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            m_futures.append(QtConcurrent::run([this]() {
                m_started.release();
                m_go.acquire();
            }));
        m_started.acquire(m_threads);
    }
    ~PoolBlock() { release(); }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_go.release(m_threads);
        for (QFuture<void> &future : m_futures)
            future.waitForFinished();
    }

private:
    int m_threads;
    bool m_released = false;
    QSemaphore m_started;
    QSemaphore m_go;
    QList<QFuture<void>> m_futures;
};

} // namespace

class TstPreviewBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bigPictureReachesTheEngineScaled_data();
    void bigPictureReachesTheEngineScaled();
    void pictureRewrittenOnDiskShowsItsNewPixels_data();
    void pictureRewrittenOnDiskShowsItsNewPixels();
    void pictureIsReadOffTheWindowThread();
    void copiedPictureAddressIsTheOneWritten_data();
    void copiedPictureAddressIsTheOneWritten();
    void pictureCopyIsNoWiderThanTheView_data();
    void pictureCopyIsNoWiderThanTheView();
    void pictureIsReadOncePerOpen();
    void pageChangedWhilePictureComesIsShown();
    void selfRefreshingPageIsNotLoadedAgain_data();
    void selfRefreshingPageIsNotLoadedAgain();
    void manyAnimationsStayPaused_data();
    void manyAnimationsStayPaused();
    void fewAnimationsRunForAMoment();

private:
    QString shownPreviewOf(const QString &document, const QString &text);
    QVariant evaluate(const QString &script) const;

    QString m_project;
    ProjectsTreeModel *m_model = nullptr;
    PreviewHtml5Page *m_page = nullptr;
};

void TstPreviewBounds::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = TestEnvironment::makeTempDir(QStringLiteral("bounds"));
    QVERIFY(QDir().mkpath(QDir(m_project).filePath(QStringLiteral("pictures"))));
    m_model = new ProjectsTreeModel(this);
    TreeTest::open(*m_model, m_project);
}

void TstPreviewBounds::init()
{
    m_page = new PreviewHtml5Page(m_model);
    m_page->setPreviewCreatingDelay(20);
    m_page->resize(500, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstPreviewBounds::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

// Sends a Markdown request and waits until its page is in the view.
QString TstPreviewBounds::shownPreviewOf(const QString &document, const QString &text)
{
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0);
    if (!created.wait(10000) || (shown.isEmpty() && !shown.wait(10000)))
        return QString();
    return created.last().at(0).toString();
}

QVariant TstPreviewBounds::evaluate(const QString &script) const
{
    return m_page->webView()->page()->mainFrame()->evaluateJavaScript(script);
}

void TstPreviewBounds::bigPictureReachesTheEngineScaled_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown");
    // The view shows pictures up to 300 pixels wide and 90,000 pixels in all.
    QTest::newRow("wide PNG") << "png" << QSize(1200, 900) << QSize(300, 225);
    QTest::newRow("wide JPEG") << "jpg" << QSize(1200, 900) << QSize(300, 225);
    QTest::newRow("wide BMP") << "bmp" << QSize(1200, 900) << QSize(300, 225);
    QTest::newRow("tall PNG") << "png" << QSize(100, 1600) << QSize(75, 1200);
    QTest::newRow("small PNG as it is") << "png" << QSize(200, 150) << QSize(200, 150);
}

void TstPreviewBounds::bigPictureReachesTheEngineScaled()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QSize, shown);
    const QString name = QStringLiteral("pictures/%1-%2x%3.%4").arg(QTest::currentDataTag()).arg(size.width())
                             .arg(size.height()).arg(format).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(pbPicture(size).save(QDir(m_project).filePath(name)));
    m_page->webView()->networkAccess()->setPictureLimits(300, 90000);
    const QString document = QDir(m_project).filePath(QStringLiteral("Pictures.md"));
    QVERIFY(!shownPreviewOf(document, QStringLiteral("# Pictures\n\n![a picture](%1)\n").arg(name)).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.images.length && document.images[0].complete").toBool(), 20000);
    QCOMPARE(QSize(evaluate("document.images[0].naturalWidth").toInt(),
                   evaluate("document.images[0].naturalHeight").toInt()),
             shown);
    // The copy is the picture, not a blank of its size: its halves keep
    // their colours (seen where the whole picture is in the view).
    if (shown.height() > 300)
        return;
    const QImage grabbed = m_page->webView()->grab().toImage();
    const QString colours = evaluate(
        "var box = document.images[0].getBoundingClientRect();"
        "Math.round(box.left + box.width / 2) + ',' + Math.round(box.top + box.height / 4) + ',' +"
        "Math.round(box.top + box.height * 3 / 4)").toString();
    const QStringList place = colours.split(QLatin1Char(','));
    QCOMPARE(place.size(), 3);
    const qreal ratio = grabbed.devicePixelRatio();
    const QColor top = grabbed.pixelColor(int(place[0].toInt() * ratio), int(place[1].toInt() * ratio));
    const QColor bottom = grabbed.pixelColor(int(place[0].toInt() * ratio), int(place[2].toInt() * ratio));
    QVERIFY2(top.red() > 180 && top.blue() < 100, qPrintable(top.name()));
    QVERIFY2(bottom.blue() > 120 && bottom.red() < 80, qPrintable(bottom.name()));
}

void TstPreviewBounds::pictureRewrittenOnDiskShowsItsNewPixels_data()
{
    QTest::addColumn<QSize>("size");
    // Rewritten with its modification time put back (as a tool that keeps
    // times does, or a file system whose times are coarser than the while
    // between two writes): the same size and time, other bytes.
    QTest::addColumn<bool>("timePutBack");
    // The view shows pictures up to 300 pixels wide and 90,000 pixels in all.
    QTest::newRow("larger than the preview, scaled") << QSize(1200, 400) << false;
    QTest::newRow("small, as it is") << QSize(200, 60) << false;
    QTest::newRow("larger than the preview, its time put back") << QSize(1200, 400) << true;
    QTest::newRow("small, its time put back") << QSize(200, 60) << true;
}

void TstPreviewBounds::pictureRewrittenOnDiskShowsItsNewPixels()
{
    QFETCH(QSize, size);
    QFETCH(bool, timePutBack);
    const QString name = QStringLiteral("pictures/rewritten-%1x%2%3.png")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(timePutBack ? QStringLiteral("-same-time") : QString());
    const QString path = QDir(m_project).filePath(name);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    QVERIFY(picture.save(path));
    m_page->webView()->networkAccess()->setPictureLimits(300, 90000);
    const QString document = QDir(m_project).filePath(QStringLiteral("Rewritten.md"));
    // The colour at the middle of the page's first picture, as the view
    // paints it.
    const auto shownColour = [this]() {
        const QStringList place = evaluate("var box = document.images[0].getBoundingClientRect();"
                                           "Math.round(box.left + box.width / 2) + ',' +"
                                           "Math.round(box.top + box.height / 2)")
                                      .toString()
                                      .split(QLatin1Char(','));
        const QImage grabbed = m_page->webView()->grab().toImage();
        const qreal ratio = grabbed.devicePixelRatio();
        return place.size() == 2
            ? grabbed.pixelColor(int(place[0].toInt() * ratio), int(place[1].toInt() * ratio))
            : QColor();
    };
    QVERIFY(!shownPreviewOf(document, QStringLiteral("# Picture\n\n![first](%1)\n").arg(name)).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.images.length && document.images[0].complete").toBool(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(shownColour().red() > 180, 20000);
    // The picture changes on disk; the document is shown again, the same
    // picture in it.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    picture.fill(QColor(30, 60, 220));
    QVERIFY(picture.save(path));
    if (timePutBack) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    QVERIFY(!shownPreviewOf(document, QStringLiteral("# Picture\n\n![second](%1)\n\nAgain.\n").arg(name))
                 .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.images.length && document.images[0].complete").toBool(), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(shownColour().blue() > 180 && shownColour().red() < 80,
                              qPrintable(shownColour().name()), 20000);
}

void TstPreviewBounds::copiedPictureAddressIsTheOneWritten_data()
{
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("Ctrl+C in the view") << true;
    QTest::newRow("the view's copy command") << false;
}

void TstPreviewBounds::copiedPictureAddressIsTheOneWritten()
{
    QFETCH(bool, byKeys);
    const QString name = QStringLiteral("pictures/copied.png");
    const QString path = QDir(m_project).filePath(name);
    QVERIFY(pbPicture(QSize(120, 80)).save(path));
    const QString address = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    const QString document = QDir(m_project).filePath(QStringLiteral("Copied.md"));
    // Written relative to the document, and as a file address.
    QVERIFY(!shownPreviewOf(document, QStringLiteral("# Copied\n\n![relative](%1)\n\n![absolute](%2)\n")
                                          .arg(name, address))
                 .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.images.length == 2 && document.images[0].complete").toBool(), 20000);
    // The page names the picture's version in its addresses.
    QVERIFY2(evaluate("document.images[1].getAttribute('src')").toString().startsWith(address + QLatin1Char('?')),
             qPrintable(evaluate("document.images[1].getAttribute('src')").toString()));

    QGuiApplication::clipboard()->clear();
    CustomQtWebView *view = m_page->webView();
    view->triggerPageAction(QWebPage::SelectAll);
    if (byKeys) {
        view->setFocus();
        QTest::keySequence(view, QKeySequence::Copy);
    } else {
        view->triggerPageAction(QWebPage::Copy);
    }
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied && copied->hasHtml());
    const QString html = copied->html();
    QVERIFY2(copied->text().contains(QStringLiteral("Copied")), qPrintable(copied->text()));
    // Every picture address of the copy, as the engine wrote it.
    QStringList sources;
    const QRegularExpression source(QStringLiteral("<img[^>]*\\ssrc=\"([^\"]*)\""));
    for (auto it = source.globalMatch(html); it.hasNext();)
        sources << it.next().captured(1);
    QCOMPARE(sources, QStringList({address, address}));
}

void TstPreviewBounds::pictureIsReadOffTheWindowThread()
{
    const QString path = QDir(m_project).filePath(QStringLiteral("pictures/pooled.png"));
    QVERIFY(pbPicture(QSize(1600, 1000)).save(path));
    PreviewNetworkAccess access;
    access.setDocumentFolders({m_project});
    access.setPictureLimits(400, 1000000);
    std::unique_ptr<QNetworkReply> reply;
    {
        // With every pool thread busy, the picture is not read: not on
        // this thread, and not before the request returns.
        PoolBlock block;
        reply.reset(access.get(QNetworkRequest(QUrl::fromLocalFile(path))));
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!reply->isFinished());
        QCOMPARE(reply->bytesAvailable(), qint64(0));
    }
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
    const QImage copy = QImage::fromData(reply->readAll());
    QCOMPARE(copy.size(), QSize(400, 250));
}

void TstPreviewBounds::pictureCopyIsNoWiderThanTheView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("square") << QSize(3000, 3000);
    QTest::newRow("very tall") << QSize(700, 30000);
    QTest::newRow("very wide") << QSize(30000, 700);
}

void TstPreviewBounds::pictureCopyIsNoWiderThanTheView()
{
    QFETCH(QSize, size);
    const QString name = QStringLiteral("pictures/view-%1x%2.png").arg(size.width()).arg(size.height());
    QVERIFY(pbWriteBands(QDir(m_project).filePath(name), size));
    // A screen far wider than the view.
    const qint64 maxPixels = PreviewNetworkAccess::PICTURE_MAX_PIXELS;
    m_page->webView()->networkAccess()->setPictureLimits(2560, maxPixels);
    const QString document = QDir(m_project).filePath(QStringLiteral("View.md"));
    QVERIFY(!shownPreviewOf(document, QStringLiteral("# Picture\n\n![a picture](%1)\n").arg(name)).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.images.length && document.images[0].complete").toBool(), 20000);
    const QSize natural(evaluate("document.images[0].naturalWidth").toInt(),
                        evaluate("document.images[0].naturalHeight").toInt());
    const int viewWidth = qRound(m_page->webView()->width() * m_page->webView()->devicePixelRatioF());
    const QString seen = QStringLiteral("%1 x %2 in a view of %3").arg(natural.width()).arg(natural.height())
                             .arg(viewWidth);
    QVERIFY2(natural.width() > 0 && natural.width() <= viewWidth, qPrintable(seen));
    QVERIFY2(qint64(natural.width()) * natural.height() <= maxPixels, qPrintable(seen));
    // The picture's own shape (within a pixel each way), as large as both
    // bounds let it be.
    QVERIFY2(qAbs(qint64(natural.height()) * size.width() - qint64(natural.width()) * size.height())
                 <= size.width() + size.height(),
             qPrintable(seen));
    QVERIFY2(natural.width() >= viewWidth - 2 || qint64(natural.width()) * natural.height() >= maxPixels * 0.97,
             qPrintable(seen));
}

void TstPreviewBounds::pictureIsReadOncePerOpen()
{
    // The document's page is written twice as it opens (the editor asks
    // again once it has settled, here scrolled to its end), the second time
    // while the view still waits for the picture.
    const QString name = QStringLiteral("pictures/once.png");
    QVERIFY(pbWriteBands(QDir(m_project).filePath(name), QSize(6000, 6000)));
    const QString document = QDir(m_project).filePath(QStringLiteral("Once.md"));
    const QString text = QStringLiteral("# Picture\n\n![a picture](%1)\n\n").arg(name)
        + QStringLiteral("A paragraph below the picture.\n\n").repeated(60) + QStringLiteral("The end.\n");
    LogCapture log;
    const auto reads = [&log]() {
        return log.texts(QtDebugMsg).filter(QStringLiteral("PreviewPictureReply - read scaled")).size();
    };
    {
        PoolBlock block;
        QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0);
        QTRY_VERIFY_WITH_TIMEOUT(created.size() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reads() == 1, 10000);
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 1);
        QTRY_VERIFY_WITH_TIMEOUT(created.size() == 2, 10000);
        QCOMPARE(created.at(1).at(0).toString(), created.at(0).at(0).toString());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.images.length && document.images[0].complete"
                                      " && document.images[0].naturalWidth > 0").toBool(),
                             20000);
    QVERIFY(m_page->webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("The end.")));
    QCOMPARE(reads(), 1);
    // The page stands where the newer request asked.
    QTRY_VERIFY(m_page->webView()->currentScrollRatio() > 0.95);
}

void TstPreviewBounds::pageChangedWhilePictureComesIsShown()
{
    // Another document is shown; this one opens, and its page is written
    // again, changed, while the view still waits for its picture.
    QVERIFY(!shownPreviewOf(QDir(m_project).filePath(QStringLiteral("Before.md")),
                            QStringLiteral("# Before\n\nAnother document.\n"))
                 .isEmpty());
    const QString name = QStringLiteral("pictures/changed.png");
    QVERIFY(pbWriteBands(QDir(m_project).filePath(name), QSize(6000, 6000)));
    const QString document = QDir(m_project).filePath(QStringLiteral("Changed.md"));
    const QString text = QStringLiteral("# Picture\n\n![a picture](%1)\n\n").arg(name);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    LogCapture log;
    const auto reads = [&log]() {
        return log.texts(QtDebugMsg).filter(QStringLiteral("PreviewPictureReply - read scaled")).size();
    };
    {
        PoolBlock block;
        QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text + QStringLiteral("One.\n"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(created.size() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reads() == 1, 10000);
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text + QStringLiteral("Two.\n"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(created.size() == 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reads() == 2, 10000);
    }
    // The newer page comes on screen, its picture in.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 20000);
    QCOMPARE(shown.last().at(1).toBool(), false);
    QTRY_VERIFY(m_page->webView()->isVisible());
    QVERIFY(evaluate("document.images.length && document.images[0].complete"
                     " && document.images[0].naturalWidth > 0").toBool());
    QVERIFY(m_page->webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("Two.")));
    // The next change is made in place: the picture is not read again.
    shown.clear();
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, text + QStringLiteral("Three.\n"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QCOMPARE(shown.last().at(1).toBool(), true);
    QVERIFY(m_page->webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("Three.")));
    QCOMPARE(reads(), 2);
}

void TstPreviewBounds::selfRefreshingPageIsNotLoadedAgain_data()
{
    QTest::addColumn<QString>("refresh");
    QTest::newRow("itself at once") << "<meta http-equiv=\"refresh\" content=\"0\">";
    QTest::newRow("itself a moment later") << "<meta http-equiv=\"Refresh\" content=\"1\">";
    QTest::newRow("a blank page") << "<meta http-equiv=\"refresh\" content=\"0;url=about:blank\">";
}

void TstPreviewBounds::selfRefreshingPageIsNotLoadedAgain()
{
    QFETCH(QString, refresh);
    LogCapture log;
    const QString document = QDir(m_project).filePath(QStringLiteral("Refresh.md"));
    QVERIFY(!shownPreviewOf(document, QStringLiteral("# Refreshing\n\n%1\n\nStill here.\n").arg(refresh)).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const QUrl shownUrl = frame->url();
    QSignalSpy started(m_page->webView(), &QWebView::loadStarted);
    // The engine asks to load the page again, and is refused.
    QTRY_VERIFY_WITH_TIMEOUT(log.texts(QtInfoMsg).filter(QStringLiteral("acceptNavigationRequest - refused")).size()
                                 + log.texts(QtDebugMsg).filter(QStringLiteral("acceptNavigationRequest - refused")).size()
                             > 0,
                             10000);
    QCoreApplication::processEvents();
    QCOMPARE(started.count(), 0);
    QCOMPARE(frame->url(), shownUrl);
    QVERIFY(frame->toPlainText().contains(QStringLiteral("Still here.")));
}

void TstPreviewBounds::manyAnimationsStayPaused_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("span");
    const QString keyframes = QStringLiteral("@keyframes spin { from { transform: rotate(0deg); } "
                                             "to { transform: rotate(360deg); } }\n");
    QTest::newRow("a class rule") << keyframes + ".s { display: inline-block; animation: spin 1s linear infinite; "
                                                 "filter: blur(1px); }"
                                  << "<span class=\"s\">storm</span>";
    QTest::newRow("a rule that says important")
        << keyframes + "#doc .s { display: inline-block; animation: spin 1s linear infinite !important; }"
        << "<span class=\"s\">storm</span>";
    QTest::newRow("the elements' own style")
        << keyframes + ".s { display: inline-block; }"
        << "<span class=\"s\" style=\"animation: spin 1s linear infinite !important\">storm</span>";
}

void TstPreviewBounds::manyAnimationsStayPaused()
{
    QFETCH(QString, style);
    QFETCH(QString, span);
    const QString document = QDir(m_project).filePath(QStringLiteral("Storm.md"));
    const QString text = QStringLiteral("# Storm\n\n<style>\n%1\n</style>\n\n<div id=\"doc\">%2</div>\n")
                             .arg(style, QString(span + QLatin1Char(' ')).repeated(300));
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    QTRY_VERIFY(evaluate("window.previewAnimations && previewAnimations.allPaused()").toBool());
    const QString runningCount = QStringLiteral(
        "Array.prototype.filter.call(document.querySelectorAll('.s'), function (element) {"
        "  return getComputedStyle(element).animationPlayState !== 'paused'; }).length");
    QCOMPARE(evaluate("document.querySelectorAll('.s').length").toInt(), 300);
    QTRY_COMPARE(evaluate(runningCount).toInt(), 0);
    QVERIFY(evaluate("getComputedStyle(document.querySelector('.s')).animationName").toString() == "spin");
}

void TstPreviewBounds::fewAnimationsRunForAMoment()
{
    const QString document = QDir(m_project).filePath(QStringLiteral("Few.md"));
    const QString text = QStringLiteral(
        "# A few\n\n<style>\n@keyframes pulse { from { opacity: 1; } to { opacity: 0.2; } }\n"
        ".p { animation: pulse 1s infinite alternate; }\n.q::before { content: 'x'; "
        "animation: pulse 1s infinite alternate; }\n</style>\n\n<p class=\"p\">One</p>\n\n<p class=\"p\">Two</p>\n\n"
        "<p class=\"q\">Three</p>\n");
    // No frame of this busy test machine is taken for one of the page's,
    // and the animations run until the test says.
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [frame]() {
        frame->evaluateJavaScript("window.previewAnimationLimits = { runMs: 1e9, frameMs: 1e9 };");
    });
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    // Counted and let go: they run.
    QTRY_VERIFY(evaluate("window.previewAnimations && !previewAnimations.held()").toBool());
    QTRY_COMPARE(evaluate("previewAnimations.running()").toInt(), 3);
    QVERIFY(!evaluate("previewAnimations.allPaused()").toBool());
    QCOMPARE(evaluate("getComputedStyle(document.querySelector('.p')).animationPlayState").toString(),
             QStringLiteral("running"));
    // A moment later each stands still where it is, its ::before too.
    evaluate("previewAnimations.setLimits(50, 64, 1e9)");
    QTRY_COMPARE(evaluate("previewAnimations.running()").toInt(), 0);
    const QString paused = QStringLiteral(
        "Array.prototype.every.call(document.querySelectorAll('.p'), function (element) {"
        "  return getComputedStyle(element).animationPlayState === 'paused'; })"
        " && getComputedStyle(document.querySelector('.q'), '::before').animationPlayState === 'paused'");
    QTRY_VERIFY(evaluate(paused).toBool());
}

QUILLORY_TEST_MAIN_GUI(TstPreviewBounds)
#include "tst_previewbounds.moc"
