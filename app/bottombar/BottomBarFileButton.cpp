/*
 * Shows one exported file or folder as a button that opens it with the desktop's default program,
 * and offers further actions in a popup menu. The output type, fixed at construction, selects the
 * icon, the action of a click and the menu entries shown. All menu actions are created once, and
 * their visibility and check marks are refreshed each time the menu opens. Ticking an "always
 * open" entry writes to the user's export choices, which later exports can read. Opening is
 * delayed and independent of the button, because the bar removes it soon after a click.
 */
#include "app/bottombar/BottomBarFileButton.h"

#include "app/export/UserRecentChoice.h"
#include "app/widgets/SvgButton.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/widgets/ResizableElidedLabel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

namespace {
// Shared by the test for a home page and the code that opens it, so both look for the same file.
const char *const FILE_BUTTON_HOME_PAGE = "index.html";
} // namespace

BottomBarFileButton::BottomBarFileButton(OutputType outputType, const QString &filePath, QWidget *parent)
    : BarButtonWidget(parent)
    , m_label(new ResizableElidedLabel(this))
    , m_btnMoreActions(new SvgButton(this))
    , m_choice(new UserRecentChoice(UserRecentChoice::get()))
    , m_menu(new QMenu(this))
    , m_outputType(outputType)
    , m_filePath(filePath)
{
    setObjectName(QStringLiteral("BottomBarFileButton"));
    resize(228, 39);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(10);
    // The left margin leaves the button's own icon free.
    layout->setContentsMargins(35, 0, 15, 0);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFixedWidth(150);
    m_btnMoreActions->setObjectName(QStringLiteral("btnMoreActions"));
    layout->addWidget(m_label);
    layout->addWidget(m_btnMoreActions);
    // Must precede applyCurrentLanguage, which sets the text of the actions created here.
    initContextMenu();

    // The base class text stays empty because the name is shown by the label, which can shorten it
    // in the middle and so keep the file extension readable.
    setText(QString());
    // A click is a single action here, unlike the bar's toggles, which keep a checked state.
    setCheckable(false);
    m_label->setElideMode(Qt::ElideMiddle);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label shows only the last part of the path, possibly shortened, so the tooltip carries
    // all of it.
    setToolTip(filePath);
    // A type without an icon gets no name either. For /tmp/out/book.pdf the label reads book.pdf;
    // a folder path must not end in a slash, since fileName() would then be empty.
    const QString icon = iconOf(outputType);
    if (!icon.isEmpty()) {
        setSvgFilename(icon);
        m_label->setText(QFileInfo(filePath).fileName());
    }
    m_btnMoreActions->setIconSize(18, 18);
    m_btnMoreActions->setFixedSize(24, 24);
    m_btnMoreActions->setSvgFilename(QStringLiteral(":/icons/chevron_up.svg"));

    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &BottomBarFileButton::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &BottomBarFileButton::applyCurrentLanguage);
    // Connected in the constructor and so ahead of the bar's own click handler: the opening is
    // scheduled before the removal.
    connect(this, &BarButtonWidget::clicked, this, &BottomBarFileButton::onOutputClicked);
}

BottomBarFileButton::~BottomBarFileButton()
{
    // The choice object is a child of the shared one, not of the button.
    delete m_choice;
}

// Takes a plain int, so a value outside the enumeration is possible and yields an empty string,
// which the constructor treats as no icon.
QString BottomBarFileButton::iconOf(int outputType)
{
    switch (outputType) {
    case PdfFile:
        return QStringLiteral(":/icons/file_pdf_14x14.svg");
    case Picture:
        return QStringLiteral(":/icons/file_image_14x14.svg");
    case OtherFile:
        return QStringLiteral(":/icons/file_other_14x14.svg");
    case PdfFolder:
        return QStringLiteral(":/icons/folder_open_14x14.svg");
    case WebsiteFolder:
        return QStringLiteral(":/icons/export_site_14x14.svg");
    default:
        return QString();
    }
}

QAction *BottomBarFileButton::addAction(const char *objectName, bool checkable)
{
    // The menu is made the parent because adding an action to a menu does not transfer ownership.
    // The actions go with the menu, and the menu with the button.
    auto *action = new QAction(m_menu);
    action->setObjectName(QLatin1String(objectName));
    action->setCheckable(checkable);
    m_menu->addAction(action);
    return action;
}

