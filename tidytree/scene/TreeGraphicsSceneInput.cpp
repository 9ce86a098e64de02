// The input side of the mind-map scene: keys, inline editing, selection
// moves and the tracking of topic drags.

#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

namespace tidytree {

namespace {

// Text that may start or continue a topic's text: something printable, typed
// without Control (Control+letter gives control characters).
bool sceneIsTypedText(const QKeyEvent *event)
{
    // Shift and Alt pass this test, since they take part in typing capitals and accented letters.
    // On macOS, Qt reports the Command key as Control and the Control key as Meta, so both are
    // ruled out.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    // One printable character is enough. Keys that carry no text, such as a lone Shift or F5, skip
    // the loop and give false.
    for (const QChar c : text) {
        if (c.isPrint())
            return true;
    }
    return false;
}

} // namespace

// Decides between the scene's own commands, the focus item (reached through the base class) and
// the start of inline editing. Each named case returns by itself, so only keys that fall to the
// default can be taken as typed text. The editing state is read once, before the base class lets
// an item react to the key.
void TreeGraphicsScene::keyPressEvent(QKeyEvent *event)
{
    QtLog::debug() << "TreeGraphicsScene::keyPressEvent - keyCode=" << event->key();
    TreeGraphicsItem *selected = selectedItem();
    const bool editing = selected && selected->isEditing();
    switch (event->key()) {
    case Qt::Key_Space:
        // A held Space key repeats its press. Once drag mode is on, the repeats go to the base
        // class and do not ask for the mode again. The flag itself is not changed here, only the
        // signal is sent.
        if (editing || m_dragModeEnabled) {
            QGraphicsScene::keyPressEvent(event);
        } else {
            QtLog::debug() << "TreeGraphicsScene::keyPressEvent - Space key pressed.";
            emit draggingModeEnabling();
        }
        return;
    case Qt::Key_Escape:
        if (editing)
            selected->endEditing();
        else
            QGraphicsScene::keyPressEvent(event);
        return;
    case Qt::Key_Tab:
        QtLog::debug() << "TreeGraphicsScene::keyPressEvent - Tab key pressed.";
        // Tab requests no topic from here. The request for a child is made by
        // handleTabKeyPressEvent(), which addChildTopic() calls.
        QGraphicsScene::keyPressEvent(event);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        QtLog::debug() << "TreeGraphicsScene::keyPressEvent - Delete key pressed.";
        // The focus item gets the key first, so that handleDeleteKeyPressEvent() reads the text of
        // a topic being edited after the key has had its effect.
        QGraphicsScene::keyPressEvent(event);
        handleDeleteKeyPressEvent();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QtLog::debug() << "TreeGraphicsScene::keyPressEvent - Enter key pressed.";
        if (event->modifiers() & Qt::ControlModifier) {
            QtLog::debug() << "TreeGraphicsScene::keyPressEvent - Ctrl key is down...";
            QGraphicsScene::keyPressEvent(event);
            // With Control, Enter adds no topic: Shift as well sends the signal, and without Shift
            // the empty text opens the selected topic for editing with its text unchanged.
            if (event->modifiers() & Qt::ShiftModifier)
                emit ctrlShiftReturnTriggered();
            else
                handleEditingUserEvent(QString());
        } else {
            // While a topic is being edited this call returns at once, and Enter then only reaches
            // the item through the base class.
            handleEnterKeyPressEvent();
            QGraphicsScene::keyPressEvent(event);
        }
        return;
    case Qt::Key_Left:
        // The handler returns false when nothing is selected or a topic is being edited. The key
        // then goes on to the base class, so that it can move the text cursor. The other three
        // arrows work the same way.
        if (!handleLeftKeyPressEvent())
            QGraphicsScene::keyPressEvent(event);
        return;
    case Qt::Key_Right:
        if (!handleRightKeyPressEvent())
            QGraphicsScene::keyPressEvent(event);
        return;
    case Qt::Key_Up:
        if (!handleUpKeyPressEvent())
            QGraphicsScene::keyPressEvent(event);
        return;
    case Qt::Key_Down:
        if (!handleDownKeyPressEvent())
            QGraphicsScene::keyPressEvent(event);
        return;
    default:
        break;
    }
    // The base class comes first: a topic being edited takes in the character itself, and
    // handleEditingUserEvent() then copies the item's whole text to its node. Calling them the
    // other way round would leave the node one character behind.
    QGraphicsScene::keyPressEvent(event);
    QtLog::debug() << "TreeGraphicsScene::keyPressEvent - inputText=" << event->text();
    if (sceneIsTypedText(event))
        handleEditingUserEvent(event->text());
}

void TreeGraphicsScene::keyReleaseEvent(QKeyEvent *event)
{
    // Key repeat also produces release events while the key is still down. Without the check for
    // them, drag mode would end during a long press.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        TreeGraphicsItem *selected = selectedItem();
        if ((!selected || !selected->isEditing()) && m_dragModeEnabled) {
            QtLog::debug() << "TreeGraphicsScene::keyReleaseEvent - Space key released.";
            emit draggingModeDisabling();
            return;
        }
    }
    QGraphicsScene::keyReleaseEvent(event);
}

