/*
 * Runs the status bar: toggles for the tool pages, a progress panel, the document counts and one
 * button per exported output. Requests, progress and results arrive as signals from SignalBus and
 * BackgroundTask, and toggle clicks leave through the bar's own signals. An export result first
 * closes the progress panel through the bus, then adds a file button, which removes itself shortly
 * after it is clicked. Width is the shared resource: the oldest visible file buttons are hidden
 * when space runs short, and a resize can bring them back. Explicitly hidden state, tested with
 * isHidden, decides what takes up room and whether the bar stays open.
 */
#include "app/bottombar/BottomBar.h"

#include "app/export/UserRecentChoice.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/pdf/PdfUtils.h"
#include "utils/widgets/BarButtonWidget.h"
#include "utils/widgets/QtBusyIndicator.h"
#include "utils/widgets/ResizableElidedLabel.h"

#include "QyVersion.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

// The widgets must exist before the signals are connected and the colours applied, because the
// slots use the member pointers without null checks.
BottomBar::BottomBar(QWidget *parent)
    : BorderedPanel(parent)
{
    buildForm();
    // Replaces the height of 36 given in buildForm, so the bar is 35 high whatever its layout asks
    // for.
    setFixedHeight(BAR_HEIGHT);
    setTopBorderWidth(1);

    m_btnFind = createButton(tr("Find"), QStringLiteral(":/icons/search.svg"));
    m_btnRun = createButton(tr("Run Status"), QStringLiteral(":/icons/toolbar_run_14x14.svg"));
    m_btnExport = createButton(tr("Export Log"), QStringLiteral(":/icons/toolbar_export_14x14.svg"));
    m_btnPublish = createButton(tr("Publish Log"), QStringLiteral(":/icons/toolbar_publish_14x14.svg"));
    m_btnFind->setObjectName(QStringLiteral("toggleFind"));
    m_btnRun->setObjectName(QStringLiteral("toggleRunStatus"));
    m_btnExport->setObjectName(QStringLiteral("toggleExportLog"));
    m_btnPublish->setObjectName(QStringLiteral("togglePublishLog"));
    // Find is left out on purpose of this list: it does not count as an open tool page,
    // collapseToolPage leaves it alone, and clicking another toggle does not uncheck it.
    m_toolPageButtons = {m_btnRun, m_btnExport, m_btnPublish};
    for (BarButtonWidget *toggle : {m_btnFind, m_btnRun, m_btnExport, m_btnPublish}) {
        m_layoutLeftButtons->addWidget(toggle);
        connect(toggle, &BarButtonWidget::clicked, this, [this, toggle]() { onToggleClicked(toggle); });
    }

    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &BottomBar::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &BottomBar::applyCurrentLanguage);

    BackgroundTask *task = BackgroundTask::get();
    connect(task, &BackgroundTask::wordsCounted, this, &BottomBar::onWordsCounted);
    // A failed export gets no button and its file is not touched.
    connect(task, &BackgroundTask::documentPdfFileExported, this, [this](const QString &path, bool success) {
        // A failure still has to close the panel, or the busy indicator would go on turning for a
        // job that has ended.
        if (success)
            onPdfFileExported(path);
        else
            closeProgressDisplay();
    });
    connect(task, &BackgroundTask::projectPdfFilesExported, this,
            [this](const QString &folder, bool singlePdf, const QString &singleFile, bool openAfter, bool success) {
                if (success)
                    onProjectPdfFilesExported(folder, singlePdf, singleFile, openAfter);
                else
                    closeProgressDisplay();
            });
    connect(m_btnClose, &SvgWidget::mouseReleased, this, &BottomBar::onBtnCloseClicked);

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::wordsCountNotFound, this, &BottomBar::onWordsCountNotFound);
    // Emitted before the workspace tells whether the tab shows a document.
    connect(bus, &SignalBus::currentTabChanged, this, [this]() { m_documentShown = true; });
    connect(bus, &SignalBus::projectBuildRequested, this, &BottomBar::onProjectBuildRequested);
    connect(bus, &SignalBus::projectRunRequested, this, &BottomBar::onProjectRunRequested);
    connect(bus, &SignalBus::projectPublishRequested, this, &BottomBar::onProjectPublishRequested);
    connect(bus, &SignalBus::pdfFileExported, this, &BottomBar::onPdfFileExported);
    connect(bus, &SignalBus::pictureFileExported, this, &BottomBar::onPictureFileExported);
    connect(bus, &SignalBus::otherFileExported, this, &BottomBar::onOtherFileExported);
    connect(bus, &SignalBus::showProgressNotification, this, &BottomBar::onShowProgressNotification);
    connect(bus, &SignalBus::updateProgressNotification, this, &BottomBar::onUpdateProgressNotification);

    // Has to come last, since it colours the labels, the indicator and all four toggles.
    applyCurrentAppearance();
}

