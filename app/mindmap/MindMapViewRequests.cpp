// The map's edit requests and its context menu.
#include "app/mindmap/MindMapDocumentSettings.h"
#include "app/mindmap/MindMapView.h"
#include "app/shell/SignalBus.h"
#include "core/markdown/OutlineHeading.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

// The values are both the order in the menu and the indexes into m_actions. The texts in
// applyCurrentLanguage() follow the same order, and onContextMenuAboutToShow() treats Undo to
// GoToDocument as one run, so a new entry has to keep all of these in step. MindMapMenuCount must
// stay last.
enum MindMapMenuEntry {
    MindMapMenuUndo,
    MindMapMenuRedo,
    MindMapMenuAddSibling,
    MindMapMenuAddChild,
    MindMapMenuDelete,
    MindMapMenuGoToDocument,
    MindMapMenuSavePng,
    MindMapMenuSavePdf,
    MindMapMenuSaveSvg,
    MindMapMenuCustomiseTheme,
    MindMapMenuCount,
};

} // namespace

// Has to run once, and before the other methods that index m_actions: a second run would append a
// second set of actions. The entries get no text here; applyCurrentLanguage() sets it.
void MindMapView::initContextMenu()
{
    for (int entry = 0; entry < MindMapMenuCount; ++entry) {
        // A separator goes before the first entry of each group, so the undo, topic, document,
        // export and theme entries stand apart.
        if (entry == MindMapMenuAddSibling || entry == MindMapMenuGoToDocument || entry == MindMapMenuSavePng
            || entry == MindMapMenuCustomiseTheme)
            m_contextMenu->addSeparator();
        auto *action = new QAction(this);
        action->setShortcutVisibleInContextMenu(true);
        // The keys reach the map through the scene and the main menu.
        action->setShortcutContext(Qt::WidgetShortcut);
        m_contextMenu->addAction(action);
        // Appended in the order of the enum, which is what makes m_actions[entry] the right
        // action.
        m_actions << action;
    }
    m_actions[MindMapMenuUndo]->setShortcut(QKeySequence::Undo);
    m_actions[MindMapMenuRedo]->setShortcut(QKeySequence::Redo);
    m_actions[MindMapMenuAddSibling]->setShortcut(QKeySequence(Qt::Key_Return));
    m_actions[MindMapMenuAddChild]->setShortcut(QKeySequence(Qt::Key_Tab));
    m_actions[MindMapMenuDelete]->setShortcut(QKeySequence::Delete);
    m_actions[MindMapMenuGoToDocument]->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    connect(m_actions[MindMapMenuUndo], &QAction::triggered, this, &MindMapView::onUndoMenuSelected);
    connect(m_actions[MindMapMenuRedo], &QAction::triggered, this, &MindMapView::onRedoMenuSelected);
    connect(m_actions[MindMapMenuAddSibling], &QAction::triggered, this,
            &MindMapView::onAddSiblingTopicContextMenuSelected);
    connect(m_actions[MindMapMenuAddChild], &QAction::triggered, this,
            &MindMapView::onAddChildTopicContextMenuSelected);
    connect(m_actions[MindMapMenuDelete], &QAction::triggered, this, &MindMapView::onDeleteTopicContextMenuSelected);
    connect(m_actions[MindMapMenuGoToDocument], &QAction::triggered, this,
            &MindMapView::onGoToDocumentContextMenuSelected);
    connect(m_actions[MindMapMenuSavePng], &QAction::triggered, this, &MindMapView::onSaveAsPngContextMenuSelected);
    connect(m_actions[MindMapMenuSavePdf], &QAction::triggered, this, &MindMapView::onSaveAsPdfContextMenuSelected);
    connect(m_actions[MindMapMenuSaveSvg], &QAction::triggered, this, &MindMapView::onSaveAsSvgContextMenuSelected);
    connect(m_actions[MindMapMenuCustomiseTheme], &QAction::triggered, this,
            &MindMapView::onCustomiseThemeContextMenuSelected);

    // The entries are adjusted each time the menu opens, so their state does not have to be
    // updated whenever the selection changes.
    connect(m_contextMenu, &QMenu::aboutToShow, this, &MindMapView::onContextMenuAboutToShow);
    connect(m_contextMenu, &QMenu::aboutToHide, this, &MindMapView::onContextMenuAboutToHide);
    // With this policy Qt sends customContextMenuRequested in place of calling the widget's own
    // context menu handler.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ModalCallProvider::get()->execMenu(*m_contextMenu, mapToGlobal(pos));
    });
}

