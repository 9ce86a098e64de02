/*
 * Shows the preview page in a web view and decides what its links and menu entries do. Mouse and
 * key handlers tell m_gesture what the user did; when the page reports a link, onLinkRequested()
 * asks m_gesture whether the user followed it, and linkActionFor() picks the outcome. The entries
 * for saving and styles pass the request on through SignalBus, while the rich text copies call
 * functions inside the page. onPreviewHtml5FileCreated() stores the current file and style, which
 * the menu reads when it opens.
 */
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewPictureVersion.h"

#include "app/helpers/ClipboardProxy.h"
#include "app/preview/PreviewNetworkAccess.h"
#include "app/preview/PreviewWebPage.h"
#include "app/preview/ViewPageSourceDialog.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/qss/CustomQss.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "core/html/HtmlUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QtMath>

namespace {
// Together, 50 waits of 100 ms let printToPdfByteArray() wait up to 5 seconds.
const int QY_PDF_READ_RETRIES = 50;
const int QY_PDF_READ_WAIT_MS = 100;
const int QY_OPEN_IN_BROWSER_DELAY_MS = 100;
} // namespace

// The menu belongs to the parent widget when there is one, otherwise to the view. The page
// receives m_networkAccess, so that object has to exist before it.
CustomQtWebView::CustomQtWebView(QWidget *parent)
    : QWebView(parent)
    , m_contextMenu(new QMenu(parent ? parent : this))
    , m_previewStyleGroup(new QActionGroup(this))
    , m_networkAccess(new PreviewNetworkAccess(this))
    , m_page(new PreviewWebPage(m_networkAccess, this))
{
    // settings() returns the settings of the view's page, so applySafeSettings() has to come after
    // the page is set; called earlier, it would configure another page.
    setPage(m_page);
    applySafeSettings();
    // Creates the actions that applyCurrentLanguage() labels and the connections below use, so it
    // comes before both.
    buildMenu();
    applyCurrentAppearance();
    applyCurrentLanguage();

    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &CustomQtWebView::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &CustomQtWebView::applyCurrentLanguage);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &CustomQtWebView::onContextMenuAboutToShow);
    connect(m_actionCopyPlainText, &QAction::triggered, this, &CustomQtWebView::onActionCopyPlainTextTriggered);
    connect(m_actionCopyRichText, &QAction::triggered, this, &CustomQtWebView::onActionCopyRichTextTriggered);
    connect(m_actionCopyPageAsRichText, &QAction::triggered, this,
            &CustomQtWebView::onActionCopyPageAsRichTextTriggered);
    connect(m_actionSelectAll, &QAction::triggered, this, &CustomQtWebView::onActionSelectAllTriggered);
    connect(m_actionSaveAsPdf, &QAction::triggered, this, &CustomQtWebView::onActionSaveAsPdfTriggered);
    connect(m_actionSaveAsPdfSettings, &QAction::triggered, this,
            &CustomQtWebView::onActionSaveAsPdfSettingsTriggered);
    connect(m_actionSaveAsPicture, &QAction::triggered, this, &CustomQtWebView::onActionSaveAsPictureTriggered);
    connect(m_actionSaveAsPictureSettings, &QAction::triggered, this,
            &CustomQtWebView::onActionSaveAsPictureSettingsTriggered);
    connect(m_previewStyleGroup, &QActionGroup::triggered, this, &CustomQtWebView::onActionPreviewStyleTriggered);
    connect(m_actionCustomisePreviewStyle, &QAction::triggered, this,
            &CustomQtWebView::onActionCustomisePreviewStyleTriggered);
    connect(m_actionOpenInBrowser, &QAction::triggered, this, &CustomQtWebView::onActionOpenInBrowserTriggered);
    connect(m_actionViewPageSource, &QAction::triggered, this, &CustomQtWebView::onActionViewPageSourceTriggered);
    connect(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated, this,
            &CustomQtWebView::onPreviewHtml5FileCreated);
    connect(SignalBus::get(), &SignalBus::copyMenuSelected, this, &CustomQtWebView::onCopyMenuSelected);
}