QString TreeGraphicsScene::newTopicText(const std::vector<int> &parentPath, int count) const
{
    // The number comes from how many children the parent has, not from the row. Enter on the first
    // of three main topics asks for row 1 with the text "Main Topic 4".
    if (parentPath == std::vector<int>{0})
        return tr("Main Topic %1").arg(count + 1);
    return tr("Subtopic %1").arg(count + 1);
}

void TreeGraphicsScene::requestInsert(const std::vector<int> &parentPath, TreeGraphicsItem *parentItem, int row)
{
    // The parent item must not be null, but its node may be: the request then carries an invalid
    // QVariant and counts no children.
    const VisibleTreePtr node = parentItem->node();
    const int count = node ? node->childrenCount : 0;
    emit nodeInsertingRequested(toNodePathStr(parentPath), node ? node->data : QVariant(), row,
                                newTopicText(parentPath, count));
}

void TreeGraphicsScene::handleTabKeyPressEvent()
{
    QtLog::debug() << "TreeGraphicsScene::handleTabKeyPressEvent...";
    if (m_selectedPath.empty())
        return;
    TreeGraphicsItem *item = itemOfPath(m_selectedPath);
    if (!item) {
        QtLog::critical() << "TreeGraphicsScene::handleTabKeyPressEvent "
                          << "- no item found for path: " << toNodePathStr(m_selectedPath);
        return;
    }
    const VisibleTreePtr node = item->node();
    // The child count as row puts the new topic after the last child.
    requestInsert(m_selectedPath, item, node ? node->childrenCount : 0);
}

void TreeGraphicsScene::handleEnterKeyPressEvent()
{
    TreeGraphicsItem *item = selectedItem();
    if (!item || item->isEditing() || !item->node())
        return;
    const std::vector<int> path = pathOfItem(item);
    // The central topic has no siblings, so Enter adds a child at its end instead.
    if (item->node()->depth == 0) {
        requestInsert(path, item, item->node()->childrenCount);
        return;
    }
    if (path.size() < 2)
        return;
    const std::vector<int> parentPath(path.begin(), path.end() - 1);
    TreeGraphicsItem *parentItem = itemOfPath(parentPath);
    if (!parentItem)
        return;
    // The row is right after the selected topic: for [0,2,1] the parent path is [0,2] and the row
    // is 2.
    requestInsert(parentPath, parentItem, path.back() + 1);
}

void TreeGraphicsScene::handleDeleteKeyPressEvent()
{
    const QList<QGraphicsItem *> items = selectedItems();
    if (items.size() != 1)
        return;
    auto *item = dynamic_cast<TreeGraphicsItem *>(items.first());
    if (!item || !item->node())
        return;
    // During editing the key belongs to the text, so the topic stays and only its node is brought
    // up to date. If the text has become empty, that call returns early and leaves the node as it
    // was.
    if (item->isEditing()) {
        handleEditingUserEvent(item->toPlainText());
        return;
    }
    if (item->node()->depth != 0)
        emit nodeDeletingRequested(toNodePathStr(m_selectedPath), item->node()->data);
}