// Creates the entries for all output types, whatever the type of this button; onMenuAboutToShow
// picks those that apply. The order of creation is the order on screen. Texts are left to
// applyCurrentLanguage.
void BottomBarFileButton::initContextMenu()
{
    m_menu->setObjectName(QStringLiteral("fileButtonMenu"));
    m_actOpenPdfFile = addAction("actionOpenPdfFile", false);
    m_actAlwaysOpenPdfFile = addAction("actionAlwaysOpenPdfFile", true);
    m_actOpenPicture = addAction("actionOpenPicture", false);
    m_actAlwaysOpenPicture = addAction("actionAlwaysOpenPicture", true);
    m_actOpenFile = addAction("actionOpenFile", false);
    m_sepShowInFolder = m_menu->addSeparator();
    m_actShowInFolder = addAction("actionShowInFolder", false);
    m_actOpenPdfFolder = addAction("actionOpenPdfFolder", false);
    m_actAlwaysOpenPdfFolder = addAction("actionAlwaysOpenPdfFolder", true);
    m_actOpenHomePage = addAction("actionOpenHomePage", false);
    m_actOpenSiteFolder = addAction("actionOpenSiteFolder", false);
    m_sepSite = m_menu->addSeparator();
    m_actAlwaysOpenHomePage = addAction("actionAlwaysOpenHomePage", true);
    m_actAlwaysOpenSiteFolder = addAction("actionAlwaysOpenSiteFolder", true);

    // These entries differ only in their text: for each of them the target is the stored path.
    for (QAction *open : {m_actOpenPdfFile, m_actOpenPicture, m_actOpenFile, m_actOpenPdfFolder, m_actOpenSiteFolder})
        connect(open, &QAction::triggered, this, &BottomBarFileButton::openFileUrl);
    connect(m_actOpenHomePage, &QAction::triggered, this, &BottomBarFileButton::openHomePage);
    connect(m_actShowInFolder, &QAction::triggered, this,
            [this]() { BackgroundTask::get()->showInGraphicalShell(m_filePath); });
    // toggled fires on any change of the mark, also one made by code, so whoever sets a mark
    // without meaning to store it must block the signals.
    connect(m_actAlwaysOpenPdfFile, &QAction::toggled, m_choice, &UserRecentChoice::setExportOpenPdfFile);
    connect(m_actAlwaysOpenPicture, &QAction::toggled, m_choice, &UserRecentChoice::setExportOpenPicture);
    connect(m_actAlwaysOpenPdfFolder, &QAction::toggled, m_choice, &UserRecentChoice::setExportOpenPdfFolder);
    connect(m_actAlwaysOpenHomePage, &QAction::toggled, m_choice, &UserRecentChoice::setExportOpenHomePage);
    connect(m_actAlwaysOpenSiteFolder, &QAction::toggled, m_choice, &UserRecentChoice::setExportOpenSiteFolder);

    connect(m_menu, &QMenu::aboutToShow, this, &BottomBarFileButton::onMenuAboutToShow);
    connect(m_btnMoreActions, &SvgWidget::mouseReleased, this, [this](QMouseEvent *event) {
        // The event position is relative to the small button and has to be converted to screen
        // coordinates. exec runs its own event loop and returns when the menu closes.
        m_menu->exec(m_btnMoreActions->mapToGlobal(event->pos()));
    });
}

// Hides everything first, so that entries from the previous opening cannot linger, then shows the
// set for this type.
void BottomBarFileButton::onMenuAboutToShow()
{
    for (QAction *action : m_menu->actions())
        action->setVisible(false);
    QList<QAction *> shown;
    // Checked on disk at each opening, so the home page entries follow a file that was added or
    // deleted since the export.
    const bool homePage = hasHomePage();
    switch (m_outputType) {
    case PdfFile:
        shown = {m_actOpenPdfFile, m_actAlwaysOpenPdfFile, m_sepShowInFolder, m_actShowInFolder};
        break;
    case Picture:
        shown = {m_actOpenPicture, m_actAlwaysOpenPicture, m_sepShowInFolder, m_actShowInFolder};
        break;
    case OtherFile:
        shown = {m_actOpenFile, m_sepShowInFolder, m_actShowInFolder};
        break;
    case PdfFolder:
        shown = {m_actOpenPdfFolder, m_actAlwaysOpenPdfFolder};
        break;
    case WebsiteFolder:
        shown = {m_actOpenSiteFolder, m_sepSite, m_actAlwaysOpenSiteFolder};
        // Appending at the end does not place these entries last: this list only switches
        // visibility, and in the menu Open Home Page still stands above Open Website Folder.
        if (homePage)
            shown << m_actOpenHomePage << m_actAlwaysOpenHomePage;
        break;
    }
    for (QAction *action : shown)
        action->setVisible(true);

    // The marks are read afresh; setting them must not write the choice back.
    const QList<QPair<QAction *, bool>> marks = {
        {m_actAlwaysOpenPdfFile, m_choice->exportOpenPdfFile()},
        {m_actAlwaysOpenPicture, m_choice->exportOpenPicture()},
        {m_actAlwaysOpenPdfFolder, m_choice->exportOpenPdfFolder()},
        {m_actAlwaysOpenHomePage, m_choice->exportOpenHomePage()},
        {m_actAlwaysOpenSiteFolder, m_choice->exportOpenSiteFolder()},
    };
    for (const auto &mark : marks) {
        // Blocks the action for this one pass of the loop. Without it, setChecked would emit
        // toggled and call the setter with the value just read.
        const QSignalBlocker blocker(mark.first);
        mark.first->setChecked(mark.second);
    }
}