void CustomQtWebView::applySafeSettings()
{
    // Scripts run for the preview's own script files only: a document's
    // scripts are not in its page (PreviewScriptRemover), and the page's
    // content security policy allows no inline script. Neither may open a
    // window, touch the clipboard or reach anything outside the document's
    // folders.
    QWebSettings *webSettings = settings();
    webSettings->setAttribute(QWebSettings::JavascriptEnabled, true);
    webSettings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    webSettings->setAttribute(QWebSettings::JavascriptCanCloseWindows, false);
    webSettings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    webSettings->setAttribute(QWebSettings::PluginsEnabled, false);
    webSettings->setAttribute(QWebSettings::JavaEnabled, false);
    webSettings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    webSettings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    webSettings->setAttribute(QWebSettings::LocalStorageEnabled, false);
    webSettings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    webSettings->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    webSettings->setAttribute(QWebSettings::XSSAuditingEnabled, true);
    connect(m_page, &PreviewWebPage::linkRequested, this, &CustomQtWebView::onLinkRequested);
}

// A left press that m_gesture.press() turns down is accepted here and does not reach the base
// class, so the page does not see it. Other buttons go straight through.
void CustomQtWebView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_gesture.press(page(), event->pos())) {
        event->accept();
        return;
    }
    QWebView::mousePressEvent(event);
}

void CustomQtWebView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click.
    if (event->button() == Qt::LeftButton && !m_gesture.press(page(), event->pos())) {
        event->accept();
        return;
    }
    QWebView::mouseDoubleClickEvent(event);
}

// The order matters: release() is told first, the base class then delivers the click to the page,
// during which onLinkRequested() may take the gesture, and end() closes it afterwards. Ended
// sooner, a link the user clicked could no longer be told from one a script followed.
// keyPressEvent() ends its gesture last for the same reason.
void CustomQtWebView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_gesture.release(page(), event->pos());
    QWebView::mouseReleaseEvent(event);
    m_gesture.end();
}

void CustomQtWebView::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter on a focused link follows it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_gesture.activate(page())) {
        event->accept();
        return;
    }
    QWebView::keyPressEvent(event);
    m_gesture.end();
}

// Turns on the scaling of pictures to the view's width, given in device pixels: 800 logical pixels
// at a ratio of 1.5 make 1200. The flag stays set, so resizeEvent() keeps the width current from
// here on.
void CustomQtWebView::fitPicturesToView()
{
    m_fitPicturesToView = true;
    m_networkAccess->setPictureLimits(0, PreviewNetworkAccess::PICTURE_MAX_PIXELS);
    // A view not yet laid out learns its width from its first resize.
    if (isVisible())
        m_networkAccess->setViewWidth(qRound(width() * devicePixelRatioF()));
}

void CustomQtWebView::resizeEvent(QResizeEvent *event)
{
    // The pictures of the pages loaded from now on are scaled to the width
    // the page takes.
    if (m_fitPicturesToView)
        m_networkAccess->setViewWidth(qRound(event->size().width() * devicePixelRatioF()));
    QWebView::resizeEvent(event);
}

CustomQtWebView::LinkAction CustomQtWebView::linkActionFor(const QUrl &url, const QUrl &pageUrl, bool userClick,
                                                           const QStringList &documentFolders)
{
    // The page's own places: the preview scrolls there.
    if (url.hasFragment() && !pageUrl.isEmpty()
        && url.adjusted(QUrl::RemoveFragment) == pageUrl.adjusted(QUrl::RemoveFragment))
        return LinkAction::ScrollToAnchor;
    // A script of the document clicks no link for the user.
    if (!userClick)
        return LinkAction::Refuse;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return url.host().isEmpty() && scheme != QLatin1String("mailto") ? LinkAction::Refuse
                                                                         : LinkAction::OpenOnDesktop;
    if (!url.isLocalFile())
        return LinkAction::Refuse;
    // A document of the project opens in its own tab; no other local file
    // leaves the preview.
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // canonicalFilePath() resolves symbolic links and ".." and is empty for a file that does not
    // exist, so the tests from here on see the real location.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !ProjectNodeType::isDocumentFile(path))
        return LinkAction::Refuse;
    for (const QString &folder : documentFolders) {
        // The folder is resolved the same way as the file, so both compare in one form. The added
        // slash keeps neighbours apart: root /d/notes accepts /d/notes/a.md but not
        // /d/notes2/a.md. A folder that does not exist gives an empty root, which would match any
        // path starting with a slash, so it is skipped.
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
            return LinkAction::OpenInApplication;
    }
    return LinkAction::Refuse;
}

