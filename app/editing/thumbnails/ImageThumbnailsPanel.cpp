/*
 * Shows a project's images as a grid of tiles beside a larger preview and inserts the chosen one
 * into the text editor. addImagePaths fills the grid and ends the busy state that the constructor
 * and clearImagePaths set up. Mouse and arrow keys both move m_currentThumbnail, the tile Enter
 * inserts; clicks, Enter and the browse button all end in insertImage. m_thumbnails, m_imagePaths
 * and m_thumbnailOfPath describe the same tiles and must be filled and cleared together.
 */
#include "app/editing/thumbnails/ImageThumbnailsPanel.h"

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/widgets/BorderedPanel.h"
#include "utils/widgets/QtBusyIndicator.h"

#include <QCommonStyle>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

const int ImageThumbnailsPanel::THUMBNAIL_SIZE = 64;
const int ImageThumbnailsPanel::THUMBNAIL_SPACING = 5;
const int ImageThumbnailsPanel::THUMBNAIL_ROWS = 4;
const int ImageThumbnailsPanel::THUMBNAIL_COLUMNS = 3;
const int ImageThumbnailsPanel::PREVIEW_MIN_WIDTH = 360;

namespace {

// Where a tile moved to with the keys is kept from the scroll area's edges.
const int THUMBS_PANEL_SCROLL_MARGIN = 50;

// A shade set off from the popup's background: lighter on a dark one.
QColor thumbsPanelBorderColor(const QColor &background)
{
    // One channel at 20 or below is enough to count as dark: (15, 18, 40) becomes (35, 38, 60),
    // while (255, 255, 255) becomes (235, 235, 235). The clamp matters for mixed colours: (255,
    // 255, 0) gives (255, 255, 20).
    const int shift = (background.red() <= 20 || background.green() <= 20 || background.blue() <= 20) ? 20 : -20;
    return QColor(qBound(0, background.red() + shift, 255), qBound(0, background.green() + shift, 255),
                  qBound(0, background.blue() + shift, 255));
}

} // namespace

ImageThumbnailsPanel::ImageThumbnailsPanel(QTextEdit *edit, QWidget *parent)
    : QWidget(parent)
    , m_edit(edit)
    , m_scrollBarStyle(new QCommonStyle)
{
    // Comes first, because the lines below configure the widgets it creates.
    setUpForm();
    m_headerPanel->setBottomBorderWidth(1);
    // Lets the header receive mouse moves with no button pressed; the parent, when there is one,
    // sees them through the event filter.
    m_headerPanel->setMouseTracking(true);
    if (parent)
        m_headerPanel->installEventFilter(parent);

    m_previewThumbnail->setMinimumWidth(PREVIEW_MIN_WIDTH);
    // A click on the preview inserts the previewed image, through the same slot as a click on a
    // tile.
    connect(m_previewThumbnail, &ImageThumbnail::thumbnailClicked, this, &ImageThumbnailsPanel::onThumbnailClicked);

    ImageThumbnailsCache::init();
    initShortcuts();

    // Display only: the keys are spelled the platform's way, and no shortcut is registered for
    // them here.
    m_labelShortcut->setText(QStringLiteral("(%1)").arg(
        QKeySequence(QStringLiteral("Ctrl+Shift+I")).toString(QKeySequence::NativeText)));
    m_btnBrowse->setSvgFilename(QStringLiteral(":/icons/folder_open.svg"));
    connect(m_btnBrowse, &SvgWidget::mouseReleased, this, &ImageThumbnailsPanel::onBtnBrowseClicked);
    m_busyIndicator->setAnimationDelay(60);
    m_busyIndicator->startAnimation();

    // Both are applied once by hand, since the signals connected below report later changes only.
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ImageThumbnailsPanel::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &ImageThumbnailsPanel::applyCurrentLanguage);

    // The panel starts out waiting: the grid stays hidden until addImagePaths brings at least one
    // image.
    m_busyIndicator->show();
    m_scrollArea->hide();
}

// Child widgets would otherwise be deleted in the QWidget destructor, which runs after this
// class's members, m_scrollBarStyle among them, are gone.
ImageThumbnailsPanel::~ImageThumbnailsPanel()
{
    // The scroll bar goes with the area before the style it uses.
    delete m_scrollArea;
    m_scrollArea = nullptr;
}