BottomBar::~BottomBar() = default;

// Lays the bar out from left to right: buttons, a stretch, the progress panel, the counts and the
// close button. The constructor adds the toggles to the left layout afterwards, so this must run
// first.
void BottomBar::buildForm()
{
    setObjectName(QStringLiteral("BottomBar"));
    resize(880, 36);
    m_rootLayout = new QHBoxLayout(this);
    m_rootLayout->setObjectName(QStringLiteral("rootLayout"));
    m_rootLayout->setContentsMargins(0, 0, 10, 0);

    m_layoutLeftButtons = new QHBoxLayout();
    m_layoutLeftButtons->setObjectName(QStringLiteral("layoutLeftButtons"));
    m_layoutLeftButtons->setSpacing(0);
    // The top margin of 1 matches the width of the top border, so the buttons do not cover the
    // line.
    m_layoutLeftButtons->setContentsMargins(0, 1, 0, 0);
    m_rootLayout->addLayout(m_layoutLeftButtons);
    m_rootLayout->addStretch(1);

    m_panelProgress = new QWidget(this);
    m_panelProgress->setObjectName(QStringLiteral("panelProgress"));
    m_panelProgress->setMaximumWidth(480);
    auto *progressLayout = new QHBoxLayout(m_panelProgress);
    progressLayout->setObjectName(QStringLiteral("horizontalLayout"));
    progressLayout->setContentsMargins(0, 0, 0, 0);
    m_busyIndicator = new QtBusyIndicator(m_panelProgress);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->setFixedSize(20, 20);
    m_busyIndicator->setAnimationDelay(60);
    m_busyIndicator->startAnimation();
    m_labelProgressMsg = new ResizableElidedLabel(m_panelProgress);
    m_labelProgressMsg->setObjectName(QStringLiteral("labelProgressMsg"));
    m_labelProgressMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_progressBar = new QProgressBar(m_panelProgress);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMaximumWidth(480);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    // The range is the percentage scale of the progress signal; onUpdateProgressNotification
    // compares against this maximum.
    m_progressBar->setRange(0, 100);
    progressLayout->addWidget(m_busyIndicator, 0);
    // The message gets four parts of the spare width for each part of the progress bar, which is
    // capped at 480.
    progressLayout->addWidget(m_labelProgressMsg, 4);
    progressLayout->addWidget(m_progressBar, 1);
    m_rootLayout->addWidget(m_panelProgress, 1);
    // A hidden panel takes no room in the layout, so the show functions have to ask makeRoomFor
    // for its width before it appears.
    m_panelProgress->hide();

    m_labelCounting = new QLabel(this);
    m_labelCounting->setObjectName(QStringLiteral("labelCounting"));
    QFont countingFont = m_labelCounting->font();
    countingFont.setPixelSize(13);
    m_labelCounting->setFont(countingFont);
    m_rootLayout->addWidget(m_labelCounting);

    m_btnClose = new SvgButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setFixedSize(18, 18);
    m_btnClose->setIconSize(18, 18);
    m_btnClose->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    m_rootLayout->addWidget(m_btnClose);
}

BarButtonWidget *BottomBar::createButton(const QString &text, const QString &svgFileName)
{
    auto *button = new BarButtonWidget(this);
    button->setText(text);
    button->setSvgFilename(svgFileName);
    button->setThickness(BAR_HEIGHT);
    button->setAnimationDelay(60);
    button->setAnimationCycles(5);
    // Hidden explicitly, so that showing the bar does not bring the toggle along. The tool-page
    // toggles appear through showToggle.
    button->hide();
    return button;
}

