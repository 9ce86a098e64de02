// The central workspace's commands: tab presses and closes, the Window and
// View menus, the mind-map view, the outline's and the mind map's section
// edits, dropped documents and painting.

#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/panel/ClosingWrites.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/worker/BackgroundTask.h"
#include "app/workspace/CentralWorkspace.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/ProjectNodeType.h"
#include "core/markdown/OutlineHeading.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

// ---- Tabs ----

QList<DocumentEditPanel *> CentralWorkspace::documentPanels() const
{
    QList<DocumentEditPanel *> panels;
    for (int index = 0; index < m_pageStack->count(); ++index) {
        // The cast gives null for a page of another type, which is then left out, so a position in
        // this list need not equal a tab index.
        if (auto *panel = qobject_cast<DocumentEditPanel *>(pageAt(index)))
            panels.append(panel);
    }
    return panels;
}

bool CentralWorkspace::writeBeforeClosing(const QList<DocumentEditPanel *> &panels)
{
    return ClosingWrites::writeOrAsk(panels, window());
}

bool CentralWorkspace::writeBeforeClosing(const QStringList &paths)
{
    QList<DocumentEditPanel *> panels;
    // Page i is taken to be row i of the model, so this has to run while both still match, before
    // the rows of the closing tabs are removed.
    for (int index = 0; index < m_pageStack->count(); ++index) {
        auto *panel = qobject_cast<DocumentEditPanel *>(pageAt(index));
        if (panel && paths.contains(m_openFilesModel->itemValueOfIndex(index)))
            panels.append(panel);
    }
    return writeBeforeClosing(panels);
}

void CentralWorkspace::onTabClosingRequested(int index)
{
    if (index < 0 || index >= m_openFilesModel->count())
        return;
    // The current index and the path are read before the removal; afterwards the same index names
    // another row or none.
    const int current = currentIndex();
    const QString path = m_openFilesModel->itemValueOfIndex(index);
    // A text that cannot be written keeps its tab open, unless the writer
    // chooses to close without it.
    if (!m_openFilesModel->removeByIndex(index))
        return;
    // Picks the page to show after the removal. With tabs 0 to 3 and tab 2 current, closing 2
    // selects its left neighbour 1; closing 0 also selects 1, which is the same document one row
    // further down; closing 3 changes nothing. Closing tab 0 while it is current selects the new
    // row 0.
    if (m_openFilesModel->count() > 0) {
        if (index == current)
            selectIndex(index > 0 ? index - 1 : 0);
        else if (index < current)
            selectIndex(current - 1);
    }
    const QString projectPath = m_projectsTreeModel->getProjectPathOfFile(path);
    // The lambda keeps its own copies of both paths, as the row is gone when the timer fires. With
    // the workspace as context object, Qt drops the call if the workspace is destroyed first.
    QTimer::singleShot(m_delays.scrollResetMs, this, [projectPath, path]() {
        emit SignalBus::get()->scrollRatioChanged(projectPath, path, 0.0);
    });
}

void CentralWorkspace::onClosingOthersRequested(int index)
{
    // When the model refuses, the selection stays as it was. On success row 0 is selected,
    // whatever index the kept tab had before.
    if (!m_openFilesModel->removeOthersExceptIndex(index))
        return;
    if (m_openFilesModel->count() > 0)
        selectIndex(0);
}

// The tab the command came from does not matter, so its index is ignored. The preview is told that
// nothing is left only after the model has agreed to clear.
void CentralWorkspace::onClosingAllRequested(int)
{
    if (!m_openFilesModel->clearItems())
        return;
    emit SignalBus::get()->previewNotFound();
}

