#pragma once

#include "app/editing/OpenFilesModel.h"
#include "app/workspace/DocumentPanelFactory.h"

#include <QModelIndex>
#include <QVector>
#include <QList>
#include <QWidget>

#include <memory>

class CentralHelpBackground;
class CustomTabBarFlat;
class DocumentEditPanel;
class FileTask;
class MindMapViewPanel;
class OpenFileItem;
class OpenFilesModel;
class OutlineHeading;
class OutlineTreeModel;
class ProjectsTreeModel;
class QStackedWidget;
class QtUpdater;

namespace Ui {
class CentralWorkspace;
}

// The central column of the main window: one page per open document, in the
// order of the rows of the open-files model (page i = tab i = row i), kept in
// step with the flat tab bar that the main window places above the column.
// With no document open it shows the help background; on request it shows
// the mind map of the current document instead of its page.
//
// Editor panels come from two pools (Markdown and rich text) that keep one
// free, hidden panel of each kind ready, and share one file task. The
// workspace turns the tab bar's and the Window menu's tab commands into
// changes of the open-files model, passes the outline's and the mind map's
// section edits to the current document panel, keeps the editing state of the
// document it leaves, and opens documents of open projects dropped on it.
class CentralWorkspace : public QWidget
{
    Q_OBJECT

public:
    // The single-shot delays of the workspace, in milliseconds.
    struct Delays
    {
        int poolRefillMs = 100;   // refill the pool after a document page was added
        int editingMarkMs = 100;  // mark the pressed tab as edited, save the editor state
        int scrollResetMs = 100;  // reset the scroll ratio of a closed document
        int tabBarShowMs = 600;   // show the tab bar once a second page exists
        // ask about a document whose file was deleted, unless it is back by then
        int goneFileQuestionMs = 500;
    };

    CentralWorkspace(CustomTabBarFlat *tabBar, QtUpdater *updater, ProjectsTreeModel *projectsTreeModel,
                     OutlineTreeModel *outlineTreeModel, OpenFilesModel *openFilesModel, QWidget *parent = nullptr);
    ~CentralWorkspace() override;

    void setDelays(const Delays &delays) { m_delays = delays; }

    int currentIndex() const;
    void setCurrentIndex(int index);
    QString currentFilePath() const;
    bool isCurrentMarkdownEditor() const;
    bool isCurrentRichTextEditor() const;
    bool isMindMapView() const;
    // The mind map's section dialog (made on first use), and the same only
    // when it exists.
    QWidget *documentEditDialog() const;
    QWidget *madeDocumentEditDialog() const;
    // The keys go to the current document's editor, or to the map while it
    // is shown.
    void setFocusInEditor();
    void requestPreview();
    void refreshOutline();
    void requestWordsCounting();
    void adjustEditorGeometryIfNeeded();

