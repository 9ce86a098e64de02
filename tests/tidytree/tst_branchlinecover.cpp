#include "support/TestEnvironment.h"

#include "tidytree/scene/BranchLineCover.h"
#include "tidytree/scene/BranchLinePath.h"

#include <QPainter>
#include <QtTest>

using namespace tidytree;

namespace {

using Shapes = std::vector<BranchLineCover::Shape>;
using Flags = std::vector<bool>;

} // namespace

Q_DECLARE_METATYPE(Shapes)
Q_DECLARE_METATYPE(Flags)

namespace {

BranchLineCover::Shape rectShape(const QRectF &rect, bool opaque = true)
{
    QPainterPath path;
    path.addRect(rect);
    return BranchLineCover::Shape{path, opaque, false};
}

// A tapered line from (x1, y1) to a child at (x2, y2), as the central topic
// draws them: full width at the start, thinner at the child.
BranchLineCover::Shape taperedShape(double x1, double y1, double x2, double y2, double startWidth, double endWidth)
{
    BranchLinePath::Style style;
    style.lineStyle = 0;
    style.central = true;
    style.tapered = true;
    style.taperStartWidth = startWidth;
    style.lineWidth = endWidth;
    QPainterPath path;
    BranchLinePath::append(&path, x2 < x1 ? BranchLinePath::Leftward : BranchLinePath::Rightward, style, x1, y1, x2,
                           y2);
    return BranchLineCover::Shape{path, true, false};
}

// The shapes filled one after another in turns of four colours, with
// antialiasing, as the scene paints its lines.
QImage filledShapes(const Shapes &shapes, const Flags &leftOut, const QSize &size)
{
    static const QColor colours[] = {QColor("#d03030"), QColor("#30a030"), QColor("#3050d0"), QColor("#e0a020")};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (!leftOut[i])
            painter.fillPath(shapes[i].path, colours[i % 4]);
    }
    return image;
}

// How far a pixel of one picture is from the other's, in the colour
// channel that differs most.
int pixelDistance(QRgb p, QRgb q)
{
    return qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))), qAbs(qBlue(p) - qBlue(q)));
}

int coverDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            largest = qMax(largest, pixelDistance(a.pixel(x, y), b.pixel(x, y)));
    }
    return largest;
}

} // namespace

class TstBranchLineCover : public QObject
{
    Q_OBJECT

private slots:
    void whichShapesAreLeftOut_data();
    void whichShapesAreLeftOut();
    void taperedLinesSideBySide();
};

void TstBranchLineCover::whichShapesAreLeftOut_data()
{
    QTest::addColumn<Shapes>("shapes");
    QTest::addColumn<Flags>("expected");
    // Two squares, one in the other, drawn the same way round: a ring when
    // filled by odd and even, one square when filled by winding.
    QPainterPath ring;
    ring.addRect(0, 0, 100, 100);
    ring.addRect(30, 30, 40, 40);
    QPainterPath wound = ring;
    wound.setFillRule(Qt::WindingFill);
    const BranchLineCover::Shape over = rectShape({30, 0, 30, 100});
    BranchLineCover::Shape topic = over;
    topic.coverOnly = true;

    QTest::newRow("inside a later shape") << Shapes{rectShape({40, 10, 10, 80}), over} << Flags{true, false};
    QTest::newRow("over a later shape, not under it")
        << Shapes{over, rectShape({40, 10, 10, 80})} << Flags{false, false};
    QTest::newRow("later shape translucent")
        << Shapes{rectShape({40, 10, 10, 80}), rectShape({30, 0, 30, 100}, false)} << Flags{false, false};
    QTest::newRow("a pixel beyond the later shape") << Shapes{rectShape({29, 10, 10, 80}), over}
                                                    << Flags{false, false};
    QTest::newRow("a fifth of a pixel beyond it") << Shapes{rectShape({29.8, 10, 10, 80}), over}
                                                  << Flags{true, false};
    QTest::newRow("under two later shapes together")
        << Shapes{rectShape({20, 10, 40, 80}), rectShape({10, 0, 30, 100}), rectShape({40, 0, 30, 100})}
        << Flags{true, false, false};
    QTest::newRow("under two shapes with a gap between")
        << Shapes{rectShape({20, 10, 40, 80}), rectShape({10, 0, 28, 100}), rectShape({42, 0, 30, 100})}
        << Flags{false, false, false};
    QTest::newRow("in the hole of a ring")
        << Shapes{rectShape({40, 40, 20, 20}), BranchLineCover::Shape{ring, true, false}} << Flags{false, false};
    QTest::newRow("in the ring itself")
        << Shapes{rectShape({5, 5, 20, 90}), BranchLineCover::Shape{ring, true, false}} << Flags{true, false};
    QTest::newRow("where outlines wind the same way")
        << Shapes{rectShape({40, 40, 20, 20}), BranchLineCover::Shape{wound, true, false}} << Flags{true, false};
    QTest::newRow("under a topic") << Shapes{rectShape({40, 10, 10, 80}), topic} << Flags{true, false};
    QTest::newRow("a topic is never left out") << Shapes{topic, over} << Flags{false, false};
    QTest::newRow("outside the area") << Shapes{rectShape({300, 10, 10, 80}), over} << Flags{true, false};
}