void TreeGraphicsScene::handleEditingUserEvent(QString inputText)
{
    const QList<QGraphicsItem *> items = selectedItems();
    if (items.size() != 1)
        return;
    auto *item = dynamic_cast<TreeGraphicsItem *>(items.first());
    if (!item)
        return;
    // Empty input means "edit what is there": it opens the editor if needed and changes neither
    // the item's text nor its node.
    if (inputText.isEmpty()) {
        if (!item->isEditing())
            item->startEditing();
        return;
    }
    // The first typed character replaces the whole text: "a" typed on "Subtopic 2" leaves "a".
    // When editing is already under way, inputText is not inserted, because the item has handled
    // the key itself.
    if (!item->isEditing()) {
        item->setPlainText(inputText);
        item->startEditing();
    }
    const VisibleTreePtr node = item->node();
    if (node) {
        // Measured after the text was set, so that the node gets the size belonging to its new
        // text.
        const QRectF bounds = item->boundingRect();
        node->updateTextFromUI(item->toPlainText(), bounds.width(), bounds.height());
        node->updateLeftMarginFromUI(nodeMarginLeft(node->depth));
        node->updateRightMarginFromUI(nodeMarginRight(node->depth));
        node->updateTopMarginFromUI(nodeMarginTop(node->depth));
        node->updateBottomMarginFromUI(nodeMarginBottom(node->depth));
    }
    // Lifts the topic above its neighbours, which it may overlap as it grows, since doLayout() is
    // not called here. Its lines are moved to fit the new size.
    item->setZValue(100);
    item->update();
    item->updateLinesPos();
}

bool TreeGraphicsScene::onLeftSideOfStandard(const std::vector<int> &path) const
{
    if (path.size() < 2 || !m_visibleTree)
        return false;
    const int n = m_visibleTree->childrenCount;
    // A deeper topic takes the side of its main topic, path[1]. With five main topics, 5 / 2 is 2,
    // so 0 and 1 lie on the right and 2 to 4 on the left. With three or fewer, none is on the
    // left.
    return n > 3 && path[1] >= n / 2;
}

bool TreeGraphicsScene::handleArrow(int key, const char *name)
{
    QtLog::debug() << "TreeGraphicsScene::" << name << "...";
    TreeGraphicsItem *item = selectedItem();
    if (!item || item->isEditing())
        return false;
    // The result is dropped on purpose of the return below: an arrow key counts as handled even
    // when there is no topic to move to, and does not reach the base class.
    selectByArrow(item, key);
    return true;
}