void BottomBar::appleButtonStyle(BarButtonWidget *button)
{
    const Appearance *appearance = Appearance::current();
    button->setTextColorDefault(appearance->statusBarButtonForeground);
    button->setTextColorChecked(appearance->statusBarButtonForegroundSelected);
    button->setTextColorHovered(appearance->statusBarButtonForegroundSelected);
    button->setBackgroundDefault(appearance->statusBarButtonBackground);
    button->setBackgroundChecked(appearance->statusBarButtonBackgroundPressed);
    button->setBackgroundHovered(appearance->statusBarButtonBackgroundHovered);
    button->setBackgroundHighlight(appearance->statusBarButtonBackgroundHighlight);
    button->setSeparatorColor(appearance->separatorColor);
    button->setSvgColor(appearance->statusBarButtonForeground);
}

// Runs at construction and after each change of appearance. It covers hidden file buttons too, as
// they may come back on a resize. File buttons listen for the change themselves, but only to
// colour their label and menu button; their base colours are set here.
void BottomBar::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setTopBorderColor(appearance->separatorColor);
    setBackgroundColor(appearance->statusBarBackground);
    // The hovered colour equals the normal one, so the bar does not change under the mouse.
    setBackgroundColorHovered(appearance->statusBarBackground);
    m_busyIndicator->setColor(appearance->foreground);
    m_labelProgressMsg->setColor(appearance->foreground);
    QPalette palette = m_labelCounting->palette();
    palette.setColor(QPalette::WindowText, appearance->foreground);
    m_labelCounting->setPalette(palette);
    for (BarButtonWidget *toggle : {m_btnFind, m_btnRun, m_btnExport, m_btnPublish})
        appleButtonStyle(toggle);
    for (BottomBarFileButton *button : qAsConst(m_fileButtons))
        appleButtonStyle(button);
    update();
}

void BottomBar::applyCurrentLanguage()
{
    // The label is then rebuilt from the stored counts, because its translated text cannot be
    // converted in place.
    m_labelCounting->clear();
    m_btnFind->setText(tr("Find"));
    m_btnRun->setText(tr("Run Status"));
    m_btnExport->setText(tr("Export Log"));
    m_btnPublish->setText(tr("Publish Log"));
    updateCountingLabel();
}

// ---- Toggles ----

bool BottomBar::hasToolPageOpen() const
{
    for (BarButtonWidget *toggle : m_toolPageButtons) {
        if (toggle->checked())
            return true;
    }
    return false;
}

// Only checked toggles report, so calling this with no page open emits nothing.
void BottomBar::collapseToolPage()
{
    const QList<QPair<BarButtonWidget *, void (BottomBar::*)(bool)>> toggles = {
        {m_btnRun, &BottomBar::btnRunStateChanged},
        {m_btnExport, &BottomBar::btnBuildStateChanged},
        {m_btnPublish, &BottomBar::btnPublishStateChanged},
    };
    for (const auto &toggle : toggles) {
        if (!toggle.first->checked())
            continue;
        // The state changes before the signal goes out, so a receiver that asks hasToolPageOpen
        // already sees this toggle as closed.
        toggle.first->setChecked(false);
        // The table holds pointers to the signals, and emitting one is an ordinary member call
        // through that pointer.
        emit(this->*toggle.second)(false);
    }
}

// Makes the tool-page toggles exclusive without emitting any of the bar's signals for those it
// unchecks. Passing Find, which is not in the list, unchecks all of them.
void BottomBar::uncheckButtonsExcept(BarButtonWidget *button)
{
    for (BarButtonWidget *toggle : qAsConst(m_toolPageButtons)) {
        if (toggle != button && toggle->checked())
            toggle->setChecked(false);
    }
}

// Receivers hear only about the clicked toggle. If Run is checked and Publish is clicked, Run is
// unchecked silently and only btnPublishStateChanged is emitted, so a receiver must take it as
// replacing the page shown before. Export reports through btnBuildStateChanged.
void BottomBar::onToggleClicked(BarButtonWidget *button)
{
    uncheckButtonsExcept(button);
    const bool checked = button->checked();
    if (button == m_btnFind)
        emit btnFindStateChanged(checked);
    else if (button == m_btnRun)
        emit btnRunStateChanged(checked);
    else if (button == m_btnExport)
        emit btnBuildStateChanged(checked);
    else if (button == m_btnPublish)
        emit btnPublishStateChanged(checked);
}