void TstBranchLineCover::whichShapesAreLeftOut()
{
    QFETCH(Shapes, shapes);
    QFETCH(Flags, expected);
    const QRect area(0, 0, 120, 100);
    const Flags leftOut = BranchLineCover::covered(shapes, QTransform(), area, 0.5, 16);
    QCOMPARE(leftOut, expected);
    // What is left out changes no pixel but along the edges of the rest.
    const QImage all = filledShapes(shapes, Flags(shapes.size(), false), area.size());
    const QImage some = filledShapes(shapes, leftOut, area.size());
    const int difference = coverDifference(all, some);
    QVERIFY2(difference <= 255 * 0.5 + 2, qPrintable(QString::number(difference)));
}

void TstBranchLineCover::taperedLinesSideBySide()
{
    // Lines from one start to topics far above, one after another, a little
    // closer each time: each runs beside the next over most of the picture,
    // seen through a window scaled and moved as a view shows it.
    Shapes shapes;
    for (int i = 0; i < 40; ++i)
        shapes.push_back(taperedShape(400, 600, 700, -20000 + 30 * i, 8, 2));
    QTransform toDevice;
    toDevice.translate(-450, -100);
    toDevice.scale(1.5, 1.5);
    const QRect area(0, 0, 300, 240);
    const Flags leftOut = BranchLineCover::covered(shapes, toDevice, area, 0.5, 16);
    const int count = int(std::count(leftOut.begin(), leftOut.end(), true));
    QVERIFY2(count >= 30, qPrintable(QString::number(count)));
    // The last one painted is never left out.
    QVERIFY(!leftOut.back());

    // The picture keeps its lines: the difference is no wider than an
    // edge, never a line's worth.
    auto picture = [&](const Flags &flags) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(toDevice);
        static const QColor colours[] = {QColor("#d03030"), QColor("#30a030"), QColor("#3050d0")};
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (!flags[i])
                painter.fillPath(shapes[i].path, colours[i % 3]);
        }
        return image;
    };
    const QImage all = picture(Flags(shapes.size(), false));
    const QImage some = picture(leftOut);
    for (int y = 0; y < area.height(); ++y) {
        int run = 0;
        for (int x = 0; x < area.width(); ++x) {
            run = pixelDistance(all.pixel(x, y), some.pixel(x, y)) > 8 ? run + 1 : 0;
            QVERIFY2(run <= 2, qPrintable(QStringLiteral("row %1 differs from %2 on").arg(y).arg(x - run + 1)));
        }
    }
}

QUILLORY_TEST_MAIN_GUI(TstBranchLineCover)

#include "tst_branchlinecover.moc"
