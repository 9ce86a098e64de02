#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class OutlineHeading;

// The application-wide signal hub of the graphical mode. Components that hold
// no pointer to each other announce events by emitting one of these signals
// and react by connecting to it (always with the function-pointer connect).
// The hub has no state and no slots; what happens on each signal is up to the
// emitters and listeners.
//
// One instance per process, a child of the application object, created by the
// first get() on the GUI thread before any worker thread can reach it. Almost
// every signal is emitted on the GUI thread; imageThumbnailsGenerated and
// updateProgressNotification are also emitted by the background worker, so
// their listeners receive queued calls.
class SignalBus : public QObject
{
    Q_OBJECT

public:
    static SignalBus *get();

private:
    explicit SignalBus(QObject *parent);

signals:
    // Main window and application
    void activateMainWindow();
    void trayIconMenuPreferencesTriggered();
    void windowActivated();
    void windowDeactivated();
    void escKeyPressed();

    // Screenshots
    void takingScreenshotRequested(qlonglong editorId, const QString &docFilePath);
    void takingScreenshotFinished(qlonglong editorId, const QString &docFilePath, const QString &screenshotPath);
    void takingScreenshotCancelled();

    // Column layout and views
    void leftColumnStateChanged(bool checked);
    void centralColumnStateChanged(bool checked);
    void rightColumnStateChanged(bool checked);
    void layoutSwitcherChanged(bool leftColumnShown, bool centerColumnShown, bool rightColumnShown);
    void mindMapViewToggled(bool on);

    // Projects
    void projectFolderOpened(const QModelIndex &index);
    void projectOpenedFromListView(const QString &projectPath);
    void openProjectOfNewDocumentOrFolder(const QString &projectPath);
    void newDocumentCreated(const QModelIndex &newDocumentIndex);
    void newFolderCreated(const QModelIndex &nextIndex);

    // Tabs
    void currentTabChanged(const QString &currentFilePath);
    void tabSelectedByUser(const QString &currentFilePath);

    // Editor images
    void requestingImageThumbnails();
    void imageThumbnailsGenerated(const QString &projectPath, const QString &currentDocPath,
                                  const QStringList &imagePaths);

    // Preview, print and export
    void markdownHtmlPreviewRequested(const QString &filePath, const QString &plainText, double scrollRatio);
    void richTextHtmlPreviewRequested(const QString &filePath, const QString &rtHtml, double scrollRatio);
    void previewNotFound();
    void printPreviewNotFound();
    void previewSaveAsPdf();
    void previewSaveAsPdfSettings();
    void previewSaveAsPicture();
    void previewSaveAsPictureSettings();
    void previewShowDocInfo();
    void pdfFileExported(const QString &pdfFilePath);
    void pictureFileExported(const QString &pictureFilePath);
    void otherFileExported(const QString &filePath);
    void showPreviewCustomiseStyle(bool globalDefault);
    void previewRefreshRequired();
    void previewStyleChanging(const QString &styleName, const QString &styleContent, bool globalDefault);
    void showAppearanceEditDialog(const QString &appearanceName, const QString &appearanceJson);

    // Outline builds, scrolling and the mouse in the editor
    void outlineHeadingsBuilt(const QString &filePath,
                              std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>> outlineHeadings,
                              bool dueToOutlineRefactoring);
    void outlineNotFound();
    void scrollRatioChanged(const QString &projectPath, const QString &filePath, double scrollRatio);
    void mouseMoveInDocumentEditor(int x, int y);
    void mouseLeaveDocumentEditor();
    void mouseLeaveEditorContainer();

    // Application closing, appearances, files and counts
    void beforeAppClosing();
    void appearanceModified(const QString &name);
    void fileActivated(const QString &filePath);
    void openingFileTab(const QString &filePath, bool setFocus);
    void fileAddedInternally(const QString &filePath);
    void fileModifiedInternally(qlonglong editPanelId, const QString &filePath, const QString &fileContent);
    void projectCountChanged();
    void openFilesCountChanged(int count);
    void updatingWindowTitle();
    // The workspace shows no document whose words could be counted (the
    // welcome page, a page that cannot edit its document, or no tab at all).
    void wordsCountNotFound();