// Stacks the header, a row with the busy indicator, and the content panel, which holds the
// scrolling grid on the left and the preview on the right.
void ImageThumbnailsPanel::setUpForm()
{
    setObjectName(QStringLiteral("ImageThumbnailsPanel"));
    resize(391, 346);
    setWindowTitle(tr("Form"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_headerPanel = new BorderedPanel(this);
    m_headerPanel->setObjectName(QStringLiteral("headerPanel"));
    auto *header = new QHBoxLayout(m_headerPanel);
    header->setObjectName(QStringLiteral("horizontalLayout"));
    header->setSpacing(10);
    header->setContentsMargins(5, 5, 5, 5);
    m_labelTitle = new QLabel(m_headerPanel);
    m_labelTitle->setObjectName(QStringLiteral("labelTitle"));
    m_labelShortcut = new QLabel(m_headerPanel);
    m_labelShortcut->setObjectName(QStringLiteral("labelShortcut"));
    m_btnBrowse = new SvgButton(m_headerPanel);
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    m_btnBrowse->setFixedSize(20, 20);
    m_btnBrowse->setIconSize(16, 16);
    header->addWidget(m_labelTitle);
    header->addWidget(m_labelShortcut);
    header->addStretch(1);
    header->addWidget(m_btnBrowse);
    verticalLayout->addWidget(m_headerPanel);

    auto *busyRow = new QHBoxLayout;
    busyRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    busyRow->setSpacing(0);
    busyRow->setContentsMargins(5, 0, 0, 0);
    m_busyIndicator = new QtBusyIndicator(this);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->setFixedSize(20, 20);
    busyRow->addWidget(m_busyIndicator);
    verticalLayout->addLayout(busyRow);

    auto *contentPanel = new QWidget(this);
    contentPanel->setObjectName(QStringLiteral("contentPanel"));
    auto *content = new QHBoxLayout(contentPanel);
    content->setObjectName(QStringLiteral("horizontalLayout_2"));
    content->setSpacing(0);
    content->setContentsMargins(1, 0, 1, 0);
    m_scrollArea = new QScrollArea(contentPanel);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The contents widget follows the size of the area, so the grid needs no sizing of its own
    // when the panel changes.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->verticalScrollBar()->setObjectName(QStringLiteral("editorPopupScrollBar"));
    // setStyle does not take ownership; the panel keeps the style and has to outlast its use by
    // the scroll bar.
    m_scrollArea->verticalScrollBar()->setStyle(m_scrollBarStyle.get());
    m_scrollContents = new QWidget;
    m_scrollContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_grid = new QGridLayout(m_scrollContents);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    // Keeps a part-filled grid packed into the top left corner instead of spreading its tiles over
    // the area.
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scrollArea->setWidget(m_scrollContents);
    // The area, its viewport and the contents are all made see-through, so that the background
    // painted by paintEvent shows between the tiles.
    for (QWidget *transparent : {static_cast<QWidget *>(m_scrollArea), m_scrollArea->viewport(), m_scrollContents}) {
        QPalette palette = transparent->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        transparent->setPalette(palette);
        transparent->setAutoFillBackground(false);
    }
    m_previewThumbnail = new ImageThumbnail(contentPanel);
    m_previewThumbnail->setObjectName(QStringLiteral("previewThumbnail"));
    content->addWidget(m_scrollArea);
    // Only the preview has a stretch factor, so spare width goes to it first.
    content->addWidget(m_previewThumbnail, 1);
    verticalLayout->addWidget(contentPanel, 1);
}

QWidget *ImageThumbnailsPanel::headerPanel() const
{
    return m_headerPanel;
}

// Wires the keys that drive the grid. Escape comes through SignalBus rather than a shortcut of
// this panel.
void ImageThumbnailsPanel::initShortcuts()
{
    connect(SignalBus::get(), &SignalBus::escKeyPressed, this, &ImageThumbnailsPanel::onEscapeActivated);
    // Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad; both insert.
    const QList<QPair<int, void (ImageThumbnailsPanel::*)()>> keys = {
        {Qt::Key_Left, &ImageThumbnailsPanel::onLeftKeyPressed},
        {Qt::Key_Right, &ImageThumbnailsPanel::onRightKeyPressed},
        {Qt::Key_Up, &ImageThumbnailsPanel::onUpKeyPressed},
        {Qt::Key_Down, &ImageThumbnailsPanel::onDownKeyPressed},
        {Qt::Key_Enter, &ImageThumbnailsPanel::onEnterKeyPressed},
        {Qt::Key_Return, &ImageThumbnailsPanel::onEnterKeyPressed},
    };
    for (const auto &key : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key.first), this);
        // Works while the panel's window is active, so the keyboard focus need not be inside the
        // panel.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, key.second);
    }
}

