// Saving the whole map as a PNG picture, a PDF page or an SVG drawing.
#include "app/mindmap/MindMapView.h"

#include "app/export/UserRecentChoice.h"
#include "app/mindmap/view/MindMapSceneExport.h"
#include "app/shell/SignalBus.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "QyVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

// Returns the file to write, or an empty string when the user gives up at either question.
// saveAs() takes the empty string as a cancel.
QString MindMapView::askExportFile(const QString &folder, const QString &title, const QString &filter,
                                   const QString &extension)
{
    // The chooser starts with the document's name without its last extension, so "notes.md"
    // suggests "notes".
    const QString suggested = QDir(folder).filePath(QFileInfo(m_filePath).completeBaseName());
    const QString chosen = ModalCallProvider::get()->getSaveFileName(this, title, suggested, filter);
    // A name that has a suffix is returned as chosen, whichever suffix it is; the format's
    // extension is added only to a name with none.
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    // A name without an extension gets the format's, which the file chooser
    // did not know of when it asked about replacing a file.
    const QString file = chosen + QLatin1Char('.') + extension;
    if (QFileInfo::exists(file)) {
        const auto answer = ModalCallProvider::get()->question(
            this, title,
            tr("\"%1\" exists already. Do you want to replace it?").arg(QFileInfo(file).fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Closing the box counts as No, so an existing file is replaced only after a clear Yes.
        if (answer != QMessageBox::Yes)
            return QString();
    }
    return file;
}

// Tells the user how the export went and returns whether a file was written. A reduced size is
// only a notice: the export still counts as done.
bool MindMapView::reportExport(const MindMapSceneExport::Result &result, const QString &title, bool pdf)
{
    if (!result.written) {
        // The progress shown for the save ends here; nothing was exported.
        emit SignalBus::get()->updateProgressNotification(QString(), 0, true);
        ModalCallProvider::get()->warning(this, title, result.error);
        return false;
    }
    if (result.scale < 1.0) {
        // The pdf flag changes the wording and the unit, points for a page and pixels for a
        // picture. %1 is the percentage, and %2 and %3 are the width and height.
        const QString text =
            pdf ? tr("The mind map is too large for one page, so it was saved at %1% of its size (%2 × %3 points).")
                : tr("The mind map is too large for one picture, so it was saved at %1% of its size (%2 × %3 pixels).");
        // Below 1 %, the percent says too little: one decimal more.
        const double percent = result.scale * 100;
        // From 1 % up the fraction is cut off and not rounded, so a scale of 0.996 is shown as 99
        // and not as 100. A scale of 0.0042 is shown as 0.4.
        ModalCallProvider::get()->information(this, title,
                                              text.arg(percent >= 1 ? QString::number(int(percent))
                                                                    : QString::number(percent, 'f', 1))
                                                  .arg(result.size.width())
                                                  .arg(result.size.height()));
    }
    return true;
}

// The common course of the three exports, which differ only in their texts and in the write
// function. slot is used for the log alone, and pdf selects the unit in the notice and the signal
// sent at the end.
void MindMapView::saveAs(const char *slot, const QString &folder, const QString &title, const QString &filter,
                         const QString &extension, const QString &progress,
                         const std::function<MindMapSceneExport::Result(const QString &)> &write, bool pdf)
{
    QtLog::debug() << "MindMapView::" << slot << "...";
    const QString file = askExportFile(folder, title, filter, extension);
    if (file.isEmpty()) {
        QtLog::debug() << "MindMapView::" << slot << " - no file name given";
        return;
    }
    // Sent only once a file is settled, so a cancelled save shows no progress that would have to
    // be ended again.
    emit SignalBus::get()->showProgressNotification(false, progress);
    // The write runs here, before reportExport() is entered, so messages appear after the work is
    // over. On failure reportExport() has ended the progress, and no exported signal may follow.
    if (!reportExport(write(file), title, pdf))
        return;
    // SVG drawings are announced as pictures, like PNG files.
    if (pdf)
        emit SignalBus::get()->pdfFileExported(file);
    else
        emit SignalBus::get()->pictureFileExported(file);
}

void MindMapView::onSaveAsPngContextMenuSelected()
{
    // Read before the file chooser opens, so the picture gets the background that was set when the
    // menu entry was chosen.
    const QColor background = m_scene->themeRef().backgroundColor;
    saveAs("onSaveAsPngContextMenuSelected", m_userRecentChoice->pdfLocation(), tr("Save as PNG"),
           tr("PNG Files (*.png)"), QStringLiteral("png"), tr("Saving as PNG..."),
           [this, background](const QString &file) { return MindMapSceneExport::writePng(m_scene, background, file); },
           false);
}

void MindMapView::onSaveAsPdfContextMenuSelected()
{
    // The application's version is put into the creator text handed to the PDF writer.
    const QString creator = QStringLiteral("Quillory %1").arg(QString::fromLatin1(getQyAppVersion()));
    saveAs("onSaveAsPdfContextMenuSelected", m_userRecentChoice->pdfLocation(), tr("Save as PDF"),
           tr("PDF Files (*.pdf)"), QStringLiteral("pdf"), tr("Saving as PDF..."),
           [this, creator](const QString &file) { return MindMapSceneExport::writePdf(m_scene, file, creator); }, true);
}

void MindMapView::onSaveAsSvgContextMenuSelected()
{
    // The document's base name is passed to the writer as the title, whatever name the user picks
    // for the file.
    const QString title = QFileInfo(m_filePath).completeBaseName();
    saveAs("onSaveAsSvgContextMenuSelected", m_userRecentChoice->pictureLocation(), tr("Save as SVG"),
           tr("SVG Images (*.svg)"), QStringLiteral("svg"), tr("Saving as SVG..."),
           [this, title](const QString &file) { return MindMapSceneExport::writeSvg(m_scene, file, title); }, false);
}