    // For the main window's layout and for tests.
    QStackedWidget *rootStack() const;
    QStackedWidget *pageStack() const { return m_pageStack; }
    CentralHelpBackground *helpBackground() const { return m_helpBackground; }
    QWidget *mindMapPanel() const { return m_mindMapPanel; }
    QWidget *pageAt(int index) const;
    int markdownPoolSize() const { return m_markdownPool.size(); }
    int richTextPoolSize() const { return m_richTextPool.size(); }
    bool isDragHighlighted() const { return m_dragHighlight; }

protected slots:
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void onItemMoved(int row, const QString &oldPath, const QString &newPath);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onOpenFilesCountChanged();
    void onTabClosingRequested(int index);
    void onClosingOthersRequested(int index);
    void onClosingAllRequested(int index);
    void onTabPressed(int index);
    void onCurrentPageChanged(int index);
    void onMindMapViewToggled(bool on);
    void onLayoutSwitcherChanged(bool leftColumnShown, bool centerColumnShown, bool rightColumnShown);
    void onOutlineSelectionChanged(int headingTextStart);
    void onMindMapSelectionChanged(int headingTextStart);
    void onOutlineActivated(int headingStart);
    void onOutlineMovingSectionBefore(std::shared_ptr<OutlineHeading> source, std::shared_ptr<OutlineHeading> target);
    void onOutlineMovingSectionAfter(std::shared_ptr<OutlineHeading> source, std::shared_ptr<OutlineHeading> target);
    void onOutlineMovingSectionInto(std::shared_ptr<OutlineHeading> source, std::shared_ptr<OutlineHeading> target);
    void onOutlineCopyingSectionInto(std::shared_ptr<OutlineHeading> source, std::shared_ptr<OutlineHeading> target);
    void onOutlineDeletingSection(std::shared_ptr<OutlineHeading> heading);
    void onOutlineInsertingSectionInto(std::shared_ptr<OutlineHeading> parentHeading, const QString &nodeText,
                                       int rowToInsert);
    void onOutlineInsertingSectionAfter(std::shared_ptr<OutlineHeading> targetHeading, const QString &nodeText);
    void onOutlineRenamingSection(std::shared_ptr<OutlineHeading> heading, const QString &newNodeText);
    void onWindowCloseMenuSelected();
    void onWindowCloseAllMenuSelected();
    void onWindowTabMenuSelected(int tabIndex);
    void onPreviousWindowTabMenuSelected();
    void onNextWindowTabMenuSelected();
    void onEditorOnlyMenuSelected(bool checked);
    void onViewTabBarMenuSelected(bool checked);
    void onSaveStatusBeforeClosing();
    void onRequestingImageThumbnails();

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void connectSignals();
    // The document panels of the tabs.
    QList<DocumentEditPanel *> documentPanels() const;
    // Writes the panels' text before their tabs close; false when the
    // writer chose to keep them open with text that could not be written.
    bool writeBeforeClosing(const QList<DocumentEditPanel *> &panels);
    // The same for the panels of the tabs of these documents.
    bool writeBeforeClosing(const QStringList &paths);
    int addFileTab(const OpenFileItem &item);
    void updateFileTab(int index, const OpenFileItem &item);
    void removeTabs(int first, int last);
    int addTab(QWidget *page, const QString &svgFilename, const QString &text);
    // The welcome tab's page, built anew for every welcome row.
    QWidget *createWelcomePage();
    DocumentEditPanel *getMarkdownPanelFromPool();
    DocumentEditPanel *getRichTextPanelFromPool();
    DocumentEditPanel *getPanelFromPool(DocumentPanelFactory::Kind kind);
    void adjustMarkdownPanelPool();
    void adjustRichTextPanelPool();
    void adjustPanelPool(DocumentPanelFactory::Kind kind);
    // Refills the pool a while after a page was added, once the current
    // document is in: a panel made while a long document is still being
    // read or loaded would hold up its first paint.
    void refillPanelPoolLater(DocumentPanelFactory::Kind kind);
    void changeHelpBackgroundVisibility();
    // Shows the page stack, or the help background with a note while the
    // current document has no editor.
    void showPageStackOrNote();
    void saveFileEditorStatus(DocumentEditPanel *panel);
    void selectIndex(int index);
    void applyTabBarVisibility();
    DocumentEditPanel *currentPanel() const;
    bool isEditablePath(const QString &localPath);
    // The fate of a tab whose file another program deleted: taken along to
    // where the file went in its project; kept, and the writer asked, while
    // its editor holds unsaved text; else closed.
    OpenFilesModel::GoneFile goneFileFate(const QString &path);

    Ui::CentralWorkspace *ui;
    CustomTabBarFlat *m_tabBar;
    QtUpdater *m_updater;
    ProjectsTreeModel *m_projectsTreeModel;
    OpenFilesModel *m_openFilesModel;
    QStackedWidget *m_pageStack;
    QWidget *m_mindMapPanel;
    MindMapViewPanel *m_mindMapViewPanel;
    CentralHelpBackground *m_helpBackground;
    FileTask *m_fileTask;
    QVector<QWidget *> m_markdownPool;
    QVector<QWidget *> m_richTextPool;
    bool m_dragHighlight = false;
    Delays m_delays;
};
