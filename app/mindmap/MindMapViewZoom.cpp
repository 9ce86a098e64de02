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
    if (m_numScheduledScalings * steps < 0)
        m_numScheduledScalings = steps;
    auto *animation = new QTimeLine(m_wheelAnimationDuration, this);
    animation->setUpdateInterval(20);
    connect(animation, &QTimeLine::valueChanged, this, &MindMapView::scalingTime);
    connect(animation, &QTimeLine::finished, this, &MindMapView::animFinished);
    animation->start();
    event->accept();
}

void MindMapView::scalingTime(double)
{
    scaleBy(1.0 + m_numScheduledScalings / 300.0);
    QtLog::debug() << "MindMapView::scalingTime - currScale=" << currScale();
    ensureCurrentItemVisible();
}

void MindMapView::animFinished()
{
    if (m_numScheduledScalings > 0)
        --m_numScheduledScalings;
    else
        ++m_numScheduledScalings;
    emit canvasZoomPercentChanged(static_cast<int>(currScale() * 100));
    if (QObject *animation = sender())
        animation->deleteLater();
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
