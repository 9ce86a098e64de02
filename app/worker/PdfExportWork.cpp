// PDF export: the requests of BackgroundTask that paginate one document, or
// every document of a project, into PDF files with a footer and a heading
// outline, their do-slots on the worker thread and their connections.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"
#include "app/worker/PdfDocumentPrinter.h"
#include "app/worker/PdfPageFlow.h"
#include "app/worker/PreviewPageBuilder.h"

#include "app/shell/SignalBus.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/FileNameConverter.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"
#include "utils/pdf/PdfFileEditor.h"
#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfUtils.h"

#include "QyVersion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>

#include <functional>

namespace {

// Feeds both setUpWriter and adjustPdfContent, so the creator set on the writer and the one
// written by the later edit are the same text.
QString documentInformationText()
{
    return QStringLiteral("Quillory %1").arg(QString::fromLatin1(getQyAppVersion()));
}

// Resolution, creator and title, common to every export.
void setUpWriter(QPdfWriter &writer, const QString &pdfFilePath)
{
    // At 72 dots per inch one painter unit is one PDF point, so widths and heights measured while
    // painting are already in points.
    writer.setResolution(72);
    writer.setCreator(documentInformationText());
    writer.setTitle(QFileInfo(pdfFilePath).fileName());
}

// The HTML 4 page of a document, or nothing for other kinds of files.
QString documentHtml4(const QString &documentPath, const QString &documentText, int maxImgWidth)
{
    if (ProjectNodeType::isMarkdownFile(documentPath))
        return PreviewPageBuilder::createMarkdownPreviewHtml4Internally(documentPath, documentText, maxImgWidth, true);
    if (ProjectNodeType::isRichTextFile(documentPath))
        return PreviewPageBuilder::createRichTextPreviewHtml4Internally(documentPath, documentText, maxImgWidth);
    // The empty string is what createPdfFromDocumentPaths tests to leave a file out of the merged
    // PDF. The single-document export does not test it and prints whatever page results.
    return QString();
}

// Each document of a project exported on its own: A4 portrait with 15 mm on
// every side.
QPageLayout perDocumentPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

// Paints into pdfFilePath through a save file: the file appears only when the
// writer finished every page; paint gets the active writer and painter.
bool writePdf(const QString &pdfFilePath, const char *context, const std::function<void(QPdfWriter &)> &setUp,
              const std::function<void(QPdfWriter &, QPainter &)> &paint)
{
    // The order inside matters: the page layout has to be set before the painter begins, because
    // beginning opens the first page with the layout of that moment. The painter is declared after
    // the writer, so it is destroyed first and never outlives its device.
    return QtSafeWrite::writeWholeFile(pdfFilePath, context, [&](QFileDevice &file) {
        QPdfWriter writer(&file);
        setUp(writer);
        setUpWriter(writer, pdfFilePath);
        QPainter painter;
        if (!painter.begin(&writer)) {
            QtLog::warning() << context << " - cannot paint into: " << pdfFilePath;
            return false;
        }
        paint(writer, painter);
        // Ending the painter is what completes the PDF on the device, so its result decides
        // whether the file counts as written.
        return painter.end();
    });
}

// The file name of one document's PDF when a project is exported one PDF per
// document: every file lies directly in the chosen folder, so the document's
// path relative to the project, folders included, becomes one name
// ("Trips/Lake.md" gives "trips-lake.pdf"). Names given earlier in the same
// export are taken: a later document that would get one of them gets the first
// free "-1", "-2" ... variant instead of overwriting the earlier file.
QString projectDocumentPdfName(const QString &relativePath, QSet<QString> &taken)
{
    const QString name = FileNameConverter::toProjectPdfFileName(relativePath);
    const QString pdfSuffix = QStringLiteral(".pdf");
    // Relies on the converted name ending in ".pdf": the last four characters are cut so that a
    // number can go before the suffix.
    const QString baseName = name.left(name.size() - pdfSuffix.size());
    QString candidate = name;
    // The number is put on the base name each time, not on the last candidate. Three documents
    // that all convert to "trips-lake.pdf" get "trips-lake.pdf", "trips-lake-1.pdf" and
    // "trips-lake-2.pdf".
    for (int n = 1; taken.contains(candidate); ++n)
        candidate = baseName + QLatin1Char('-') + QString::number(n) + pdfSuffix;
    // The variant handed out is recorded too, not just the converted name. A later document whose
    // own name is "trips-lake-1.pdf" then finds it taken and gets "trips-lake-1-1.pdf".
    taken.insert(candidate);
    return candidate;
}

} // namespace

