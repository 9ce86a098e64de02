/*
 * Checks how SVG text is recoloured, rendered to pixmaps and drawn by the icon painter, and also
 * the colours, borders and effects of two other painters. The text tests compare whole strings, so
 * they pin down exactly which spellings of a colour are replaced. The drawing tests write a small
 * SVG or take a built-in icon, paint it into a transparent image and then look at which pixels are
 * covered and in what colour. The renderer cache is one instance shared by all tests, so it is
 * emptied before each of them, and a test that changes its limit puts the old one back.
 */
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/painter/BarButtonPainter.h"
#include "utils/painter/BorderedRectanglePainter.h"
#include "utils/painter/SvgIconPainter.h"
#include "utils/svg/SvgRendererCache.h"
#include "utils/svg/SvgUtils.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the path of the written file. The QFile closes itself on return, which flushes the text,
// so a reader can open the path at once. The file lives only as long as the caller's
// QTemporaryDir.
QString writeSvg(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

// Every pixel the drawing covers (alpha above half) has this colour, and
// there is at least one.
bool coveredPixelsHaveColor(const QImage &image, const QColor &color, int *covered = nullptr)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only nearly opaque pixels (alpha 250 and up) are judged, because antialiased edges
            // are blended and carry no exact colour.
            if (pixel.alpha() < 250)
                continue;
            ++count;
            if (qAbs(pixel.red() - color.red()) > 2 || qAbs(pixel.green() - color.green()) > 2
                || qAbs(pixel.blue() - color.blue()) > 2)
                return false;
        }
    }
    // The count is handed out only when no pixel mismatched; after an early return the caller's
    // variable keeps its old value.
    if (covered)
        *covered = count;
    // A blank image has no wrong pixel either, so it must fail here or a drawing that never
    // appeared would pass.
    return count > 0;
}

// Joins the 1 x 1 rectangles of all pixels with any alpha at all, so even a faint edge widens the
// result, unlike the colour check above. An image with nothing drawn gives an empty rectangle,
// which tests use to show that nothing was painted.
QRect coveredBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage paintInto(CustomUIPainter &painter, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; without the fill, the alpha checks would read
    // leftovers as drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paintUI(&p);
    // Ends painting before the image is returned, so no active painter is left on the result.
    p.end();
    return image;
}

} // namespace

class TestSvgUtils : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The tests that count built
    // renderers expect to start from zero, so clear() has to reset that count along with the
    // entries.
    void init() { SvgRendererCache::instance().clear(); }

    void recolorsWholeDocument_data();
    void recolorsWholeDocument();
    void invalidColorKeepsText();
    void unreadableFileGivesEmptyContent();
    void updatesElementColor_data();
    void updatesElementColor();
    void pixmapHasDefaultSize();
    void bootstrapIconRendersInWantedColor();
    void iconPainterFitsAspect_data();
    void iconPainterFitsAspect();
    void iconPainterColorRules();
    void missingFileDrawsMarker();
    void rendererMadeOncePerIconAndColor();
    void cacheIsBounded();
    void borderedRectanglePaintsStrips();
    void barButtonColors_data();
    void barButtonColors();
    void barButtonHighlightBlends();
    void effectEnlargesImage();
};

