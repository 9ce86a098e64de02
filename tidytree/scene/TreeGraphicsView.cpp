#include "tidytree/scene/TreeGraphicsView.h"

#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"

#include <QKeyEvent>

namespace tidytree {

TreeGraphicsView::TreeGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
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

} // namespace tidytree
