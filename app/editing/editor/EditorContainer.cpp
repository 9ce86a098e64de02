/*
 * Shows a bar of two icons over a widget and turns clicks on them into application-wide signals.
 * Mouse moves go to showOrHideIconsBar, which shows or hides the bar by position, while resizing
 * keeps it in its corner. The icons report enter, leave, press and release to slots that recolour
 * them, and the release slots also emit through SignalBus. Colours are read from the current
 * Appearance at each change, so a new appearance needs no stored state.
 */
#include "app/editing/editor/EditorContainer.h"
#include "ui_EditorContainer.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/widgets/SvgWidget.h"

#include <QCursor>
#include <QMouseEvent>
#include <QVBoxLayout>

const int EditorContainer::ICON_SIZE = 20;
const int EditorContainer::ICONS_BAR_MARGIN = 10;

namespace {

SvgWidget *editorContainerMakeIcon(const QString &file, QWidget *parent)
{
    auto *icon = new SvgWidget(file, parent);
    icon->setFixedSize(EditorContainer::ICON_SIZE, EditorContainer::ICON_SIZE);
    icon->setIconSize(EditorContainer::ICON_SIZE, EditorContainer::ICON_SIZE);
    return icon;
}

// The orange of the resting icon at 30 % opacity; the copy is changed, not the appearance's own
// colour.
QColor editorContainerPressedColor()
{
    QColor color = Appearance::current()->colorOrange;
    color.setAlphaF(0.3);
    return color;
}

} // namespace

EditorContainer::EditorContainer(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::EditorContainer)
{
    ui->setupUi(this);
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // bring up the bar.
    setAttribute(Qt::WA_MouseTracking);

    m_iconsBar = new QWidget(this);
    auto *layout = new QVBoxLayout(m_iconsBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_iconMindMap = editorContainerMakeIcon(QStringLiteral(":/icons/toolbar_mindmap_view.svg"), m_iconsBar);
    m_iconDocInfo = editorContainerMakeIcon(QStringLiteral(":/icons/doc_info.svg"), m_iconsBar);
    layout->addWidget(m_iconMindMap);
    layout->addWidget(m_iconDocInfo);
    // No layout manages the bar itself, so it takes its size from its content here: 20 wide and 20
    // + 10 + 20 = 50 high. adjustIconsBarGeometry relies on that width.
    m_iconsBar->adjustSize();
    m_iconsBar->hide();

    // Has to follow the creation of both icons, since it uses their pointers.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &EditorContainer::applyCurrentAppearance);
    connect(m_iconMindMap, &SvgWidget::mouseEnter, this, &EditorContainer::onMouseEnterInIconMindMap);
    connect(m_iconMindMap, &SvgWidget::mouseLeave, this, &EditorContainer::onMouseLeaveInIconMindMap);
    connect(m_iconMindMap, &SvgWidget::mousePressed, this, &EditorContainer::onMousePressedInIconMindMap);
    connect(m_iconMindMap, &SvgWidget::mouseReleased, this, &EditorContainer::onMouseReleasedInIconMindMap);
    connect(m_iconDocInfo, &SvgWidget::mouseEnter, this, &EditorContainer::onMouseEnterInIconDocInfo);
    connect(m_iconDocInfo, &SvgWidget::mouseLeave, this, &EditorContainer::onMouseLeaveInIconDocInfo);
    connect(m_iconDocInfo, &SvgWidget::mousePressed, this, &EditorContainer::onMousePressedInIconDocInfo);
    connect(m_iconDocInfo, &SvgWidget::mouseReleased, this, &EditorContainer::onMouseReleasedInIconDocInfo);
    connect(SignalBus::get(), &SignalBus::mouseLeaveEditorContainer, this,
            &EditorContainer::onMouseLeaveEditorContainer);
}

EditorContainer::~EditorContainer()
{
    delete ui;
}

void EditorContainer::adjustIconsBarGeometry()
{
    // At a width of 800 the bar lands at x = 800 - 20 - 10 = 770, y = 10.
    m_iconsBar->move(width() - m_iconsBar->width() - ICONS_BAR_MARGIN, ICONS_BAR_MARGIN);
}

void EditorContainer::showOrHideIconsBar(const QPoint &pos)
{
    // The icon plus a margin on both sides, 20 + 2 * 10 = 40 pixels: at a width of 800 the right
    // zone begins past x = 760.
    const int hotZone = ICON_SIZE + 2 * ICONS_BAR_MARGIN;
    if (pos.y() < hotZone || pos.x() > width() - hotZone) {
        m_iconsBar->show();
        m_iconsBar->raise();
    } else {
        m_iconsBar->hide();
    }
}

void EditorContainer::applyCurrentAppearance()
{
    const QColor orange = Appearance::current()->colorOrange;
    m_iconMindMap->setSvgColorNormal(orange);
    m_iconDocInfo->setSvgColorNormal(orange);
}

void EditorContainer::onMouseEnterInIconMindMap()
{
    m_iconMindMap->setSvgColorNormal(Appearance::current()->colorYellow);
}

void EditorContainer::onMouseLeaveInIconMindMap()
{
    m_iconMindMap->setSvgColorNormal(Appearance::current()->colorOrange);
}

void EditorContainer::onMousePressedInIconMindMap()
{
    m_iconMindMap->setSvgColorNormal(editorContainerPressedColor());
}

void EditorContainer::onMouseReleasedInIconMindMap()
{
    // Back to the hover colour, as the release normally happens over the icon; leaving it then
    // restores orange.
    m_iconMindMap->setSvgColorNormal(Appearance::current()->colorYellow);
    emit SignalBus::get()->mindMapViewToggled(true);
}

void EditorContainer::onMouseEnterInIconDocInfo()
{
    m_iconDocInfo->setSvgColorNormal(Appearance::current()->colorYellow);
}

void EditorContainer::onMouseLeaveInIconDocInfo()
{
    m_iconDocInfo->setSvgColorNormal(Appearance::current()->colorOrange);
}

void EditorContainer::onMousePressedInIconDocInfo()
{
    m_iconDocInfo->setSvgColorNormal(editorContainerPressedColor());
}

void EditorContainer::onMouseReleasedInIconDocInfo()
{
    m_iconDocInfo->setSvgColorNormal(Appearance::current()->colorYellow);
    emit SignalBus::get()->previewShowDocInfo();
}

void EditorContainer::onMouseLeaveEditorContainer()
{
    // The cursor's position is asked for, as the signal brings none. Only an exit over the top or
    // the right edge hides the bar; after one to the left or the bottom it stays as the last move
    // left it.
    const QPoint pos = mapFromGlobal(QCursor::pos());
    if (pos.y() < 0 || pos.x() >= width())
        m_iconsBar->hide();
}

void EditorContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adjustIconsBarGeometry();
}

void EditorContainer::leaveEvent(QEvent *event)
{
    onMouseLeaveEditorContainer();
    QWidget::leaveEvent(event);
}

void EditorContainer::mouseMoveEvent(QMouseEvent *event)
{
    showOrHideIconsBar(event->pos());
    QWidget::mouseMoveEvent(event);
}