void TestSvgUtils::recolorsWholeDocument_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QString red = QStringLiteral("#ff0000");
    // The fill goes together with the space before it, and the new one is inserted right after the
    // root's tag name, ahead of its other attributes. The path then inherits the root's colour.
    QTest::newRow("six-digit fill attribute removed, root takes colour")
        << R"(<svg width="4"><path fill="#123456" d="M0 0"/></svg>)"
        << R"(<svg fill="#ff0000" width="4"><path d="M0 0"/></svg>)";
    // Single quotes, an alpha pair and a stray semicolon inside the value must not stop the
    // removal.
    QTest::newRow("eight-digit fill with semicolon removed")
        << R"(<svg><path fill='#12345678;' d="M0 0"/></svg>)"
        << R"(<svg fill="#ff0000"><path d="M0 0"/></svg>)";
    // A shape's own fill wins over the inherited one, so this path keeps its colour after
    // recolouring.
    QTest::newRow("three-digit fill kept")
        << R"(<svg><path fill="#123" d="M0 0"/></svg>)"
        << R"(<svg fill="#ff0000"><path fill="#123" d="M0 0"/></svg>)";
    // Removing "none" would make the shape inherit the root's fill and turn an outline solid.
    QTest::newRow("named fill and none kept")
        << R"(<svg><path fill="none"/><path fill="blue"/></svg>)"
        << R"(<svg fill="#ff0000"><path fill="none"/><path fill="blue"/></svg>)";
    // The whole style attribute goes, since the fill was all it held. Upper-case digits match here
    // too.
    QTest::newRow("style holding only a fill removed")
        << R"(<svg><rect style="fill:#AABBCC;" x="1"/></svg>)"
        << R"(<svg fill="#ff0000"><rect x="1"/></svg>)";
    // The style holds more than a fill, so the attribute stays whole, and its fill still overrides
    // the root's.
    QTest::newRow("style with fill and stroke kept")
        << R"(<svg><rect style="fill:#aabbcc;stroke:#112233" x="1"/></svg>)"
        << R"(<svg fill="#ff0000"><rect style="fill:#aabbcc;stroke:#112233" x="1"/></svg>)";
    // Matching ignores case but the replacement text is lower case, so STROKE becomes stroke and
    // the opening SVG tag becomes svg, while the closing tag is left as it was.
    QTest::newRow("black short stroke recoloured, any case")
        << R"(<SVG><path style="stroke:#000;"/><path style="STROKE:#000;"/></SVG>)"
        << R"(<svg fill="#ff0000"><path style="stroke:#ff0000;"/><path style="stroke:#ff0000;"/></SVG>)";
    // The long spelling of black is not touched. A pattern that matched just the leading #000
    // would leave #ff0000000 behind.
    QTest::newRow("six-zero stroke kept")
        << R"(<svg><path style="stroke:#000000;"/></svg>)"
        << R"(<svg fill="#ff0000"><path style="stroke:#000000;"/></svg>)";
    Q_UNUSED(red)
}

void TestSvgUtils::recolorsWholeDocument()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = writeSvg(dir, QStringLiteral("in.svg"), input);
    // The same input goes once through a file and once as plain text, and both ways must give the
    // same document.
    QCOMPARE(QString::fromUtf8(SvgUtils::svgContent(path, QColor(Qt::red))), expected);
    QCOMPARE(SvgUtils::recolor(input, QColor(Qt::red)), expected);
}

void TestSvgUtils::invalidColorKeepsText()
{
    QTemporaryDir dir;
    // The accented letter shows that text outside ASCII survives being read from the file and
    // returned as UTF-8.
    const QString text = QStringLiteral("<svg><path fill=\"#123456\" d=\"M0 0\"/><text>é</text></svg>");
    const QString path = writeSvg(dir, QStringLiteral("in.svg"), text);
    QCOMPARE(QString::fromUtf8(SvgUtils::svgContent(path, QColor())), text);
}

void TestSvgUtils::unreadableFileGivesEmptyContent()
{
    // The capture has to exist before the call, or the critical message would be missed.
    LogCapture log;
    const QString path = QStringLiteral("/nonexistent/icon.svg");
    QVERIFY(SvgUtils::svgContent(path, QColor(Qt::red)).isEmpty());
    QVERIFY(log.texts(QtCriticalMsg).contains(QStringLiteral("Could not open the SVG file for reading: ") + path));
}

