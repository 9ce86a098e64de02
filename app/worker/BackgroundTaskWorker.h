#pragma once

#include "core/db/Project.h"
#include "core/db/ProjectFile.h"

#include <QFontDatabase>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class AppConfigDatabase;
class FileMetadata;
class FileMetadataDao;
class PdfOutlineItem;
struct PdfFileEdits;
class ProjectConfigDatabase;

// Does the work of BackgroundTask on the worker thread. For every request it
// has a public request signal and a private slot "do" + the request's name,
// connected to each other in the constructor; the do-slot answers with the
// request's result signal(s), which the front re-emits on the GUI thread.
// A do-slot runs to its end before the next request starts and never spins an
// event loop of its own.
//
// The worker reaches the application database through its own connection
// (opened on the worker thread on first use) and opens each project database
// for the length of one request. Its steps are not transactional: the disk is
// the truth, and each database call commits by itself.
class BackgroundTaskWorker : public QObject
{
    Q_OBJECT

public:
    // Runs on the creating (GUI) thread: sets up the application database
    // there once, then connects every request to its do-slot.
    explicit BackgroundTaskWorker(QObject *parent = nullptr);
    ~BackgroundTaskWorker() override;

    // The key of ThreadHandOver marks between the worker and the GUI thread.
    static const void *handOverKey();


    // The first project folder of the list, in list order, that is the path
    // itself or one of its parent folders (compared by path components), or ""
    // when none is.
    static QString checkProjectPath(const QStringList &projectPaths, const QString &path);

signals:
    // ---- Project files: loading, creating, renaming, deleting ----
    void loadOpenProjects(int limit);
    void loadOpenFiles();
    void createEmptyProject(const QString &projectName, const QString &projectPath);
    void renameProject(const QString &projectPath, const QString &newProjectName, const QString &newFileName);
    void renameFile(const QString &projectPath, const QString &filePath, const QString &newFileName);
    void deleteFiles(const QStringList &projectPaths, const QStringList &filePaths);

    // Open projects whose folders exist, oldest modification first, each marked
    // recent; rows of projects whose folder is missing are left out of the
    // list and kept as they are.
    void openProjectsLoaded(const QList<Project> &openProjects);
    // Open documents that exist, earliest opened first (at most 15); rows of
    // documents that are gone are deleted.
    void openFilesLoaded(const QList<ProjectFile> &openFiles);
    // success: the folder exists and its project database could be created.
    void emptyProjectCreated(const QString &projectName, const QString &projectPath, bool success);
    // Follows the fileRenamed of the project folder. When the folder could not
    // be renamed, newPath is oldPath (the display name is changed all the same).
    void projectRenamed(const QString &oldPath, const QString &newPath, const QString &newProjectName);
    // On failure newPath is oldPath and no record has changed.
    void fileRenamed(const QString &oldPath, const QString &newPath);
    // filePaths: every requested path, as received. failedPaths: those still
    // on disk because they could not be removed; their records are kept.
    // keptEntries: what stays of the failed paths (a folder's entries that
    // could not be removed), shown as a person reads the names.
    void filesDeleted(const QStringList &filePaths, const QStringList &failedPaths, const QStringList &keptEntries);

    // ---- Manual order, draft and unlisted marks ----
    void saveSortedPaths(const QString &projectPath, const QString &parentPath, const QStringList &childrenPaths);
    void markAsDraft(const QString &projectPath, const QStringList &filePaths);
    void unmarkAsDraft(const QString &projectPath, const QStringList &filePaths);
    void markAsUnlisted(const QString &projectPath, const QStringList &filePaths);
    void unmarkAsUnlisted(const QString &projectPath, const QStringList &filePaths);

    // The requested paths, as received. success: every row is written; on
    // failure (the project database refused a write) no row has changed.
    void markedAsDraft(const QStringList &filePaths, bool success);
    void unmarkedAsDraft(const QStringList &filePaths, bool success);
    void markedAsUnlisted(const QStringList &filePaths, bool success);
    void unmarkedAsUnlisted(const QStringList &filePaths, bool success);

