/*
 * Keeps a scaled picture of the scene and a frame in widget coordinates that marks the part in
 * view. Scene changes make the picture stale; it is drawn again at once, through a zero timer or
 * on show, while scrolling only recomputes the frame from the view's scale and scroll bars. The
 * mouse works the other way: it moves the frame and emits its position as scroll ratios. While
 * m_dragging is set the frame belongs to the mouse, and refreshes neither draw nor place anything.
 */
#include "app/mindmap/panel/MindMapThumbnailPanel.h"

#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapThumbnailPicture.h"
#include "appearance/scheme/Appearance.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

namespace {
// The value as a share of the maximum; a bar with maximum 0 gives 0 instead of a division by zero.
double qyScrollRatio(const QScrollBar *bar)
{
    return bar->maximum() == 0 ? 0.0 : double(bar->value()) / bar->maximum();
}
} // namespace

MindMapThumbnailPanel::MindMapThumbnailPanel(MindMapView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_grabOffset(-1, -1)
    , m_staleRenderTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("MindMapThumbnailPanel"));
    setFixedSize(330, 2 * INNER_MARGIN + MAX_PIXMAP_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    m_staleRenderTimer->setSingleShot(true);
    // With no delay the timeout comes when control is back in the event loop, and each new start()
    // replaces the pending one, so a burst of changes costs one drawing.
    m_staleRenderTimer->setInterval(0);
    connect(m_staleRenderTimer, &QTimer::timeout, this, [this]() {
        // Checked again here because the panel may have been hidden or pressed since the timer was
        // started.
        if (!m_pictureStale || m_dragging || !isVisible())
            return;
        renderPicture();
        placeVisibleRect();
        update();
    });
    connect(m_view->treeScene(), &QGraphicsScene::sceneRectChanged, this, &MindMapThumbnailPanel::onSceneRectChanged);
}

// Shrinks to fit the maximum sides but never enlarges to them. A scene of 3200x900 gives 320x90;
// one of 1000x3000 first gives 320x960, then 60x180.
QSize MindMapThumbnailPanel::pixmapSizeOfScene(const QSizeF &sceneSize)
{
    const int sceneWidth = static_cast<int>(sceneSize.width());
    const int sceneHeight = static_cast<int>(sceneSize.height());
    int width = sceneWidth;
    int height = sceneHeight;
    if (width > MAX_PIXMAP_WIDTH) {
        height = static_cast<int>(double(MAX_PIXMAP_WIDTH) * height / width);
        width = MAX_PIXMAP_WIDTH;
    }
    if (height > MAX_PIXMAP_HEIGHT) {
        // Taken from the scene's own sides, so the rounding of the first step is not carried on.
        width = sceneHeight > 0 ? static_cast<int>(double(MAX_PIXMAP_HEIGHT) * sceneWidth / sceneHeight) : 0;
        height = MAX_PIXMAP_HEIGHT;
    }
    // A scene without area keeps its zero side, which callers test for; the minimum below would
    // turn it into a picture. A scene of 10000x100 does get it: its height of 3 becomes 20.
    if (sceneWidth < 1 || sceneHeight < 1)
        return QSize(width, height);
    return QSize(qMax(width, int(MIN_PIXMAP_SIDE)), qMax(height, int(MIN_PIXMAP_SIDE)));
}

double MindMapThumbnailPanel::pixmapLeft() const
{
    return (width() - m_pixmap.width()) * 0.5;
}

double MindMapThumbnailPanel::pixmapTop() const
{
    return (height() - m_pixmap.height()) * 0.5;
}

void MindMapThumbnailPanel::refreshThumbnail()
{
    if (m_dragging) {
        // The next refresh after the release draws it.
        m_pictureStale = true;
        return;
    }
    // Set before the visibility test, so that a hidden panel still has the flag when showEvent()
    // looks at it.
    m_pictureStale = true;
    if (!isVisible())
        return;
    renderPicture();
    placeVisibleRect();
    update();
}

void MindMapThumbnailPanel::refreshVisibleRect()
{
    if (m_dragging || !isVisible())
        return;
    // A picture out of date is drawn once the change is handled, not at
    // every scroll step that the change causes.
    if (m_pictureStale)
        m_staleRenderTimer->start();
    placeVisibleRect();
    update();
}

void MindMapThumbnailPanel::onSceneRectChanged()
{
    m_pictureStale = true;
    if (isVisible() && !m_dragging)
        m_staleRenderTimer->start();
}

void MindMapThumbnailPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_dragging)
        return;
    if (m_pictureStale)
        renderPicture();
    // Needed even when the picture is current, since scrolling and zooming leave a hidden panel's
    // frame untouched.
    placeVisibleRect();
}

