/*
 * Builds a vertical toolbar of buttons with a zoom slider and keeps track of where it is dragged.
 * FrameLess reports each new position, from which the toolbar decides whether it is floating and
 * whether it is docking at a side edge, and tells its listeners about changes. Slider steps are
 * converted to zoom percentages and back, so listeners deal in percentages only. Colours and
 * tooltips are set again whenever the appearance or the language changes. Button clicks are not
 * connected here; the buttons are only created and styled.
 */
#include "app/mindmap/toolbar/MindMapToolbar.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/widgets/FrameLess.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
const int QY_TOOLBAR_BUTTON_SIZE = 22;
const int QY_TOOLBAR_GRIP_HEIGHT = 15;
const int QY_TOOLBAR_GRIP_LENGTH = 10;
const int QY_TOOLBAR_SLIDER_HEIGHT = 80;
// The slider step that stands for 100 %, where the scale changes from steps of 12.5 to steps of
// 50. The numbers in both conversions below are worked out for 7, so it cannot be changed alone.
const int QY_TOOLBAR_SLIDER_MIDDLE = 7;
} // namespace

MindMapToolbar::MindMapToolbar(QWidget *parent)
    : QWidget(parent)
    , m_toolbar(new QWidget(this))
{
    setObjectName(QStringLiteral("MindMapToolbar"));
    setWindowTitle(tr("Form"));
    resize(49, 520);

    auto *rootLayout = new QVBoxLayout(this);
    rootLayout->setObjectName(QStringLiteral("rootLayout"));
    rootLayout->setSpacing(10);
    // The 25 px at the top keep the buttons clear of the grip and its line at y = 15, which
    // paintEvent() draws straight onto this widget.
    rootLayout->setContentsMargins(5, 25, 5, 10);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    rootLayout->addWidget(m_toolbar, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(m_toolbar);
    layout->setObjectName(QStringLiteral("toolbarLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);

    m_btnTheme = addButton(layout, "btnTheme", ":/icons/palette.svg");
    m_btnLayout = addButton(layout, "btnLayout", ":/icons/mindmap_layout.svg");
    m_btnAddSiblingTopic = addButton(layout, "btnAddSiblingTopic", ":/icons/mindmap_add_sibling.svg");
    m_btnAddChildTopic = addButton(layout, "btnAddChildTopic", ":/icons/mindmap_add_child.svg");
    m_btnGoToDocument = addButton(layout, "btnGoToDocument", ":/icons/mindmap_go_to_doc.svg");
    m_btnShare = addButton(layout, "btnShare", ":/icons/toolbar_export.svg");
    // This spacer takes up spare height, so the zoom and tool buttons move down together when the
    // toolbar is taller than its contents; the second spacer below stays at 20 px.
    layout->addItem(new QSpacerItem(QY_TOOLBAR_BUTTON_SIZE, 20, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    m_btnZoomIn = addButton(layout, "btnZoomIn", ":/icons/zoom_in.svg");
    m_sliderZoom = new QSlider(Qt::Vertical, m_toolbar);
    m_sliderZoom->setObjectName(QStringLiteral("sliderZoom"));
    m_sliderZoom->setFixedHeight(QY_TOOLBAR_SLIDER_HEIGHT);
    layout->addWidget(m_sliderZoom, 0, Qt::AlignHCenter);
    m_btnZoomOut = addButton(layout, "btnZoomOut", ":/icons/zoom_out.svg");
    m_btnZoomReset = addButton(layout, "btnZoomReset", ":/icons/zoom_reset.svg");
    layout->addItem(new QSpacerItem(QY_TOOLBAR_BUTTON_SIZE, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_btnSelection = addButton(layout, "btnSelection", ":/icons/mouse_pointer.svg");
    m_btnDragging = addButton(layout, "btnDragging", ":/icons/canvas_dragging.svg");
    m_btnThumbnail = addButton(layout, "btnThumbnail", ":/icons/preview.svg");

    m_frameLess = new FrameLess(this);

    for (SvgButton *button : {m_btnTheme, m_btnLayout, m_btnSelection, m_btnDragging, m_btnThumbnail})
        button->setCheckable(true);
    m_btnSelection->setChecked(true);
    m_btnAddSiblingTopic->setIconEnabled(false);
    m_btnAddChildTopic->setIconEnabled(false);
    m_sliderZoom->setRange(SLIDER_MINIMUM, SLIDER_MAXIMUM);
    // Set before valueChanged is connected, so the starting value sends no sliderZoomChanged.
    m_sliderZoom->setValue(QY_TOOLBAR_SLIDER_MIDDLE);

    // Has to come after the last addButton(), since it goes through buttons() without checking for
    // null.
    applyCurrentAppearance();
    applyCurrentLanguage();

    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &MindMapToolbar::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &MindMapToolbar::applyCurrentLanguage);
    connect(m_frameLess, &FrameLess::dragStarted, this, &MindMapToolbar::dragStarted);
    connect(m_frameLess, &FrameLess::dragStopped, this, &MindMapToolbar::dragStopped);
    connect(m_frameLess, &FrameLess::positionChanged, this, &MindMapToolbar::onPositionChanged);
    connect(m_sliderZoom, &QSlider::valueChanged, this, &MindMapToolbar::onSliderValueChanged);

    adjustSize();
}

MindMapToolbar::~MindMapToolbar() = default;

// Appends to the layout, so the order of the calls in the constructor is the order on screen from
// top to bottom.
SvgButton *MindMapToolbar::addButton(QVBoxLayout *layout, const char *objectName, const char *icon)
{
    auto *button = new SvgButton(m_toolbar);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(QY_TOOLBAR_BUTTON_SIZE, QY_TOOLBAR_BUTTON_SIZE);
    button->setIconSize(QY_TOOLBAR_BUTTON_SIZE, QY_TOOLBAR_BUTTON_SIZE);
    button->setSvgFilename(QLatin1String(icon));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

// applyCurrentAppearance() colours what is listed here, so a new button has to be added to the
// list or it keeps its default colours.
QList<SvgButton *> MindMapToolbar::buttons() const
{
    return {m_btnTheme,   m_btnLayout,  m_btnAddSiblingTopic, m_btnAddChildTopic, m_btnGoToDocument, m_btnShare,
            m_btnZoomIn,  m_btnZoomOut, m_btnZoomReset,       m_btnSelection,     m_btnDragging,     m_btnThumbnail};
}

// Changes the state without sending floatingChanged, which comes only from onPositionChanged(); an
// owner can thus set it without hearing an echo. setDocking() does the same for dockingChanged.
void MindMapToolbar::setFloating(bool floating)
{
    m_floating = floating;
    update();
}

void MindMapToolbar::setDocking(bool docking)
{
    m_docking = docking;
    update();
}

// Up to step 7 each step is worth 12.5 %, cut to a whole number: 0 gives 12, 3 gives 50, 7 gives
// 100. Above that each step adds 50 %: 8 gives 150 and 9 gives 200.
int MindMapToolbar::zoomPercentOfSliderValue(int value)
{
    if (value > QY_TOOLBAR_SLIDER_MIDDLE)
        return 50 * value - 250;
    return static_cast<int>((value + 1) * 12.5);
}

// Uses the two scales the other way round and drops the fraction: 100 gives 7, 150 gives 8, and
// 120 gives 7.4 and so 7. Percentages beyond the ends of the scale are held within the slider's
// range.
int MindMapToolbar::sliderValueOfZoomPercent(int zoomPercent)
{
    const double position = zoomPercent < 101 ? zoomPercent / 12.5 - 1 : (zoomPercent - 50) / 50.0 + 6;
    return qBound(SLIDER_MINIMUM, static_cast<int>(position), SLIDER_MAXIMUM);
}

int MindMapToolbar::zoomPercentFromSlider() const
{
    return zoomPercentOfSliderValue(m_sliderZoom->value());
}

// If the step changes, QSlider emits valueChanged and listeners get sliderZoomChanged with the
// percentage of the step, not the one passed in: 120 moves the slider to 7 and reports 100. If the
// step stays the same, nothing is sent.
void MindMapToolbar::setZoomPercent(int zoomPercent)
{
    m_sliderZoom->setValue(sliderValueOfZoomPercent(zoomPercent));
}

void MindMapToolbar::onSliderValueChanged(int value)
{
    emit sliderZoomChanged(zoomPercentOfSliderValue(value));
}

// Sorts each position into attached, floating, or floating and docking. The floating and docking
// signals go out only when their state changes, while positionChanged is sent on every call and
// always last, when both flags are settled.
void MindMapToolbar::onPositionChanged(QPoint pos)
{
    if (pos.x() > 0 || pos.y() > 0) {
        if (!m_floating) {
            m_floating = true;
            update();
            emit floatingChanged(true);
        }
        // The size must be current before width() is used for the right edge below.
        adjustSize();
        const int parentWidth = parentWidget() ? parentWidget()->width() : 0;
        // The right edge is measured from the toolbar's left side: in a parent 1000 px wide, a
        // toolbar of 50 px docks once x is above 950 - DOCKING_ZONE.
        const bool nearSideEdge = pos.x() < DOCKING_ZONE || pos.x() > parentWidth - width() - DOCKING_ZONE;
        if (nearSideEdge) {
            if (!m_docking) {
                m_docking = true;
                emit dockingChanged(true);
            }
            emit positionChanged(pos);
            return;
        }
    } else if (m_floating) {
        // With neither coordinate above 0 the toolbar counts as attached; the code below then ends
        // docking as well.
        m_floating = false;
        update();
        emit floatingChanged(false);
    }
    // Reached when attached or when floating away from the side edges, and in both cases docking
    // is over.
    if (m_docking) {
        m_docking = false;
        emit dockingChanged(false);
    }
    emit positionChanged(pos);
}

void MindMapToolbar::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Corners are rounded only while floating; an attached toolbar fills its whole rectangle.
    if (m_floating)
        outline.addRoundedRect(rect(), 3.5, 3.5);
    else
        outline.addRect(rect());
    painter.fillPath(outline, appearance->background);
    QColor faint = appearance->separatorColor;
    faint.setAlphaF(0.5);
    painter.strokePath(outline, QPen(faint, 1));

    painter.setPen(QPen(appearance->separatorColor, 1));
    const int w = width();
    // Centres the two short grip lines: at a width of 32 they run from x = 11 to x = 21.
    const int g = (w - QY_TOOLBAR_GRIP_LENGTH) / 2;
    painter.drawLine(0, QY_TOOLBAR_GRIP_HEIGHT, w, QY_TOOLBAR_GRIP_HEIGHT);
    painter.drawLine(g, 6, g + QY_TOOLBAR_GRIP_LENGTH, 6);
    painter.drawLine(g, 9, g + QY_TOOLBAR_GRIP_LENGTH, 9);
}

void MindMapToolbar::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    for (SvgButton *button : buttons()) {
        button->setSvgColorNormal(appearance->foreground);
        button->setSvgColorDisabled(appearance->foregroundDisabled);
        // In the normal state the border has the colour of the background, so no frame is visible
        // around the icon.
        button->setBorderColorNormal(appearance->background);
        button->setBorderColorHovered(appearance->background);
        button->setBorderColorPressed(appearance->workspaceBackground);
        button->setBackgroundColorNormal(appearance->background);
        button->setBackgroundColorHovered(appearance->buttonBackground);
        button->setBackgroundColorPressed(appearance->workspaceBackground);
    }
    update();
}

// tr() gives the text in the language current at the call, so the tooltips have to be set again
// after a language change.
void MindMapToolbar::applyCurrentLanguage()
{
    // Writes keys the way the platform shows them. This is text for the tooltips only; no shortcut
    // is registered here.
    const auto native = [](const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); };
    m_btnTheme->setToolTip(tr("Mind Map Theme"));
    m_btnLayout->setToolTip(tr("Mind Map Layout"));
    m_btnAddSiblingTopic->setToolTip(tr("Add Sibling Topic") + QStringLiteral(" (RETURN ")
                                     + native(QKeySequence(Qt::Key_Return)) + QLatin1Char(')'));
    m_btnAddChildTopic->setToolTip(tr("Add Child Topic") + QStringLiteral(" (TAB ")
                                   + native(QKeySequence(Qt::Key_Tab)) + QLatin1Char(')'));
    m_btnGoToDocument->setToolTip(tr("Go to Document") + QStringLiteral(" (")
                                  + native(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)) + QLatin1Char(')'));
    m_btnShare->setToolTip(tr("Share Mind Map"));
    m_btnZoomIn->setToolTip(tr("Zoom In"));
    m_btnZoomOut->setToolTip(tr("Zoom Out"));
    m_btnZoomReset->setToolTip(tr("Reset Zoom"));
    m_btnSelection->setToolTip(tr("Selection Tool"));
    m_btnDragging->setToolTip(tr("Drag the Canvas Around") + QStringLiteral(" (SPACE)"));
    m_btnThumbnail->setToolTip(tr("Mind Map Thumbnail"));
}