void MindMapView::applyCurrentLanguage()
{
    // One text for each menu entry, in the order of the enum; a missing one would make the loop
    // below read past the end of the list. The texts are translated when this runs, so it must be
    // called again after a change of language.
    const QStringList texts = {tr("Undo"),
                               tr("Redo"),
                               tr("Add Sibling Topic"),
                               tr("Add Child Topic"),
                               tr("Delete Topic"),
                               tr("Go to Document"),
                               tr("Save as PNG..."),
                               tr("Save as PDF..."),
                               tr("Save as SVG..."),
                               tr("Customise Mind Map Theme...")};
    for (int entry = 0; entry < MindMapMenuCount; ++entry)
        m_actions[entry]->setText(texts.at(entry));
}

void MindMapView::onContextMenuAboutToShow()
{
    // A menu opened for sharing keeps only the export and theme entries. Visibility is set on each
    // opening, so the hidden entries come back the next time.
    for (int entry = MindMapMenuUndo; entry <= MindMapMenuGoToDocument; ++entry)
        m_actions[entry]->setVisible(!m_showingMenuOnShare);
    if (m_showingMenuOnShare)
        return;
    tidytree::TreeGraphicsItem *selected = m_scene->selectedItem();
    // False for the root and also when nothing is selected. The root has no siblings and cannot be
    // deleted, but it can take a child, so that entry needs only a selection.
    const bool notRoot = selected && selected->node() && selected->node()->depth != 0;
    m_actions[MindMapMenuAddChild]->setEnabled(selected != nullptr);
    m_actions[MindMapMenuAddSibling]->setEnabled(notRoot);
    m_actions[MindMapMenuDelete]->setEnabled(notRoot);
}

void MindMapView::onContextMenuAboutToHide()
{
    // The flag holds for one opening of the menu. Without this reset a later right click would
    // still show the shortened menu.
    m_showingMenuOnShare = false;
}

void MindMapView::onUndoMenuSelected()
{
    // A map that is not on screen sends no undo request for its document.
    if (isVisible())
        emit SignalBus::get()->mindMapUndoTriggered(m_filePath);
}

void MindMapView::onRedoMenuSelected()
{
    if (isVisible())
        emit SignalBus::get()->mindMapRedoTriggered(m_filePath);
}

void MindMapView::onAddSiblingTopicContextMenuSelected()
{
    // Adding works from the selected topic, so without a selection there is nothing to ask the
    // scene for.
    if (m_scene->selectedItem())
        m_scene->addSiblingTopic();
}

void MindMapView::onAddChildTopicContextMenuSelected()
{
    if (m_scene->selectedItem())
        m_scene->addChildTopic();
}

void MindMapView::onDeleteTopicContextMenuSelected()
{
    if (m_scene->selectedItem())
        m_scene->deleteSelectedTopic();
}

void MindMapView::onGoToDocumentContextMenuSelected()
{
    // The same signal as onCtrlShiftReturnTriggered() sends, so the menu entry and the key lead to
    // the same place.
    emit SignalBus::get()->mindMapViewToggled(false);
}

void MindMapView::onCtrlShiftReturnTriggered()
{
    emit SignalBus::get()->mindMapViewToggled(false);
}

// Shows the progress layer and runs the request later from the event loop, so the caller always
// finishes first. A request must therefore hold its data by value. The timer has no receiver
// object and would fire even after this view is gone, so a request must not use the view either.
void MindMapView::sendDeferred(std::function<void()> request)
{
    emit showProgressLayer();
    QTimer::singleShot(m_requestDelay, std::move(request));
}