void BottomBar::showToggle(BarButtonWidget *button)
{
    // A toggle already in the layout is counted in its minimum width; asking again would hide file
    // buttons for nothing.
    if (button->isHidden())
        makeRoomFor(button->minimumWidth());
    button->show();
    // The bar itself may have been hidden by its close button or after the last job, so each
    // request brings it back.
    show();
    button->startAnimation();
}

void BottomBar::onProjectBuildRequested()
{
    showToggle(m_btnExport);
}

void BottomBar::onProjectRunRequested()
{
    showToggle(m_btnRun);
}

void BottomBar::onProjectPublishRequested()
{
    showToggle(m_btnPublish);
}

void BottomBar::onBtnCloseClicked()
{
    // Hiding only the bar would let the toggles return with the next show(). Their checked state
    // is kept and no signal is emitted. File buttons are not hidden here, so they do come back
    // with the bar.
    for (BarButtonWidget *toggle : {m_btnFind, m_btnRun, m_btnExport, m_btnPublish})
        toggle->hide();
    PreferencesData::get()->setViewShowStatusBar(false, true);
    hide();
}

// ---- Progress ----

void BottomBar::onShowProgressNotification(bool showProgressBar, const QString &initMessage)
{
    m_busyIndicator->startAnimation();
    m_progressBar->setValue(0);
    m_progressBar->setVisible(showProgressBar);
    m_labelProgressMsg->setText(initMessage);
    // Set before the panel is measured, so that the room asked for below includes the message.
    m_labelProgressMsg->setMinimumWidth(200);
    // The panel's own minimum does not include the gap the root layout puts beside it, so one
    // spacing is added. A panel already shown is counted in the layout and needs no new room.
    if (m_panelProgress->isHidden())
        makeRoomFor(m_panelProgress->minimumSizeHint().width() + m_rootLayout->spacing());
    m_panelProgress->show();
    show();
}

void BottomBar::onProgressFailed(const QString &message)
{
    // The reason stays in sight; nothing is under way any more.
    m_busyIndicator->stopAnimation();
    m_progressBar->hide();
    m_labelProgressMsg->setText(message);
    // The panel may be hidden here, as a job can fail without having announced its start.
    if (m_panelProgress->isHidden())
        makeRoomFor(m_panelProgress->minimumSizeHint().width() + m_rootLayout->spacing());
    m_panelProgress->show();
    show();
}

// Three cases, tested in this order: a negative percentage on an unfinished job is a failure and
// keeps its message in sight, any other unfinished state updates the panel, and done closes it.
// When done is true, percent and message are ignored, which is why closeProgressDisplay can send 0
// and an empty text.
void BottomBar::onUpdateProgressNotification(const QString &message, int percent, bool done)
{
    if (!done && percent < 0) {
        onProgressFailed(message);
        return;
    }
    if (!done) {
        // Only values below 100 move the bar. After 40 and 99, a report of 100 leaves it at 99
        // while the message still changes; done then closes the panel.
        if (percent < m_progressBar->maximum())
            m_progressBar->setValue(percent);
        m_labelProgressMsg->setText(message);
        return;
    }
    QtLog::debug() << "BottomBar::onUpdateProgressNotification - done";
    m_panelProgress->hide();
    // The bar stays open while a tool-page toggle or a file button is still shown in it. Find
    // alone does not keep it open. isHidden is used because isVisible is false for each child
    // while the bar or its window is hidden.
    bool keep = false;
    for (BarButtonWidget *toggle : qAsConst(m_toolPageButtons))
        keep = keep || !toggle->isHidden();
    for (BottomBarFileButton *button : qAsConst(m_fileButtons))
        keep = keep || !button->isHidden();
    if (!keep)
        hide();
}

// Goes through the bus rather than calling the slot, so other listeners learn of the end as well.
// The bar's own connection brings it back to onUpdateProgressNotification.
void BottomBar::closeProgressDisplay()
{
    emit SignalBus::get()->updateProgressNotification(QString(), 0, true);
}

// ---- Counts ----