void CentralWorkspace::onTabPressed(int index)
{
    // The tab commands of the Window menu end here too, so this check also stops a bad index
    // coming from them.
    if (index < 0 || index >= m_pageStack->count())
        return;
    QElapsedTimer timer;
    timer.start();
    // The index is the one pressed, but the panel is looked up when the timer fires, so the state
    // saved is that of the page current by then.
    QTimer::singleShot(m_delays.editingMarkMs, this, [this, index]() {
        m_openFilesModel->markAsEditing(index);
        if (DocumentEditPanel *panel = currentPanel())
            saveFileEditorStatus(panel);
    });
    // The page has to change first: the focus call and the path sent with the signal both refer to
    // the current document.
    m_pageStack->setCurrentIndex(index);
    setFocusInEditor();
    emit SignalBus::get()->tabSelectedByUser(currentFilePath());
    QtLog::debug() << "CentralWorkspace::onTabPressed - spent " << timer.elapsed() << " milliseconds";
}

void CentralWorkspace::onCurrentPageChanged(int index)
{
    // QStackedWidget reports -1 once its last page is gone. The index is checked against the
    // model, not the stack, because it is used to read a row.
    if (index < 0 || index >= m_openFilesModel->count())
        return;
    const QString path = m_openFilesModel->itemValueOfIndex(index);
    emit SignalBus::get()->currentTabChanged(path);
    showPageStackOrNote();
    // The welcome row counts as having no panel, so it takes the same branch as a page without an
    // editor: the word count is cleared and no preview or outline is requested.
    DocumentEditPanel *panel = path != OpenFileItem::WELCOME_PAGE ? currentPanel() : nullptr;
    if (!panel) {
        // The counts of the document shown before say nothing about this page.
        emit SignalBus::get()->wordsCountNotFound();
    } else if (panel->filePath() == path && !panel->isLoading()) {
        // A page just placed still holds the document it showed before (or
        // none), and one still reading its document, or loading it in
        // pieces, would have to take all of it in at once: each asks for
        // itself once its own document is loaded.
        panel->adjustEditorGeometry();
        requestPreview();
        refreshOutline();
        requestWordsCounting();
    }
    emit SignalBus::get()->updatingWindowTitle();
}

// ---- Window menu ----

void CentralWorkspace::onWindowCloseMenuSelected()
{
    // Dialogs close themselves on the same command while they are active.
    if (QApplication::activeWindow() != window() || currentIndex() < 0)
        return;
    // Taking the same way as a tab's own close command brings the choice of the next tab and the
    // scroll reset along.
    onTabClosingRequested(currentIndex());
}

void CentralWorkspace::onWindowCloseAllMenuSelected()
{
    if (currentIndex() < 0)
        return;
    if (!m_openFilesModel->clearItems())
        return;
    emit SignalBus::get()->previewNotFound();
}

void CentralWorkspace::onWindowTabMenuSelected(int tabIndex)
{
    const int count = m_openFilesModel->count();
    // An index past the end selects the last tab: with 3 tabs, 8 becomes 2. A negative one passes
    // through qMin and is turned away by onTabPressed.
    if (count > 0)
        onTabPressed(qMin(tabIndex, count - 1));
}

void CentralWorkspace::onPreviousWindowTabMenuSelected()
{
    const int count = m_openFilesModel->count();
    if (count == 0)
        return;
    int index = currentIndex();
    // Wraps around to the last tab: with 3 tabs and index 0, index becomes 3 and tab 2 is pressed.
    // Having no current tab (-1) leads there as well.
    if (index <= 0)
        index = count;
    onTabPressed(index - 1);
}

void CentralWorkspace::onNextWindowTabMenuSelected()
{
    const int count = m_openFilesModel->count();
    if (count == 0)
        return;
    const int current = currentIndex();
    // Wraps the other way: with 3 tabs, 1 leads to 2 and 2 leads to 0.
    onTabPressed(current < count - 1 ? current + 1 : 0);
}

// ---- View menu ----

void CentralWorkspace::onEditorOnlyMenuSelected(bool checked)
{
    // Leaving the editor-only mode does not simply show the bar again: it still needs two open
    // documents and the user's preference for it.
    if (checked)
        m_tabBar->hide();
    else
        m_tabBar->setVisible(m_openFilesModel->count() >= 2 && PreferencesData::get()->viewShowTabBar());
}