void MindMapThumbnailPanel::renderPicture()
{
    // Clearing the flag and stopping the timer together keeps a pending timeout from drawing the
    // same picture twice.
    m_pictureStale = false;
    m_staleRenderTimer->stop();
    tidytree::TreeGraphicsScene *scene = m_view->treeScene();
    const QSizeF sceneSize = scene->sceneRect().size();
    const QSize size = pixmapSizeOfScene(sceneSize);
    QtLog::debug() << "MindMapThumbnailPanel::refreshThumbnail - sceneSize=" << sceneSize.width() << "x"
                   << sceneSize.height() << ", scale=" << m_view->currScale() << ", pixmap=" << size.width() << "x"
                   << size.height();
    // The result is a null pixmap when a side of the size is under 1; painting and the mouse
    // handlers test for that.
    m_pixmap = MindMapThumbnailPicture::render(scene, size, m_view->theme().backgroundColor);
}

void MindMapThumbnailPanel::placeVisibleRect()
{
    const QSizeF sceneSize = m_view->treeScene()->sceneRect().size();
    const double scale = m_view->currScale();
    const QSize viewport = m_view->viewport()->size();
    // The size the picture has, or has once it is drawn again.
    const QSize size = pixmapSizeOfScene(sceneSize);
    if (size.width() < 1 || size.height() < 1) {
        m_visibleRect = QRect();
        return;
    }
    const int tw = size.width();
    const int th = size.height();
    const double left = (width() - tw) * 0.5;
    const double top = (height() - th) * 0.5;
    const double shownWidth = static_cast<int>(sceneSize.width()) * scale;
    const double shownHeight = static_cast<int>(sceneSize.height()) * scale;
    const double vw = viewport.width();
    const double vh = viewport.height();
    const double hRatio = qyScrollRatio(m_view->horizontalScrollBar());
    const double vRatio = qyScrollRatio(m_view->verticalScrollBar());
    // The whole map fits in the view, so the frame surrounds the whole picture.
    if (vw >= shownWidth && vh >= shownHeight) {
        m_visibleRect = QRect((width() - tw) / 2, (height() - th) / 2, tw, th);
    } else if (shownWidth > vw) {
        // Both sides use the factor tw / shownWidth, so the frame keeps the viewport's proportions
        // unless the minimum applies. With a 3200x900 scene at scale 1 in an 800x600 view, the
        // frame is 80x60 on the 320x90 picture; a horizontal ratio of 0.5 puts it at x = 5 + 240 *
        // 0.5 = 125.
        const double fw = qMax(tw * vw / shownWidth, double(MIN_FRAME_SIDE));
        const double fh = qMax(tw * vh / shownWidth, double(MIN_FRAME_SIDE));
        const int x = static_cast<int>(left + (tw - fw) * hRatio);
        // When the map's height fits in the view, the frame can be taller than the picture; the
        // fixed 0.5 then centres it, with the same overhang above and below.
        const int y = static_cast<int>(top + (th - fh) * (shownHeight > vh ? vRatio : 0.5));
        m_visibleRect = QRect(x, y, static_cast<int>(fw), static_cast<int>(fh));
    } else {
        // Only the height exceeds the view here, so it sets the factor and the frame is centred
        // across.
        const double fh = qMax(th * vh / shownHeight, double(MIN_FRAME_SIDE));
        const double fw = qMax(th * vw / shownHeight, double(MIN_FRAME_SIDE));
        const int x = static_cast<int>(left + (tw - fw) * 0.5);
        const int y = static_cast<int>(top + (th - fh) * vRatio);
        m_visibleRect = QRect(x, y, static_cast<int>(fw), static_cast<int>(fh));
    }
    QtLog::debug() << "MindMapThumbnailPanel::placeVisibleRect - scale=" << scale << ", frame=" << m_visibleRect.x()
                   << "," << m_visibleRect.y() << " " << m_visibleRect.width() << "x" << m_visibleRect.height();
}