// Appends to the tiles already there, so a list may arrive in several batches; the two paths given
// last are the ones used when inserting.
void ImageThumbnailsPanel::addImagePaths(const QString &projectPath, const QString &currentDocPath,
                                         const QStringList &imagePaths)
{
    m_projectPath = projectPath;
    m_currentDocPath = currentDocPath;
    const Appearance *appearance = Appearance::current();
    for (const QString &path : imagePaths) {
        // Taken before the append, so it is the new tile's position: index 7 goes to row 7 / 3 =
        // 2, column 7 % 3 = 1.
        const int index = m_thumbnails.size();
        auto *tile = new ImageThumbnail(path, THUMBNAIL_SIZE, THUMBNAIL_SIZE, THUMBNAIL_SPACING, this);
        if (appearance) {
            tile->setBackground(appearance->workspacePopupBackground);
            tile->setBackgroundHovered(appearance->workspacePopupBackgroundHovered);
        }
        connect(tile, &ImageThumbnail::thumbnailHovered, this, &ImageThumbnailsPanel::onThumbnailHovered);
        connect(tile, &ImageThumbnail::thumbnailClicked, this, &ImageThumbnailsPanel::onThumbnailClicked);
        m_imagePaths.append(path);
        m_thumbnails.append(tile);
        m_thumbnailOfPath.insert(path, tile);
        // The layout makes the tile a child of m_scrollContents, in place of the panel given as
        // parent above.
        m_grid->addWidget(tile, index / THUMBNAIL_COLUMNS, index % THUMBNAIL_COLUMNS);
    }

    m_scrollContents->adjustSize();
    const int count = m_thumbnails.size();
    // Rounds up: 7 tiles in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (count + THUMBNAIL_COLUMNS - 1) / THUMBNAIL_COLUMNS;
    // Three columns ask for (10 + 64) * 3 + 5 = 227 pixels, a single tile for 79. The height below
    // stops growing at 4 rows, 256 pixels; further rows are scrolled to.
    m_scrollArea->setMinimumWidth((2 * THUMBNAIL_SPACING + THUMBNAIL_SIZE) * std::min(THUMBNAIL_COLUMNS, count)
                                  + THUMBNAIL_SPACING);
    m_scrollArea->setMinimumHeight(std::min(rows, THUMBNAIL_ROWS) * THUMBNAIL_SIZE);

    // Hidden for an empty list too: the search is over, though there is no grid to show.
    m_busyIndicator->hide();
    if (count > 0) {
        m_scrollArea->show();
        // Only an empty preview gets the first image, so a later batch does not replace what the
        // user is looking at.
        if (m_previewThumbnail->imagePath().isEmpty())
            m_previewThumbnail->setImagePath(m_imagePaths.first());
    }
}

// Returns the panel to its waiting state. The tiles are deleted on the spot, so this must not be
// called from within a signal of one of them.
void ImageThumbnailsPanel::clearImagePaths()
{
    qDeleteAll(m_thumbnails);
    m_thumbnails.clear();
    m_imagePaths.clear();
    m_thumbnailOfPath.clear();
    // It pointed at a deleted tile; the next hover or key press would have called setHovered on
    // it.
    m_currentThumbnail = nullptr;
    // The preview keeps its last picture but loses its path, so clicking it inserts nothing and
    // the next addImagePaths gives it a new first image.
    m_previewThumbnail->setImagePath(QString());
    m_busyIndicator->show();
    m_scrollArea->hide();
    adjustSize();
}

// Makes the hovered tile current and previews it. Once the mouse leaves, the tile loses its
// highlight but stays current, so the arrow keys carry on from it.
void ImageThumbnailsPanel::onThumbnailHovered(QString imagePath)
{
    if (m_currentThumbnail)
        m_currentThumbnail->setHovered(false);
    ImageThumbnail *tile = m_thumbnailOfPath.value(imagePath);
    if (!tile)
        return;
    tile->setHovered(true);
    m_currentThumbnail = tile;
    m_previewThumbnail->setImagePath(imagePath);
}

