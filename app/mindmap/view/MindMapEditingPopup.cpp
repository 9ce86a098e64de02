/*
 * Wraps a single icon button in a small widget and keeps its colours in step with two sources: the
 * themes handed to setTheme() and the application's current appearance. Both routes end in
 * applySvgButtonStyle(), which reads the stored themes, so either source can change without the
 * other being supplied again. A click on the button leaves the widget as btnEditingClicked().
 */
#include "app/mindmap/view/MindMapEditingPopup.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QHBoxLayout>
#include <QPainter>

MindMapEditingPopup::MindMapEditingPopup(QWidget *parent)
    : QWidget(parent)
    , m_btnEditing(new SvgButton(this))
{
    setObjectName(QStringLiteral("mindMapEditingPopup"));
    m_btnEditing->setObjectName(QStringLiteral("btnMindMapEditing"));
    m_btnEditing->setFixedSize(14, 16);
    m_btnEditing->setIconSize(14, 16);
    m_btnEditing->setSvgFilename(QStringLiteral(":/icons/mindmap_edit.svg"));
    auto *layout = new QHBoxLayout(this);
    layout->setMargin(0);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_btnEditing);
    // Runs before any setTheme() call, so the first colours come from default-constructed themes.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &MindMapEditingPopup::applyCurrentAppearance);
    connect(m_btnEditing, &SvgWidget::mouseReleased, this, [this]() { emit btnEditingClicked(); });
    // The layout adds no margins or spacing, so the hint comes down to the button's fixed 14 by
    // 16.
    resize(sizeHint());
}

void MindMapEditingPopup::setTheme(const TreeCanvasTheme &canvasTheme, const TreeItemTheme &itemTheme)
{
    m_canvasTheme = canvasTheme;
    m_itemTheme = itemTheme;
    applySvgButtonStyle(m_btnEditing);
}

void MindMapEditingPopup::applyCurrentAppearance()
{
    applySvgButtonStyle(m_btnEditing);
}

void MindMapEditingPopup::applySvgButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    // Without an appearance the button keeps its present colours. The themes stay stored, so a
    // later call can still apply them.
    if (!appearance || !button)
        return;
    // The button takes the colour of the topic's box.
    const QColor box = m_itemTheme.backgroundColor.isValid() ? m_itemTheme.backgroundColor
                                                             : m_canvasTheme.backgroundColor;
    button->setSvgColorNormal(appearance->colorOrange);
    button->setSvgColorHovered(appearance->workspacePopupIconColor);
    // Border and background share the box colour, so no outline shows at rest; hovered and pressed
    // colours come from the appearance instead.
    button->setBorderColorNormal(box);
    button->setBackgroundColorNormal(box);
    button->setBorderColorHovered(appearance->workspacePopupBackgroundHovered);
    button->setBorderColorPressed(appearance->workspacePopupBackgroundHovered);
    button->setBackgroundColorHovered(appearance->workspacePopupBackgroundHovered);
    button->setBackgroundColorPressed(appearance->workspacePopupBackgroundPressed);
    button->update();
}

void MindMapEditingPopup::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), appearance->workspacePopupBackground);
}