    // ---- Moving and copying files ----
    void moveFilesInto(const QStringList &projectPaths, const QStringList &filePaths, const QString &targetFolder,
                       bool copyAttachments);
    void moveFilesBefore(const QStringList &projectPaths, const QStringList &filePaths,
                         const QString &targetFilePath, bool copyAttachments);
    void moveFilesAfter(const QStringList &projectPaths, const QStringList &filePaths, const QString &targetFilePath,
                        bool copyAttachments);
    void copyFile(const QStringList &projectPaths, const QString &filePath, const QString &targetFilePath,
                  bool copyAttachments);
    void copyFiles(const QStringList &projectPaths, const QStringList &filePaths, const QString &targetFolder,
                   bool copyAttachments);

    // Old path -> new path of every item that moved (items that stayed where
    // they were, or could not be moved, are not in the map).
    void filesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder);
    void filesMovedBefore(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void filesMovedAfter(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    // The requested paths, as received; success: the item was copied whole.
    void fileCopied(const QString &filePath, const QString &targetFilePath, bool success);
    // filePaths: every requested path, as received. failedPaths: those that
    // could not be copied (an existing item of the same name is never replaced).
    void filesCopied(const QStringList &filePaths, const QString &targetFolder, const QStringList &failedPaths);

    // ---- Git repository test and clone ----
    void testGitUrl(const QString &gitUrl, const QString &checkoutDir);
    void cloneGitRepo(const QString &gitUrl, const QString &checkoutDir, const QString &projectName);

    // Each echoed command line, chunk of git's output or error text, with the
    // user information of the address masked.
    void testGitUrlProgress(const QString &output);
    void cloneGitRepoProgress(const QString &output);
    // success: git ended normally with exit code 0.
    void gitUrlTested(bool success);
    void gitRepoCloned(bool success);

    // ---- PDF export ----
    void exportDocumentToPdfFile(const QString &pdfFilePath, const QString &documentPath,
                                 const QPageLayout &pageLayout);
    void exportProjectToPdfFiles(const QString &pdfFolderPath, bool singlePdf, const QString &projectPath,
                                 bool openAfterExporting);

    // success: a PDF file stands at pdfFilePath, with its document
    // information and outline. Emitted whatever happened.
    void documentPdfFileExported(const QString &pdfFilePath, bool success);
    // singlePdfFilePath: the one file of a single-PDF export, else empty.
    // success: every document reached a finished PDF file (and the output
    // folder could be made). Progress goes out on SignalBus meanwhile.
    void projectPdfFilesExported(const QString &pdfFolderPath, bool singlePdf, const QString &singlePdfFilePath,
                                 bool openAfterExporting, bool success);

    // ---- Word count, image thumbnails, revealing a file, font lists ----
    void countWords(const QString &documentText, int blockCount);
    void generateImageThumbnails(const QString &projectPath, const QString &currentDocPath);
    void showInGraphicalShell(const QString &filePath);
    void loadFontWritingSystems();
    void loadFontFamilies(QFontDatabase::WritingSystem writingSystem);

    // charsCount: the text's length in UTF-16 code units; blockCount as sent.
    void wordsCounted(int wordsCount, int charsCount, int blockCount);
    void fontWritingSystemsLoad(const QList<QFontDatabase::WritingSystem> &writingSystems);
    void fontFamiliesLoaded(QFontDatabase::WritingSystem writingSystem, const QStringList &fontFamilies);

private slots:
    // ---- Project files (ProjectFilesWork.cpp) ----
    void doLoadOpenProjects(int limit);
    void doLoadOpenFiles();
    void doCreateEmptyProject(const QString &projectName, const QString &projectPath);
    void doRenameProject(const QString &projectPath, const QString &newProjectName, const QString &newFileName);
    void doRenameFile(const QString &projectPath, const QString &filePath, const QString &newFileName);
    void doDeleteFiles(const QStringList &projectPaths, const QStringList &filePaths);

    // ---- Manual order and marks (OrderAndMarksWork.cpp) ----
    void doSaveSortedPaths(const QString &projectPath, const QString &parentPath, const QStringList &childrenPaths);
    void doMarkAsDraft(const QString &projectPath, const QStringList &filePaths);
    void doUnmarkAsDraft(const QString &projectPath, const QStringList &filePaths);
    void doMarkAsUnlisted(const QString &projectPath, const QStringList &filePaths);
    void doUnmarkAsUnlisted(const QString &projectPath, const QStringList &filePaths);

    // ---- Moving and copying (MoveCopyWork.cpp) ----
    void doMoveFilesInto(const QStringList &projectPaths, const QStringList &filePaths, const QString &targetFolder,
                         bool copyAttachments);
    void doMoveFilesBefore(const QStringList &projectPaths, const QStringList &filePaths,
                           const QString &targetFilePath, bool copyAttachments);
    void doMoveFilesAfter(const QStringList &projectPaths, const QStringList &filePaths,
                          const QString &targetFilePath, bool copyAttachments);
    void doCopyFile(const QStringList &projectPaths, const QString &filePath, const QString &targetFilePath,
                    bool copyAttachments);
    void doCopyFiles(const QStringList &projectPaths, const QStringList &filePaths, const QString &targetFolder,
                     bool copyAttachments);

    // ---- Git (GitWork.cpp) ----
    void doTestGitUrl(const QString &gitUrl, const QString &checkoutDir);
    void doCloneGitRepo(const QString &gitUrl, const QString &checkoutDir, const QString &projectName);
    void onCmdTestGitFinished(bool normalExit, int exitCode);
    void onCmdCloneGitFinished(bool normalExit, int exitCode);

    // ---- PDF export (PdfExportWork.cpp) ----
    void doExportDocumentToPdfFile(const QString &pdfFilePath, const QString &documentPath,
                                   const QPageLayout &pageLayout);
    void doExportProjectToPdfFiles(const QString &pdfFolderPath, bool singlePdf, const QString &projectPath,
                                   bool openAfterExporting);

    // ---- Word count, revealing a file, font lists (InfoWork.cpp) ----
    void doCountWords(const QString &documentText, int blockCount);
    void doShowInGraphicalShell(const QString &filePath);
    void doLoadFontWritingSystems();
    void doLoadFontFamilies(QFontDatabase::WritingSystem writingSystem);

    // ---- Image thumbnails (ThumbnailsWork.cpp) ----
    void doGenerateImageThumbnails(const QString &projectPath, const QString &currentDocPath);

public:
    static const int GIT_TEST_TIMEOUT_MS = 60000;
    static const int GIT_CLONE_TIMEOUT_MS = 120000;
    // Shorter limits for trials; may be called from any thread.
    void setGitTimeLimits(int testMs, int cloneMs);

protected:
    // Requests, and the worker's own deletion, arrive here as queued calls.
    bool event(QEvent *event) override;

private:
    // One per area, each in the area's source file: request signal -> do-slot.
    void connectProjectFilesRequests();
    void connectOrderAndMarksRequests();
    void connectMoveCopyRequests();
    void connectGitRequests();
    void connectPdfExportRequests();
    void connectInfoRequests();
    void connectThumbnailsRequests();

    // The application database, through the calling thread's own connection.
    static AppConfigDatabase *appDatabase();
    // A new connection to the project's database; null when it cannot be opened.
    static std::shared_ptr<ProjectConfigDatabase> openProjectDatabase(const QString &projectPath);
    // An absolute path for a stored file_metadata path of that project.
    static QString absoluteMetadataPath(const QString &projectPath, const QString &storedPath);
    // Present on disk, a dangling symbolic link included.
    static bool isOnDisk(const QString &path);
    // Where a descendant of a renamed or moved folder lands.
    static QString descendantNewPath(const QString &oldFolder, const QString &newFolder, const QString &path);

    // One document to one finished PDF file; false when no such file was written.
    // The folders a document's PDF may take pictures from.
    QStringList pictureFoldersOf(const QString &documentPath);
    bool createPdfFromDocumentPath(const QString &pdfFilePath, const QString &documentPath,
                                   const QPageLayout &pageLayout);
    // Lays out and paints one document into a new file; the edits the file
    // still needs (outline, links, text maps), or null when the file could
    // not be written.
    std::shared_ptr<PdfFileEdits> createPdfFromDocumentText(const QString &pdfFilePath, const QString &documentPath,
                                                            const QString &documentText,
                                                            const QPageLayout &pageLayout);
    // Several documents laid out as one, with progress; null when not written.
    std::shared_ptr<PdfFileEdits> createPdfFromDocumentPaths(const QString &pdfFilePath,
                                                             const QStringList &documentPaths);
    // Writes document information and the edits into the finished file.
    bool adjustPdfContent(const QString &pdfFilePath, const PdfFileEdits &edits);
    // The folder exists or was made.
    static bool prepareDir(const QString &folderPath);

    // Makes the thumbnails of one batch and announces the batch.
    void generateImageThumbnailsInternally(const QString &projectPath, const QString &currentDocPath,
                                           const QStringList &imagePaths);

    // Renames the item within its folder, moves the records that hold its path
    // and emits fileRenamed; returns the new path, or the old one on failure.
    QString renameItem(const QString &projectPath, const QString &filePath, const QString &newFileName);
    // Removes one requested path from disk and its records; false when it is
    // still on disk, with *kept naming what of a folder stays (relative to it).
    bool deleteOne(const QStringList &projectPaths, const QString &path, QStringList *kept);
    // Sets or clears one mark on the paths' rows (creating rows only to set
    // it), all in one transaction; false, with nothing changed, when the
    // project database cannot be opened or refuses a write.
    enum class Mark { Draft, Unlisted };
    bool writeMark(const QString &projectPath, const QStringList &filePaths, Mark mark, bool value);

    // The database of the project folder; null for no project or a folder that is gone.
    static std::shared_ptr<ProjectConfigDatabase> openDatabaseOfProject(const QString &projectPath);
    // Moves the items into the folder with their links and records; the map of
    // old to new paths of those that moved. Onto another file system an item
    // is copied and checked before its source goes (FileMover); one that
    // cannot be moved whole stays where it was and is left out of the map.
    // Emits nothing.
    QMap<QString, QString> moveFilesIntoInternally(const QStringList &projectPaths, const QStringList &filePaths,
                                                   const QString &targetFolder, bool copyAttachments);
    // Moves the items into the folder of the target item and places them
    // before or after it in the folder's manual order.
    QMap<QString, QString> moveFilesNextTo(const QStringList &projectPaths, const QStringList &filePaths,
                                           const QString &targetFilePath, bool copyAttachments, bool after);
    // Copies one file or folder; false when it was not copied whole. With
    // recordDocument a copied file also gets a document row.
    bool copyItem(const QStringList &projectPaths, const QString &filePath, const QString &targetFilePath,
                  bool copyAttachments, bool recordDocument);
    // Copies a folder tree, recording a document row for every file copied.
    bool copyDirRecursively(const QString &sourceDir, const QString &targetDir, bool overwrite);
    // Stores the row under newPath in the target database: over that path's
    // own row there, else as a new row. Never under the row's own id.
    static bool storeMetadataUnder(const FileMetadataDao &target, FileMetadata row, const QString &newPath);
    // The rows of an item moved from oldPath to newPath (and of everything
    // below a folder) go to the new path, in the target project's database
    // when it is another one; false when the target's database did not take
    // them (nothing is then changed).
    static bool carryMetadataOfMove(const ProjectConfigDatabase *sourceDatabase, const QString &sourceProject,
                                    const ProjectConfigDatabase *targetDatabase, const QString &targetProject,
                                    const QString &oldPath, const QString &newPath, bool isFolder);

    // Starts git with the arguments, relaying its output (masked) through
    // progress and its end to the finish slot; the exit code, -1 when it did
    // not run or did not end in time.
    int runGit(const QStringList &arguments, const QString &workingDir, int timeoutMs, const QString &gitUrl,
               void (BackgroundTaskWorker::*progress)(const QString &),
               void (BackgroundTaskWorker::*finish)(bool, int));

    // Whether the last git run ended normally with exit code 0.
    bool m_gitSucceeded = false;
    std::atomic<int> m_gitTestTimeoutMs{GIT_TEST_TIMEOUT_MS};
    std::atomic<int> m_gitCloneTimeoutMs{GIT_CLONE_TIMEOUT_MS};
};
