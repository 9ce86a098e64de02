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
#include <QThread>

class BackgroundTaskWorker;
class PreviewRenderer;

// The front of the one worker thread that runs the user interface's long
// operations. It lives on the GUI thread: every request slot emits the
// worker's signal of the same name, which Qt queues into the worker thread;
// the worker runs it in its slot "do" + the request's name and answers with a
// past-participle signal, which this object re-emits under the same name on
// the GUI thread.
//
//   renameFile(...)  ->  BackgroundTaskWorker::renameFile(...)  (queued)
//                    ->  BackgroundTaskWorker::doRenameFile(...) (worker thread)
//                    ->  BackgroundTaskWorker::fileRenamed(...)
//                    ->  BackgroundTask::fileRenamed(...)        (GUI thread)
//
// Requests run one at a time in the order sent; none is cancelled or merged.
// Preview pages are the exception: they are rendered on a thread of their own
// (PreviewRenderer), at most one waiting per document, so that the preview
// never waits behind the worker's long jobs.
// Results are broadcast: a listener picks out its own by the paths they carry.
// Arguments travel as copies, so a request never reads an object that the GUI
// thread goes on changing.
//
// Adding a request: declare it below in its area's section (slot and result
// signal), declare the worker's request signal, do-slot and result signal in
// BackgroundTaskWorker.h, and put the front slot, the do-slot and the two
// connect functions of the area into the area's own source file (see
// ProjectFilesWork.cpp); the constructors call the connect functions.
class BackgroundTask : public QObject
{
    Q_OBJECT

public:
    // The process-wide front, created on the first call (on the GUI thread)
    // with the application object as parent.
    static BackgroundTask *get();

    explicit BackgroundTask(QObject *parent = nullptr);
    // Discards the requests still waiting, unrun and unanswered, lets the
    // running request finish and stops the thread. A preview render is not
    // waited for (see stopPreviewThread()).
    ~BackgroundTask() override;

    // How long quitting gives a cancelled preview render to end before it
    // is left to end in the background.
    static const int PREVIEW_STOP_GRACE_MS = 500;
    // Whether a preview render was left to end in the background: it still
    // uses the program's static objects (its patterns, its tables), so the
    // process must end without destroying them.
    static bool previewRenderLeftRunning();

public slots:
    // Project files: loading, creating, renaming, deleting.
    void loadOpenProjects(int limit);
    void loadOpenFiles();
    void createEmptyProject(const QString &projectName, const QString &projectPath);
    void renameProject(const QString &projectPath, const QString &newProjectName, const QString &newFileName);
    void renameFile(const QString &projectPath, const QString &filePath, const QString &newFileName);
    void deleteFiles(const QStringList &projectPaths, const QStringList &filePaths);

    // Manual order, draft and unlisted marks.
    void saveSortedPaths(const QString &projectPath, const QString &parentPath, const QStringList &childrenPaths);
    void markAsDraft(const QString &projectPath, const QStringList &filePaths);
    void unmarkAsDraft(const QString &projectPath, const QStringList &filePaths);
    void markAsUnlisted(const QString &projectPath, const QStringList &filePaths);
    void unmarkAsUnlisted(const QString &projectPath, const QStringList &filePaths);

    // Preview pages.
    void createMarkdownPreviewHtml5(const QString &projectPath, const QString &filePath, const QString &mdText,
                                    double scrollRatio);
    void createRichTextPreviewHtml5(const QString &projectPath, const QString &filePath, const QString &rtHtml,
                                    double scrollRatio);

    // Moving and copying files between folders and projects.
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

    // Git repository test and clone.
    void testGitUrl(const QString &gitUrl, const QString &checkoutDir);
    void cloneGitRepo(const QString &gitUrl, const QString &checkoutDir, const QString &projectName);
    // Time limits of the two git runs (60 s and 120 s unless changed).
    void setGitTimeLimits(int testMs, int cloneMs);

    // PDF export.
    void exportDocumentToPdfFile(const QString &pdfFilePath, const QString &documentPath,
                                 const QPageLayout &pageLayout);
    void exportProjectToPdfFiles(const QString &pdfFolderPath, bool singlePdf, const QString &projectPath,
                                 bool openAfterExporting);

    // Word count, image thumbnails, revealing a file, font lists.
    void countWords(const QString &documentText, int blockCount);
    void generateImageThumbnails(const QString &projectPath, const QString &currentDocPath);
    void showInGraphicalShell(const QString &filePath);
    void loadFontWritingSystems();
    void loadFontFamilies(QFontDatabase::WritingSystem writingSystem);

signals:
    // Project files. See BackgroundTaskWorker.h for what each result carries.
    void openProjectsLoaded(const QList<Project> &openProjects);
    void openFilesLoaded(const QList<ProjectFile> &openFiles);
    void emptyProjectCreated(const QString &projectName, const QString &projectPath, bool success);
    void projectRenamed(const QString &oldPath, const QString &newPath, const QString &newProjectName);
    void fileRenamed(const QString &oldPath, const QString &newPath);
    void filesDeleted(const QStringList &filePaths, const QStringList &failedPaths,
                      const QStringList &keptEntries);

    // Manual order, draft and unlisted marks.
    void markedAsDraft(const QStringList &filePaths, bool success);
    void unmarkedAsDraft(const QStringList &filePaths, bool success);
    void markedAsUnlisted(const QStringList &filePaths, bool success);
    void unmarkedAsUnlisted(const QStringList &filePaths, bool success);

    // Preview pages.
    void previewHtml5FileCreated(const QString &previewFile, const QString &styleName);

    // Moving and copying files.
    void filesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder);
    void filesMovedBefore(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void filesMovedAfter(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void fileCopied(const QString &filePath, const QString &targetFilePath, bool success);
    void filesCopied(const QStringList &filePaths, const QString &targetFolder, const QStringList &failedPaths);

    // Git repository test and clone.
    void testGitUrlProgress(const QString &output);
    void gitUrlTested(bool success);
    void cloneGitRepoProgress(const QString &output);
    void gitRepoCloned(bool success);

    // PDF export.
    void documentPdfFileExported(const QString &pdfFilePath, bool success);
    void projectPdfFilesExported(const QString &pdfFolderPath, bool singlePdf, const QString &singlePdfFilePath,
                                 bool openAfterExporting, bool success);

    // Word count and font lists (thumbnails are announced on SignalBus).
    void wordsCounted(int wordsCount, int charsCount, int blockCount);
    void fontWritingSystemsLoad(const QList<QFontDatabase::WritingSystem> &writingSystems);
    void fontFamiliesLoaded(QFontDatabase::WritingSystem writingSystem, const QStringList &fontFamilies);

protected:
    // Results arrive here as queued calls from the worker thread.
    bool event(QEvent *event) override;

private:
    // One per area, each in the area's source file: re-emit the worker's results.
    void connectProjectFilesResults();
    void connectOrderAndMarksResults();
    void connectPreviewResults();
    void stopPreviewThread();
    void connectMoveCopyResults();
    void connectGitResults();
    void connectPdfExportResults();
    void connectInfoResults();

    static BackgroundTask *m_instance;

    QThread m_thread;
    BackgroundTaskWorker *m_worker = nullptr;
    // Preview pages are rendered on a thread of their own (PreviewWork.cpp),
    // left to end by itself if it is still rendering when the program quits.
    QThread *m_previewThread = nullptr;
    PreviewRenderer *m_previewRenderer = nullptr;
};