void BottomBar::onWordsCounted(int wordsCount, int charsCount, int blockCount)
{
    // A count that arrives while the bar is out of sight or no document is shown is dropped, not
    // stored for later.
    if (!isVisible() || !m_documentShown)
        return;
    m_wordsCount = wordsCount;
    m_charsCount = charsCount;
    m_linesCount = blockCount;
    updateCountingLabel();
}

void BottomBar::onWordsCountNotFound()
{
    m_documentShown = false;
    m_wordsCount = 0;
    m_charsCount = 0;
    m_linesCount = 0;
    m_labelCounting->clear();
}

void BottomBar::updateCountingLabel()
{
    // Passing the three strings in one arg call replaces the markers in a single pass, and a
    // translation may reorder them.
    m_labelCounting->setText(tr("%1 words, %2 chars, %3 lines")
                                 .arg(QString::number(m_wordsCount), QString::number(m_charsCount),
                                      QString::number(m_linesCount)));
}

// ---- Exported outputs ----

void BottomBar::openLocalFile(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void BottomBar::onPdfFileExported(const QString &pdfFilePath)
{
    // Closing the panel may hide the whole bar when nothing else is in it; insertFileButton shows
    // it again. It comes before the existence test so that a missing file also ends the progress
    // display.
    closeProgressDisplay();
    if (!insertFileButton(BottomBarFileButton::PdfFile, pdfFilePath))
        return;
    // A file that cannot be read or understood is left byte for byte as it is.
    QString error;
    // Stamping comes before opening, so the viewer does not load a file that is still to be
    // rewritten. A failure is only logged: the button stays and the file may still be opened.
    if (!PdfUtils::updateInfoInFile(pdfFilePath, QStringLiteral("Quillory %1").arg(getQyAppVersion()), &error))
        QtLog::warning() << "BottomBar::onPdfFileExported - file left unstamped, path=" << pdfFilePath
                         << ", reason=" << error;
    if (UserRecentChoice::get()->exportOpenPdfFile())
        openLocalFile(pdfFilePath);
}

void BottomBar::onPictureFileExported(const QString &pictureFilePath)
{
    closeProgressDisplay();
    // The order of the test matters: a picture that is missing gets no button and is not opened
    // either.
    if (insertFileButton(BottomBarFileButton::Picture, pictureFilePath) && UserRecentChoice::get()->exportOpenPicture())
        openLocalFile(pictureFilePath);
}

void BottomBar::onOtherFileExported(const QString &filePath)
{
    closeProgressDisplay();
    insertFileButton(BottomBarFileButton::OtherFile, filePath);
}

void BottomBar::onProjectPdfFilesExported(const QString &pdfFolderPath, bool singlePdf,
                                          const QString &singlePdfFilePath, bool openAfterExporting)
{
    // With done set, this ends the progress display just as closeProgressDisplay does.
    emit SignalBus::get()->updateProgressNotification(tr("Exported as PDF files."), 100, true);
    // One PDF for the whole project is shown as a file, several as their folder. Whether it opens
    // is decided by the caller's flag, not by the stored choice that onPdfFileExported reads.
    const QString path = singlePdf ? singlePdfFilePath : pdfFolderPath;
    const auto type = singlePdf ? BottomBarFileButton::PdfFile : BottomBarFileButton::PdfFolder;
    if (insertFileButton(type, path) && openAfterExporting)
        openLocalFile(path);
}

// ---- File buttons ----

bool BottomBar::insertFileButton(BottomBarFileButton::OutputType type, const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QtLog::warning() << "BottomBar::insertFileButton - no output at path=" << path;
        return false;
    }
    auto *button = new BottomBarFileButton(type, path, this);
    appleButtonStyle(button);
    button->setThickness(BAR_HEIGHT);
    button->setAnimationDelay(60);
    button->setAnimationCycles(5);
    // The button can be deleted before the timer fires, for example after two quick clicks, and
    // the guarded pointer then turns null. The delay also lets the button finish handling its own
    // click, whose handler was connected first and opens the output.
    QPointer<BottomBarFileButton> guard(button);
    connect(button, &BarButtonWidget::clicked, this, [this, guard]() {
        QTimer::singleShot(m_removalDelayMs, this, [this, guard]() {
            if (guard)
                removeFileButton(guard);
        });
    });
    button->startAnimation();
    // Tested before the new button joins the list, so the one hidden is an older button and never
    // the new one.
    if (!hasSpaceForNewFileButton())
        hideLastVisibleFileButton();
    // List and layout both take the new button at the front and must stay in the same order. Since
    // only the last visible button is ever hidden and only the first hidden one shown again, the
    // visible buttons form an unbroken run from the newest on.
    m_fileButtons.prepend(button);
    m_layoutLeftButtons->insertWidget(0, button);
    button->show();
    show();
    // Lays the bar out at once, so that later width tests read real widths and not those from
    // before the insertion.
    m_rootLayout->activate();
    return true;
}

