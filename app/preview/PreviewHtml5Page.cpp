#include "app/preview/PreviewHtml5Page.h"

#include "app/export/PreviewExporter.h"
#include "app/export/UserRecentChoice.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewBlockOverflow.h"
#include "app/preview/DocInfoDialog.h"
#include "app/preview/PreviewCustomiseDialog.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/preview/PreviewViewportHold.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/PreviewRenderer.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

PreviewHtml5Page::PreviewHtml5Page(ProjectsTreeModel *projectsTreeModel, QWidget *parent)
    : QWidget(parent)
    , m_projectsTreeModel(projectsTreeModel)
    , m_webView(new CustomQtWebView(this))
    , m_previewCreatingTimer(new QTimer(this))
    , m_userRecentChoice(UserRecentChoice::get())
    , m_exporter(new PreviewExporter(this))
    , m_blockOverflow(new PreviewBlockOverflow(m_webView))
    , m_viewportHold(new PreviewViewportHold(m_webView))
    , m_pageUpdater(new PreviewPageUpdater(m_webView, m_viewportHold))
{
    setObjectName(QStringLiteral("previewPage"));
    // The scripts, style includes and pictures that the preview pages load
    // by relative address go into the preview cache.
    PreviewStyle::get();
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    // The page's pictures are decoded on the window's thread as they come
    // on screen: no larger than the view shows.
    m_webView->fitPicturesToView();

    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &PreviewHtml5Page::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &PreviewHtml5Page::applyCurrentLanguage);
    initPreviewCreatingTimer();

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::markdownHtmlPreviewRequested, this, &PreviewHtml5Page::onMarkdownHtmlPreviewRequested);
    connect(bus, &SignalBus::richTextHtmlPreviewRequested, this, &PreviewHtml5Page::onRichTextHtmlPreviewRequested);
    connect(bus, &SignalBus::previewNotFound, this, &PreviewHtml5Page::onPreviewNotFound);
    connect(bus, &SignalBus::scrollRatioChanged, this, &PreviewHtml5Page::onScrollRatioChanged);
    connect(bus, &SignalBus::showPreviewCustomiseStyle, this, &PreviewHtml5Page::onShowPreviewCustomiseStyle);
    connect(bus, &SignalBus::previewShowDocInfo, this, &PreviewHtml5Page::onPreviewShowDocInfo);
    connect(bus, &SignalBus::previewStyleChanging, this, &PreviewHtml5Page::onPreviewStyleChanging);
    connect(bus, &SignalBus::previewSaveAsPdf, this, &PreviewHtml5Page::onPreviewSaveAsPdf);
    connect(bus, &SignalBus::previewSaveAsPdfSettings, this, &PreviewHtml5Page::onPreviewSaveAsPdfSettings);
    connect(bus, &SignalBus::previewSaveAsPicture, this, &PreviewHtml5Page::onPreviewSaveAsPicture);
    connect(bus, &SignalBus::previewSaveAsPictureSettings, this, &PreviewHtml5Page::onPreviewSaveAsPictureSettings);
    connect(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated, this,
            &PreviewHtml5Page::onPreviewHtml5FileCreated);
    // A page loaded anew goes to the editor's place once it is whole: one
    // loaded in parts had no height to scroll in when it began, and one
    // whose load went on for a newer request of the same page scrolled on
    // load to the older request's place.
    connect(m_pageUpdater, &PreviewPageUpdater::fileShown, this, [this](const QString &previewFile, bool inPlace) {
        if (!inPlace && previewFile == m_previewFile)
            m_webView->scrollToRatio(m_scrollRatio);
    });
    // New blocks learn whether they overflow once they are in the page.
    connect(m_pageUpdater, &PreviewPageUpdater::fileShown, m_blockOverflow, &PreviewBlockOverflow::schedule);
    connect(m_pageUpdater, &PreviewPageUpdater::partsShown, m_blockOverflow, &PreviewBlockOverflow::schedule);
    connect(m_pageUpdater, &PreviewPageUpdater::fileShown, this, &PreviewHtml5Page::previewShown);
    // The page of a document just opened comes on screen with its first part.
    connect(m_pageUpdater, &PreviewPageUpdater::fileShown, this, &PreviewHtml5Page::onPageOnScreen);
    connect(m_pageUpdater, &PreviewPageUpdater::partsShown, this, &PreviewHtml5Page::onPageOnScreen);
}

PreviewHtml5Page::~PreviewHtml5Page()
{
    // The per-document dialog belongs to the window, not to the page.
    if (m_customiseDialog)
        m_customiseDialog->deleteLater();
}

PreviewCustomiseDialog *PreviewHtml5Page::customiseDialog() const
{
    return m_customiseDialog;
}

void PreviewHtml5Page::setPreviewCreatingDelay(int ms)
{
    m_previewCreatingTimer->setInterval(ms);
}

