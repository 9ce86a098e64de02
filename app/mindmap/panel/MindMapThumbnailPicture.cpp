#include "app/mindmap/panel/MindMapThumbnailPicture.h"

#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsLine.h"
#include "tidytree/scene/TreeGraphicsScene.h"

#include <QFontInfo>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

using tidytree::TreeGraphicsItem;
using tidytree::TreeGraphicsLine;
using tidytree::TreeGraphicsScene;

namespace {

// The height of a topic style's text, in pixels at 1:1.
int qyTextPixels(const TreeItemTheme &itemTheme)
{
    return itemTheme.fontPixelSize > 0 ? itemTheme.fontPixelSize
                                       : QFontInfo(TreeGraphicsItem::fontOf(itemTheme)).pixelSize();
}

// The margin a topic's text document keeps around its text.
double qyDocumentMargin()
{
    static const double margin = QTextDocument().documentMargin();
    return margin;
}

// The points of a line's path as a polyline, in picture coordinates: its
// curves cut into pieces of about two pixels on the picture, as many as their
// length there needs.
void qyFlatten(const QPainterPath &path, const QTransform &toPicture, QPolygonF *points)
{
    points->clear();
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF at = toPicture.map(QPointF(element.x, element.y));
        if (element.type != QPainterPath::CurveToElement || i + 2 >= count || points->isEmpty()) {
            points->append(at);
            continue;
        }
        const QPointF p0 = points->last();
        const QPointF p1 = at;
        const QPainterPath::Element e2 = path.elementAt(i + 1);
        const QPainterPath::Element e3 = path.elementAt(i + 2);
        const QPointF p2 = toPicture.map(QPointF(e2.x, e2.y));
        const QPointF p3 = toPicture.map(QPointF(e3.x, e3.y));
        const double reach = QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length();
        const int pieces = qBound(1, int(reach / 2.0), 64);
        for (int k = 1; k <= pieces; ++k) {
            const double t = double(k) / pieces;
            const double u = 1 - t;
            points->append(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
        }
        i += 2;
    }
}

// Shapes of one colour and pen width, drawn together.
struct SketchBatch
{
    QColor colour;
    double width = 0;
    QVector<QLineF> lines;
    QVector<QRectF> rects;
    // Outlines that never overlap (the topics' boxes), in one path.
    QPainterPath path;
};

// One layer of the sketch: its shapes gathered by colour and pen width (a map
// has a few of each), drawn together.
class SketchLayer
{
public:
    SketchBatch &of(const QColor &colour, double width = 0)
    {
        const QRgb rgba = colour.rgba();
        for (SketchBatch &batch : m_batches) {
            if (batch.colour.rgba() == rgba && batch.width == width)
                return batch;
        }
        m_batches.push_back(SketchBatch{colour, width, {}, {}, {}});
        return m_batches.back();
    }
    void addRectOutline(const QColor &colour, double width, const QRectF &rect)
    {
        QVector<QLineF> &lines = of(colour, width).lines;
        lines.append(QLineF(rect.topLeft(), rect.topRight()));
        lines.append(QLineF(rect.topRight(), rect.bottomRight()));
        lines.append(QLineF(rect.bottomRight(), rect.bottomLeft()));
        lines.append(QLineF(rect.bottomLeft(), rect.topLeft()));
    }
    // Lines and outlines stroked with their pens; rectangles and paths
    // filled with their colour.
    void draw(QPainter *painter) const
    {
        for (const SketchBatch &batch : m_batches) {
            if (!batch.rects.isEmpty()) {
                for (const QRectF &rect : batch.rects)
                    painter->fillRect(rect, batch.colour);
            }
            if (!batch.lines.isEmpty()) {
                painter->setPen(QPen(QBrush(batch.colour), batch.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                painter->drawLines(batch.lines);
            }
            if (!batch.path.isEmpty()) {
                if (batch.width > 0)
                    painter->strokePath(batch.path, QPen(QBrush(batch.colour), batch.width, Qt::SolidLine,
                                                         Qt::SquareCap, Qt::BevelJoin));
                else
                    painter->fillPath(batch.path, batch.colour);
            }
        }
    }

private:
    std::vector<SketchBatch> m_batches;
};

// The layers of the sketch, drawn in this order.
struct SketchLayers
{
    SketchLayer lines;
    SketchLayer boxes;
    SketchLayer borders;
    SketchLayer text;
    SketchLayer frames;
};

// The picture's scale and the height of each topic style's text on it.
struct SketchScale
{
    explicit SketchScale(const TreeCanvasTheme &theme, const QTransform &toPicture)
        : base(toPicture)
        , scale(toPicture.m11())
        , textPixels{qyTextPixels(theme.centralTopic) * scale, qyTextPixels(theme.mainTopic) * scale,
                     qyTextPixels(theme.subtopic) * scale}
    {
    }
    double textPixelsOf(const TreeGraphicsItem *topic) const
    {
        const int depth = topic->node() ? topic->node()->depth : 0;
        return textPixels[qBound(0, depth, 2)];
    }

    QTransform base;
    double scale;
    double textPixels[3];
};

// Whether a line is one of the few that taper from the central topic: those
// are painted as the view paints them.
bool qyTapered(const TreeGraphicsLine *line)
{
    const TreeGraphicsItem *parent = line->parentItem();
    return parent->canvasThemeRef().taperedLine && parent->node() && parent->node()->depth == 0;
}

void qySketchLine(SketchLayers *layers, const QTransform &base, const TreeGraphicsLine *line, QPolygonF *points)
{
    const TreeGraphicsItem *parent = line->parentItem();
    const TreeGraphicsItem *child = line->childItem();
    // As the line paints itself: the width of its parent's style, in its
    // branch's colour.
    const double penWidth = std::trunc(parent->itemThemeRef().lineWidth);
    QColor color = parent->branchColor();
    if (!color.isValid())
        color = child->branchColor();
    const QTransform toPicture = QTransform::fromTranslate(line->pos().x(), line->pos().y()) * base;
    // The polyline through the path's curves, cut fine enough for the
    // picture, gives the same pixels without preparing each path for
    // painting.
    qyFlatten(line->path(), toPicture, points);
    QVector<QLineF> &segments = layers->lines.of(color, penWidth * base.m11()).lines;
    for (int i = 1; i < points->size(); ++i)
        segments.append(QLineF(points->at(i - 1), points->at(i)));
}

void qySketchTopic(SketchLayers *layers, const SketchScale &picture, const TreeGraphicsItem *topic)
{
    const QTransform &base = picture.base;
    const TreeItemTheme &style = topic->itemThemeRef();
    const TreeCanvasTheme &canvas = topic->canvasThemeRef();
    const double sp = canvas.selectionPadding;
    const QTransform toPicture = QTransform::fromTranslate(topic->pos().x(), topic->pos().y()) * base;
    const double scale = picture.scale;
    const QRectF bounds = topic->boundingRect();
    const double p = std::trunc(sp);
    const QRectF content = bounds.adjusted(p, p, -p, -p);
    const QColor fill = topic->draggedOver() ? canvas.dragAndDropHighlightColor : style.backgroundColor;
    const QColor border = style.borderUsingBranchColor ? topic->branchColor() : style.borderColor;
    const bool bordered = style.borderWidth > 0 && border.isValid();
    if (style.backgroundShape == TreeItemTheme::Rectangle || style.backgroundShape == TreeItemTheme::RoundedRectangle) {
        // Rounded corners are far under a pixel at this size: a rectangle
        // covers the same pixels.
        const QRectF shown = toPicture.mapRect(content);
        if (fill.isValid())
            layers->boxes.of(fill).rects.append(shown);
        if (bordered)
            layers->borders.addRectOutline(border, style.borderWidth * scale, shown);
    } else if (fill.isValid() || bordered) {
        const QPainterPath shape =
            toPicture.map(TreeGraphicsItem::shapePath(style.backgroundShape, content, style.borderRadius));
        if (fill.isValid())
            layers->boxes.of(fill).path.addPath(shape);
        if (bordered)
            layers->borders.of(border, style.borderWidth * scale).path.addPath(shape);
    }
    if (style.underlineWidth > 0) {
        const double lineY = bounds.y() + bounds.height() - sp;
        layers->borders.of(topic->branchColor(), style.underlineWidth * scale)
            .lines.append(QLineF(toPicture.map(QPointF(bounds.x() + sp, lineY)),
                                 toPicture.map(QPointF(bounds.x() + bounds.width() - sp, lineY))));
    }
    if (topic->isSelected())
        layers->frames.addRectOutline(canvas.selectionBorderColor, 2.0 * scale, toPicture.mapRect(bounds));
    // The text, under a pixel high: as the faint trace its letters leave,
    // the fainter the smaller they are.
    const double margin = qyDocumentMargin();
    const QRectF text = (bounds - TreeGraphicsItem::paddingOf(style, sp)).adjusted(margin, margin, -margin, -margin);
    if (text.width() > 0 && text.height() > 0 && style.textColor.isValid()) {
        QColor ink = style.textColor;
        ink.setAlphaF(ink.alphaF() * MindMapThumbnailPicture::TEXT_COVERAGE * qMin(1.0, picture.textPixelsOf(topic)));
        layers->text.of(ink).rects.append(toPicture.mapRect(text));
    }
}

// An item painted as the view paints it, the whole of it exposed.
void qyPaintItem(QPainter *painter, const QTransform &base, QGraphicsItem *item)
{
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_None;
    if (item->isEnabled())
        option.state |= QStyle::State_Enabled;
    if (item->isSelected())
        option.state |= QStyle::State_Selected;
    option.exposedRect = item->boundingRect();
    option.rect = option.exposedRect.toAlignedRect();
    painter->save();
    painter->setTransform(QTransform::fromTranslate(item->pos().x(), item->pos().y()) * base);
    item->paint(painter, &option, nullptr);
    painter->restore();
}

} // namespace

double MindMapThumbnailPicture::scaleOf(const QSizeF &sceneSize, const QSize &pictureSize)
{
    if (sceneSize.width() <= 0 || sceneSize.height() <= 0)
        return 0;
    return std::min(pictureSize.width() / sceneSize.width(), pictureSize.height() / sceneSize.height());
}

bool MindMapThumbnailPicture::sketchedAt(const TreeGraphicsScene *scene, double scale)
{
    const TreeCanvasTheme &theme = scene->themeRef();
    const int smallest = std::min({qyTextPixels(theme.centralTopic), qyTextPixels(theme.mainTopic),
                                   qyTextPixels(theme.subtopic)});
    return smallest * scale < SKETCH_BELOW_TEXT_PIXELS;
}

QPixmap MindMapThumbnailPicture::render(TreeGraphicsScene *scene, const QSize &size, const QColor &background)
{
    if (size.width() < 1 || size.height() < 1)
        return QPixmap();
    QPixmap picture(size);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF source = scene->sceneRect();
    const QRectF target(QPointF(0, 0), QSizeF(size));
    const double scale = scaleOf(source.size(), size);
    if (!sketchedAt(scene, scale)) {
        scene->render(&painter, target, source);
        return picture;
    }
    // Placed as the scene places itself in render(): scaled alike on both
    // axes from the target's top-left corner.
    painter.setClipRect(target);
    painter.setTransform(QTransform::fromScale(scale, scale));
    painter.translate(-source.left(), -source.top());
    sketch(scene, &painter);
    return picture;
}

void MindMapThumbnailPicture::sketch(TreeGraphicsScene *scene, QPainter *painter)
{
    const SketchScale picture(scene->themeRef(), painter->transform());
    painter->resetTransform();
    std::vector<TreeGraphicsItem *> topics;
    if (TreeGraphicsItem *central = scene->centralItem())
        topics.push_back(central);
    SketchLayers layers;
    std::vector<TreeGraphicsLine *> taperedLines;
    QPolygonF points;
    // The tree from the central topic, walked through the lines to the
    // children; what is hidden (a folded branch) is left out.
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const TreeGraphicsItem *topic = topics[i];
        for (TreeGraphicsLine *line : topic->lines()) {
            if (line->parentItem() != topic || !line->childItem())
                continue;
            if (line->isVisible() && qyTapered(line))
                taperedLines.push_back(line);
            else if (line->isVisible())
                qySketchLine(&layers, picture.base, line, &points);
            if (line->childItem()->isVisible())
                topics.push_back(line->childItem());
        }
    }
    std::vector<TreeGraphicsItem *> painted;
    for (TreeGraphicsItem *topic : topics) {
        if (picture.textPixelsOf(topic) >= SKETCH_BELOW_TEXT_PIXELS)
            painted.push_back(topic);
        else
            qySketchTopic(&layers, picture, topic);
    }
    // Lines below the topics' boxes (the few tapering from the central
    // topic painted as the view paints them), the boxes below their borders
    // and text, the selection frame on top; the few topics whose text shows
    // (the central topic of a big map) over all.
    layers.lines.draw(painter);
    for (TreeGraphicsLine *line : taperedLines)
        qyPaintItem(painter, picture.base, line);
    for (const SketchLayer *layer : {&layers.boxes, &layers.borders, &layers.text, &layers.frames})
        layer->draw(painter);
    for (TreeGraphicsItem *topic : painted)
        qyPaintItem(painter, picture.base, topic);
}