// Works out where the new topic will be, notes that path for the selection, and then sends the
// request that fits the parent. A parent key without a heading ends it before anything is changed.
void MindMapView::onNodeInsertingRequested(QString parentPathStr, QVariant parentNodeData, int rowToInsert,
                                           QString nodeText)
{
    const std::vector<int> parentPath = m_scene->toNodePath(parentPathStr);
    std::shared_ptr<OutlineHeading> parent;
    int level = 1;
    // Both conditions are needed: a root at {0} that carries a key is a real heading and is
    // handled like any other parent.
    const bool artificialRoot = parentPath == std::vector<int>{0} && !parentNodeData.isValid();
    if (!artificialRoot) {
        parent = headingOf(parentNodeData);
        if (!parent)
            return;
        level = std::max(parent->level(), 1);
    }
    QString text = nodeText;
    std::vector<int> expectedPath = parentPath;
    // Below level 6 the new topic becomes a child, so a parent at {0, 2} with row 1 gives {0, 2,
    // 1}.
    if (level < 6) {
        expectedPath.push_back(rowToInsert);
    } else {
        // A level-6 heading takes no children: the new topic follows it.
        if (const std::shared_ptr<OutlineHeading> grandparent = parent->parent())
            text = tr("Subtopic %1").arg(grandparent->childrenCount() + 1);
        if (!expectedPath.empty())
            expectedPath.back() += 1;
    }
    // The request is still waiting, so the current tree has no item for the new topic yet; the
    // path is meant for the tree that will hold it.
    m_scene->setSelectedPath(expectedPath);

    if (parent) {
        sendDeferred([parent, text, rowToInsert]() {
            emit SignalBus::get()->outlineInsertingSectionInto(parent, text, rowToInsert);
        });
    } else {
        const int count = m_outlineHeadings ? static_cast<int>(m_outlineHeadings->size()) : 0;
        // An empty document has no heading to stand next to, so the section is sent with no
        // parent.
        if (count == 0) {
            sendDeferred([text, rowToInsert]() {
                emit SignalBus::get()->outlineInsertingSectionInto(nullptr, text, rowToInsert);
            });
        } else if (rowToInsert >= 1 && rowToInsert <= count) {
            const std::shared_ptr<OutlineHeading> before = m_outlineHeadings->at(rowToInsert - 1);
            sendDeferred([before, text]() { emit SignalBus::get()->outlineInsertingSectionAfter(before, text); });
        }
    }
    emit canvasSceneContentUpdated();
}

void MindMapView::onNodeTextEdited(QVariant nodeData, QString newHeadingText)
{
    // A topic is one line: line breaks pasted into it become spaces.
    newHeadingText = OutlineHeading::oneLineText(newHeadingText);
    if (nodeData.isValid()) {
        std::shared_ptr<OutlineHeading> heading = headingOf(nodeData);
        // Closing the name editor without a change sends no request, so the document is not
        // touched. The comparison uses the one-line form made above.
        if (!heading || heading->text() == newHeadingText)
            return;
        if (m_rebuildDeferred) {
            // The text changed while the name was typed: the name goes to the
            // same heading in the new text, if it is still there as it was.
            heading = sameHeadingIn(m_deferredHeadings, heading);
            // Without a match there is no heading that could safely be renamed, so the user is
            // told the typed name and the document stays as it is.
            if (!heading) {
                emit SignalBus::get()->updateProgressNotification(
                    tr("The document changed while the topic was being named: the name \"%1\" was not written.")
                        .arg(newHeadingText),
                    -1, false);
                return;
            }
        }
        sendDeferred([heading, newHeadingText]() {
            emit SignalBus::get()->outlineRenamingSection(heading, newHeadingText);
        });
        return;
    }
    // The artificial root is no heading: its text is the document's main topic.
    MindMapDocumentSettings(m_projectsTreeModel, m_filePath).update([newHeadingText](FileMetadata &row) {
        row.setMindMapMainTopic(newHeadingText);
    });
    // No change of the outline will bring a new tree here, so the view rebuilds the map itself to
    // show the new text.
    if (m_outlineHeadings)
        rebuild();
}

// Asks for the section to be deleted and moves the selection to a topic that will still exist
// afterwards. The artificial root has no heading and is left alone.
void MindMapView::onNodeDeletingRequested(QString nodePathStr, QVariant nodeData)
{
    const std::shared_ptr<OutlineHeading> heading = headingOf(nodeData);
    if (!heading)
        return;
    const std::vector<int> path = m_scene->toNodePath(nodePathStr);
    // path.back() and path.end() - 1 below need at least one element.
    if (path.empty())
        return;
    const int last = path.back();
    std::vector<int> parentPath(path.begin(), path.end() - 1);
    tidytree::TreeGraphicsItem *parentItem = m_scene->itemOfPath(parentPath);
    const int count = parentItem && parentItem->node() ? parentItem->node()->childrenCount : 0;
    std::vector<int> expectedPath = parentPath;
    // With other children left, the next one moves into the deleted topic's index, so the path can
    // stay. Deleting the last of 3, at index 2, selects index 1 instead. When the topic was the
    // only child, the parent is selected.
    if (count >= 2) {
        expectedPath = path;
        if (last >= count - 1)
            expectedPath.back() = count - 2;
    }
    sendDeferred([heading]() { emit SignalBus::get()->outlineDeletingSection(heading); });
    m_scene->setSelectedPath(expectedPath);
    m_scene->restoreSelection();
    ensureCurrentItemVisible();
    emit canvasSceneContentUpdated();
}