bool BottomBarFileButton::hasHomePage() const
{
    // isFile rejects a folder of that name. For an output at /out/site the path tested is
    // /out/site/index.html.
    return QFileInfo(QDir(m_filePath).filePath(QLatin1String(FILE_BUTTON_HOME_PAGE))).isFile();
}

// Only a website has a target other than its own path; files and PDF folders open directly.
void BottomBarFileButton::onOutputClicked()
{
    if (m_outputType == WebsiteFolder)
        openHomePage();
    else
        openFileUrl();
}

void BottomBarFileButton::openFileUrl()
{
    // The address is built now and copied into the timer's function, which therefore touches no
    // member of the button.
    const QUrl url = QUrl::fromLocalFile(m_filePath);
    // The bar deletes the button soon after a click; the timer must not
    // depend on it.
    QTimer::singleShot(OPEN_DELAY_MS, qApp, [url]() { QDesktopServices::openUrl(url); });
}

void BottomBarFileButton::openHomePage()
{
    // Falls back to the folder when there is no home page, so a click on a website still opens
    // something. The choice is made at the click, not when the delay ends.
    const QString target = hasHomePage() ? QDir(m_filePath).filePath(QLatin1String(FILE_BUTTON_HOME_PAGE)) : m_filePath;
    const QUrl url = QUrl::fromLocalFile(target);
    QTimer::singleShot(OPEN_DELAY_MS, qApp, [url]() { QDesktopServices::openUrl(url); });
}

// Covers only the label and the menu button; the bar sets the colours of the button itself.
void BottomBarFileButton::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    m_label->setColor(appearance->foreground);
    m_btnMoreActions->setSvgColorNormal(appearance->foreground);
    m_btnMoreActions->setSvgColorUnchecked(appearance->foreground);
    m_btnMoreActions->setSvgColorHovered(appearance->foreground);
    // Border and background are transparent at rest, so the menu button shows only its icon until
    // the mouse is over it.
    m_btnMoreActions->setBorderColorNormal(Qt::transparent);
    m_btnMoreActions->setBackgroundColorNormal(Qt::transparent);
    m_btnMoreActions->setBorderColorHovered(appearance->statusBarButtonBackgroundHovered);
    m_btnMoreActions->setBackgroundColorHovered(appearance->statusBarButtonBackgroundHovered);
    m_btnMoreActions->setBorderColorPressed(appearance->statusBarButtonBackgroundPressed);
    m_btnMoreActions->setBackgroundColorPressed(appearance->statusBarButtonBackgroundPressed);
    update();
}

// Sets each text again on every language change, since tr() translates at the time of the call and
// actions keep the string they were given. Object names are not translated and stay usable for
// lookups.
void BottomBarFileButton::applyCurrentLanguage()
{
    m_actOpenPdfFile->setText(tr("Open PDF File"));
    m_actAlwaysOpenPdfFile->setText(tr("Always Open PDF File"));
    m_actOpenPicture->setText(tr("Open Picture"));
    m_actAlwaysOpenPicture->setText(tr("Always Open Picture"));
    m_actOpenFile->setText(tr("Open File"));
    m_actShowInFolder->setText(tr("Show in File Manager"));
    m_actOpenPdfFolder->setText(tr("Open PDF Folder"));
    m_actAlwaysOpenPdfFolder->setText(tr("Always Open PDF Folder"));
    m_actOpenHomePage->setText(tr("Open Home Page"));
    m_actOpenSiteFolder->setText(tr("Open Website Folder"));
    m_actAlwaysOpenHomePage->setText(tr("Always Open Home Page"));
    m_actAlwaysOpenSiteFolder->setText(tr("Always Open Site Folder"));
}