bool TreeGraphicsScene::selectByArrow(TreeGraphicsItem *item, int key)
{
    // Each move: try the first, else the second (else the third).
    auto firstChildElsePrev = [&] { return selectFirstChild(item) || selectPrevSibling(item); };
    auto firstChildElseNext = [&] { return selectFirstChild(item) || selectNextSibling(item); };
    auto prevElseParent = [&] { return selectPrevSibling(item) || selectParent(item); };
    auto nextElseFirstChild = [&] { return selectNextSibling(item) || selectFirstChild(item); };
    const LayoutType layout = m_layoutType;
    // Up and Down follow the direction of growth, towards the parent or the children, while Left
    // and Right step through the siblings. The fallbacks run only when the move before them
    // returned false.
    if (layout == Downward || layout == Upward) {
        const bool down = layout == Downward;
        switch (key) {
        case Qt::Key_Left:
            return prevElseParent();
        case Qt::Key_Right:
            return nextElseFirstChild();
        case Qt::Key_Up:
            return down ? selectParent(item) : firstChildElsePrev();
        case Qt::Key_Down:
            return down ? firstChildElseNext() : selectParent(item);
        }
        return false;
    }
    if (layout == Leftward || layout == Rightward) {
        const bool leftward = layout == Leftward;
        switch (key) {
        case Qt::Key_Left:
            return leftward ? firstChildElsePrev() : selectParent(item);
        case Qt::Key_Right:
            return leftward ? selectParent(item) : firstChildElseNext();
        case Qt::Key_Up:
            return prevElseParent();
        case Qt::Key_Down:
            return nextElseFirstChild();
        }
        return false;
    }
    // Standard: the central topic's keys lead into the first or last branch;
    // the other topics go by the side they lie on.
    const std::vector<int> path = pathOfItem(item);
    if (path.size() <= 1) {
        if (key == Qt::Key_Left || key == Qt::Key_Up)
            return selectLastChild(item);
        return selectFirstChild(item);
    }
    const bool left = onLeftSideOfStandard(path);
    switch (key) {
    case Qt::Key_Left:
        return left ? firstChildElsePrev() : selectParent(item);
    case Qt::Key_Right:
        return left ? selectParent(item) : firstChildElseNext();
    case Qt::Key_Up:
        // The left side is walked in reverse, with higher indices further up. With five main
        // topics, Up on [0,3] selects [0,4], and Down on [0,2] selects [0,1], which already lies
        // on the right.
        return left ? (selectNextSibling(item) || selectParent(item)) : prevElseParent();
    case Qt::Key_Down:
        // The third choice leaves a finished branch: from [0,0,2], a last sibling without
        // children, Down goes to [0,1] if there is one.
        return left ? prevElseParent()
                    : (selectNextSibling(item) || selectFirstChild(item) || selectParentNextSibling(item));
    }
    return false;
}

bool TreeGraphicsScene::handleLeftKeyPressEvent()
{
    return handleArrow(Qt::Key_Left, "handleLeftKeyPressEvent");
}

bool TreeGraphicsScene::handleRightKeyPressEvent()
{
    return handleArrow(Qt::Key_Right, "handleRightKeyPressEvent");
}

bool TreeGraphicsScene::handleUpKeyPressEvent()
{
    return handleArrow(Qt::Key_Up, "handleUpKeyPressEvent");
}

bool TreeGraphicsScene::handleDownKeyPressEvent()
{
    return handleArrow(Qt::Key_Down, "handleDownKeyPressEvent");
}

namespace {

// The path with its last index replaced; empty for the central topic.
std::vector<int> sceneSiblingPath(std::vector<int> path, int index)
{
    if (path.size() < 2)
        return {};
    path.back() = index;
    return path;
}

} // namespace

bool TreeGraphicsScene::selectPrevSibling(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectPrevSibling...";
    const std::vector<int> path = pathOfItem(item);
    // The size test must come first, because back() on an empty path is undefined.
    if (path.size() < 2 || path.back() <= 0)
        return false;
    return selectByNewPath(sceneSiblingPath(path, path.back() - 1));
}

bool TreeGraphicsScene::selectNextSibling(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectNextSibling...";
    const std::vector<int> path = pathOfItem(item);
    // siblingCount() includes the topic itself, so the last valid index is one below it.
    if (path.size() < 2 || path.back() >= siblingCount(item) - 1)
        return false;
    return selectByNewPath(sceneSiblingPath(path, path.back() + 1));
}

bool TreeGraphicsScene::selectFirstSibling(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectFirstSibling...";
    const std::vector<int> path = pathOfItem(item);
    if (path.size() < 2 || path.back() <= 0)
        return false;
    return selectByNewPath(sceneSiblingPath(path, 0));
}

bool TreeGraphicsScene::selectLastSibling(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectLastSibling...";
    const std::vector<int> path = pathOfItem(item);
    const int count = siblingCount(item);
    if (path.size() < 2 || path.back() >= count - 1)
        return false;
    return selectByNewPath(sceneSiblingPath(path, count - 1));
}

