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

QString MindMapView::askExportFile(const QString &folder, const QString &title, const QString &filter)
{
    const QString suggested = QDir(folder).filePath(QFileInfo(m_filePath).completeBaseName());
    return ModalCallProvider::get()->getSaveFileName(this, title, suggested, filter);
}

bool MindMapView::reportExport(const MindMapSceneExport::Result &result, const QString &title)
{
    if (!result.written) {
        // The progress shown for the save ends here; nothing was exported.
        emit SignalBus::get()->updateProgressNotification(QString(), 0, true);
        ModalCallProvider::get()->warning(this, title, result.error);
        return false;
    }
    if (result.scale < 1.0) {
        ModalCallProvider::get()->information(
            this, title,
            tr("The mind map is too large for one picture, so it was saved at %1% of its size (%2 × %3 pixels).")
                .arg(static_cast<int>(result.scale * 100))
                .arg(result.size.width())
                .arg(result.size.height()));
    }
    return true;
}

void MindMapView::saveAs(const char *slot, const QString &folder, const QString &title, const QString &filter,
                         const QString &progress, const std::function<MindMapSceneExport::Result(const QString &)> &write,
                         bool pdf)
{
    QtLog::debug() << "MindMapView::" << slot << "...";
    const QString file = askExportFile(folder, title, filter);
    if (file.isEmpty()) {
        QtLog::debug() << "MindMapView::" << slot << " - no file name given";
        return;
    }
    emit SignalBus::get()->showProgressNotification(false, progress);
    if (!reportExport(write(file), title))
        return;
    if (pdf)
        emit SignalBus::get()->pdfFileExported(file);
    else
        emit SignalBus::get()->pictureFileExported(file);
}

void MindMapView::onSaveAsPngContextMenuSelected()
{
    const QColor background = m_scene->themeRef().backgroundColor;
    saveAs("onSaveAsPngContextMenuSelected", m_userRecentChoice->pdfLocation(), tr("Save as PNG"),
           tr("PNG Files (*.png)"), tr("Saving as PNG..."),
           [this, background](const QString &file) { return MindMapSceneExport::writePng(m_scene, background, file); },
           false);
}

void MindMapView::onSaveAsPdfContextMenuSelected()
{
    const QString creator = QStringLiteral("Quillory %1").arg(QString::fromLatin1(getQyAppVersion()));
    saveAs("onSaveAsPdfContextMenuSelected", m_userRecentChoice->pdfLocation(), tr("Save as PDF"),
           tr("PDF Files (*.pdf)"), tr("Saving as PDF..."),
           [this, creator](const QString &file) { return MindMapSceneExport::writePdf(m_scene, file, creator); }, true);
}

void MindMapView::onSaveAsSvgContextMenuSelected()
{
    const QString title = QFileInfo(m_filePath).completeBaseName();
    saveAs("onSaveAsSvgContextMenuSelected", m_userRecentChoice->pictureLocation(), tr("Save as SVG"),
           tr("SVG Images (*.svg)"), tr("Saving as SVG..."),
           [this, title](const QString &file) { return MindMapSceneExport::writeSvg(m_scene, file, title); }, false);
}