void TestSvgUtils::updatesElementColor_data()
{
    QTest::addColumn<bool>("stroke");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Only the colour value changes; the opacity that follows it in the style must survive.
    QTest::newRow("fill of element whose id comes first")
        << false << "bg0" << R"(<rect id="bg0" style="fill:#a1b2c3;opacity:1"/>)"
        << R"(<rect id="bg0" style="fill:#00ff00;opacity:1"/>)";
    // A three-digit colour is replaced by the full six-digit form, unlike the whole-document
    // recolouring, which keeps it.
    QTest::newRow("three-digit fill")
        << false << "bg0" << R"(<rect id="bg0" style="fill:#abc"/>)" << R"(<rect id="bg0" style="fill:#00ff00"/>)";
    // An element is found only when id directly follows the tag name, so with another attribute in
    // front the text comes back unchanged.
    QTest::newRow("id not the first attribute")
        << false << "bg0" << R"(<rect x="1" id="bg0" style="fill:#a1b2c3"/>)"
        << R"(<rect x="1" id="bg0" style="fill:#a1b2c3"/>)";
    // Only lower-case hex digits are matched here, in contrast to the whole-document recolouring.
    QTest::newRow("uppercase digits")
        << false << "bg0" << R"(<rect id="bg0" style="fill:#A1B2C3"/>)" << R"(<rect id="bg0" style="fill:#A1B2C3"/>)";
    QTest::newRow("fill attribute is not a style declaration")
        << false << "bg0" << R"(<rect id="bg0" fill="#a1b2c3"/>)" << R"(<rect id="bg0" fill="#a1b2c3"/>)";
    QTest::newRow("other element untouched")
        << false << "bg0" << R"(<rect id="bg1" style="fill:#a1b2c3"/>)" << R"(<rect id="bg1" style="fill:#a1b2c3"/>)";
    // A dot in an id must not act as a pattern character: "a.b" read as a regular expression would
    // also match "axb" and recolour the wrong element.
    QTest::newRow("id taken literally")
        << false << "a.b" << R"(<rect id="axb" style="fill:#a1b2c3"/><rect id="a.b" style="fill:#a1b2c3"/>)"
        << R"(<rect id="axb" style="fill:#a1b2c3"/><rect id="a.b" style="fill:#00ff00"/>)";
    // The fill in the same style stays, so the stroke and fill updates don't disturb each other.
    QTest::newRow("stroke of the element")
        << true << "line" << R"(<path id="line" style="stroke:#123456;fill:#abcdef"/>)"
        << R"(<path id="line" style="stroke:#00ff00;fill:#abcdef"/>)";
    // With several stroke declarations in one tag, the match runs on to the last one, even inside
    // another attribute, and the first stays as it was.
    QTest::newRow("last stroke declaration in the tag")
        << true << "line" << R"(<path id="line" style="stroke:#111111;x:1" data-s="stroke:#222222"/>)"
        << R"(<path id="line" style="stroke:#111111;x:1" data-s="stroke:#00ff00"/>)";
}

void TestSvgUtils::updatesElementColor()
{
    QFETCH(bool, stroke);
    QFETCH(QString, id);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Qt::green is pure green, #00ff00, the value found in the expected strings.
    const QColor green(Qt::green);
    const QString result = stroke ? SvgUtils::updateStrokeColor(input, id, green)
                                  : SvgUtils::updateFillColor(input, id, green);
    QCOMPARE(result, expected);
}

void TestSvgUtils::pixmapHasDefaultSize()
{
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
                           R"(<rect width="20" height="10" fill="#0000ff"/></svg>)";
    const QPixmap pixmap = SvgUtils::toPixmap(svg);
    QCOMPARE(pixmap.size(), QSize(20, 10));
    QCOMPARE(pixmap.toImage().pixelColor(10, 5), QColor(Qt::blue));
    // value(0) yields an invalid size when the icon has no sizes, so an empty icon fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(SvgUtils::toIcon(svg).availableSizes().value(0), QSize(20, 10));
    QVERIFY(SvgUtils::toPixmap(QByteArray("not svg")).isNull());
}

void TestSvgUtils::bootstrapIconRendersInWantedColor()
{
    const QColor wanted(QStringLiteral("#1e90ff"));
    int covered = 0;
    const QImage image = SvgUtils::toPixmap(SvgUtils::svgContent(QStringLiteral(":/icons/folder.svg"), wanted)).toImage();
    QVERIFY(coveredPixelsHaveColor(image, wanted, &covered));
    // Asks for more than a few covered pixels, so a stray dot in the right colour doesn't pass as
    // the icon.
    QVERIFY(covered > 10);
    // Without a colour the icon keeps the collection's black.
    const QImage own = SvgUtils::toPixmap(SvgUtils::svgContent(QStringLiteral(":/icons/folder.svg"), QColor())).toImage();
    QVERIFY(coveredPixelsHaveColor(own, Qt::black));
    // A badged icon recolours its badges too.
    const QImage badged = SvgUtils::toPixmap(
        SvgUtils::svgContent(QStringLiteral(":/icons/file_text_draft_unlisted.svg"), wanted)).toImage();
    QVERIFY(coveredPixelsHaveColor(badged, wanted));
}

