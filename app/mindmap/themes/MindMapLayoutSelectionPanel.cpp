/*
 * Stacks five clickable layout pictures in a column and reports a press on one as a signal
 * carrying its layout type. The constructor collects the pictures in a list, colours them and
 * sizes the popup to fit. Each later appearance change walks the same list again and repaints. The
 * frame around them is drawn by MindMapPopupFrame, with the arrow on the side last given to
 * setArrowLeft.
 */
#include "app/mindmap/themes/MindMapLayoutSelectionPanel.h"

#include "app/mindmap/themes/MindMapPopupFrame.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/widgets/SvgWidget.h"

#include <QVBoxLayout>

namespace {
const int QY_LAYOUT_PICTURE_WIDTH = 100;
const int QY_LAYOUT_PICTURE_HEIGHT = 60;
// The layout pictures are square icons: drawn whole inside the wide cell.
const int QY_LAYOUT_ICON_SIZE = 44;
} // namespace

MindMapLayoutSelectionPanel::MindMapLayoutSelectionPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MindMapLayoutSelectionPanel"));
    const QList<QPair<const char *, tidytree::LayoutType>> layouts = {
        {":/icons/mindmap_layout_standard.svg", tidytree::Standard},
        {":/icons/mindmap_layout_rightward.svg", tidytree::Rightward},
        {":/icons/mindmap_layout_leftward.svg", tidytree::Leftward},
        {":/icons/mindmap_layout_downward.svg", tidytree::Downward},
        {":/icons/mindmap_layout_upward.svg", tidytree::Upward},
    };
    auto *layout = new QVBoxLayout(this);
    // The frame leaves ARROW_WIDTH free on both sides, so the margin is 8 + 10 = 18 and the
    // pictures stay inside the body whichever side the arrow is on.
    const int side = MindMapPopupFrame::ARROW_WIDTH + 10;
    layout->setContentsMargins(side, 10, side, 10);
    for (const auto &entry : layouts) {
        auto *picture = new SvgWidget(QLatin1String(entry.first), this);
        picture->setFixedSize(QY_LAYOUT_PICTURE_WIDTH, QY_LAYOUT_PICTURE_HEIGHT);
        picture->setIconSize(QY_LAYOUT_ICON_SIZE, QY_LAYOUT_ICON_SIZE);
        layout->addWidget(picture);
        m_pictures << picture;
        // The lambda outlives the loop, so it captures a copy of the type and not the entry.
        const tidytree::LayoutType type = entry.second;
        connect(picture, &SvgWidget::mousePressed, this, [this, type]() { emit layoutClicked(type); });
    }
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &MindMapLayoutSelectionPanel::applyCurrentAppearance);
    // Must follow the loop, because the size comes from the filled layout.
    adjustSize();
}

void MindMapLayoutSelectionPanel::setArrowLeft(bool arrowLeft)
{
    m_arrowLeft = arrowLeft;
    update();
}

void MindMapLayoutSelectionPanel::applySvgWidgetStyle(SvgWidget *widget)
{
    // Without a current appearance the picture keeps the colours it has.
    if (const Appearance *appearance = Appearance::current()) {
        widget->setSvgColorNormal(appearance->foreground);
        widget->setBackgroundColorHovered(appearance->backgroundSelectedFocused);
        widget->setBackgroundColorPressed(appearance->backgroundSelectedFocused);
    }
}

void MindMapLayoutSelectionPanel::applyCurrentAppearance()
{
    for (SvgWidget *picture : m_pictures)
        applySvgWidgetStyle(picture);
    update();
}

void MindMapLayoutSelectionPanel::paintEvent(QPaintEvent *)
{
    MindMapPopupFrame::paint(this, m_arrowLeft);
}