void CentralWorkspace::onViewTabBarMenuSelected(bool checked)
{
    // The preference is read besides the menu's own state, so it must already be updated when this
    // slot runs, or the bar stays hidden.
    m_tabBar->setVisible(checked && m_openFilesModel->count() >= 2 && PreferencesData::get()->viewShowTabBar());
}

void CentralWorkspace::onMindMapViewToggled(bool on)
{
    if (on) {
        if (currentFilePath() == OpenFileItem::WELCOME_PAGE)
            return;
        // Without a document panel there is nothing to map, and the root stack keeps the widget it
        // shows.
        if (DocumentEditPanel *panel = currentPanel()) {
            rootStack()->setCurrentWidget(m_mindMapPanel);
            panel->refreshOutline();
        }
        // A dialog never made needs no hiding.
        if (QWidget *dialog = madeDocumentEditDialog())
            dialog->hide();
        return;
    }
    // Only the map is replaced. If something else is on the root stack, switching the map off must
    // not push it aside.
    if (rootStack()->currentWidget() == m_mindMapPanel) {
        rootStack()->setCurrentWidget(m_pageStack);
        // Runs after the switch to the page stack, as it may put the help background there instead
        // when the current document has no editor.
        showPageStackOrNote();
    }
}

void CentralWorkspace::onLayoutSwitcherChanged(bool leftColumnShown, bool, bool rightColumnShown)
{
    // The map stays only while both side columns are hidden; showing either one brings the page
    // back. The centre column's flag plays no part.
    if ((leftColumnShown || rightColumnShown) && rootStack()->currentWidget() == m_mindMapPanel) {
        rootStack()->setCurrentWidget(m_pageStack);
        showPageStackOrNote();
    }
}

// ---- Outline and mind-map traffic ----

void CentralWorkspace::onOutlineSelectionChanged(int headingTextStart)
{
    // Selecting only scrolls; the focus is requested in onOutlineActivated alone, so that the keys
    // can stay with the outline.
    if (DocumentEditPanel *panel = currentPanel())
        panel->scrollToHeading(headingTextStart);
}

void CentralWorkspace::onMindMapSelectionChanged(int headingTextStart)
{
    if (DocumentEditPanel *panel = currentPanel())
        panel->scrollToHeading(headingTextStart);
}

void CentralWorkspace::onOutlineActivated(int headingStart)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->scrollToHeading(headingStart);
        panel->setFocusInEditor();
    }
}

void CentralWorkspace::onOutlineMovingSectionBefore(std::shared_ptr<OutlineHeading> source,
                                                    std::shared_ptr<OutlineHeading> target)
{
    // The edit comes before the refresh, so that the outline is taken from the changed text; the
    // other way round it would show the old sections. The section slots below keep the same order,
    // and without a document panel they do nothing.
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->moveOutlineSectionBefore(source, target);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineMovingSectionAfter(std::shared_ptr<OutlineHeading> source,
                                                   std::shared_ptr<OutlineHeading> target)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->moveOutlineSectionAfter(source, target);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineMovingSectionInto(std::shared_ptr<OutlineHeading> source,
                                                  std::shared_ptr<OutlineHeading> target)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->moveOutlineSectionInto(source, target);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineCopyingSectionInto(std::shared_ptr<OutlineHeading> source,
                                                   std::shared_ptr<OutlineHeading> target)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->copyOutlineSectionInto(source, target);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineDeletingSection(std::shared_ptr<OutlineHeading> heading)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->deleteOutlineSection(heading);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineInsertingSectionInto(std::shared_ptr<OutlineHeading> parentHeading,
                                                     const QString &nodeText, int rowToInsert)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->insertOutlineSectionInto(parentHeading, nodeText, rowToInsert);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineInsertingSectionAfter(std::shared_ptr<OutlineHeading> targetHeading,
                                                      const QString &nodeText)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->insertOutlineSectionAfter(targetHeading, nodeText);
        panel->refreshOutline();
    }
}