void BottomBar::removeFileButton(BottomBarFileButton *button)
{
    // A second click within the delay schedules a second removal.
    if (!m_fileButtons.removeOne(button))
        return;
    m_layoutLeftButtons->removeWidget(button);
    button->hide();
    // Deletion waits for the event loop, so code still running on behalf of the button does not
    // lose it midway.
    button->deleteLater();
    if (m_fileButtons.isEmpty())
        hide();
}

int BottomBar::visibleFileButtonsWidth() const
{
    int width = 0;
    for (BottomBarFileButton *button : m_fileButtons) {
        if (!button->isHidden())
            width += button->width();
    }
    return width;
}

BottomBarFileButton *BottomBar::lastVisibleFileButton() const
{
    for (int i = m_fileButtons.size() - 1; i >= 0; --i) {
        if (!m_fileButtons.at(i)->isHidden())
            return m_fileButtons.at(i);
    }
    return nullptr;
}

// The new button does not exist yet, so the oldest visible one stands in for its width, or 0 if
// there is none. Example: a bar 1000 wide with counts of 150 and two buttons of 228 needs 150 +
// 456 + 228 = 834, which leaves 166, less than 300, so there is no space. At 1200 wide, 366 remain
// and it fits.
bool BottomBar::hasSpaceForNewFileButton() const
{
    const BottomBarFileButton *oldest = lastVisibleFileButton();
    const int needed = m_labelCounting->width() + visibleFileButtonsWidth() + (oldest ? oldest->width() : 0);
    return width() - needed >= FREE_SPACE;
}

void BottomBar::hideLastVisibleFileButton()
{
    if (BottomBarFileButton *oldest = lastVisibleFileButton())
        oldest->hide();
}

void BottomBar::resizeEvent(QResizeEvent *event)
{
    BorderedPanel::resizeEvent(event);
    adjustWidgetsOnResize();
}

// Changes at most one button per resize event, so a large jump in width is followed up by later
// events.
void BottomBar::adjustWidgetsOnResize()
{
    if (m_fileButtons.isEmpty())
        return;
    const int free = width() - m_labelCounting->width() - visibleFileButtonsWidth();
    BottomBarFileButton *oldestVisible = lastVisibleFileButton();
    if (oldestVisible && free < FREE_SPACE) {
        oldestVisible->hide();
        return;
    }
    for (BottomBarFileButton *button : qAsConst(m_fileButtons)) {
        if (!button->isHidden())
            continue;
        // The button's width is added to the limit so that it is not hidden again by the next
        // event. With 822 free and a button of 228, 822 > 528 holds and it is shown, leaving 594,
        // still above 300. The second test keeps the layout's minimum within the bar.
        if (free > button->width() + FREE_SPACE
            && m_rootLayout->minimumSize().width() + button->minimumSizeHint().width() <= width())
            button->show();
        // Only the newest hidden button is considered; if it does not fit, older ones are not
        // tried.
        break;
    }
}

// The bar never asks for more width than it has: before a toggle or the
// progress shows, the oldest file buttons give way to it, so that a long job
// started in a narrow window does not widen the window. The newest button
// stays.
void BottomBar::makeRoomFor(int extraWidth)
{
    // Example: at a width of 880 with a layout minimum of 700, 250 extra makes 950, so the oldest
    // button is hidden and the sum tested again. Each pass hides one button, so the loop ends,
    // possibly with the space still short once only the newest is left.
    while (m_rootLayout->minimumSize().width() + extraWidth > width()) {
        BottomBarFileButton *oldest = lastVisibleFileButton();
        if (!oldest || oldest == m_fileButtons.first())
            return;
        oldest->hide();
        // Drops the layout's cached sizes, so that the next test measures without the button just
        // hidden.
        m_rootLayout->invalidate();
    }
}
