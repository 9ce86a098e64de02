// Zooming, scrolling and the drag mode of the map.
#include "app/mindmap/MindMapView.h"

#include "app/helpers/AppHelper.h"
#include "app/mindmap/view/MindMapEditingPopup.h"
#include "app/widgets/controls/CustomCornerWidget.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimeLine>
#include <QWheelEvent>

#include <cmath>

double MindMapView::currScale() const
{
    return transform().m11();
}

void MindMapView::setZoom(int percent)
{
    scaleBy((percent / 100.0) / currScale());
}

void MindMapView::scaleBy(double factor)
{
    const double current = currScale();
    if ((factor < 1 && current == MIN_SCALE) || (factor > 1 && current == MAX_SCALE))
        return;
    if (factor < 1 && current * factor < MIN_SCALE)
        factor = MIN_SCALE / current;
    else if (factor > 1 && current * factor > MAX_SCALE)
        factor = MAX_SCALE / current;
    scale(factor, factor);
    // Scaling by a factor computed from the bounds can miss them by a rounding
    // error; a bound reached is kept exactly.
    const double scaled = currScale();
    if (std::abs(scaled - MIN_SCALE) < 1e-9 || std::abs(scaled - MAX_SCALE) < 1e-9) {
        QTransform exact = transform();
        const double bound = std::abs(scaled - MIN_SCALE) < 1e-9 ? MIN_SCALE : MAX_SCALE;
        exact.setMatrix(bound, exact.m12(), exact.m13(), exact.m21(), bound, exact.m23(), exact.m31(), exact.m32(),
                        exact.m33());
        setTransform(exact);
    }
    m_editingPopup->hide();
}

int MindMapView::wheelZoomSteps(int angleDeltaY)
{
    return angleDeltaY / 120;
}

void MindMapView::wheelEvent(QWheelEvent *event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier) || m_appHelper->isCtrlKeyDown();
    if (!ctrl) {
        tidytree::TreeGraphicsView::wheelEvent(event);
        return;
    }
    QtLog::debug() << "MindMapView::wheelEvent...";
    const int steps = wheelZoomSteps(event->angleDelta().y());
    m_numScheduledScalings += steps;
    // Turning the wheel the other way drops the steps still pending.
    const bool turned = m_numScheduledScalings * steps < 0;
    if (turned)
        m_numScheduledScalings = steps;
    auto *animation = new QTimeLine(m_wheelAnimationDuration, this);
    animation->setUpdateInterval(20);
    connect(animation, &QTimeLine::valueChanged, this, &MindMapView::scalingTime);
    connect(animation, &QTimeLine::finished, this, &MindMapView::animFinished);
    if (steps != 0) {
        // The notch aims further from where the running animation aims, or
        // from the scale shown once the last one ended (or the wheel turned
        // the other way); its animation takes over from the scale shown.
        const double from = currScale();
        const double aimedFrom = m_wheelAnimation && !turned ? m_wheelTargetScale : from;
        m_wheelStartScale = from;
        m_wheelTargetScale = qBound(MIN_SCALE, aimedFrom * std::pow(WHEEL_NOTCH_FACTOR, steps), MAX_SCALE);
        m_wheelAnimation = animation;
    }
    animation->start();
    event->accept();
}

void MindMapView::scalingTime(double)
{
    // Only the latest notch's animation moves the scale, by the share of its
    // time that has passed (however many frames came before).
    auto *animation = qobject_cast<QTimeLine *>(sender());
    if (!animation || animation != m_wheelAnimation)
        return;
    const double progress =
        animation->duration() > 0 ? qBound(0.0, double(animation->currentTime()) / animation->duration(), 1.0) : 1.0;
    setScaleExactly(progress >= 1.0 ? m_wheelTargetScale
                                    : m_wheelStartScale * std::pow(m_wheelTargetScale / m_wheelStartScale, progress));
    QtLog::debug() << "MindMapView::scalingTime - currScale=" << currScale();
    ensureCurrentItemVisible();
}

void MindMapView::animFinished()
{
    if (m_numScheduledScalings > 0)
        --m_numScheduledScalings;
    else
        ++m_numScheduledScalings;
    QObject *animation = sender();
    if (animation && animation == m_wheelAnimation) {
        // The end of the way, whichever frames came.
        m_wheelAnimation = nullptr;
        if (currScale() != m_wheelTargetScale) {
            setScaleExactly(m_wheelTargetScale);
            ensureCurrentItemVisible();
        }
    }
    emit canvasZoomPercentChanged(static_cast<int>(currScale() * 100));
    if (animation)
        animation->deleteLater();
}

void MindMapView::setScaleExactly(double scale)
{
    scale = qBound(MIN_SCALE, scale, MAX_SCALE);
    if (scale == currScale())
        return;
    QTransform exact = transform();
    exact.setMatrix(scale, exact.m12(), exact.m13(), exact.m21(), scale, exact.m23(), exact.m31(), exact.m32(),
                    exact.m33());
    setTransform(exact);
    m_editingPopup->hide();
}

void MindMapView::onVisibleRectMoved(double hScrollRatio, double vScrollRatio)
{
    horizontalScrollBar()->setValue(static_cast<int>(horizontalScrollBar()->maximum() * hScrollRatio));
    verticalScrollBar()->setValue(static_cast<int>(verticalScrollBar()->maximum() * vScrollRatio));
}

void MindMapView::resizeEvent(QResizeEvent *event)
{
    tidytree::TreeGraphicsView::resizeEvent(event);
    if (horizontalScrollBar()->isVisible() && verticalScrollBar()->isVisible()) {
        setCornerWidget(m_cornerWidget);
        m_cornerWidget->show();
    } else {
        // The scroll area only hides the widget; it stays the view's child.
        setCornerWidget(nullptr);
        m_cornerWidget->hide();
    }
    if (debugEnabledSetting())
        m_debugLabel->move(5, 5);
}

void MindMapView::setDragModeEnabled(bool enabled)
{
    setDragMode(enabled ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    m_scene->setDragModeEnabled(enabled);
}