bool TreeGraphicsScene::selectParent(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectParent...";
    std::vector<int> path = pathOfItem(item);
    if (path.size() < 2)
        return false;
    path.pop_back();
    return selectByNewPath(path);
}

bool TreeGraphicsScene::selectFirstChild(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectFirstChild...";
    if (!item || !item->node() || item->node()->childrenCount <= 0)
        return false;
    std::vector<int> path = pathOfItem(item);
    if (path.empty())
        return false;
    path.push_back(0);
    return selectByNewPath(path);
}

bool TreeGraphicsScene::selectLastChild(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectLastChild...";
    if (!item || !item->node() || item->node()->childrenCount <= 0)
        return false;
    std::vector<int> path = pathOfItem(item);
    if (path.empty())
        return false;
    // The last index is the count less one: with three children, [0,1] leads to [0,1,2].
    path.push_back(item->node()->childrenCount - 1);
    return selectByNewPath(path);
}

bool TreeGraphicsScene::selectParentNextSibling(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectParentNextSibling...";
    std::vector<int> path = pathOfItem(item);
    // A main topic's parent is the central topic, which has no siblings, so the path needs at
    // least three indices.
    if (path.size() < 3)
        return false;
    path.pop_back();
    return selectNextSibling(itemOfPath(path));
}

bool TreeGraphicsScene::selectParentPrevSibling(TreeGraphicsItem *item)
{
    QtLog::debug() << "TreeGraphicsScene::selectParentPrevSibling...";
    std::vector<int> path = pathOfItem(item);
    if (path.size() < 3)
        return false;
    path.pop_back();
    return selectPrevSibling(itemOfPath(path));
}

int TreeGraphicsScene::siblingCount(TreeGraphicsItem *item)
{
    std::vector<int> path = pathOfItem(item);
    // For the central topic the count is 0. The callers check the path's length as well, so they
    // do not build a sibling path from it.
    if (path.size() < 2)
        return 0;
    path.pop_back();
    TreeGraphicsItem *parentItem = itemOfPath(path);
    if (!parentItem || !parentItem->node())
        return 0;
    return parentItem->node()->childrenCount;
}

void TreeGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QtLog::debug() << "TreeGraphicsScene::mousePressEvent...";
    // The base class updates the selection for the click, so the path is read only afterwards.
    // Anything but a single selected topic empties the path, and Tab then does nothing.
    QGraphicsScene::mousePressEvent(event);
    const QList<QGraphicsItem *> items = selectedItems();
    auto *item = items.size() == 1 ? dynamic_cast<TreeGraphicsItem *>(items.first()) : nullptr;
    m_selectedPath = item ? pathOfItem(item) : std::vector<int>();
    emit mousePressed();
}

void TreeGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseMoveEvent(event);
    // An exact comparison: a move with a second button held down as well is not a drag.
    if (event->buttons() != Qt::LeftButton)
        return;
    m_mouseDragging = true;
    if (TreeGraphicsItem *item = selectedItem()) {
        QtLog::debug() << "TreeGraphicsScene::mouseMoveEvent - itemPos=" << item->pos();
        emit mouseDraggingItem();
    }
}

void TreeGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    // A click without a move ends here, with no layout pass and no drop.
    if (!m_mouseDragging)
        return;
    m_mouseDragging = false;
    TreeGraphicsItem *item = selectedItem();
    if (!item) {
        clearDragTargets();
        doLayout();
        return;
    }
    QtLog::debug() << "TreeGraphicsScene::mouseReleaseEvent - itemPos=" << item->pos()
                   << ", itemPath=" << toNodePathStr(pathOfItem(item));
    // One target is enough for a drop. The targets are left set, so that receivers of the signal
    // can still read them, and no layout is started here.
    if (m_draggedOverItem || m_draggedClosestSiblingItem || m_draggedClosestParentItem) {
        emit mouseDroppedItem();
        return;
    }
    // Released away from any target: the tree is laid out again without a drop being reported.
    clearDragTargets();
    doLayout();
}

} // namespace tidytree