void CustomQtWebView::onLinkRequested(const QUrl &url)
{
    QWebFrame *frame = page()->mainFrame();
    const LinkAction action = linkActionFor(url, frame->url(), m_gesture.take(url), m_documentFolders);
    QtLog::debug() << "CustomQtWebView::onLinkRequested - url=" << url.toString() << ", action=" << int(action);
    switch (action) {
    case LinkAction::ScrollToAnchor:
        // The fragment is decoded, so #my%20part looks for the anchor "my part".
        frame->scrollToAnchor(url.fragment(QUrl::FullyDecoded));
        break;
    case LinkAction::OpenOnDesktop:
        QDesktopServices::openUrl(url);
        break;
    case LinkAction::OpenInApplication:
        emit SignalBus::get()->openingFileTab(QFileInfo(url.toLocalFile()).canonicalFilePath(), true);
        break;
    case LinkAction::Refuse:
        QtLog::info() << "CustomQtWebView::onLinkRequested - refused: " << url.toString();
        break;
    }
}

void CustomQtWebView::buildMenu()
{
    m_actionCopyPlainText = new QAction(this);
    m_actionCopyPlainText->setShortcut(QKeySequence::Copy);
    m_actionCopyRichText = new QAction(this);
    m_actionCopyPageAsRichText = new QAction(this);
    m_actionSelectAll = new QAction(this);
    m_actionSelectAll->setShortcut(QKeySequence::SelectAll);
    m_actionSaveAsPdf = new QAction(this);
    m_actionSaveAsPdf->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    m_actionSaveAsPdfSettings = new QAction(this);
    m_actionSaveAsPdfSettings->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+S")));
    m_actionSaveAsPicture = new QAction(this);
    m_actionSaveAsPicture->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    m_actionSaveAsPictureSettings = new QAction(this);
    m_actionSaveAsPictureSettings->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+P")));
    m_previewStyleGroup->setExclusive(true);
    m_actionCustomisePreviewStyle = new QAction(this);
    m_actionOpenInBrowser = new QAction(this);
    m_actionViewPageSource = new QAction(this);

    m_contextMenu->addAction(m_actionCopyPlainText);
    m_contextMenu->addAction(m_actionCopyRichText);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actionCopyPageAsRichText);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actionSelectAll);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actionSaveAsPdf);
    m_contextMenu->addAction(m_actionSaveAsPdfSettings);
    m_contextMenu->addAction(m_actionSaveAsPicture);
    m_contextMenu->addAction(m_actionSaveAsPictureSettings);
    m_contextMenu->addSeparator();
    // Marks the place of the style entries: onContextMenuAboutToShow() inserts them before this
    // separator, which puts them between it and the one above.
    m_styleSeparator = m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actionCustomisePreviewStyle);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actionOpenInBrowser);
    m_contextMenu->addAction(m_actionViewPageSource);
}

// Builds a call that does nothing on a page without scrollToRatio(). arg() writes the number with
// a decimal point in any locale, so 0.25 gives scrollToRatio(0.25). A finite ratio is passed on as
// it is, without being held to a range.
QString CustomQtWebView::scrollScript(double ratio)
{
    // An editor that cannot scroll reports 0 / 0: the top of the page.
    const double safeRatio = qIsFinite(ratio) ? ratio : 0.0;
    return QStringLiteral("if (typeof scrollToRatio !== \"undefined\") { scrollToRatio(%1); }").arg(safeRatio);
}

double CustomQtWebView::currentScrollRatio() const
{
    const QVariant ratio = page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("typeof currentScrollRatio === \"function\" ? currentScrollRatio() : 0"));
    // A result that is no number converts to 0. Values outside the range are held to it, so 1.2
    // becomes 1.0 and -0.1 becomes 0.0.
    const double value = ratio.toDouble();
    return qIsFinite(value) ? qBound(0.0, value, 1.0) : 0.0;
}

