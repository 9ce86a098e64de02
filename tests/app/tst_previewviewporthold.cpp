#include "app/preview/PreviewViewportHold.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

#include <climits>

namespace {

const QColor PAGE_BACKGROUND(20, 40, 60);

} // namespace

// The resizes the view's other filters get (installed before the hold, as
// the preview's are).
class ResizesSeen : public QObject
{
public:
    QList<QSize> sizes;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent *>(event)->size());
        return QObject::eventFilter(watched, event);
    }
};

class TstPreviewViewportHold : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void widthFollowsAtOnceOrOncePaused_data();
    void widthFollowsAtOnceOrOncePaused();
    void pastThePageShowsItsBackground();
    void scrollBarAsWithoutTheHold_data();
    void scrollBarAsWithoutTheHold();

private:
    QSize pageSize() const { return m_view->page()->viewportSize(); }

    QWebView *m_view = nullptr;
    ResizesSeen *m_seen = nullptr;
    PreviewViewportHold *m_hold = nullptr;
};

void TstPreviewViewportHold::init()
{
    m_view = new QWebView;
    m_seen = new ResizesSeen;
    m_view->installEventFilter(m_seen);
    m_hold = new PreviewViewportHold(m_view);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QSignalSpy loaded(m_view, &QWebView::loadFinished);
    m_view->setHtml(QStringLiteral("<html><body style=\"margin: 0; background: rgb(20, 40, 60)\">"
                                   "<p style=\"color: white\">Some text of the page.</p></body></html>"));
    QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
    QCOMPARE(pageSize(), QSize(400, 300));
    m_seen->sizes.clear();
}

void TstPreviewViewportHold::cleanup()
{
    delete m_view;
    m_view = nullptr;
    delete m_seen;
    m_seen = nullptr;
}

void TstPreviewViewportHold::widthFollowsAtOnceOrOncePaused_data()
{
    // What a change of width must have taken to count as slow: never, or
    // always (the thresholds keep the machine's speed out of the test).
    QTest::addColumn<int>("slowLayoutMs");
    QTest::newRow("page quick to lay out") << INT_MAX;
    QTest::newRow("page slow to lay out") << 0;
}

void TstPreviewViewportHold::widthFollowsAtOnceOrOncePaused()
{
    QFETCH(int, slowLayoutMs);
    m_hold->setSlowLayoutMs(slowLayoutMs);
    const bool slow = slowLayoutMs == 0;
    // The first change of width is timed as it happens.
    m_view->resize(500, 300);
    QCOMPARE(pageSize(), QSize(500, 300));
    QVERIFY(!m_hold->holding());
    // Then a drag: wider, taller, narrower. A slow page keeps its width
    // meanwhile and follows the height at once.
    m_view->resize(700, 300);
    m_view->resize(700, 320);
    m_view->resize(450, 320);
    QCOMPARE(m_hold->holding(), slow);
    QCOMPARE(pageSize(), slow ? QSize(500, 320) : QSize(450, 320));
    const QList<QSize> expectedAtOnce{QSize(500, 300), QSize(700, 300), QSize(700, 320), QSize(450, 320)};
    QCOMPARE(m_seen->sizes, slow ? QList<QSize>{QSize(500, 300)} : expectedAtOnce);
    // Once the resizing has paused, the page takes the view's size, and the
    // other filters see that size, once.
    QTRY_VERIFY(!m_hold->holding());
    QCOMPARE(pageSize(), QSize(450, 320));
    QCOMPARE(m_seen->sizes.last(), QSize(450, 320));
    QCOMPARE(m_seen->sizes.size(), slow ? 2 : 4);
    QCOMPARE(m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.innerWidth")).toInt(), 450);
}

void TstPreviewViewportHold::pastThePageShowsItsBackground()
{
    m_hold->setSlowLayoutMs(0);
    m_view->resize(500, 300);
    m_view->resize(700, 300);
    QVERIFY(m_hold->holding());
    const QImage held = m_view->grab().toImage();
    QCOMPARE(held.size(), QSize(700, 300));
    // Past the page's 500 pixels: the page's background, not what the view
    // showed there before.
    for (const QPoint &at : {QPoint(520, 10), QPoint(650, 150), QPoint(699, 299)})
        QCOMPARE(held.pixelColor(at), PAGE_BACKGROUND);
    QTRY_VERIFY(!m_hold->holding());
    QCOMPARE(pageSize(), QSize(700, 300));
    const QImage followed = m_view->grab().toImage();
    QCOMPARE(followed.pixelColor(650, 150), PAGE_BACKGROUND);
}

void TstPreviewViewportHold::scrollBarAsWithoutTheHold_data()
{
    // The root's own style attribute, none when empty.
    QTest::addColumn<QString>("rootStyle");
    QTest::newRow("root without a style") << QString();
    QTest::newRow("root with a style of its own") << QStringLiteral("color: rgb(10, 20, 30)");
}

void TstPreviewViewportHold::scrollBarAsWithoutTheHold()
{
    QFETCH(QString, rootStyle);
    // A paragraph that needs the scroll bar at a narrow width and fits at a
    // wide one, in the view with the hold and in a plain one.
    QString words;
    for (int i = 0; i < 150; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    const QString root
        = rootStyle.isEmpty() ? QStringLiteral("<html>") : QStringLiteral("<html style=\"%1\">").arg(rootStyle);
    const QString html = root + QStringLiteral("<body style=\"margin: 0\"><p>%1</p></body></html>").arg(words);
    QWebView plain;
    plain.resize(m_view->size());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    for (QWebView *view : {m_view, &plain}) {
        QSignalSpy loaded(view, &QWebView::loadFinished);
        view->setHtml(html);
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
    }
    m_hold->setSlowLayoutMs(INT_MAX);
    const auto scrollBar = [](QWebView *view) { return view->page()->mainFrame()->scrollBarGeometry(Qt::Vertical); };
    QVERIFY(scrollBar(m_view).isValid());
    for (const int width : {300, 1400, 350, 1500}) {
        m_view->resize(width, 300);
        plain.resize(width, 300);
        QCOMPARE(scrollBar(m_view), scrollBar(&plain));
        QCOMPARE(scrollBar(m_view).isValid(), width < 1000);
        // The root's style is the page's own again.
        const QWebElement rootElement = m_view->page()->mainFrame()->documentElement();
        QCOMPARE(rootElement.hasAttribute(QStringLiteral("style")), !rootStyle.isEmpty());
        QCOMPARE(rootElement.attribute(QStringLiteral("style")), rootStyle);
        QCOMPARE(m_view->page()->mainFrame()->contentsSize(), plain.page()->mainFrame()->contentsSize());
        QCOMPARE(m_view->grab().toImage(), plain.grab().toImage());
    }
}

QUILLORY_TEST_MAIN_GUI(TstPreviewViewportHold)
#include "tst_previewviewporthold.moc"