void PreviewHtml5Page::initPreviewCreatingTimer()
{
    m_previewCreatingTimer->setSingleShot(true);
    m_previewCreatingTimer->setInterval(PREVIEW_CREATING_DELAY_MS);
    connect(m_previewCreatingTimer, &QTimer::timeout, this, &PreviewHtml5Page::onPreviewCreatingTimeout);
}

QString PreviewHtml5Page::projectPathOf(const QString &filePath) const
{
    return m_projectsTreeModel ? m_projectsTreeModel->getProjectPathOfFile(filePath) : QString();
}

QStringList PreviewHtml5Page::documentFolders() const
{
    // The page may read the pictures of its project (or, outside every
    // project, of its own folder), and nothing else outside the cache.
    // Its pages lie in the preview folder of the same folder.
    if (m_filePath.isEmpty())
        return QStringList();
    return QStringList{PreviewRenderer::previewOwnerFolder(projectPathOf(m_filePath), m_filePath)};
}

void PreviewHtml5Page::acceptRequest(const QString &filePath, const QString &plainText, const QString &rtHtml,
                                     double scrollRatio)
{
    // An editor that cannot scroll reports 0 / 0: the preview of the same
    // document keeps its place (a page loaded anew goes back to where the
    // view stands now); another document starts at the top.
    m_keepPlace = !qIsFinite(scrollRatio) && filePath == m_filePath && !m_previewFile.isEmpty();
    if (qIsFinite(scrollRatio))
        m_scrollRatio = scrollRatio;
    else if (m_keepPlace)
        m_scrollRatio = m_webView->currentScrollRatio();
    else
        m_scrollRatio = 0.0;
    const bool otherDocument = filePath != m_filePath;
    m_filePath = filePath;
    m_plainText = plainText;
    m_rtHtml = rtHtml;
    // The page of the document shown before is no preview of this one: the
    // view shows nothing until this document's page is in.
    if (otherDocument && !m_previewFile.isEmpty()) {
        m_awaitedPreviewFile = PathUtils::previewCachePath(
            PreviewRenderer::previewOwnerFolder(projectPathOf(filePath), filePath), filePath);
        m_webView->hide();
    }
    if (!plainText.isEmpty() || !rtHtml.isEmpty()) {
        m_previewCreatingTimer->stop();
        m_previewCreatingTimer->start();
    } else {
        setPanelMessage(tr("No Preview"));
    }
}

void PreviewHtml5Page::onMarkdownHtmlPreviewRequested(const QString &filePath, const QString &plainText,
                                                      double scrollRatio)
{
    if (!isVisible())
        return;
    if (filePath != m_filePath && m_customiseDialog) {
        m_customiseDialog->close();
        m_customiseDialog->deleteLater();
        m_customiseDialog = nullptr;
    }
    acceptRequest(filePath, plainText, QString(), scrollRatio);
}

void PreviewHtml5Page::onRichTextHtmlPreviewRequested(const QString &filePath, const QString &rtHtml,
                                                      double scrollRatio)
{
    if (!isVisible())
        return;
    acceptRequest(filePath, QString(), rtHtml, scrollRatio);
}

void PreviewHtml5Page::onPreviewCreatingTimeout()
{
    if ((m_plainText.isEmpty() && m_rtHtml.isEmpty()) || !isVisible())
        return;
    const QString projectPath = projectPathOf(m_filePath);
    if (!m_plainText.isEmpty())
        BackgroundTask::get()->createMarkdownPreviewHtml5(projectPath, m_filePath, m_plainText, m_scrollRatio);
    else
        BackgroundTask::get()->createRichTextPreviewHtml5(projectPath, m_filePath, m_rtHtml, m_scrollRatio);
}

void PreviewHtml5Page::onPreviewHtml5FileCreated(const QString &previewFile, const QString &styleName)
{
    m_previewFile = previewFile;
    m_styleName = styleName;
    QtLog::debug() << "PreviewHtml5Page::onPreviewHtml5FileCreated - previewFile=" << previewFile
                   << " styleName=" << styleName;
    m_webView->setDocumentFolders(documentFolders());
    clearPanelMessage();
    // While the user types, the shown page usually differs from the new one
    // in a few blocks: those are replaced in place instead of a new load.
    if (!m_pageUpdater->showFile(previewFile)) {
        m_webView->scrollToRatio(m_scrollRatio);
        return;
    }
    // Blocks replaced in place leave the view where it is, which is where
    // an editor that cannot scroll wants it.
    if (m_keepPlace)
        return;
    // Replaced in place: the page lays its blocks out again when it is next
    // painted or asked where it stands. A long page takes a while for each,
    // so the scroll waits for the next turn of the event loop instead of
    // adding its layout to the replacement's time.
    QTimer::singleShot(0, this, [this, previewFile] {
        if (previewFile == m_previewFile)
            m_webView->scrollToRatio(m_scrollRatio);
    });
}

void PreviewHtml5Page::onPageOnScreen(const QString &previewFile)
{
    if (previewFile.isEmpty() || previewFile != m_awaitedPreviewFile)
        return;
    m_awaitedPreviewFile.clear();
    if (m_panelMessage.isEmpty())
        m_webView->show();
}