void CentralWorkspace::onOutlineRenamingSection(std::shared_ptr<OutlineHeading> heading, const QString &newNodeText)
{
    if (DocumentEditPanel *panel = currentPanel()) {
        panel->renameOutlineSection(heading, newNodeText);
        panel->refreshOutline();
    }
}

// ---- Editing state and thumbnails ----

void CentralWorkspace::onSaveStatusBeforeClosing()
{
    if (DocumentEditPanel *panel = currentPanel())
        saveFileEditorStatus(panel);
}

void CentralWorkspace::onRequestingImageThumbnails()
{
    const QString path = currentFilePath();
    BackgroundTask::get()->generateImageThumbnails(m_projectsTreeModel->getProjectPathOfFile(path), path);
}

// ---- Dropped documents ----

bool CentralWorkspace::isEditablePath(const QString &localPath)
{
    // QUrl::toLocalFile() gives an empty string for an address that is not a local file, so a
    // dropped web link ends here.
    if (localPath.isEmpty())
        return false;
    const QModelIndex index = m_projectsTreeModel->getIndexByFullPath(localPath);
    // A file that the projects tree does not hold has no valid index and is refused, even if its
    // type would fit.
    if (!index.isValid())
        return false;
    const int nodeType = index.data(ProjectsTreeModel::NodeTypeRole).toInt();
    return nodeType == ProjectNodeType::MarkdownFile || nodeType == ProjectNodeType::RichTextFile;
}

void CentralWorkspace::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl &url : event->mimeData()->urls()) {
        // One editable document is enough to accept the whole drag; dropEvent sorts out the rest.
        // A picture dragged along with a Markdown file is accepted here, but only the Markdown
        // file gets opened.
        if (isEditablePath(url.toLocalFile())) {
            event->acceptProposedAction();
            m_dragHighlight = true;
            update();
            return;
        }
    }
}

void CentralWorkspace::dragMoveEvent(QDragMoveEvent *event)
{
    // Nothing is decided while the drag moves; the answer was given in dragEnterEvent.
    QtLog::debug() << "CentralWorkspace::dragMoveEvent - pos=" << event->pos().x() << "," << event->pos().y();
}

void CentralWorkspace::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dragHighlight = false;
    update();
}

void CentralWorkspace::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here as well as in
    // dragLeaveEvent.
    m_dragHighlight = false;
    update();
    // Only the kinds of data: the text and the addresses of a drop are the
    // user's content and stay out of the log.
    const QMimeData *mimeData = event->mimeData();
    QtLog::debug() << "CentralWorkspace::dropEvent - hasText=" << mimeData->hasText()
                   << ", hasHtml=" << mimeData->hasHtml() << ", hasUrls=" << mimeData->hasUrls()
                   << ", hasColor=" << mimeData->hasColor() << ", hasImage=" << mimeData->hasImage()
                   << ", urlCount=" << mimeData->urls().size();
    for (const QUrl &url : mimeData->urls()) {
        const QString path = url.toLocalFile();
        if (!isEditablePath(path))
            continue;
        event->acceptProposedAction();
        emit SignalBus::get()->openingFileTab(path, true);
    }
}

void CentralWorkspace::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), appearance->workspaceBackground);
    if (!m_dragHighlight)
        return;
    QRect highlight = rect();
    // Moving the top edge keeps the bottom where it is: at a height of 600 with a bar of 40, the
    // frame starts at 40 and is 560 high.
    if (m_tabBar->isVisible())
        highlight.setTop(highlight.top() + m_tabBar->height());
    QPen pen(appearance->colorBrown, 3.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawRect(highlight);
    // Works on a copy, so the transparency does not reach the appearance's own colour, which the
    // pen uses at full strength.
    QColor fill = appearance->colorBrown;
    fill.setAlphaF(0.2);
    painter.fillRect(highlight, fill);
}