// Moves the frame to follow the pointer and keeps its size. A positive grab offset holds the
// grabbed point under the pointer; otherwise the frame is centred on it.
QRect MindMapThumbnailPanel::calculateVisibleRect(const QPoint &pos) const
{
    const int rw = m_visibleRect.width();
    const int rh = m_visibleRect.height();
    const int pw = m_pixmap.width();
    const int ph = m_pixmap.height();
    const double left = pixmapLeft();
    const double top = pixmapTop();
    int x = m_grabOffset.x() > 0 ? pos.x() - m_grabOffset.x() : static_cast<int>(pos.x() - rw * 0.5);
    int y = m_grabOffset.y() > 0 ? pos.y() - m_grabOffset.y() : static_cast<int>(pos.y() - rh * 0.5);
    // A frame wider than the picture stays centred and cannot move on this axis. Otherwise it is
    // kept within the picture: with left = 5, a picture 320 wide and a frame 80 wide, x runs from
    // 5 to 245. The height follows the same rule.
    if (pw < rw)
        x = static_cast<int>(left - (rw - pw) / 2);
    else if (x < left)
        x = static_cast<int>(left);
    else if (x > left + pw - rw)
        x = static_cast<int>(left + pw - rw);
    if (ph < rh)
        y = static_cast<int>(top - (rh - ph) / 2);
    else if (y < top)
        y = static_cast<int>(top);
    else if (y > top + ph - rh)
        y = static_cast<int>(top + ph - rh);
    return QRect(x, y, rw, rh);
}

// Inverts the placement in placeVisibleRect(): x = 125 with left = 5 and widths 320 and 80 gives
// 120 / 240 = 0.5. For a centred frame larger than the picture both terms are negative, and the
// ratio comes out near 0.5.
void MindMapThumbnailPanel::emitRatios()
{
    const double hDivisor = m_pixmap.width() - m_visibleRect.width();
    const double vDivisor = m_pixmap.height() - m_visibleRect.height();
    const double h = hDivisor == 0 ? 0.0 : (m_visibleRect.x() - pixmapLeft()) / hDivisor;
    const double v = vDivisor == 0 ? 0.0 : (m_visibleRect.y() - pixmapTop()) / vDivisor;
    QtLog::debug() << "MindMapThumbnailPanel::emitRatios - h=" << h << ", v=" << v;
    emit visibleRectMoved(h, v);
}

void MindMapThumbnailPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    QtLog::debug() << "MindMapThumbnailPanel::mousePressEvent - pos=" << pos.x() << "," << pos.y();
    m_pressedPos = pos;
    // Set before emitRatios(), so that a refreshVisibleRect() caused by the resulting scroll
    // cannot shift the frame under the pointer.
    m_dragging = true;
    const QRect frame = m_visibleRect;
    // The strict comparisons make both grab offsets at least 1, as calculateVisibleRect() reads 0
    // or less as no grab. A press inside the frame moves nothing yet.
    if (frame.isValid() && pos.x() > frame.left() && pos.x() < frame.left() + frame.width()
        && pos.y() > frame.top() && pos.y() < frame.top() + frame.height()) {
        m_grabOffset = pos - frame.topLeft();
        return;
    }
    // A press outside the frame centres it on the pointer, and the moves that follow keep it
    // centred.
    m_grabOffset = QPoint(-1, -1);
    if (m_pixmap.isNull() || !m_visibleRect.isValid())
        return;
    m_visibleRect = calculateVisibleRect(pos);
    update();
    emitRatios();
}

void MindMapThumbnailPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || m_pixmap.isNull() || !m_visibleRect.isValid())
        return;
    QtLog::debug() << "MindMapThumbnailPanel::mouseMoveEvent - pos=" << event->pos().x() << "," << event->pos().y();
    m_visibleRect = calculateVisibleRect(event->pos());
    update();
    emitRatios();
}

void MindMapThumbnailPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QtLog::debug() << "MindMapThumbnailPanel::mouseReleaseEvent - pos=" << event->pos().x() << ","
                   << event->pos().y();
    // Nothing is drawn here: a picture that went stale during the drag waits for the next refresh
    // or show.
    m_dragging = false;
}

void MindMapThumbnailPanel::applyCurrentAppearance()
{
    // A repaint is enough, because paintEvent() reads the colours anew and the picture's
    // background comes from the view's theme.
    update();
}

void MindMapThumbnailPanel::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.95);
    QPainterPath outline;
    outline.addRoundedRect(rect(), 3, 3);
    painter.fillPath(outline, appearance->background);
    painter.strokePath(outline, QPen(appearance->background));
    painter.strokePath(outline, QPen(appearance->separatorColor, 1));
    if (!m_pixmap.isNull())
        painter.drawPixmap(QPointF(pixmapLeft(), pixmapTop()), m_pixmap);
    if (m_visibleRect.isValid()) {
        // The frame is drawn last and at full opacity, so it stands out from the slightly
        // translucent picture.
        painter.setOpacity(1);
        painter.setPen(QPen(appearance->backgroundSelectedFocused, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(m_visibleRect, 2, 2);
    }
}