void CustomQtWebView::scrollToRatio(double ratio)
{
    page()->mainFrame()->evaluateJavaScript(scrollScript(ratio));
}

// The folders are kept in two places that have to agree: m_documentFolders settles which local
// documents a link may open, and m_networkAccess gets the same list for the page's requests.
void CustomQtWebView::setDocumentFolders(const QStringList &folders)
{
    m_documentFolders = folders;
    m_networkAccess->setDocumentFolders(folders);
}

void CustomQtWebView::printPage(const QString &filePath, const QPageLayout &pageLayout)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(filePath);
    printer.setPageLayout(pageLayout);
    print(&printer);
}

void CustomQtWebView::printToPdf(const QString &filePath, const QPageLayout &pageLayout)
{
    printPage(filePath, pageLayout);
    emit pdfPrintingFinished(filePath, true);
}

// Prints to the file and reads it back. An empty read counts as not ready: a file that is filled
// by the third read costs two waits, 200 ms. The waits block the calling thread. If the file stays
// empty through all retries, the result is empty, and that is the only sign of failure. The file
// itself is left in place.
QByteArray CustomQtWebView::printToPdfByteArray(const QString &filePath, const QPageLayout &pageLayout)
{
    printPage(filePath, pageLayout);
    QByteArray bytes = FileUtils::readFileToByteArray(filePath);
    for (int attempt = 0; bytes.isEmpty() && attempt < QY_PDF_READ_RETRIES; ++attempt) {
        QtLog::debug() << "CustomQtWebView::printToPdfByteArray - file not ready: " << filePath;
        QThread::msleep(QY_PDF_READ_WAIT_MS);
        bytes = FileUtils::readFileToByteArray(filePath);
    }
    return bytes;
}

void CustomQtWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QtLog::debug() << "CustomQtWebView::contextMenuEvent - pos=" << event->globalPos();
    // Opening the menu emits aboutToShow, so onContextMenuAboutToShow() brings the entries up to
    // date before they are seen.
    ModalCallProvider::get()->execMenu(*m_contextMenu, event->globalPos());
    event->accept();
}

void CustomQtWebView::applyCurrentAppearance()
{
    m_contextMenu->setStyleSheet(CustomQss::get()->menuQss());
}

void CustomQtWebView::applyCurrentLanguage()
{
    m_actionCopyPlainText->setText(tr("Copy Plain Text"));
    m_actionCopyRichText->setText(tr("Copy Rich Text"));
    m_actionCopyPageAsRichText->setText(tr("Copy Page as Rich Text"));
    m_actionSelectAll->setText(tr("Select All"));
    m_actionSaveAsPdf->setText(tr("Save as PDF"));
    m_actionSaveAsPdfSettings->setText(tr("Save as PDF Settings..."));
    m_actionSaveAsPicture->setText(tr("Save as Picture"));
    m_actionSaveAsPictureSettings->setText(tr("Save as Picture Settings..."));
    m_actionCustomisePreviewStyle->setText(tr("Customise Preview Style..."));
    m_actionOpenInBrowser->setText(tr("Open in Browser..."));
    m_actionViewPageSource->setText(tr("View Page Source..."));
}

void CustomQtWebView::onContextMenuAboutToShow()
{
    const bool selected = hasSelection();
    m_actionCopyPlainText->setEnabled(selected);
    m_actionCopyRichText->setEnabled(selected);

    // The style entries are made anew at each opening, so styles added or removed meanwhile are
    // taken into account. An action leaves the menu and the group before it is deleted, and the
    // list is cleared next because its pointers are no longer valid.
    for (QAction *action : qAsConst(m_previewStyleActions)) {
        m_contextMenu->removeAction(action);
        m_previewStyleGroup->removeAction(action);
        delete action;
    }
    m_previewStyleActions.clear();
    const QStringList names = PreviewStyle::systemStyles() + PreviewStyle::customStyles();
    for (const QString &name : names) {
        auto *action = new QAction(name, this);
        action->setData(name);
        action->setCheckable(true);
        m_previewStyleGroup->addAction(action);
        // Done after joining the group, so that its exclusivity applies. setChecked() does not
        // emit triggered, so marking the current style requests no style change.
        action->setChecked(name.compare(m_styleName, Qt::CaseInsensitive) == 0);
        m_previewStyleActions.append(action);
        m_contextMenu->insertAction(m_styleSeparator, action);
    }

    // m_previewFile is empty until a preview has been reported, and the file may have gone since;
    // both entries are then disabled.
    const bool previewExists = !m_previewFile.isEmpty() && QFileInfo::exists(m_previewFile);
    m_actionOpenInBrowser->setEnabled(previewExists);
    m_actionViewPageSource->setEnabled(previewExists);
}