void TestSvgUtils::iconPainterFitsAspect_data()
{
    QTest::addColumn<QSizeF>("defaultSize");
    QTest::addColumn<QSizeF>("iconSize");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("expected");
    // The smaller of the two scales wins: min(16 / 20, 12 / 10) = 0.8 gives 16 x 8. Centred in 30
    // x 30, that starts at ((30 - 16) / 2, (30 - 8) / 2) = (7, 11).
    QTest::newRow("wide drawing") << QSizeF(20, 10) << QSizeF(16, 12) << QRectF(0, 0, 30, 30)
                                  << QRectF(7, 11, 16, 8);
    QTest::newRow("tall drawing") << QSizeF(10, 20) << QSizeF(12, 16) << QRectF(0, 0, 30, 30)
                                  << QRectF(11, 7, 8, 16);
    // The rectangle's own offset counts: 5 + (20 - 10) / 2 = 10 on both axes.
    QTest::newRow("square in offset rectangle") << QSizeF(16, 16) << QSizeF(10, 10) << QRectF(5, 5, 20, 20)
                                                << QRectF(10, 10, 10, 10);
}

void TestSvgUtils::iconPainterFitsAspect()
{
    QFETCH(QSizeF, defaultSize);
    QFETCH(QSizeF, iconSize);
    QFETCH(QRectF, rect);
    QFETCH(QRectF, expected);
    SvgIconPainter painter(rect);
    painter.m_iconWidth = iconSize.width();
    painter.m_iconHeight = iconSize.height();
    QCOMPARE(painter.targetRect(defaultSize), expected);

    // Drawn for real: a filled drawing of that size covers the target.
    QTemporaryDir dir;
    // The drawing's size and viewBox equal defaultSize and its rectangle fills all of it, so the
    // covered pixels show exactly where the painter put the drawing.
    painter.m_svgFilename = writeSvg(dir, QStringLiteral("box.svg"),
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%2" viewBox="0 0 %1 %2">)"
                       R"(<rect width="%1" height="%2" fill="#000000"/></svg>)")
            .arg(defaultSize.width()).arg(defaultSize.height()));
    painter.m_iconColor = QColor(Qt::red);
    const QImage image = paintInto(painter, QSize(40, 40));
    // The expected rectangles have whole-number edges, so no antialiased pixel spills over and the
    // bounds can be compared exactly.
    QCOMPARE(coveredBounds(image), expected.toRect());
    QVERIFY(coveredPixelsHaveColor(image, Qt::red));
}

