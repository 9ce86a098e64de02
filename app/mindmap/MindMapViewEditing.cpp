// The edit button beside a hovered topic, the document dialog it opens, and
// the way to the theme dialog.
#include "app/mindmap/MindMapView.h"

#include "app/editing/OpenFilesModel.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mindmap/view/MindMapEditingPopup.h"
#include "app/projects/ProjectsTreeModel.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"
#include "utils/QtLog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using tidytree::TreeGraphicsItem;

MindMapEditingPopup *MindMapView::editingPopup() const
{
    return m_editingPopup;
}

DocumentEditDialog *MindMapView::documentEditDialog()
{
    // Made on first use: the dialog holds an editor of each kind.
    if (!m_documentEditDialog) {
        // When there is no main window the dialog is parented to the window that holds this view.
        // Qt deletes it together with that parent.
        QWidget *parent = MainWindow::get();
        m_documentEditDialog = new DocumentEditDialog(parent ? parent : window());
    }
    return m_documentEditDialog;
}

// Unlike documentEditDialog(), this makes nothing, so a caller can look for an existing dialog
// without creating one.
DocumentEditDialog *MindMapView::madeDocumentEditDialog() const
{
    return m_documentEditDialog;
}

// Places the edit button over the trailing end of the hovered topic. itemRect must be in scene
// coordinates, as its corner is mapped from the scene to the view.
void MindMapView::onMouseHoveredOnItem(QRectF itemRect, QString nodePathStr)
{
    TreeGraphicsItem *item = m_scene->itemOfPath(m_scene->toNodePath(nodePathStr));
    if (!item || !item->node())
        return;
    // onBtnEditingClicked() gets no argument and takes its topic from here.
    m_hoveredItem = item;
    const TreeCanvasTheme &canvas = m_scene->themeRef();
    const int depth = item->node()->depth;
    // The theme follows the depth, and its padding and line width are needed again below for the
    // position.
    const TreeItemTheme &itemTheme = depth <= 0 ? canvas.centralTopic : depth == 1 ? canvas.mainTopic : canvas.subtopic;
    m_editingPopup->setTheme(canvas, itemTheme);
    const double s = currScale();
    const QPoint p = mapFromScene(itemRect.topLeft());
    // The mapped corner is in view pixels, but sizes and paddings are in scene units and need the
    // scale. With the corner at 100, a width of 200, insets of 16 in all and a scale of 0.5, x is
    // 100 + 100 - 8 = 192.
    const int x = static_cast<int>(p.x() + itemRect.width() * s
                                   - (canvas.selectionPadding + itemTheme.paddingRight + itemTheme.lineWidth) * s);
    // Centres the popup on the topic's height. The popup's own height is in view pixels already
    // and is not scaled: 20 against 30 moves it up by 5.
    const int y = static_cast<int>(p.y() + (itemRect.height() * s - m_editingPopup->height()) * 0.5);
    m_editingPopup->move(x, y);
    m_editingPopup->show();
    m_editingPopup->raise();
}

void MindMapView::onNodeEditingStarted()
{
    m_editingPopup->hide();
}

// Opens the document at the hovered topic's heading. The checks come before the dialog is asked
// for, so a click that leads nowhere does not create it.
void MindMapView::onBtnEditingClicked()
{
    if (!m_hoveredItem || !m_hoveredItem->node())
        return;
    const std::shared_ptr<tidytree::VisibleTree> node = m_hoveredItem->node();
    const int depth = node->depth;
    const QVariant data = node->data;
    int position = -1;
    // A root that carries a key stands for a real heading and is looked up like the other topics.
    // If the heading cannot be found, nothing opens.
    if (depth >= 1 || data.isValid()) {
        const std::shared_ptr<OutlineHeading> heading = headingOf(data);
        if (!heading)
            return;
        position = heading->textStart();
    }
    // The artificial root has no heading, so the document opens at its beginning.
    if (depth == 0 && !data.isValid())
        position = 0;
    if (position < 0)
        return;
    if (!m_openFilesModel || !m_projectsTreeModel) {
        QtLog::warning() << "MindMapView::onBtnEditingClicked - no open-files or projects model";
        return;
    }
    const int row = m_openFilesModel->indexOfItemValue(m_filePath);
    if (row < 0) {
        QtLog::warning() << "MindMapView::onBtnEditingClicked - document not open: filePath=" << m_filePath;
        return;
    }
    DocumentEditDialog *dialog = documentEditDialog();
    dialog->openDocument(m_projectsTreeModel->getProjectPathOfFile(m_filePath), m_openFilesModel->getItemByIndex(row),
                         position);
    dialog->show();
    // windowHandle() is null until the window has a native counterpart, so the primary screen
    // stands in for it.
    QScreen *screen = window()->windowHandle() ? window()->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // The screen's left and top are added because a second screen does not start at 0. On a
        // screen 1920 wide that starts at 1920, a dialog 800 wide goes to 1920 + 560 = 2480.
        dialog->move(area.left() + (area.width() - DocumentEditDialog::BASE_WIDTH) / 2,
                     area.top() + (area.height() - DocumentEditDialog::BASE_HEIGHT) / 2);
    }
    dialog->raise();
    dialog->activateWindow();
    dialog->scrollToHeading();
}

void MindMapView::openThemeCustomiseDialog()
{
    // The dialog belongs to the map's panel, which opens it on this signal.
    emit themeCustomiseDialogRequested(m_themeName);
}

void MindMapView::onCustomiseThemeContextMenuSelected()
{
    openThemeCustomiseDialog();
}

// The argument is not used: the dialog is requested for m_themeName, as it is from the context
// menu.
void MindMapView::onMindMapThemeThumbnailCopyIconClicked(const QString &)
{
    openThemeCustomiseDialog();
}

void MindMapView::onMindMapThemeThumbnailEditIconClicked(const QString &)
{
    openThemeCustomiseDialog();
}