void ImageThumbnailsPanel::moveTo(int index)
{
    if (index < 0 || index >= m_thumbnails.size())
        return;
    // Cleared before the new tile is set, so that moving to the tile that is already current
    // leaves it highlighted.
    if (m_currentThumbnail)
        m_currentThumbnail->setHovered(false);
    m_currentThumbnail = m_thumbnails.at(index);
    m_currentThumbnail->setHovered(true);
    m_scrollArea->ensureWidgetVisible(m_currentThumbnail, THUMBS_PANEL_SCROLL_MARGIN, THUMBS_PANEL_SCROLL_MARGIN);
}

void ImageThumbnailsPanel::onLeftKeyPressed()
{
    QtLog::debug() << "ImageThumbnailsPopup::onLeftKeyPressed...";
    if (m_thumbnails.isEmpty())
        return;
    // indexOf gives -1 while no tile is current, and the first arrow key then selects the first
    // tile. At index 0 the key does nothing.
    const int index = m_thumbnails.indexOf(m_currentThumbnail);
    if (index < 0)
        moveTo(0);
    else if (index > 0)
        moveTo(index - 1);
}

void ImageThumbnailsPanel::onRightKeyPressed()
{
    QtLog::debug() << "ImageThumbnailsPopup::onRightKeyPressed...";
    if (m_thumbnails.isEmpty())
        return;
    const int index = m_thumbnails.indexOf(m_currentThumbnail);
    if (index < 0)
        moveTo(0);
    else if (index < m_thumbnails.size() - 1)
        moveTo(index + 1);
}

void ImageThumbnailsPanel::onUpKeyPressed()
{
    QtLog::debug() << "ImageThumbnailsPopup::onUpKeyPressed...";
    if (m_thumbnails.isEmpty())
        return;
    const int index = m_thumbnails.indexOf(m_currentThumbnail);
    // Moves one row up in the same column, 4 to 1; from the first row it goes to the first tile, 2
    // to 0.
    moveTo(index < 0 ? 0 : std::max(index - THUMBNAIL_COLUMNS, 0));
}

void ImageThumbnailsPanel::onDownKeyPressed()
{
    QtLog::debug() << "ImageThumbnailsPopup::onDownKeyPressed...";
    if (m_thumbnails.isEmpty())
        return;
    const int index = m_thumbnails.indexOf(m_currentThumbnail);
    const int count = m_thumbnails.size();
    // Moves one row down, or to the last tile when nothing lies below: with 8 tiles, 4 goes to 7,
    // and 6 also goes to 7 because 9 is past the end.
    moveTo(index < 0 ? 0 : (index + THUMBNAIL_COLUMNS < count ? index + THUMBNAIL_COLUMNS : count - 1));
}

void ImageThumbnailsPanel::onEnterKeyPressed()
{
    QtLog::debug() << "ImageThumbnailsPopup::onEnterKeyPressed...";
    if (m_thumbnails.isEmpty())
        return;
    // With no current tile the first press only selects one; a second press inserts it.
    if (!m_currentThumbnail) {
        moveTo(0);
        return;
    }
    insertImage(m_currentThumbnail->imagePath());
}

void ImageThumbnailsPanel::onThumbnailClicked(QString imagePath)
{
    insertImage(imagePath);
}

void ImageThumbnailsPanel::insertImage(const QString &imagePath)
{
    if (imagePath.isEmpty())
        return;
    // The link is written relative to the document's folder and the caption is the file name up to
    // its last dot: for /p/docs/a.md and /p/img/cat.v2.png they are ../img/cat.v2.png and cat.v2.
    const QDir docDir = QFileInfo(m_currentDocPath).absoluteDir();
    const QString relativePath = docDir.relativeFilePath(imagePath);
    const QString caption = QFileInfo(imagePath).completeBaseName();
    // Null when the editor is not a DocumentEdit, and then nothing is inserted.
    auto *edit = qobject_cast<DocumentEdit *>(m_edit.data());
    if (!edit)
        return;
    // The focus moves to the editor only if the image was really inserted.
    if (edit->insertChosenImage(caption, relativePath))
        edit->setFocus(Qt::OtherFocusReason);
}

