#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

namespace tidytree {
class TreeGraphicsScene;
}

// The mini-map's picture of a whole mind map: the scene scaled into a picture
// of a given size, the aspect ratio kept, on the canvas colour.
//
// A map whose topics' text still shows at that size is drawn by the scene
// itself, as the view draws it. A big map shrinks most topics to a pixel or
// less: their text would leave a trace under a pixel high, and painting each
// topic as the view does (laying out its text first) costs as much as
// painting the whole map at full size. Such a map is sketched instead: each
// branch line in its colour and width, each small topic's box in its colours
// and its text as a faint bar of the text colour where the text lies, and the
// few items that stand out (the lines tapering from the central topic, the
// topics whose text still shows) painted as the view paints them. At that size the sketch shows the same picture at a small part
// of the cost, and makes no text layout for topics the view never showed.
class MindMapThumbnailPicture
{
public:
    // The height on the picture, in pixels, under which a topic's text is
    // sketched rather than drawn.
    static constexpr double SKETCH_BELOW_TEXT_PIXELS = 1.0;
    // How strongly text a pixel high shows at that size: the strength of the
    // bar that stands in for it (smaller text, fainter bar in proportion).
    static constexpr double TEXT_COVERAGE = 0.3;

    // The scale at which a scene of that size fills a picture of that size.
    static double scaleOf(const QSizeF &sceneSize, const QSize &pictureSize);
    // Whether the scene is sketched at that scale.
    static bool sketchedAt(const tidytree::TreeGraphicsScene *scene, double scale);
    // The picture of the whole scene; null for an empty size.
    static QPixmap render(tidytree::TreeGraphicsScene *scene, const QSize &size, const QColor &background);

private:
    static void sketch(tidytree::TreeGraphicsScene *scene, QPainter *painter);
};