void PreviewHtml5Page::onScrollRatioChanged(const QString &, const QString &filePath, double scrollRatio)
{
    // An editor that cannot scroll (0 / 0) leaves the preview where it is.
    if (filePath != m_filePath || !qIsFinite(scrollRatio))
        return;
    m_scrollRatio = scrollRatio;
    m_keepPlace = false;
    m_webView->scrollToRatio(m_scrollRatio);
}

void PreviewHtml5Page::onPreviewNotFound()
{
    if (isVisible())
        setPanelMessage(tr("No Preview"));
}

void PreviewHtml5Page::applyCurrentAppearance()
{
    if (isVisible() && !m_filePath.isEmpty() && !m_plainText.isEmpty()) {
        m_previewCreatingTimer->stop();
        m_previewCreatingTimer->start();
    }
    update();
}

void PreviewHtml5Page::applyCurrentLanguage()
{
    if (!m_panelMessage.isEmpty())
        setPanelMessage(tr("No Preview"));
}

void PreviewHtml5Page::setPanelMessage(const QString &text)
{
    m_webView->hide();
    m_panelMessage = text;
    update();
}

void PreviewHtml5Page::clearPanelMessage()
{
    if (m_awaitedPreviewFile.isEmpty())
        m_webView->show();
    m_panelMessage.clear();
    update();
}

void PreviewHtml5Page::paintEvent(QPaintEvent *event)
{
    if (m_panelMessage.isEmpty()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (Appearance *appearance = Appearance::current())
        painter.setPen(appearance->foregroundDisabled);
    painter.drawText(rect(), Qt::AlignCenter, m_panelMessage);
}

void PreviewHtml5Page::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A long page emptied while hidden comes back from the last request,
    // loaded in parts (the window usually asks for a new one as well; both
    // wait for the same quiet).
    if (m_pageUpdater->setViewHidden(false) && (!m_plainText.isEmpty() || !m_rtHtml.isEmpty())) {
        m_previewCreatingTimer->stop();
        m_previewCreatingTimer->start();
    }
}

void PreviewHtml5Page::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Not for a minimised window, whose page keeps its width.
    if (!event->spontaneous())
        m_pageUpdater->setViewHidden(true);
}

void PreviewHtml5Page::onPreviewStyleChanging(const QString &styleName, const QString &styleContent,
                                              bool globalDefault)
{
    if (!globalDefault) {
        // A document outside every open project has no database to hold its
        // choice: it keeps showing the global default style.
        const QString projectPath = projectPathOf(m_filePath);
        if (!projectPath.isEmpty() && !m_filePath.isEmpty()) {
            const auto database = ProjectConfigDatabase::create(projectPath);
            FileMetadata::Ptr found = database->fileMetadataDao.findByFullPath(m_filePath);
            FileMetadata metadata = found ? *found : FileMetadata(m_filePath);
            metadata.setPreviewStyle(styleName);
            database->fileMetadataDao.addOrUpdate(metadata);
        } else {
            QtLog::debug() << "PreviewHtml5Page::onPreviewStyleChanging - no project, filePath=" << m_filePath;
        }
    }
    if (!PreviewStyle::isBuiltIn(styleName) && !styleContent.isEmpty()) {
        PreviewStyle::saveCustomStyleContent(styleName, styleContent);
        emit SignalBus::get()->backupRequested();
    }
    emit SignalBus::get()->previewRefreshRequired();
}

void PreviewHtml5Page::onShowPreviewCustomiseStyle(bool globalDefault)
{
    PreviewCustomiseDialog *dialog = nullptr;
    if (globalDefault) {
        if (!m_globalCustomiseDialog)
            m_globalCustomiseDialog = new PreviewCustomiseDialog(nullptr, QString(), this);
        dialog = m_globalCustomiseDialog;
    } else {
        if (m_customiseDialog) {
            m_customiseDialog->close();
            m_customiseDialog->deleteLater();
        }
        m_customiseDialog = new PreviewCustomiseDialog(m_projectsTreeModel, m_filePath, window());
        dialog = m_customiseDialog;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void PreviewHtml5Page::onPreviewShowDocInfo()
{
    auto *dialog = new DocInfoDialog(m_filePath, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ModalCallProvider::get()->execDialog(*dialog);
}

PreviewExporter *PreviewHtml5Page::preparedExporter()
{
    m_exporter->setDocument(m_filePath, m_previewFile, documentFolders());
    return m_exporter;
}

void PreviewHtml5Page::onPreviewSaveAsPdf()
{
    preparedExporter()->saveAsPdf();
}

void PreviewHtml5Page::onPreviewSaveAsPdfSettings()
{
    preparedExporter()->saveAsPdfSettings();
}

void PreviewHtml5Page::onPreviewSaveAsPicture()
{
    preparedExporter()->saveAsPicture();
}

void PreviewHtml5Page::onPreviewSaveAsPictureSettings()
{
    preparedExporter()->saveAsPictureSettings();
}