void TestSvgUtils::iconPainterColorRules()
{
    QTemporaryDir dir;
    SvgIconPainter painter(QRectF(0, 0, 16, 16));
    painter.m_svgFilename = writeSvg(dir, QStringLiteral("two.svg"),
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
                       R"(<rect width="16" height="8" fill="#00ff00"/><rect y="8" width="16" height="8" fill="#0000ff"/></svg>)"));
    // The icon is as large as its rectangle, so the two colours meet at y = 8; the probes at y = 2
    // and y = 13 lie well inside one half each.
    painter.m_iconWidth = painter.m_iconHeight = 16;

    // An invalid colour means no recolouring, so both halves keep their own colours.
    painter.m_iconColor = QColor();
    QImage image = paintInto(painter, QSize(16, 16));
    QCOMPARE(image.pixelColor(8, 2), QColor(Qt::green));
    QCOMPARE(image.pixelColor(8, 13), QColor(Qt::blue));

    painter.m_iconColor = QColor(Qt::red);
    image = paintInto(painter, QSize(16, 16));
    QCOMPARE(image.pixelColor(8, 2), QColor(Qt::red));
    QCOMPARE(image.pixelColor(8, 13), QColor(Qt::red));

    // Qt::transparent is a valid colour with zero alpha, so unlike QColor() it hides the icon
    // instead of leaving its own colours.
    painter.m_iconColor = QColor(Qt::transparent);
    QVERIFY(coveredBounds(paintInto(painter, QSize(16, 16))).isEmpty());

    // An empty file name draws nothing at all, not even the marker that a named but missing file
    // gets.
    painter.m_svgFilename.clear();
    painter.m_iconColor = QColor(Qt::red);
    QVERIFY(coveredBounds(paintInto(painter, QSize(16, 16))).isEmpty());
}

void TestSvgUtils::missingFileDrawsMarker()
{
    LogCapture log;
    SvgIconPainter painter(QRectF(10, 10, 30, 20));
    painter.m_svgFilename = QStringLiteral(":/icons/no_such_icon.svg");
    const QImage image = paintInto(painter, QSize(60, 60));
    // The ring lies at (3, 3) with the rectangle's size less 6, from the
    // painter's origin, drawn in red.
    const QRect bounds = coveredBounds(image);
    // The ring is 30 - 6 = 24 wide and 20 - 6 = 14 high, so from (3, 3) it reaches 27 and 17. Its
    // line spreads about a pixel outwards, giving 2 to 28 and 2 to 18, with one pixel of
    // tolerance. The rectangle's offset of (10, 10) plays no part.
    QVERIFY2(qAbs(bounds.left() - 2) <= 1 && qAbs(bounds.top() - 2) <= 1, qPrintable(QString::number(bounds.left())));
    QVERIFY(qAbs(bounds.right() - 28) <= 1 && qAbs(bounds.bottom() - 18) <= 1);
    // The middle of the ring's top edge: 3 + 24 / 2 = 15 across, 3 down.
    QCOMPARE(image.pixelColor(15, 3).red(), 255);
    QVERIFY(log.messages().isEmpty());
}

void TestSvgUtils::rendererMadeOncePerIconAndColor()
{
    auto &cache = SvgRendererCache::instance();
    SvgIconPainter painter(QRectF(0, 0, 16, 16));
    painter.m_svgFilename = QStringLiteral(":/icons/folder.svg");
    for (int i = 0; i < 20; ++i) {
        // Switching colour on every pass means a cache that kept only the latest renderer would
        // build 20 of them instead of 2.
        painter.m_iconColor = (i % 2) ? QColor(Qt::red) : QColor(Qt::blue);
        paintInto(painter, QSize(16, 16));
    }
    QCOMPARE(cache.renderersBuilt(), 2);
    painter.m_iconColor = QColor();
    paintInto(painter, QSize(16, 16));
    paintInto(painter, QSize(16, 16));
    // No colour counts as a key of its own: the first of the two paints builds a third renderer
    // and the second reuses it.
    QCOMPARE(cache.renderersBuilt(), 3);
    QCOMPARE(cache.size(), 3);
}

void TestSvgUtils::cacheIsBounded()
{
    auto &cache = SvgRendererCache::instance();
    // The limit belongs to the shared instance, so it is remembered here and restored at the end
    // for the tests that follow.
    const int before = cache.maxEntries();
    QCOMPARE(before, SvgRendererCache::DEFAULT_MAX_ENTRIES);
    cache.setMaxEntries(3);
    SvgIconPainter painter(QRectF(0, 0, 16, 16));
    painter.m_svgFilename = QStringLiteral(":/icons/folder.svg");
    painter.m_iconWidth = painter.m_iconHeight = 16;
    for (int i = 0; i < 50; ++i) {
        // The hues run from 0 to 49 * 7 = 343, below a full circle of 360, so all 50 colours
        // differ and none can be served from an earlier entry.
        painter.m_iconColor = QColor::fromHsv(i * 7, 200, 200);
        const QImage image = paintInto(painter, QSize(16, 16));
        // Dropping old entries must not lead to an icon drawn with another colour's renderer.
        QVERIFY2(coveredPixelsHaveColor(image, painter.m_iconColor), qPrintable(painter.m_iconColor.name()));
        QVERIFY(cache.size() <= 3);
    }
    // One build for each of the 50 colours, though at most three renderers are held at a time.
    QCOMPARE(cache.renderersBuilt(), 50);
    cache.setMaxEntries(before);
}

void TestSvgUtils::borderedRectanglePaintsStrips()
{
    BorderedRectanglePainter painter(QRectF(0, 0, 20, 10));
    QCOMPARE(painter.uiName(), QStringLiteral("Bordered Rect"));
    // With its default settings the painter leaves the image untouched.
    QVERIFY(coveredBounds(paintInto(painter, QSize(20, 10))).isEmpty());
    painter.m_backgroundColor = Qt::white;
    painter.m_leftBorderWidth = 2;
    painter.m_leftBorderColor = Qt::red;
    painter.m_topBorderWidth = 1;
    painter.m_topBorderColor = Qt::blue;
    painter.m_bottomBorderWidth = 3;
    painter.m_bottomBorderColor = Qt::green;
    const QImage image = paintInto(painter, QSize(20, 10));
    // In the 20 x 10 image the left strip takes columns 0 and 1, the top strip row 0 and the
    // bottom strip rows 7 to 9. Pixel (10, 5) lies outside all of them and shows the background.
    QCOMPARE(image.pixelColor(10, 5), QColor(Qt::white));
    QCOMPARE(image.pixelColor(1, 5), QColor(Qt::red));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::blue));   // top covers the left corner
    // The bottom strip also covers the left one where they meet.
    QCOMPARE(image.pixelColor(1, 9), QColor(Qt::green));
    // Row 10 - 3 = 7 is the first row of the bottom strip, so this probe catches a strip that is
    // too thin.
    QCOMPARE(image.pixelColor(10, 7), QColor(Qt::green));
    QCOMPARE(image.pixelColor(19, 5), QColor(Qt::white)); // no right border
}