// ---- Front (GUI thread) ----

void BackgroundTask::exportDocumentToPdfFile(const QString &pdfFilePath, const QString &documentPath,
                                             const QPageLayout &pageLayout)
{
    // Returns at once: the signal is emitted on the GUI thread while the worker lives on its own,
    // so the slot runs later from the worker's event loop with copies of the arguments. The
    // outcome comes back through documentPdfFileExported.
    emit m_worker->exportDocumentToPdfFile(pdfFilePath, documentPath, pageLayout);
}

void BackgroundTask::exportProjectToPdfFiles(const QString &pdfFolderPath, bool singlePdf, const QString &projectPath,
                                             bool openAfterExporting)
{
    emit m_worker->exportProjectToPdfFiles(pdfFolderPath, singlePdf, projectPath, openAfterExporting);
}

// Forwards signal to signal, so users of BackgroundTask need not know the worker. The results are
// emitted on the worker thread and delivered on the thread this object lives in.
void BackgroundTask::connectPdfExportResults()
{
    connect(m_worker, &BackgroundTaskWorker::documentPdfFileExported, this, &BackgroundTask::documentPdfFileExported);
    connect(m_worker, &BackgroundTaskWorker::projectPdfFilesExported, this, &BackgroundTask::projectPdfFilesExported);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectPdfExportRequests()
{
    // Sender and receiver are the same object, yet the call still changes threads: Qt compares the
    // emitting thread with the receiver's, and a request from the GUI thread is therefore queued.
    connect(this, &BackgroundTaskWorker::exportDocumentToPdfFile, this,
            &BackgroundTaskWorker::doExportDocumentToPdfFile);
    connect(this, &BackgroundTaskWorker::exportProjectToPdfFiles, this,
            &BackgroundTaskWorker::doExportProjectToPdfFiles);
}

// Emits exactly one result, on failure as well as on success, so a caller waiting for the end of
// the export is released either way.
void BackgroundTaskWorker::doExportDocumentToPdfFile(const QString &pdfFilePath, const QString &documentPath,
                                                     const QPageLayout &pageLayout)
{
    const bool success = createPdfFromDocumentPath(pdfFilePath, documentPath, pageLayout);
    emit documentPdfFileExported(pdfFilePath, success);
}

// Prepares the folder, stores the chosen options, lists the documents, then writes one merged PDF
// or one per document. Both the early return and the normal end emit projectPdfFilesExported once.
void BackgroundTaskWorker::doExportProjectToPdfFiles(const QString &pdfFolderPath, bool singlePdf,
                                                     const QString &projectPath, bool openAfterExporting)
{
    QElapsedTimer timer;
    timer.start();
    QString singlePdfFilePath;

    if (!prepareDir(pdfFolderPath)) {
        QtLog::critical() << "BackgroundTaskWorker::doExportProjectToPdfFiles - Faild to create dir: "
                          << pdfFolderPath;
        emit projectPdfFilesExported(pdfFolderPath, singlePdf, QString(), openAfterExporting, false);
        return;
    }

    // The options are remembered only for a project the database knows. For another path the
    // update is skipped and the export goes on with the invalid project object.
    Project project = appDatabase()->projectDao.findByFullPath(projectPath);
    if (project.isValid()) {
        project.setPdfOutputPath(pdfFolderPath);
        project.setMergeToSinglePdf(singlePdf);
        project.setOpenAfterExportPdf(openAfterExporting);
        appDatabase()->projectDao.update(project);
    }

    QStringList documentPaths;
    {
        // The inner scope releases the builder and its context before printing starts, and only
        // the list of paths survives. If no context is built the list stays empty.
        ProjectContextBuilder builder(projectPath, pdfFolderPath, project);
        builder.setStructureOnly(true);
        builder.setRecordsFirstMeetings(true);
        const auto context = builder.build(nullptr);
        if (context)
            documentPaths = context->documentFilePaths();
    }
    const int count = documentPaths.size();
    const QString progressText = tr("Processing project documents...[%1/%2]");
    bool success = true;

    if (singlePdf) {
        singlePdfFilePath = QDir(pdfFolderPath).filePath(QFileInfo(projectPath).fileName() + QStringLiteral(".pdf"));
        const auto edits = createPdfFromDocumentPaths(singlePdfFilePath, documentPaths);
        // The edits work on the finished file, so they run after createPdfFromDocumentPaths has
        // returned. Null edits mean that no file was written, and the edit is then skipped.
        success = edits && adjustPdfContent(singlePdfFilePath, *edits);
        emit SignalBus::get()->updateProgressNotification(progressText.arg(count).arg(count), 100, false);
    } else {
        const QDir projectDir(projectPath);
        // Lives for the whole loop, because a name must be unique among all PDFs of this export.
        QSet<QString> takenNames;
        int done = 0;
        for (const QString &documentPath : documentPaths) {
            const QString pdfFilePath = QDir(pdfFolderPath).filePath(
                projectDocumentPdfName(projectDir.relativeFilePath(documentPath), takenNames));
            // One failed document makes the overall result false but does not stop the loop, so
            // the remaining documents are still exported.
            if (!createPdfFromDocumentPath(pdfFilePath, documentPath, perDocumentPageLayout()))
                success = false;
            ++done;
            // Dividing by count is possible here because the loop body runs only when there is at
            // least one document. With 1 of 3 done the value is 33.
            emit SignalBus::get()->updateProgressNotification(progressText.arg(done).arg(count),
                                                              static_cast<int>(100.0 * done / count), false);
        }
        // Sent after the loop so that the notification also reaches 100 for a project without
        // documents, where it reads "[0/0]".
        emit SignalBus::get()->updateProgressNotification(progressText.arg(done).arg(count), 100, false);
    }

    QtLog::debug() << "BackgroundTaskWorker::doExportProjectToPdfFiles - time spent: " << timer.elapsed() << " ms";
    // The single file's path is empty when one PDF per document was asked for; the receiver then
    // has just the folder to go by.
    emit projectPdfFilesExported(pdfFolderPath, singlePdf, singlePdfFilePath, openAfterExporting, success);
}

// Succeeds for an existing folder or one it can create, missing parents included. A path that
// exists but is a file fails without any attempt to create it.
bool BackgroundTaskWorker::prepareDir(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    if (info.isDir())
        return true;
    const QString absolutePath = info.absoluteFilePath();
    if (!info.exists() && QDir::root().mkpath(absolutePath)) {
        QtLog::debug() << "BackgroundTaskWorker::prepareDir - created dir: " << absolutePath;
        return true;
    }
    QtLog::critical() << "BackgroundTaskWorker::prepareDir - failed to create dir: " << folderPath;
    return false;
}

// Writes the PDF first and edits it afterwards, and succeeds only if both steps do. If the second
// step fails, the function returns false although the PDF was already written.
bool BackgroundTaskWorker::createPdfFromDocumentPath(const QString &pdfFilePath, const QString &documentPath,
                                                     const QPageLayout &pageLayout)
{
    if (!prepareDir(QFileInfo(pdfFilePath).absolutePath()))
        return false;
    // An unreadable document is exported as an empty one.
    const QString documentText = FileUtils::readFileToString(documentPath);
    const auto edits = createPdfFromDocumentText(pdfFilePath, documentPath, documentText, pageLayout);
    return edits && adjustPdfContent(pdfFilePath, *edits);
}

std::shared_ptr<PdfFileEdits> BackgroundTaskWorker::createPdfFromDocumentText(const QString &pdfFilePath,
                                                                             const QString &documentPath,
                                                                             const QString &documentText,
                                                                             const QPageLayout &pageLayout)
{
    // Filled by the paint callback and returned after writePdf. Both callbacks capture local
    // variables by reference, so they must not be kept beyond that call.
    auto edits = std::make_shared<PdfFileEdits>();
    const auto setUp = [&](QPdfWriter &writer) {
        writer.setPageSize(pageLayout.pageSize());
        writer.setPageMargins(pageLayout.margins(), pageLayout.units());
        writer.setPageOrientation(pageLayout.orientation());
    };
    const auto paint = [&](QPdfWriter &writer, QPainter &painter) {
        // The picture width depends on the printable width, known only once the painter is active,
        // so the HTML is built inside this callback. A4 with 15 mm margins is about 510 points
        // wide, which leaves about 490 for a picture.
        const int maxImgWidth = painter.viewport().width() - 20;
        const QString html = PdfDocumentPrinter::applyPdfStyle(documentHtml4(documentPath, documentText, maxImgWidth));
        *edits = PdfDocumentPrinter::printPdfFile(writer, painter, html, PdfDocumentPrinter::pageHeaderHtml(),
                                                  PdfDocumentPrinter::pageFooterHtml(),
                                                  pictureFoldersOf(documentPath));
    };
    if (!writePdf(pdfFilePath, "BackgroundTaskWorker::createPdfFromDocumentText", setUp, paint)) {
        QtLog::warning() << "BackgroundTaskWorker::createPdfFromDocumentText - the PDF file could not be written: "
                         << pdfFilePath;
        // Null, not empty edits, tells the caller that there is no new file to adjust; empty edits
        // would be a valid result.
        return nullptr;
    }
    return edits;
}

std::shared_ptr<PdfFileEdits> BackgroundTaskWorker::createPdfFromDocumentPaths(const QString &pdfFilePath,
                                                                              const QStringList &documentPaths)
{
    auto edits = std::make_shared<PdfFileEdits>();
    const auto setUp = [](QPdfWriter &writer) {
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The sides are wider than in the per-document layout, 20 mm against 15, so pictures are
        // limited to about 462 points here.
        writer.setPageMargins(QMarginsF(20, 10, 20, 10), QPageLayout::Millimeter);
    };
    const auto paint = [&](QPdfWriter &writer, QPainter &painter) {
        const int maxImgWidth = painter.viewport().width() - 20;
        const int count = documentPaths.size();
        // One document at a time: each is laid out, painted and let go before
        // the next is read, so the memory held stays that of one document.
        PdfPageFlow flow(writer, painter, PdfDocumentPrinter::pageHeaderHtml(), PdfDocumentPrinter::pageFooterHtml());
        // Documents of one project may use the same ids, for instance for their first footnote,
        // and in one file these have to be told apart.
        flow.setChapterIds(true);
        for (int i = 1; i <= count; ++i) {
            const QString &documentPath = documentPaths.at(i - 1);
            const QString html = documentHtml4(documentPath, FileUtils::readFileToString(documentPath), maxImgWidth);
            // Files that are neither Markdown nor rich text add nothing.
            if (!html.isEmpty())
                flow.addDocument(PdfDocumentPrinter::applyPdfStyle(html), pictureFoldersOf(documentPath));
            // Skipped files count as well, so the last step reaches 100. The division is of whole
            // numbers: 2 of 3 gives 66.
            emit SignalBus::get()->updateProgressNotification(
                tr("Processing project documents...[%1/%2]").arg(i).arg(count), 100 * i / count, false);
        }
        // Sent before finish, so the message is already out during the closing work and the save
        // that follows when this callback returns.
        emit SignalBus::get()->updateProgressNotification(tr("Saving PDF to disk...[%1/%2]").arg(count).arg(count),
                                                          100, false);
        *edits = flow.finish();
    };
    if (!writePdf(pdfFilePath, "BackgroundTaskWorker::createPdfFromDocumentPaths", setUp, paint)) {
        QtLog::warning() << "BackgroundTaskWorker::createPdfFromDocumentPaths - the PDF file could not be written: "
                         << pdfFilePath;
        return nullptr;
    }
    return edits;
}

// The result limits where printPdfFile and the page flow may read pictures from, so a picture
// outside these folders does not get into the PDF.
QStringList BackgroundTaskWorker::pictureFoldersOf(const QString &documentPath)
{
    // As in the preview: the document's project (the innermost open one that
    // holds it), else its own folder; and the downloaded web pictures.
    QString owner;
    for (const Project &project : appDatabase()->projectDao.loadListOfOpened(0)) {
        const QString root = project.fullPath();
        // Roots that hold the same document lie inside one another, so the longest is the
        // innermost. For "/notes/travel/a.md", "/notes/travel" wins over "/notes" in whichever
        // order they are loaded.
        if (!root.isEmpty() && FileUtils::isParent(root, documentPath) && root.size() > owner.size())
            owner = root;
    }
    if (owner.isEmpty())
        owner = QFileInfo(documentPath).absolutePath();
    return {owner, PathUtils::imagesCacheDir().absolutePath()};
}

// Runs on the closed file, after the painter has ended and the save is done, and writes the
// collected edits, such as the outline, into it.
bool BackgroundTaskWorker::adjustPdfContent(const QString &pdfFilePath, const PdfFileEdits &edits)
{
    QtLog::debug() << "BackgroundTaskWorker::adjustPdfContent - file size: " << QFileInfo(pdfFilePath).size();
    QString error;
    // The caller's edits are const, so the creator is set on a copy.
    PdfFileEdits withInformation = edits;
    withInformation.creator = documentInformationText();
    if (!PdfFileEditor::edit(pdfFilePath, withInformation, &error)) {
        QtLog::warning() << "BackgroundTaskWorker::adjustPdfContent - the written file is not a finished PDF: "
                         << pdfFilePath << ", reason=" << error;
        return false;
    }
    return true;
}