void ImageThumbnailsPanel::onBtnBrowseClicked()
{
    const QString chosen = ModalCallProvider::get()->getOpenFileName(
        this, tr("Insert Image"), QDir::homePath(), tr("Image Files (*.png *.jpg *.svg *.gif *.bmp)"));
    if (chosen.isEmpty())
        return;
    QString inserted = chosen;
    // An empty project path counts as outside, so the picked file is copied whenever there is a
    // document to put it beside.
    const bool insideProject = !m_projectPath.isEmpty() && FileUtils::isParent(m_projectPath, chosen);
    if (!insideProject && !m_currentDocPath.isEmpty()) {
        // A file from outside is copied into the document's folder, so the link stays within the
        // project's own files. A file inside the project is linked where it is.
        const QDir docDir = QFileInfo(m_currentDocPath).absoluteDir();
        const QString target = docDir.filePath(FileUtils::determineNewFileName(QFileInfo(chosen).fileName(), docDir));
        if (FileUtils::copyFile(chosen, target)) {
            // Set only after a successful copy; otherwise the link goes to the file the user
            // picked.
            inserted = target;
            emit SignalBus::get()->fileAddedInternally(target);
        } else {
            QtLog::warning() << "ImageThumbnailsPopup::onBtnBrowseClicked - failed to copy file: " << chosen
                             << " => " << target;
        }
    }
    insertImage(inserted);
}

void ImageThumbnailsPanel::onEscapeActivated()
{
    // The signal comes from the shared bus, so it arrives while the panel is hidden too and must
    // not move the focus then.
    if (!isVisible())
        return;
    QtLog::debug() << "ImageThumbnailsPopup::onEscapeActivated...";
    if (m_edit)
        m_edit->setFocus(Qt::OtherFocusReason);
}

void ImageThumbnailsPanel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    if (const Appearance *appearance = Appearance::current())
        painter.fillRect(rect(), appearance->workspacePopupBackground);
}

// Fits square tiles to the width of the area. With an area of 300 and a scroll bar of 14, three
// columns give (300 - 14 - 2) / 3 = 94 pixels each; the side never falls below THUMBNAIL_SIZE.
void ImageThumbnailsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isVisible() || m_thumbnails.isEmpty())
        return;
    // Fewer tiles than columns share the whole width. The empty case has returned above, so this
    // is never a division by zero.
    const int columns = std::min(static_cast<int>(m_thumbnails.size()), THUMBNAIL_COLUMNS);
    const int side = std::max(
        THUMBNAIL_SIZE, (m_scrollArea->width() - m_scrollArea->verticalScrollBar()->width() - 2) / columns);
    // A tile that outgrows the picture it kept takes it again from the cache or the loader.
    for (ImageThumbnail *tile : qAsConst(m_thumbnails))
        tile->setCanvasSize(side, side);
}

// Runs from the constructor and at each change of appearance. Without a current appearance the
// colours stay as they are.
void ImageThumbnailsPanel::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    const QColor border = thumbsPanelBorderColor(appearance->workspacePopupBackground);
    m_headerPanel->setBottomBorderColor(border);
    // The preview gets the border shade as its background, which sets it off from the popup around
    // it.
    m_previewThumbnail->setBackground(border);
    m_previewThumbnail->setBackgroundHovered(appearance->workspacePopupBackgroundHovered);
    m_labelTitle->setStyleSheet(QStringLiteral("color: %1;").arg(appearance->workspacePopupIconColor.name()));
    m_labelShortcut->setStyleSheet(
        QStringLiteral("color: %1;").arg(appearance->workspacePopupIconColorDisabled.name()));
    m_btnBrowse->setSvgColorNormal(appearance->workspacePopupIconColor);
    m_btnBrowse->setSvgColorDisabled(appearance->workspacePopupIconColorDisabled);
    m_btnBrowse->setBorderColorNormal(appearance->workspacePopupBackground);
    m_btnBrowse->setBorderColorHovered(appearance->workspacePopupBackgroundHovered);
    m_btnBrowse->setBorderColorPressed(appearance->workspacePopupBackgroundPressed);
    m_btnBrowse->setBackgroundColorNormal(appearance->workspacePopupBackground);
    m_btnBrowse->setBackgroundColorHovered(appearance->workspacePopupBackgroundHovered);
    m_btnBrowse->setBackgroundColorPressed(appearance->workspacePopupBackgroundPressed);
    m_busyIndicator->setColor(appearance->workspacePopupIconColor);
}

// Sets the translated texts again, so a language change shows without rebuilding the panel.
void ImageThumbnailsPanel::applyCurrentLanguage()
{
    setWindowTitle(tr("Form"));
    m_labelTitle->setText(tr("Insert Image"));
}
