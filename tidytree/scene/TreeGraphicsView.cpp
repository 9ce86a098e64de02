#include "tidytree/scene/TreeGraphicsView.h"

#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"

#include <QKeyEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

namespace tidytree {

namespace {
// What one more paint pass costs, as the area in pixels that painting more
// of the scene in the same pass would cost: parts are painted together
// while painting them apart would spare less area than that.
constexpr qint64 PASS_AREA = 256 * 256;
// A region of more rectangles than this is painted at once.
constexpr int MOST_RECTS_SEPARATED = 32;

qint64 qyArea(const QRect &rect)
{
    return qint64(rect.width()) * rect.height();
}
} // namespace

TreeGraphicsView::TreeGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    // The map's items leave the painter as they found it, but for the
    // antialiasing that each of them turns on: the view need not save and
    // restore the painter around each of them (thousands of lines from the
    // central topic reach into a repaint near it, most of which it leaves
    // out at once).
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
}

TreeGraphicsView::~TreeGraphicsView() = default;

bool TreeGraphicsView::event(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QGraphicsView::event(event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    QGraphicsView::keyPressEvent(keyEvent);
    auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene());
    if (treeScene && (keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab)) {
        QtLog::debug() << "TreeGraphicsView::event - tab key pressed";
        emit treeScene->tabKeyPressEvent();
        keyEvent->accept();
    }
    return true;
}

std::vector<QRegion> TreeGraphicsView::separateParts(const QRegion &region)
{
    const int count = region.rectCount();
    if (count < 2 || count > MOST_RECTS_SEPARATED)
        return {region};
    struct Part
    {
        QRect bounds;
        QRegion region;
    };
    std::vector<Part> parts;
    parts.reserve(std::size_t(count));
    for (const QRect &rect : region)
        parts.push_back({rect, QRegion(rect)});
    // Join the two parts whose joined rectangle adds the least area to
    // theirs, while that is less than a pass costs.
    while (parts.size() > 1) {
        std::size_t joinA = 0;
        std::size_t joinB = 0;
        qint64 leastAdded = -1;
        for (std::size_t a = 0; a < parts.size(); ++a) {
            for (std::size_t b = a + 1; b < parts.size(); ++b) {
                const qint64 added = qyArea(parts[a].bounds | parts[b].bounds) - qyArea(parts[a].bounds)
                                     - qyArea(parts[b].bounds);
                if (leastAdded < 0 || added < leastAdded) {
                    leastAdded = added;
                    joinA = a;
                    joinB = b;
                }
            }
        }
        if (leastAdded >= PASS_AREA)
            break;
        parts[joinA].bounds |= parts[joinB].bounds;
        parts[joinA].region += parts[joinB].region;
        parts.erase(parts.begin() + std::ptrdiff_t(joinB));
    }
    std::vector<QRegion> regions;
    regions.reserve(parts.size());
    for (const Part &part : parts)
        regions.push_back(part.region);
    return regions;
}

void TreeGraphicsView::paintEvent(QPaintEvent *event)
{
    const std::vector<QRegion> parts = separateParts(event->region());
    if (parts.size() < 2) {
        QGraphicsView::paintEvent(event);
        return;
    }
    // Each part is painted with the painter held to it: an item reaching
    // into another part must not paint over what that part already shows.
    // The painter of a widget starts clipped to what its engine is told is
    // to be painted, in device pixels.
    QPaintEngine *engine = nullptr;
    QTransform toDevice;
    {
        QPainter probe(viewport());
        engine = probe.paintEngine();
        toDevice = probe.deviceTransform();
    }
    const QRegion whole = engine ? engine->systemClip() : QRegion();
    if (whole.isEmpty() || !toDevice.isAffine() || toDevice.isRotating()) {
        QGraphicsView::paintEvent(event);
        return;
    }
    for (const QRegion &part : parts) {
        engine->setSystemClip(whole & toDevice.map(part));
        QPaintEvent partEvent(part);
        QGraphicsView::paintEvent(&partEvent);
    }
    engine->setSystemClip(whole);
}

} // namespace tidytree
