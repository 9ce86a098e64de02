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

void MindMapView::onSaveAsPngContextMenuSelected()
{
    QtLog::debug() << "MindMapView::onSaveAsPngContextMenuSelected...";
    const QString title = tr("Save as PNG");
    const QString file = askExportFile(m_userRecentChoice->pdfLocation(), title, tr("PNG Files (*.png)"));
    if (file.isEmpty()) {
        QtLog::debug() << "MindMapView::onSaveAsPngContextMenuSelected - no file name given";
        return;
    }
    emit SignalBus::get()->showProgressNotification(false, tr("Saving as PNG..."));
    const auto result = MindMapSceneExport::writePng(m_scene, m_scene->themeRef().backgroundColor, file);
    if (reportExport(result, title))
        emit SignalBus::get()->pictureFileExported(file);
}

void MindMapView::onSaveAsPdfContextMenuSelected()
{
    QtLog::debug() << "MindMapView::onSaveAsPdfContextMenuSelected...";
    const QString title = tr("Save as PDF");
    const QString file = askExportFile(m_userRecentChoice->pdfLocation(), title, tr("PDF Files (*.pdf)"));
    if (file.isEmpty()) {
        QtLog::debug() << "MindMapView::onSaveAsPdfContextMenuSelected - the user chose no file";
        return;
    }
    emit SignalBus::get()->showProgressNotification(false, tr("Saving as PDF..."));
    const auto result = MindMapSceneExport::writePdf(
        m_scene, file, QStringLiteral("Quillory %1").arg(QString::fromLatin1(getQyAppVersion())));
    if (reportExport(result, title))
        emit SignalBus::get()->pdfFileExported(file);
}

void MindMapView::onSaveAsSvgContextMenuSelected()
{
    QtLog::debug() << "MindMapView::onSaveAsSvgContextMenuSelected...";
    const QString title = tr("Save as SVG");
    const QString file = askExportFile(m_userRecentChoice->pictureLocation(), title, tr("SVG Images (*.svg)"));
    if (file.isEmpty()) {
        QtLog::debug() << "MindMapView::onSaveAsSvgContextMenuSelected - no file name given";
        return;
    }
    emit SignalBus::get()->showProgressNotification(false, tr("Saving as SVG..."));
    const auto result = MindMapSceneExport::writeSvg(m_scene, file, QFileInfo(m_filePath).completeBaseName());
    if (reportExport(result, title))
        emit SignalBus::get()->pictureFileExported(file);
}
