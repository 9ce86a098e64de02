/*
 * Frames a scrollable theme list as a popup: the widget holds the list in a layout, sizes itself
 * to it and paints the frame with its arrow. Selecting and reloading are passed on to the list, so
 * the panel itself only remembers the arrow's side. The size is worked out at construction, after
 * a refresh and when the arrow's side is set; a list that grows at another time needs a call to
 * adjustSizeAndMargins().
 */
#include "app/mindmap/themes/MindMapThemeSelectionPanel.h"

#include "app/mindmap/themes/MindMapPopupFrame.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/widgets/BorderedPanel.h"

#include <QVBoxLayout>

#include <algorithm>

MindMapThemeSelectionPanel::MindMapThemeSelectionPanel(const QString &themeName, QWidget *parent)
    : QWidget(parent)
    , m_scrollArea(new MindMapThemeThumbnailsScrollArea(themeName, this))
{
    setObjectName(QStringLiteral("MindMapThemeSelectionPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    const int side = MARGIN + MindMapPopupFrame::ARROW_WIDTH;
    layout->setContentsMargins(side, MARGIN, side, MARGIN);
    layout->addWidget(m_scrollArea);
    update();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &MindMapThemeSelectionPanel::applyCurrentAppearance);
    adjustSizeAndMargins();
}

MindMapThemeSelectionPanel::~MindMapThemeSelectionPanel() = default;

void MindMapThemeSelectionPanel::applyCurrentAppearance()
{
    update();
}

void MindMapThemeSelectionPanel::adjustSizeAndMargins()
{
    const int contentsHeight = m_scrollArea->contentsWidget()->height();
    // A list without height gives nothing to fit, so the popup keeps the size it had.
    if (contentsHeight <= 0)
        return;
    const int thumbnailWidth = m_scrollArea->thumbnailWidth();
    QtLog::debug() << "MindMapThemeSelectionPanel::adjustSizeAndMargins - thumbnailWidth=" << thumbnailWidth
                   << ", contentsHeight=" << contentsHeight;
    // 20 px clear of the parent's bottom, and of its top as far as the popup
    // opens near it; opened lower, beside a floating toolbar, it ends 20 px
    // above the bottom rather than running past it.
    const int limit = (parentWidget() ? parentWidget()->height() : 0) - std::max(y(), 20) - 20;
    const int frameWidth = thumbnailWidth + 2 * MARGIN + MindMapPopupFrame::ARROW_WIDTH;
    // With a parent 600 px high and the popup at y = 100 the limit is 480. Contents of 300 px give
    // a height of 316; contents of 500 px would need 516, so the height stops at 480, the list
    // scrolls and the frame becomes 20 px wider.
    if (contentsHeight + 2 * MARGIN < limit)
        setFixedSize(frameWidth, contentsHeight + 2 * MARGIN);
    else
        setFixedSize(frameWidth + 20, limit);
}

void MindMapThemeSelectionPanel::refreshThumbnails()
{
    m_scrollArea->refresh();
    adjustSizeAndMargins();
}

void MindMapThemeSelectionPanel::selectTheme(const QString &themeName)
{
    m_scrollArea->selectTheme(themeName);
}

void MindMapThemeSelectionPanel::setArrowLeft(bool arrowLeft)
{
    m_arrowLeft = arrowLeft;
    adjustSizeAndMargins();
    update();
}

void MindMapThemeSelectionPanel::paintEvent(QPaintEvent *)
{
    MindMapPopupFrame::paint(this, m_arrowLeft);
}