// Runs a function of the page and puts the HTML it returns on the clipboard. withoutVersions() is
// applied before the pictures are turned into data, so the conversion works on its result and not
// on the addresses the page holds.
void CustomQtWebView::copyScriptResultAsHtml(const QString &script)
{
    const QString html = page()->mainFrame()->evaluateJavaScript(script).toString();
    // A picture the preview cannot put in as data keeps the address the page
    // was written with.
    const QString withPictures = HtmlUtils::convertImgPathsToDataUrls(PreviewPictureVersion::withoutVersions(html));
    QtLog::debug() << "CustomQtWebView::copyScriptResultAsHtml - html length=" << withPictures.size();
    ClipboardProxy::get()->setHtml(withPictures);
}

void CustomQtWebView::onActionCopyPlainTextTriggered()
{
    triggerPageAction(QWebPage::Copy);
}

void CustomQtWebView::onActionCopyRichTextTriggered()
{
    copyScriptResultAsHtml(QStringLiteral("getHtmlOfSelection()"));
}

void CustomQtWebView::onActionCopyPageAsRichTextTriggered()
{
    copyScriptResultAsHtml(QStringLiteral("getHtmlOfPageContent()"));
}

void CustomQtWebView::onActionPreviewStyleTriggered(QAction *action)
{
    emit SignalBus::get()->previewStyleChanging(action->data().toString(), QString(), false);
}

void CustomQtWebView::onActionCustomisePreviewStyleTriggered()
{
    emit SignalBus::get()->showPreviewCustomiseStyle(false);
}

void CustomQtWebView::onActionSelectAllTriggered()
{
    triggerPageAction(QWebPage::SelectAll);
}

void CustomQtWebView::onActionSaveAsPdfTriggered()
{
    emit SignalBus::get()->previewSaveAsPdf();
}

void CustomQtWebView::onActionSaveAsPdfSettingsTriggered()
{
    emit SignalBus::get()->previewSaveAsPdfSettings();
}

void CustomQtWebView::onActionSaveAsPictureTriggered()
{
    emit SignalBus::get()->previewSaveAsPicture();
}

void CustomQtWebView::onActionSaveAsPictureSettingsTriggered()
{
    emit SignalBus::get()->previewSaveAsPictureSettings();
}

void CustomQtWebView::onActionOpenInBrowserTriggered()
{
    // The address is read when the timer fires, not when the entry is chosen. With the view as
    // context object, the call is dropped if the view is destroyed within the 100 ms.
    QTimer::singleShot(QY_OPEN_IN_BROWSER_DELAY_MS, this, [this]() { QDesktopServices::openUrl(url()); });
}

void CustomQtWebView::onActionViewPageSourceTriggered()
{
    // The source is read from the file at this moment, not from the page in memory, so changes
    // that scripts made to the page do not show.
    const QString html = FileUtils::readFileToString(m_previewFile);
    auto *dialog = new ViewPageSourceDialog(html, parentWidget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Only stores the two values: the next opening of the menu uses the name for the check mark and
// the file to enable its entries.
void CustomQtWebView::onPreviewHtml5FileCreated(const QString &previewFile, const QString &styleName)
{
    m_previewFile = previewFile;
    m_styleName = styleName;
}

// The signal reaches every connected view, so the focus decides which one copies; without the
// test, several views would write to the clipboard in turn.
void CustomQtWebView::onCopyMenuSelected()
{
    QtLog::debug() << "CustomQtWebView::onCopyMenuSelected - hasFocus=" << hasFocus();
    if (hasFocus())
        triggerPageAction(QWebPage::Copy);
}