    // Outline and mind map
    void outlineSelectionChanged(int headingTextStart);
    void mindMapSelectionChanged(int headingTextStart);
    void mindMapUndoTriggered(const QString &filePath);
    void mindMapRedoTriggered(const QString &filePath);
    void mindMapThemeThumbnailSelected(const QString &themeName);
    void mindMapThemeThumbnailCopyIconClicked(const QString &themeName);
    void mindMapThemeThumbnailEditIconClicked(const QString &themeName);
    void mindMapThemeContentChanged(const QString &themeName);
    void outlineActivated(int headingTextStart);
    void outlineMovingSectionBefore(std::shared_ptr<OutlineHeading> sourceHeading,
                                    std::shared_ptr<OutlineHeading> targetHeading);
    void outlineMovingSectionAfter(std::shared_ptr<OutlineHeading> sourceHeading,
                                   std::shared_ptr<OutlineHeading> targetHeading);
    void outlineMovingSectionInto(std::shared_ptr<OutlineHeading> sourceHeading,
                                  std::shared_ptr<OutlineHeading> targetHeading);
    void outlineCopyingSectionInto(std::shared_ptr<OutlineHeading> sourceHeading,
                                   std::shared_ptr<OutlineHeading> targetHeading);
    void outlineDeletingSection(std::shared_ptr<OutlineHeading> selectedHeading);
    void outlineInsertingSectionInto(std::shared_ptr<OutlineHeading> parentHeading, const QString &nodeText,
                                     int rowToInsert);
    void outlineInsertingSectionAfter(std::shared_ptr<OutlineHeading> targetHeading, const QString &nodeText);
    void outlineRenamingSection(std::shared_ptr<OutlineHeading> selectedHeading, const QString &newNodeText);

    // Tool pages, run, build and publish, progress
    void hidingToolPageRequested(int toolPagePosition);
    void projectRunRequested(const QString &projectPath);
    void projectStopRequested(const QString &projectPath);
    void projectBuildRequested(const QString &projectPath, const QString &projectOutputPath, bool cleanOutput,
                               const QString &filesToKeep, bool openIndexPage);
    void projectPublishRequested(const QString &projectPath, const QString &subdomain, const QString &customDomain,
                                 const QString &siteVersion, bool openAfterPublish);
    void openCurrentWebPage(const QString &projectPath);
    void updateSplashFilesProgress(int opened, int totalCount);
    void showProgressNotification(bool showProgressBar, const QString &initMessage);
    void updateProgressNotification(const QString &message, int percent, bool done);

    // Backup and restore
    void backupRequested();
    void backupFinished();
    void restoreBackupRequested(const QString &backupDataPath);
    void restoreBackupFinished(const QString &backupRootPath);
    void deleteBackupRequested(const QString &backupDataPath);
    void deleteBackupFinished();

    // Project commands from the projects page's context menu
    void newFolderMenuSelected();
    void newDocumentMenuSelected();
    void closeProjectMenuSelected();
    void closeAllProjectsMenuSelected();

    // Edit and format commands
    void undoMenuSelected();
    void redoMenuSelected();
    void cutMenuSelected();
    void copyMenuSelected();
    void pasteMenuSelected();
    void findMenuSelected();
    void replaceMenuSelected();
    void insertImageMenuSelected();
    void insertTableMenuSelected();
    void insertHorizontalLineMenuSelected();
    void insertCodeBlockMenuSelected();
    void heading1MenuSelected();
    void heading2MenuSelected();
    void heading3MenuSelected();
    void heading4MenuSelected();
    void heading5MenuSelected();
    void heading6MenuSelected();
    void increaseHeadingLevelMenuSelected();
    void decreaseHeadingLevelMenuSelected();
    void cancelHeadingMenuSelected();
    void boldTextMenuSelected();
    void italicTextMenuSelected();
    void strikethroughTextMenuSelected();
    void underlineTextMenuSelected();
    void markTextMenuSelected();
    void bigSizeTextMenuSelected();
    void smallSizeTextMenuSelected();
    void subscriptTextMenuSelected();
    void superscriptTextMenuSelected();
    void hyperlinkMenuSelected();
    void blockquoteMenuSelected();
    void orderedListMenuSelected();
    void unorderedListMenuSelected();
    void taskListMenuSelected();
    void inlineCodeMenuSelected();

    // View, run and window commands
    void editorOnlyMenuSelected(bool checked);
    void viewTabBarMenuSelected(bool checked);
    void runMenuSelected();
    void stopMenuSelected();
    void windowCloseMenuSelected();
    void windowCloseAllMenuSelected();
    void windowTabMenuSelected(int tabIndex);
    void previousWindowTabMenuSelected();
    void nextWindowTabMenuSelected();

    // Changes made outside the application
    void fileAddedExternally(const QString &filePath);
    void fileRenamedExternally(const QString &fromFilePath, const QString &toFilePath);
    void fileModifiedExternally(const QString &filePath);
    void fileDeletedExternally(const QString &filePath);
};