void TestSvgUtils::barButtonColors_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    // Defaults: text red/blue(checked)/green(hovered); background gray,
    // black (checked), darkGray (hovered).
    QTest::newRow("rest") << true << false << false << false << QColor(Qt::red) << QColor(Qt::gray);
    QTest::newRow("hovered") << true << false << true << false << QColor(Qt::green) << QColor(Qt::darkGray);
    // A pressed button takes the same colours as a checked one.
    QTest::newRow("pressed") << true << false << false << true << QColor(Qt::blue) << QColor(Qt::black);
    // The two colours follow different orders: hovering wins for the text, pressing wins for the
    // background.
    QTest::newRow("hovered and pressed") << true << false << true << true << QColor(Qt::green) << QColor(Qt::black);
    // Being checked wins over hovering for both colours.
    QTest::newRow("checked and hovered") << true << true << true << false << QColor(Qt::blue) << QColor(Qt::black);
    // The checked flag has no effect unless the button is checkable, so the colours are those at
    // rest.
    QTest::newRow("checked, not checkable") << false << true << false << false << QColor(Qt::red) << QColor(Qt::gray);
}

void TestSvgUtils::barButtonColors()
{
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, hovered);
    QFETCH(bool, pressed);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    BarButtonPainter painter;
    painter.m_checkable = checkable;
    painter.m_checked = checked;
    painter.m_hovered = hovered;
    painter.m_pressed = pressed;
    QCOMPARE(painter.getCurrentTextColor(), text);
    QCOMPARE(painter.getCurrentBackgroundColor(), background);
}

void TestSvgUtils::barButtonHighlightBlends()
{
    BarButtonPainter painter;
    QCOMPARE(painter.text(), QStringLiteral("BarButton"));
    painter.m_backgroundDefault = QColor(0, 0, 0, 128);
    painter.m_backgroundHighlight = QColor(200, 100, 50);
    // The level is a percentage: at 50 each channel lies halfway between the default and the
    // highlight, so red is 0 + (200 - 0) * 0.5 = 100. The alpha stays that of the default
    // background, 128.
    painter.m_highlightLevel = 50;
    const QColor blended = painter.getCurrentBackgroundColor();
    QCOMPARE(blended.red(), 100);
    QCOMPARE(blended.green(), 50);
    QCOMPARE(blended.blue(), 25);
    QCOMPARE(blended.alpha(), 128);
    painter.m_highlightLevel = 100;
    // rgb() reports an opaque value whatever the alpha, so only the colour channels are compared.
    QCOMPARE(painter.getCurrentBackgroundColor().rgb(), QColor(200, 100, 50).rgb());
}

void TestSvgUtils::effectEnlargesImage()
{
    BorderedRectanglePainter painter;
    QImage source(10, 6, QImage::Format_ARGB32);
    source.fill(Qt::black);
    // A null image stays null, and without an effect the source comes back unchanged, with no
    // margin added.
    QVERIFY(painter.applyEffectToImage(QImage(), nullptr, 4).isNull());
    QCOMPARE(painter.applyEffectToImage(source, nullptr, 4), source);
    auto *shadow = new QGraphicsDropShadowEffect;
    // A drop shadow is offset down and to the right by default; with no offset it spreads evenly
    // and reaches the left margin probed below.
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(6);
    shadow->setColor(Qt::red);
    const QImage result = painter.applyEffectToImage(source, shadow, 4);
    // The margin of 4 is added on every side: 10 + 2 * 4 = 18 and 6 + 2 * 4 = 14. The source then
    // covers columns 4 to 13 and rows 4 to 9, so (9, 7) lies inside it.
    QCOMPARE(result.size(), QSize(18, 14));
    QCOMPARE(result.pixelColor(9, 7), QColor(Qt::black));
    // The shadow reaches into the margin.
    QVERIFY(result.pixelColor(2, 7).alpha() > 0);
    // The blur fades out before the far corner, so the margin is wide enough not to cut the shadow
    // off there.
    QCOMPARE(result.pixelColor(0, 0).alpha(), 0);
}

// QPixmap and QIcon need a GUI application object to exist first, so these tests can't run under a
// core-only application.
QUILLORY_TEST_MAIN_GUI(TestSvgUtils)
#include "tst_svgutils.moc"
